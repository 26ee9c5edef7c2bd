/*
 * Hands each request's frame to the host sink, counting only accepted sends, and turns the
 * source-address option into a link address.
 */
#include "dnp3/master/RequestSender.h"

#include <cmath>

#include "dnp3/master/RequestBuilder.h"

namespace zym {

bool TRequestSender::SendRequest(TRequestItem& request, uint16_t ownAddress) {
  lastReq_ = &request;
  const bool accepted = !request.TooLongForFrame && sink_ && sink_(BuildReadRequest(request, ownAddress));
  if (!accepted) {
    request.Waiting = false;
    request.TimeoutRecord.Init();
    return false;
  }
  ++counter_;
  return true;
}

uint16_t LinkAddressFromOption(double value) {
  if (!std::isfinite(value)) return 0;
  // A negative value wraps in the casts: -1.5 truncates to -1, stays -1 after fmod, and becomes
  // 65535.
  const double whole = std::fmod(std::trunc(value), 65536.0);
  return static_cast<uint16_t>(static_cast<int32_t>(whole));
}

}  // namespace zym
