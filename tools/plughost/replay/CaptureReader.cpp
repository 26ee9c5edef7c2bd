#include "replay/CaptureReader.h"

#ifndef _WIN32
#include <pcap/pcap.h>
#endif

#include <algorithm>
#include <optional>
#include <utility>

#include "base/zymOctets.h"
#include "setup/FileText.h"

namespace plughost {

namespace {

// The largest packet a capture may hold, as libpcap allows it.
constexpr uint32_t kMaxPacket = 262144;
constexpr uint32_t kLinkTypeRawFile = 101;  // LINKTYPE_RAW as files write it

// The octets of a capture in the byte order its writer used.
class TFileReader {
 public:
  TFileReader(std::span<const uint8_t> data, bool bigEndian) : reader_(data), bigEndian_(bigEndian) {}
  std::optional<uint64_t> UInt(size_t octets) { return bigEndian_ ? reader_.UIntBE(octets) : reader_.UInt(octets); }
  std::optional<uint32_t> U32() {
    const auto v = UInt(4);
    return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
  }
  std::optional<uint16_t> U16() {
    const auto v = UInt(2);
    return v ? std::optional<uint16_t>(static_cast<uint16_t>(*v)) : std::nullopt;
  }
  std::optional<std::span<const uint8_t>> Take(size_t octets) { return reader_.Take(octets); }
  bool Skip(size_t octets) { return reader_.Skip(octets); }
  size_t Left() const { return reader_.Left(); }

 private:
  zym::TOctetReader reader_;
  bool bigEndian_;
};

// The link type of a file's header as libpcap gives it on Linux: the few
// whose file number differs from the system's take the system's.
int LinkTypeOf(uint32_t fileLinkType) {
  const uint32_t type = fileLinkType & 0x03FFFFFF;  // the upper bits tell of FCS
  switch (type) {
    case 100: return 11;  // ATM RFC 1483
    case kLinkTypeRawFile: return kLinkRaw;
    case 102: return 15;  // BSD/OS SLIP
    case 103: return 16;  // BSD/OS PPP
    case 106: return 19;  // ATM classical IP
    default: return static_cast<int>(type);
  }
}

void Damaged(TCaptureContents& contents, const std::string& why) {
  contents.Error = "capture truncated or damaged at packet " + std::to_string(contents.Packets.size() + 1) + ": " + why;
}

// A classic pcap file; magic is its first four octets as little-endian.
bool ParsePcap(std::span<const uint8_t> file, uint32_t magic, TCaptureContents& contents, std::string& error) {
  const bool bigEndian = magic == 0xD4C3B2A1 || magic == 0x4D3CB2A1;
  const bool nanos = magic == 0x4D3CB2A1 || magic == 0xA1B23C4D;
  TFileReader in(file, bigEndian);
  in.Skip(4);
  const auto major = in.U16(), minor = in.U16();
  in.Skip(4 + 4);  // zone, accuracy
  const auto snapLength = in.U32();
  const auto linkType = in.U32();
  if (!linkType) {
    error = "the file header is cut short";
    return false;
  }
  contents.LinkType = LinkTypeOf(*linkType);
  // Files before version 2.3 wrote the two lengths the other way round, and
  // some of 2.3 did too (where the captured length is the larger one).
  const bool swapped = *major < 2 || (*major == 2 && *minor < 3);
  const bool maybeSwapped = *major == 2 && *minor == 3;
  // A packet longer than the file's snapshot length is cut to it.
  const uint32_t snapshot = *snapLength == 0 || *snapLength > kMaxPacket ? kMaxPacket : *snapLength;
  while (in.Left() > 0) {
    const auto seconds = in.U32(), fraction = in.U32();
    auto captured = in.U32(), wire = in.U32();
    if (!wire) return Damaged(contents, "the packet header is cut short"), true;
    if (swapped || (maybeSwapped && *captured > *wire)) std::swap(captured, wire);
    if (*captured > kMaxPacket)
      return Damaged(contents, "a packet of " + std::to_string(*captured) + " octets is bigger than " +
                                   std::to_string(kMaxPacket)),
             true;
    const auto octets = in.Take(*captured);
    if (!octets) return Damaged(contents, "the packet is cut short"), true;
    TCapturedPacket& packet = contents.Packets.emplace_back();
    // As libpcap reads them: signed 32-bit numbers in a file of the host's
    // byte order, unsigned ones in a file of the other order (a big-endian
    // file on the little-endian machines this reader serves).
    const int64_t secondsValue = bigEndian ? int64_t{*seconds} : int64_t{static_cast<int32_t>(*seconds)};
    const int64_t fractionValue = bigEndian ? int64_t{*fraction} : int64_t{static_cast<int32_t>(*fraction)};
    packet.Micros = secondsValue * 1000000 + (nanos ? fractionValue / 1000 : fractionValue);
    packet.WireLength = *wire;
    packet.Octets.assign(octets->begin(), octets->begin() + std::min<size_t>(octets->size(), snapshot));
  }
  return true;
}

// One interface of a pcapng section: its link type and its clock.
struct TInterface {
  uint32_t SnapLength = 0;
  uint64_t UnitsPerSecond = 1000000;
  int64_t OffsetSeconds = 0;
};

// The options of an interface description: its time stamp resolution and
// offset. False when they run past the block or make no sense.
bool ReadInterfaceOptions(TFileReader& in, bool bigEndian, TInterface& interface) {
  while (in.Left() >= 4) {
    const auto code = in.U16(), length = in.U16();
    if (*code == 0) return true;  // opt_endofopt
    const auto value = in.Take(*length);
    if (!value) return false;
    in.Skip(std::min<size_t>((4 - *length % 4) % 4, in.Left()));  // values are padded to 4 octets
    TFileReader field(*value, bigEndian);
    if (*code == 9 && *length >= 1) {  // if_tsresol: 10^-n, or 2^-n with the top bit set
      const auto resolution = static_cast<uint8_t>(*field.UInt(1));
      const unsigned exponent = resolution & 0x7F;
      if (resolution & 0x80) {
        if (exponent > 63) return false;
        interface.UnitsPerSecond = uint64_t{1} << exponent;
      } else {
        if (exponent > 19) return false;
        interface.UnitsPerSecond = 1;
        for (unsigned i = 0; i < exponent; ++i) interface.UnitsPerSecond *= 10;
      }
    } else if (*code == 14 && *length >= 8) {  // if_tsoffset: seconds added to every time stamp
      interface.OffsetSeconds = static_cast<int64_t>(*field.UInt(8));
    }
  }
  return true;
}

// Microseconds since 1970 of a time stamp in an interface's units.
int64_t MicrosOf(uint64_t stamp, const TInterface& interface) {
  const uint64_t units = interface.UnitsPerSecond;
  const auto seconds = static_cast<int64_t>(stamp / units);
  const uint64_t fraction = stamp % units;
  uint64_t micros;
  if (units % 1000000 == 0)
    micros = fraction / (units / 1000000);
  else if (units <= uint64_t{1} << 44)  // fraction * 10^6 still fits
    micros = fraction * 1000000 / units;
  else
    micros = static_cast<uint64_t>(static_cast<long double>(fraction) * 1e6L / static_cast<long double>(units));
  return (seconds + interface.OffsetSeconds) * 1000000 + static_cast<int64_t>(micros);
}

class TPcapngParser {
 public:
  TPcapngParser(std::span<const uint8_t> file, TCaptureContents& contents) : file_(file), contents_(contents) {}

