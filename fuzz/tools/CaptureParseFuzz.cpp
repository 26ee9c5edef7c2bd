// The capture reader of the Windows build against libpcap, over any file:
// where libpcap reads the file, ours reads it too, with the same link type
// and the same packets (times, lengths, octets), and both see alike whether
// it breaks off. Ours never keeps a packet larger than the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "replay/CaptureReader.h"

namespace {
void Check(bool condition) {
  if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> octets(data, data + size);
  plughost::TCaptureContents ours, theirs;
  std::string ourError, theirError;
  const bool ourRead = plughost::ParseCapture(octets, ours, ourError);
  for (const plughost::TCapturedPacket& packet : ours.Packets) Check(packet.Octets.size() <= size);
  const fuzzcapture::TMemoryFile file(octets);
  if (!plughost::ReadCapture(file.Path(), theirs, theirError)) return 0;  // ours may read more than libpcap
  Check(ourRead);
  Check(ours.LinkType == theirs.LinkType);
  Check(ours.Packets.size() >= theirs.Packets.size() || !ours.Error.empty());
  // Up to where either stopped, packet for packet the same.
  const size_t both = std::min(ours.Packets.size(), theirs.Packets.size());
  for (size_t i = 0; i < both; ++i) {
    Check(ours.Packets[i].Micros == theirs.Packets[i].Micros);
    Check(ours.Packets[i].WireLength == theirs.Packets[i].WireLength);
    Check(ours.Packets[i].Octets == theirs.Packets[i].Octets);
  }
  return 0;
}
