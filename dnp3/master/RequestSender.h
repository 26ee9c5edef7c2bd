#pragma once
// Sends the configured READ requests of one data source and keeps the
// request counter whose low four bits become the application sequence.
#include <cstdint>
#include <functional>
#include <span>

#include "dnp3/master/RequestItem.h"

namespace zym {

// Hands a frame to the host for the data source's port; true when the host
// accepted it.
using TFrameSink = std::function<bool(std::span<const uint8_t> frame)>;

class TRequestSender {
 public:
  explicit TRequestSender(TFrameSink sink) : sink_(std::move(sink)) {}

  // Advances by one after every send the host accepted.
  uint16_t RequestCounter() const { return counter_; }
  TRequestItem* LastRequest() const { return lastReq_; }
  void ForgetLastRequest() { lastReq_ = nullptr; }

  // Builds the request's frame with its SeqNo and sends it from ownAddress.
  // A refused send, or a request too long for one frame (never handed to the
  // host), leaves the request not waiting with a clear time-out record and
  // the counter unchanged: the request counts as never sent.
  bool SendRequest(TRequestItem& request, uint16_t ownAddress);

 private:
  TFrameSink sink_;
  uint16_t counter_ = 0;
  TRequestItem* lastReq_ = nullptr;
};

// The own link address from the "Source address" option: fraction cut off,
// taken modulo 65536; a value that is no finite number gives 0.
uint16_t LinkAddressFromOption(double value);

}  // namespace zym
