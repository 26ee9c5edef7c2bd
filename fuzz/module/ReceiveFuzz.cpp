// Any octets, in any splits, delivered to a configured data source of the
// DNP3 module: one request waiting and one listening, so that every frame
// is taken, joined, decoded and confirmed. What stays buffered, what the
// module sends and what it logs stay bounded.
//
// Input: a mode octet, then chunks of one length octet and that many
// octets. Mode bit 0 clear: each chunk is one delivery of raw octets. Set:
// each chunk is the user data of a link frame from outstation 2 to master 1
// with correct CRCs, and the frames go out in deliveries split where the
// next length octet says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dnp3/LinkFrame.h"
#include "dnp3/RequestConfig.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"

namespace {

using namespace zym;

size_t gSentOctets = 0;
bool gBadSend = false;

int32_t Send(uint32_t, uint32_t, int32_t, int32_t, int32_t, const uint8_t* data, int32_t size) {
  // Acknowledgements, confirms and READs: each one whole frame.
  if (size < 10 || size > 292 || data[0] != 0x05 || data[1] != 0x64) gBadSend = true;
  gSentOctets += static_cast<size_t>(size);
  return 0;
}

struct Setup {
  std::unique_ptr<TaPlugin> module;
  TSerialPortDM* port;
  Setup() : module(std::make_unique<TaPlugin>(nullptr, nullptr)) {
    module->HostSendDataEx = &Send;
    module->ModuleEnabled[0] = true;
    module->ModuleEnabled[1] = true;
    port = new TSerialPortDM(module.get(), 7, "fuzz", "fuzz port");
    port->SetRequests(ParseRequestConfig(
        "<MODBUSRTUQUERY><Request><Memory>1E01</Memory><Address>2</Address><Names>A,B</Names></Request>"
        "<Request><Enabled>0</Enabled><Address>0</Address><Memory>0101</Memory></Request></MODBUSRTUQUERY>",
        {}));
  }
};

void Check(bool property) {
  if (!property) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  const bool framed = data[0] & 1;
  setup.port->WithRequests([](TRequestList& list) {
    list[0]->Waiting = true;
    list[0]->TimeoutRecord.Restart();
    return 0;
  });

  TzymParamsList result;
  TPluginCallRec rec{};
  rec.StructSize = sizeof rec;
  rec.Result.Kind = dkListObject;
  rec.Result.Ptr = reinterpret_cast<uintptr_t>(&result);
  gSentOctets = 0;
  size_t deliveries = 0;
  std::vector<uint8_t> pending;
  for (size_t pos = 1; pos < size;) {
    const size_t length = std::min<size_t>(data[pos], size - pos - 1);
    const uint8_t* chunk = data + pos + 1;
    pos += 1 + length;
    if (framed) {
      const std::vector<uint8_t> frame =
          MakeLinkFrame(0x44, 1, 2, {chunk, std::min<size_t>(length, kMaxLinkUserData)});
      pending.insert(pending.end(), frame.begin(), frame.end());
      if (length % 3 != 0 && pos < size) continue;  // several frames in one delivery
    } else {
      pending.assign(chunk, chunk + length);
    }
    setup.port->ReceiveData(pending.data(), static_cast<int32_t>(pending.size()), &rec);
    pending.clear();
    ++deliveries;
    Check(setup.port->BufferedOctets() <= TSerialPortDM::kBufferKeep);
  }
  if (rec.Data.Kind == dkBuffer) std::free(reinterpret_cast<void*>(rec.Data.Ptr));
  Check(!gBadSend);
  // Each delivered frame gives at most an acknowledgement, a confirm and a READ.
  Check(gSentOctets <= (size / 10 + deliveries + 1) * 3 * 292);
  Check(setup.module->LogLines.Count() <= 51200);
  return 0;
}
