#pragma once
// The packets a thread fills while it takes in deliveries: one for each
// delivery under way on the thread (a host may deliver for another data
// source from inside a callback), each kept for the thread's next delivery,
// so that its items and their names are filled again instead of allocated.
// No data source keeps a packet between its deliveries: a thousand
// outstations share the few packets of the threads that deliver to them.
#include <memory>
#include <vector>

#include "plugins/zymParsedData.h"

namespace zym {

class TPacketRoom {
 public:
  TPacketRoom() : packet_(Take()) { packet_->Clear(); }
  ~TPacketRoom() { Spare().push_back(std::move(packet_)); }
  TPacketRoom(const TPacketRoom&) = delete;
  TPacketRoom& operator=(const TPacketRoom&) = delete;

  TParsedDataList& Packet() { return *packet_; }

 private:
  static std::vector<std::unique_ptr<TParsedDataList>>& Spare() {
    thread_local std::vector<std::unique_ptr<TParsedDataList>> spare;
    return spare;
  }
  static std::unique_ptr<TParsedDataList> Take() {
    auto& spare = Spare();
    if (spare.empty()) return std::make_unique<TParsedDataList>();
    std::unique_ptr<TParsedDataList> packet = std::move(spare.back());
    spare.pop_back();
    return packet;
  }

  std::unique_ptr<TParsedDataList> packet_;
};

}  // namespace zym