  bool Parse(std::string& error) {
    size_t pos = 0;
    while (pos < file_.size()) {
      const std::span<const uint8_t> rest = file_.subspan(pos);
      if (rest.size() >= 12 && zym::TOctetReader(rest).UInt(4) == 0x0A0D0D0A) {
        const auto order = zym::TOctetReader(rest.subspan(8)).UInt(4);
        if (order == 0x1A2B3C4D) bigEndian_ = false;
        else if (order == 0x4D3C2B1A) bigEndian_ = true;
        else return Fail(error, "a section header with an unknown byte order");
        interfaces_.clear();
      } else if (pos == 0) {
        error = "no section header at the start";
        return false;
      }
      TFileReader in(rest, bigEndian_);
      const auto type = in.U32(), length = in.U32();
      if (!length || *length < 12 || *length % 4 != 0 || *length > rest.size())
        return Fail(error, "a block is cut short");
      TFileReader body(rest.subspan(8, *length - 12), bigEndian_);
      if (TFileReader(rest.subspan(*length - 4), bigEndian_).U32() != length)
        return Fail(error, "a block's two lengths differ");
      if (!Block(*type, body, error)) return error.empty();
      pos += *length;
    }
    if (contents_.LinkType < 0 && error.empty()) {
      error = "no interface description";
      return false;
    }
    return true;
  }

 private:
  // False ends the reading: with error set when the file is of no use, else
  // with contents_.Error set.
  bool Fail(std::string& error, const std::string& why) {
    if (contents_.LinkType < 0 && contents_.Packets.empty()) {
      error = why;
      return false;
    }
    Damaged(contents_, why);
    return true;
  }

  bool Block(uint32_t type, TFileReader& body, std::string& error) {
    switch (type) {
      case 1: return Interface(body, error);
      case 2: return Packet(body, /*obsolete=*/true);
      case 3: return SimplePacket(body);
      case 6: return Packet(body, /*obsolete=*/false);
      default: return true;  // section headers and blocks that carry no packet
    }
  }

