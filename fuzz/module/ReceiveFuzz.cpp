// Any line traffic delivered to two data sources of the DNP3 module: one
// that polls outstation 2 (with a request that waits and one that listens),
// and one that only listens. Every frame is taken, joined, decoded and
// confirmed where it should be. Properties:
// - a row under the polling request's name belongs to a RESPONSE from
//   outstation 2 whose application sequence that request was waiting for;
// - the listening data source transmits nothing, whatever it hears;
// - what stays buffered, what the module sends and what it logs stay bounded.
//
// - each delivery comes in the call record's Data block, as a host hands
//   it, and the packets' text goes back in that block: nothing may be read
//   of the delivery once it was overwritten or moved (ASan sees it);
// - a response built for a wait before a PORT-OPEN is credited to nobody.
//
// Input: chunks of one length octet and that many octets; the first octet
// of a chunk says what it is (bits 0-1), whether its octets wait to go with
// the next chunk's in one delivery, larger than the receive buffer at
// times (bit 4), and whether the port opens again before they go (bit 5):
//   0: raw octets, one delivery;
//   1: a response to the READ in flight, built from the chunk: sequence
//      offset, flags (130 UNSOLICITED, CON, DIR, from outstation 3, link
//      CONFIRMED USER DATA, not FIN), then IIN and objects;
//   2: one frame from outstation 2 or 3 carrying the rest as user data;
//   3: a link frame without user data, with the control octet given.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dnp3/config/RequestConfig.h"
#include "dnp3/link/LinkFrame.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "zymplatform.h"

namespace {

using namespace zym;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kPolling = 7;
constexpr int32_t kListening = 8;

uint64_t gNow = 1'000'000;
uint64_t ReadTick() { return gNow; }

size_t gSentOctets = 0;
size_t gListenerSends = 0;
bool gBadSend = false;

int32_t Send(uint32_t, uint32_t dataSource, int32_t, int32_t, int32_t, const uint8_t* data, int32_t size) {
  // Acknowledgements, confirms and READs: each one whole frame.
  if (size < 10 || size > 292 || data[0] != 0x05 || data[1] != 0x64) gBadSend = true;
  if (dataSource == kListening) ++gListenerSends;
  gSentOctets += static_cast<size_t>(size);
  return 0;
}

void Check(bool property) {
  if (!property) __builtin_trap();
}

struct Setup {
  std::unique_ptr<TaPlugin> module;
  TSerialPortDM* polling;
  TSerialPortDM* listening;
  Setup() : module(std::make_unique<TaPlugin>(nullptr, nullptr)) {
    zymSetTickSource(&ReadTick);
    module->HostSendDataEx = &Send;
    module->ModuleEnabled[0] = true;
    module->ModuleEnabled[1] = true;
    polling = new TSerialPortDM(module.get(), kPolling, "fuzz", "fuzz port");
    polling->SetRequests(ParseRequestConfig(
        "<MODBUSRTUQUERY><Request><Memory>1E01</Memory><Address>2</Address><Names>A</Names>"
        "<MethodPoll>1</MethodPoll><PollInterval>0</PollInterval><Timeout>1000</Timeout></Request>"
        "<Request><Enabled>0</Enabled><Address>0</Address><Memory>0101</Memory></Request></MODBUSRTUQUERY>",
        {}));
    listening = new TSerialPortDM(module.get(), kListening, "listener", "listening port");
    listening->SetRequests(ParseRequestConfig(
        "<MODBUSRTUQUERY><Request><Enabled>0</Enabled><Address>0</Address><Memory>1E01</Memory>"
        "<Names>L</Names></Request></MODBUSRTUQUERY>",
        {}));
  }
};

struct TWait {
  bool Waiting;
  uint8_t Seq;
};

TWait PollingWait(TSerialPortDM& port) {
  return port.WithRequests([](TRequestList& list) { return TWait{list[0]->Waiting, list[0]->AwaitedSeq}; });
}

// The items under the polling request's name, which only its answers carry.
int CreditedItems(const TzymParamsList& list) {
  int n = 0;
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& name = list.GetItem(i)->Name;
    if (name == "A" || name.rfind("A_", 0) == 0) ++n;
  }
  return n;
}

// A response frame to the READ in flight, as chunk kind 1 describes it.
struct TBuilt {
  Bytes Frame;
  bool Credited;  // would belong to the polling request
};

TBuilt BuildResponse(const uint8_t* chunk, size_t length, const TWait& wait) {
  const uint8_t offset = length > 0 ? chunk[0] : 0;
  const uint8_t flags = length > 1 ? chunk[1] : 0;
  const bool unsolicited = flags & 0x01, con = flags & 0x02, dir = flags & 0x04, other = flags & 0x08;
  const bool confirmed = flags & 0x10, notFinal = flags & 0x20;
  const uint8_t seq = static_cast<uint8_t>((wait.Seq + (offset & 0x03)) & 0x0F);
  Bytes user = {0xC0,
                static_cast<uint8_t>(0x80 | (notFinal ? 0 : 0x40) | (con ? 0x20 : 0) | (unsolicited ? 0x10 : 0) | seq),
                static_cast<uint8_t>(unsolicited ? 0x82 : 0x81)};
  const size_t rest = length > 2 ? std::min(length - 2, kMaxLinkUserData - user.size()) : 0;
  user.insert(user.end(), chunk + 2, chunk + 2 + rest);
  const uint8_t control = static_cast<uint8_t>((dir ? 0x80 : 0) | 0x40 | (confirmed ? 3 : 4));
  const bool credited = wait.Waiting && !unsolicited && !dir && !other && (offset & 0x03) == 0;
  return {MakeLinkFrame(control, 1, other ? 3 : 2, user), credited};
}

