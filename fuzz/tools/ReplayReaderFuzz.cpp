// plughost's replay reader over captures and hex dumps written from the
// fuzzer's input. The input's first octet chooses:
//   0-2  a capture built from the input (pcap with microsecond or
//        nanosecond stamps, or pcapng): packets of an outstation and a
//        master over one of several link types, IPv4 or IPv6, TCP or UDP,
//        the file cut at a chosen point. Checks: the outstation's payloads
//        come out whole and in order with their times, the master's not;
//        a file cut inside a packet keeps the packets before it and says
//        at which packet it stopped; a file cut between packets is no error.
//   3    the same payloads as a hex dump, blanks, separators, letter case
//        and comments chosen by the input. Checks: one delivery per payload.
//   else the rest of the input as the file itself. Checks: a refused hex
//        dump names a line of the file and a column of that line; a
//        damaged capture names the packet after the last one it kept;
//        nothing delivered is empty.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaptureFile.h"
#include "MemoryFile.h"
#include "replay/Replay.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

using fuzzcapture::TBytes;
using fuzzcapture::TFile;
using fuzzcapture::TMemoryFile;
using fuzzcapture::TLayout;
using fuzzcapture::TPacket;

// Packets of both directions; the first of each starts a link frame whose
// direction bit says who sent it, the others carry any octets.
std::vector<TPacket> MakePackets(FuzzedDataProvider& in) {
  std::vector<TPacket> packets;
  const size_t count = in.ConsumeIntegralInRange<size_t>(1, 8);
  uint64_t micros = in.ConsumeIntegralInRange<uint64_t>(0, uint64_t{1} << 40);
  bool seen[2] = {false, false};
  for (size_t k = 0; k < count; ++k) {
    TPacket p;
    p.FromOutstation = in.ConsumeBool();
    micros += in.ConsumeIntegralInRange<uint64_t>(0, 5'000'000);
    p.Micros = micros;
    if (!seen[p.FromOutstation]) {
      p.Payload = {0x05, 0x64, 0x05, static_cast<uint8_t>(p.FromOutstation ? 0x44 : 0xC4)};
      seen[p.FromOutstation] = true;
    }
    const TBytes more = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(p.Payload.empty() ? 1 : 0, 300));
    p.Payload.insert(p.Payload.end(), more.begin(), more.end());
    if (p.Payload.empty()) p.Payload.push_back(0);
    packets.push_back(std::move(p));
  }
  return packets;
}

bool SamePrefix(const plughost::TReplay& replay, const std::vector<TPacket>& packets, size_t kept) {
  std::vector<const TPacket*> expected;
  for (size_t k = 0; k < kept; ++k)
    if (packets[k].FromOutstation) expected.push_back(&packets[k]);
  if (replay.Deliveries.size() != expected.size()) return false;
  const int64_t first = static_cast<int64_t>(packets[0].Micros);
  for (size_t k = 0; k < expected.size(); ++k) {
    if (replay.Deliveries[k].Octets != expected[k]->Payload) return false;
    if (replay.Deliveries[k].AtMicros != static_cast<int64_t>(expected[k]->Micros) - first) return false;
  }
  return true;
}

void CheckCapture(FuzzedDataProvider& in, int format) {
  TLayout layout;
  layout.Link = static_cast<fuzzcapture::TLinkKind>(in.ConsumeIntegralInRange<int>(0, fuzzcapture::kLinkKinds - 1));
  layout.Ipv6 = in.ConsumeBool();
  layout.Udp = in.ConsumeBool();
  std::vector<TPacket> packets = MakePackets(in);
  const TFile file = format == 2 ? fuzzcapture::Pcapng(layout, packets) : fuzzcapture::Pcap(layout, packets, format == 1);
  // Cut anywhere after the file header, or not at all.
  const size_t cut = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(file.HeaderEnd, file.Octets.size())
                                      : file.Octets.size();
  const TMemoryFile memory(TBytes(file.Octets.begin(), file.Octets.begin() + static_cast<ptrdiff_t>(cut)));
  plughost::TReplay replay;
  std::string error;
  Check(plughost::LoadReplay(memory.Path(), replay, error));
  // Whole packets before the cut; the one it falls in is named.
  size_t kept = 0;
  while (kept < file.RecordStarts.size() &&
         (kept + 1 < file.RecordStarts.size() ? file.RecordStarts[kept + 1] : file.Octets.size()) <= cut)
    ++kept;
  Check(SamePrefix(replay, packets, kept));
  const bool between = kept == file.RecordStarts.size() || file.RecordStarts[kept] == cut;
  if (between) {
    Check(replay.Error.empty());
  } else {
    Check(replay.Error.find("packet " + std::to_string(kept + 1)) != std::string::npos);
  }
}

