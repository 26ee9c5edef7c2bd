/*
 * Builds DNP3 link frames and takes received ones apart. MakeLinkHeader writes the header with its
 * CRC, and MakeLinkFrame adds the user data block by block, each block followed by its CRC. On
 * receive, ScanLink finds and checks the next header in a buffer, LinkFrameAt turns that result
 * into header fields and a span over the frame, and GatherUserData strips the block CRCs from a
 * complete frame and checks them.
 */
#include "dnp3/link/LinkFrame.h"

#include <algorithm>

#include "base/zymOctets.h"
#include "dnp3/link/CrcUtils.h"

namespace zym {

namespace {

void AppendCrc(std::vector<uint8_t>& out, const uint8_t* block, size_t length) {
  TOctetWriter(out).U16(DnpCrc(block, length));
}

using THeaderView = std::span<const uint8_t, kLinkHeaderSize>;

uint16_t HeaderCrc(THeaderView h) { return GetLE16(h.subspan<kLinkHeaderCrcAt, 2>()); }

}  // namespace

TLinkHeader MakeLinkHeader(uint8_t ctrl, uint16_t dest, uint16_t src, size_t userLength) {
  TLinkHeader h{};
  h[0] = kLinkStart0;
  h[1] = kLinkStart1;
  // For example, 16 user octets give LEN 21. A userLength above 250 wraps.
  h[kLinkLenAt] = static_cast<uint8_t>(userLength + kLinkLenOverhead);
  h[kLinkCtrlAt] = ctrl;
  const std::span<uint8_t, kLinkHeaderSize> view(h);
  PutLE16(view.subspan<kLinkDestAt, 2>(), dest);
  PutLE16(view.subspan<kLinkSrcAt, 2>(), src);
  // The header CRC covers the eight octets before it, so it must be written after every other
  // field.
  PutLE16(view.subspan<kLinkHeaderCrcAt, 2>(), DnpCrc(h.data(), kLinkHeaderCrcAt));
  return h;
}

std::vector<uint8_t> MakeLinkFrame(uint8_t ctrl, uint16_t dest, uint16_t src, std::span<const uint8_t> userData) {
  const TLinkHeader header = MakeLinkHeader(ctrl, dest, src, userData.size());
  std::vector<uint8_t> frame(header.begin(), header.end());
  // For example, 20 user octets give a 16-octet block with its CRC and a 4-octet block with its
  // CRC, 34 octets in all. Empty user data gives the bare header.
  for (size_t pos = 0; pos < userData.size(); pos += kLinkBlockSize) {
    const size_t length = std::min(kLinkBlockSize, userData.size() - pos);
    frame.insert(frame.end(), userData.begin() + pos, userData.begin() + pos + length);
    AppendCrc(frame, userData.data() + pos, length);
  }
  return frame;
}

size_t LinkFrameLength(uint8_t len) {
  if (len < kLinkLenOverhead) return len + kLinkLenOverhead;
  const size_t user = len - kLinkLenOverhead;
  const size_t blocks = (user + kLinkBlockSize - 1) / kLinkBlockSize;
  // LEN + 5 is the header plus the user data; each started block adds 2 CRC octets. LEN 21 gives
  // 21 + 5 + 2 = 28.
  return len + kLinkLenOverhead + 2 * blocks;
}

bool CheckLinkHeader(std::span<const uint8_t> header) {
  return header.size() >= kLinkHeaderSize &&
         HeaderCrc(header.first<kLinkHeaderSize>()) == DnpCrc(header.data(), kLinkHeaderCrcAt);
}

TLinkScan ScanLink(std::span<const uint8_t> octets, size_t from) {
  for (size_t pos = from; pos < octets.size(); ++pos) {
    if (octets[pos] != kLinkStart0) continue;
    // A 0x05 as the last octet may be the start of a frame, so its position is returned to keep
    // it.
    if (pos + 1 == octets.size()) return {TLinkScanKind::None, pos, 0};
    if (octets[pos + 1] != kLinkStart1) continue;
    const std::span<const uint8_t> rest = octets.subspan(pos);
    if (rest.size() < kLinkHeaderSize) return {TLinkScanKind::NeedMore, pos, 0};
    if (!CheckLinkHeader(rest) || rest[kLinkLenAt] < kLinkLenOverhead) return {TLinkScanKind::BadHeader, pos, 0};
    const size_t length = LinkFrameLength(rest[kLinkLenAt]);
    // The header is good, so Length is known even though the rest of the frame has not arrived.
    if (rest.size() < length) return {TLinkScanKind::NeedMore, pos, length};
    return {TLinkScanKind::Frame, pos, length};
  }
  // A `from` past the end is returned unchanged.
  return {TLinkScanKind::None, std::max(from, octets.size()), 0};
}

TLinkFrame LinkFrameAt(std::span<const uint8_t> octets, const TLinkScan& scan) {
  TLinkFrame frame;
  // An offset out of range, or fewer than 10 octets there, gives a frame with empty Octets.
  if (scan.Offset > octets.size() || octets.size() - scan.Offset < kLinkHeaderSize) return frame;
  const THeaderView h = octets.subspan(scan.Offset).first<kLinkHeaderSize>();
  frame.Control = h[kLinkCtrlAt];
  frame.Dest = GetLE16(h.subspan<kLinkDestAt, 2>());
  frame.Src = GetLE16(h.subspan<kLinkSrcAt, 2>());
  // Any scan other than Frame spans only the header, clamped to the octets present.
  const size_t length = scan.Kind == TLinkScanKind::Frame ? scan.Length : kLinkHeaderSize;
  frame.Octets = octets.subspan(scan.Offset, std::min(length, octets.size() - scan.Offset));
  return frame;
}

TLinkUserData GatherUserData(std::span<const uint8_t> frame) {
  TLinkUserData result;
  GatherUserData(frame, result);
  return result;
}

void GatherUserData(std::span<const uint8_t> frame, TLinkUserData& result) {
  result.Data.clear();
  result.CrcOk = true;
  result.ComputedCrc = result.ReceivedCrc = 0;
  // A block is 16 octets, or what is left before the last CRC; fewer than
  // two octets left hold no block at all.
  TOctetReader in(frame, kLinkHeaderSize);
  while (in.Left() >= 2) {
    // Two octets are always held back for the block's CRC. A 34-octet frame leaves 24: a 16-octet
    // block, then 4, then nothing. A single trailing octet is ignored.
    const auto block = in.Take(std::min(kLinkBlockSize, in.Left() - 2));
    const auto received = in.U16();
    if (!block || !received) break;
    const uint16_t computed = DnpCrc(block->data(), block->size());
    // Only the first mismatch is recorded, and the data of later blocks is still gathered.
    if (result.CrcOk && computed != *received) {
      result.CrcOk = false;
      result.ComputedCrc = computed;
      result.ReceivedCrc = *received;
    }
    result.Data.insert(result.Data.end(), block->begin(), block->end());
  }
}

}  // namespace zym
