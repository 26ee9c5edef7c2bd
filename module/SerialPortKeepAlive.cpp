// The communicator's watch over quiet links: an outstation it sends to that
// was not heard for the keep-alive period is asked for its link status; no
// answer within the outstation's wait is reported once, and its next frame
// reports the link back.
#include <utility>
#include <vector>

#include "dnp3/master/RequestSchedule.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"

namespace zym {

void TSerialPortDM::BuildKeepAlive() {
  // Backwards, so that the first request of an outstation, watched last,
  // gives the wait for its link status. Address 0 answers to any
  // outstation: there is none to ask.
  std::vector<std::pair<uint16_t, uint32_t>> links;
  for (auto it = FRequests.rbegin(); it != FRequests.rend(); ++it) {
    const TRequestItem& r = **it;
    if (r.Enabled && r.Params.Address != 0) links.emplace_back(r.Params.Address, WaitLimit(r));
  }
  FKeepAlive.Watch(links, GetTick64());
}

uint64_t TSerialPortDM::KeepLinksAlive(uint64_t now) {
  uint64_t next = 0;
  for (const TKeepAliveAction& action : FKeepAlive.Due(now, FMasterSettings.KeepAliveMs, next)) {
    if (action.Act == TKeepAliveAct::AskLinkStatus) {
      SendFrame(RequestLinkStatusFrame(action.Address, OwnAddress()));
    } else {
      ++FCounters.SilentLinks;
      if (FOwner) FOwner->AddLog(lkWarning, SilentText(action.Address, action.WaitedMs));
    }
  }
  return next;
}

void TSerialPortDM::LinkHeard(uint16_t src) {
  const std::optional<uint64_t> silence = FKeepAlive.Heard(src, GetTick64());
  if (silence && FOwner) FOwner->AddLog(lkInfo, BackText(src, *silence));
}

}  // namespace zym