std::string Hex(const TBytes& octets, FuzzedDataProvider& in) {
  static const char* const kSeparators[] = {"", " ", ":", ",", "\t", "  "};
  const bool upper = in.ConsumeBool();
  const std::string separator = kSeparators[in.ConsumeIntegralInRange<size_t>(0, 5)];
  std::string line;
  for (size_t i = 0; i < octets.size(); ++i) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    if (i > 0) line += separator;
    line += digits[octets[i] >> 4];
    line += digits[octets[i] & 15];
  }
  return line;
}

void CheckHexDump(FuzzedDataProvider& in) {
  std::vector<TPacket> packets = MakePackets(in);
  std::string text;
  for (const TPacket& p : packets) {
    if (in.ConsumeBool()) text += "\n";  // blank lines are skipped
    text += Hex(p.Payload, in);
    if (in.ConsumeBool()) {
      std::string comment = in.ConsumeRandomLengthString(20);
      comment.erase(std::remove(comment.begin(), comment.end(), '\n'), comment.end());
      text += " # " + comment;
    }
    text += in.ConsumeBool() ? "\r\n" : "\n";
  }
  plughost::TReplay replay;
  std::string error;
  Check(plughost::ParseHexDump(text, "dump.hex", replay, error));
  Check(replay.Deliveries.size() == packets.size());
  for (size_t k = 0; k < packets.size(); ++k) Check(replay.Deliveries[k].Octets == packets[k].Payload);
}

// "PATH:LINE: ... column C ..." names a line of the text and a column of it.
void CheckHexError(const std::string& error, const std::string& path, const std::string& text) {
  Check(error.compare(0, path.size() + 1, path + ":") == 0);
  const long line = std::strtol(error.c_str() + path.size() + 1, nullptr, 10);
  std::vector<size_t> lengths;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lengths.push_back(end - start);
    start = end + 1;
  }
  Check(line >= 1 && static_cast<size_t>(line) <= lengths.size());
  const size_t at = error.find("column ");
  if (at != std::string::npos) {
    const long column = std::strtol(error.c_str() + at + 7, nullptr, 10);
    Check(column >= 1 && static_cast<size_t>(column) <= lengths[static_cast<size_t>(line) - 1]);
  }
}

void CheckAnyFile(FuzzedDataProvider& in) {
  const TBytes octets = in.ConsumeRemainingBytes<uint8_t>();
  const TMemoryFile memory(octets);
  plughost::TReplay replay;
  std::string error;
  const bool read = plughost::LoadReplay(memory.Path(), replay, error);
  for (const plughost::TDelivery& d : replay.Deliveries) Check(!d.Octets.empty());
  if (!read) {
    Check(!error.empty());
    if (error.find("capture") == std::string::npos)
      CheckHexError(error, memory.Path(), std::string(octets.begin(), octets.end()));
  }
  if (!replay.Error.empty()) {
    const size_t at = replay.Error.find("packet ");
    Check(at != std::string::npos);
    Check(std::strtoul(replay.Error.c_str() + at + 7, nullptr, 10) >= 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeIntegral<uint8_t>();
  if (mode <= 2) CheckCapture(in, mode);
  else if (mode == 3) CheckHexDump(in);
  else CheckAnyFile(in);
  return 0;
}
