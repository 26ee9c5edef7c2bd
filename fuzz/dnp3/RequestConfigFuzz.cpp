// Any text as the request configuration: it is read into requests or
// reported as malformed, and every request read is built into a frame whose
// octets say what the request says: its outstation, sequence number, object
// and range, read back from the frame independently of the builder.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/zymExceptions.h"
#include "dnp3/config/RequestConfig.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestBuilder.h"

namespace {

constexpr uint16_t kOwnAddress = 1;

void Expect(bool condition) {
  if (!condition) __builtin_trap();
}

// Little-endian value of `octets` octets at `at`, the reading cursor moved on.
uint32_t Take(const std::vector<uint8_t>& data, size_t& at, size_t octets) {
  Expect(at + octets <= data.size());
  uint32_t value = 0;
  for (size_t i = 0; i < octets; ++i) value |= uint32_t{data[at + i]} << (8 * i);
  at += octets;
  return value;
}

// Octets of a range value for the low nibble of a start-stop or count
// qualifier, of the index prefix of an index-list qualifier.
size_t Octets(uint8_t code) { return code == 0 ? 1 : code == 1 ? 2 : 4; }

void CheckRange(const zym::TRequestParameters& p, const std::vector<uint8_t>& data, size_t at) {
  const uint8_t qualifier = data[at++];
  switch (p.Qualifier) {
    case zym::kQualifierStartStop:
    case zym::kQualifierVirtualRange: {
      Expect(qualifier >= p.Qualifier && qualifier <= p.Qualifier + 2);
      const size_t octets = Octets(static_cast<uint8_t>(qualifier - p.Qualifier));
      Expect(Take(data, at, octets) == static_cast<uint32_t>(p.Start));
      Expect(Take(data, at, octets) == static_cast<uint32_t>(p.End));
      break;
    }
    case zym::kQualifierQuantity: {
      Expect(qualifier >= 0x07 && qualifier <= 0x09);
      const size_t octets = Octets(static_cast<uint8_t>(qualifier - 0x07));
      const uint32_t mask = octets == 4 ? 0xFFFFFFFFu : (1u << (8 * octets)) - 1;
      Expect(Take(data, at, octets) == (static_cast<uint32_t>(p.Start) & mask));
      break;
    }
    case zym::kQualifierIndexList: {
      Expect((qualifier & 0x0F) == 0x07 && qualifier >= 0x17 && qualifier <= 0x37);
      const size_t octets = Octets(static_cast<uint8_t>((qualifier >> 4) - 1));
      Expect(Take(data, at, 1) == p.Indexes.size());
      for (int32_t index : p.Indexes) Expect(Take(data, at, octets) == static_cast<uint32_t>(index));
      break;
    }
    default:
      Expect(qualifier == p.Qualifier);
      break;
  }
  Expect(at == data.size());
}

void CheckFrame(const zym::TRequestItem& r, const std::vector<uint8_t>& frame) {
  Expect(frame.size() >= 10 && frame.size() == zym::LinkFrameLength(frame[2]));
  Expect(zym::CheckLinkHeader(frame));
  const zym::TLinkFrame link = zym::LinkFrameAt(frame, zym::ScanLink(frame, 0));
  Expect(link.Dest == r.Params.Address);
  Expect(link.Src == kOwnAddress);
  const zym::TLinkUserData user = zym::GatherUserData(frame);
  Expect(user.CrcOk);
  const std::vector<uint8_t>& data = user.Data;
  Expect(data.size() >= 6);
  Expect((data[0] & 0xC0) == 0xC0);                   // one transport segment
  Expect((data[1] & 0x0F) == (r.SeqNo & 0x0F));       // application sequence
  Expect(data[2] == 0x01);                            // READ
  Expect((uint16_t{data[3]} << 8 | data[4]) == r.Params.Memory);
  CheckRange(r.Params, data, 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zym::TRequestList requests;
  try {
    requests = zym::ParseRequestConfig(text, [](const std::string&) {});
  } catch (const zym::EzymError&) {
    return 0;
  }
  for (const auto& r : requests)
    if (!r->TooLongForFrame) CheckFrame(*r, zym::BuildReadRequest(*r, kOwnAddress));
  return 0;
}