// The octets in a Data block of their own, which the packets' text then
// replaces.
void Deliver(TSerialPortDM* port, const Bytes& octets, TPluginCallRec& rec) {
  if (rec.Data.Kind == dkBuffer) std::free(reinterpret_cast<void*>(rec.Data.Ptr));
  void* block = std::malloc(std::max<size_t>(octets.size(), 1));
  if (!octets.empty()) std::memcpy(block, octets.data(), octets.size());
  rec.Data.Kind = dkBuffer;
  rec.Data.Size = static_cast<int32_t>(octets.size());
  rec.Data.Ptr = reinterpret_cast<uintptr_t>(block);
  port->ReceiveData(static_cast<const uint8_t*>(block), rec.Data.Size, &rec);
  Check(port->BufferedOctets() <= TSerialPortDM::kBufferKeep);
}

void PortOpen(TaPlugin& module) {
  int32_t result = -1;
  TPluginCallRec rec{};
  module.zymPluginEvent(module, "PORT-OPEN", result, &rec);
  Check(result == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  // A fresh line: buffers and partial fragments forgotten, the old wait
  // over, a new READ in flight.
  gNow += 70000;
  setup.polling->ReceiveData(nullptr, 0, nullptr);
  setup.listening->ReceiveData(nullptr, 0, nullptr);
  setup.polling->QueueTick();
  setup.polling->QueueTick();

  TzymParamsList result;
  TPluginCallRec rec{};
  rec.StructSize = sizeof rec;
  rec.Result.Kind = dkListObject;
  rec.Result.Ptr = reinterpret_cast<uintptr_t>(&result);
  gSentOctets = 0;
  gListenerSends = 0;
  size_t deliveries = 0;
  Bytes joined;  // octets that wait for the next chunk's
  bool mayCredit = false;  // whether any of them may be credited
  for (size_t pos = 0; pos < size;) {
    const size_t length = std::min<size_t>(data[pos], size - pos - 1);
    const uint8_t* chunk = data + pos + 1;
    pos += 1 + length;
    if (length == 0) continue;
    const uint8_t kind = chunk[0] & 0x03;
    const uint8_t* body = chunk + 1;
    const size_t bodyLength = length - 1;
    Bytes octets;
    const TWait wait = PollingWait(*setup.polling);
    bool credited = true;
    switch (kind) {
      case 0: octets.assign(body, body + bodyLength); break;
      case 1: {
        // Starts on an empty buffer, so that only the frame built here can
        // give a row under the request's name.
        setup.polling->ReceiveData(nullptr, 0, nullptr);
        const TBuilt built = BuildResponse(body, bodyLength, wait);
        octets = built.Frame;
        credited = built.Credited;
        break;
      }
      case 2: {
        const uint16_t src = bodyLength > 0 && (body[0] & 1) ? 3 : 2;
        const size_t n = bodyLength > 0 ? std::min(bodyLength - 1, kMaxLinkUserData) : 0;
        octets = MakeLinkFrame(0x44, 1, src, {body + 1, n});
        break;
      }
      case 3: octets = MakeLinkFrame(bodyLength > 0 ? body[0] : 0, 1, 2, {}); break;
    }
    joined.insert(joined.end(), octets.begin(), octets.end());
    mayCredit = mayCredit || credited;
    if ((chunk[0] & 0x10) && pos < size) continue;
    if (chunk[0] & 0x20) {
      // Nothing built for the old connection's wait belongs to the new one.
      PortOpen(*setup.module);
      mayCredit = false;
    }
    const int before = CreditedItems(result);
    Deliver(setup.polling, joined, rec);
    if (!mayCredit) Check(CreditedItems(result) == before);
    Deliver(setup.listening, joined, rec);
    joined.clear();
    mayCredit = false;
    ++deliveries;
    if (chunk[0] & 0x20) {
      setup.polling->QueueTick();  // the reset
      setup.polling->QueueTick();  // the READ again
    }
    if (kind == 1 && (chunk[0] & 0x04)) {
      gNow += 1000;  // the wait runs out now and then: the READ goes again
      setup.polling->QueueTick();
      setup.polling->QueueTick();
    }
  }
  if (rec.Data.Kind == dkBuffer) std::free(reinterpret_cast<void*>(rec.Data.Ptr));
  Check(!gBadSend);
  Check(gListenerSends == 0);
  // Each delivered frame gives at most an acknowledgement, a confirm and a
  // READ; each new line a READ.
  Check(gSentOctets <= (size / 10 + deliveries + 2) * 3 * 292);
  Check(setup.module->LogLines.Count() <= 51200);
  return 0;
}