  bool Interface(TFileReader& body, std::string& error) {
    const auto linkType = body.U16();
    body.Skip(2);
    const auto snap = body.U32();
    TInterface interface;
    if (!snap || !ReadInterfaceOptions(body, bigEndian_, interface)) return Stop("an interface description is damaged");
    interface.SnapLength = *snap;
    const int link = LinkTypeOf(*linkType);
    if (contents_.LinkType >= 0 && link != contents_.LinkType) {
      if (contents_.Packets.empty()) {
        error = "interfaces of more than one link type";
        return false;
      }
      return Stop("an interface of another link type");
    }
    contents_.LinkType = link;
    interfaces_.push_back(interface);
    return true;
  }

  bool Packet(TFileReader& body, bool obsolete) {
    std::optional<uint32_t> id;
    if (obsolete) {
      const auto shortId = body.U16();
      body.Skip(2);  // drops
      if (shortId) id = *shortId;
    } else {
      id = body.U32();
    }
    const auto high = body.U32(), low = body.U32(), captured = body.U32(), wire = body.U32();
    if (!wire) return Stop("a packet block is cut short");
    if (*id >= interfaces_.size()) return Stop("a packet of an interface not described");
    if (*captured > kMaxPacket) return Stop("a packet of " + std::to_string(*captured) + " octets is too big");
    const auto octets = body.Take(*captured);
    if (!octets) return Stop("a packet is cut short");
    Add(MicrosOf(uint64_t{*high} << 32 | *low, interfaces_[*id]), *wire, *octets);
    return true;
  }

  // A packet without a time stamp, of the first interface.
  bool SimplePacket(TFileReader& body) {
    const auto wire = body.U32();
    if (!wire) return Stop("a packet block is cut short");
    if (interfaces_.empty()) return Stop("a packet of an interface not described");
    uint32_t captured = std::min<uint32_t>(*wire, static_cast<uint32_t>(body.Left()));
    if (interfaces_[0].SnapLength != 0) captured = std::min(captured, interfaces_[0].SnapLength);
    Add(MicrosOf(0, interfaces_[0]), *wire, *body.Take(captured));
    return true;
  }

  void Add(int64_t micros, uint32_t wire, std::span<const uint8_t> octets) {
    TCapturedPacket& packet = contents_.Packets.emplace_back();
    packet.Micros = micros;
    packet.WireLength = wire;
    packet.Octets.assign(octets.begin(), octets.end());
  }

  bool Stop(const std::string& why) {
    Damaged(contents_, why);
    return false;
  }

  std::span<const uint8_t> file_;
  TCaptureContents& contents_;
  bool bigEndian_ = false;
  std::vector<TInterface> interfaces_;
};

}  // namespace

bool ParseCapture(std::span<const uint8_t> file, TCaptureContents& contents, std::string& error) {
  const auto magic = zym::TOctetReader(file).UInt(4);
  if (!magic) {
    error = "too short for a capture file";
    return false;
  }
  switch (*magic) {
    case 0xA1B2C3D4:
    case 0xD4C3B2A1:
    case 0xA1B23C4D:
    case 0x4D3CB2A1:
      return ParsePcap(file, static_cast<uint32_t>(*magic), contents, error);
    case 0x0A0D0D0A:
      return TPcapngParser(file, contents).Parse(error);
    default:
      error = "unknown file format";
      return false;
  }
}

#ifdef _WIN32

bool ReadCapture(const std::string& path, TCaptureContents& contents, std::string& error) {
  std::string text;
  if (!ReadFileText(path, text, error)) return false;
  return ParseCapture({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, contents, error);
}

#else

static_assert(kLinkNull == DLT_NULL && kLinkEthernet == DLT_EN10MB && kLinkRaw == DLT_RAW && kLinkLoop == DLT_LOOP &&
              kLinkLinuxCooked == DLT_LINUX_SLL);

bool ReadCapture(const std::string& path, TCaptureContents& contents, std::string& error) {
  char why[PCAP_ERRBUF_SIZE] = {};
  pcap_t* pcap = pcap_open_offline(path.c_str(), why);
  if (!pcap) {
    error = why;
    return false;
  }
  contents.LinkType = pcap_datalink(pcap);
  if (const char* name = pcap_datalink_val_to_name(contents.LinkType)) contents.LinkTypeName = name;
  for (;;) {
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    const int rc = pcap_next_ex(pcap, &header, &data);
    if (rc == PCAP_ERROR_BREAK) break;
    if (rc != 1) {
      Damaged(contents, pcap_geterr(pcap));
      break;
    }
    TCapturedPacket& packet = contents.Packets.emplace_back();
    packet.Micros = static_cast<int64_t>(header->ts.tv_sec) * 1000000 + header->ts.tv_usec;
    packet.WireLength = header->len;
    packet.Octets.assign(data, data + header->caplen);
  }
  pcap_close(pcap);
  return true;
}

#endif

}  // namespace plughost
