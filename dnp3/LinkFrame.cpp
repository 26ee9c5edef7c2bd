/*
 * Builds DNP3 link frames and takes received ones apart. A frame is a header that ends in its own
 * CRC, followed by user data cut into kLinkBlockSize blocks, each followed by a two-octet CRC.
 * MakeLinkFrame builds the header through MakeLinkHeader and then appends the blocks. On receive,
 * LinkFrameLength turns the length octet into the total number of octets to wait for,
 * CheckLinkHeader verifies the header, and GatherUserData strips the block CRCs.
 */
#include "dnp3/LinkFrame.h"

#include <algorithm>

#include "dnp3/CrcUtils.h"

namespace zym {

namespace {

// Little-endian: 0x1234 is written as 0x34, 0x12.
void PutLE16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void AppendCrc(std::vector<uint8_t>& out, const uint8_t* block, size_t length) {
  uint8_t crc[2];
  PutLE16(crc, DnpCrc(block, length));
  out.insert(out.end(), crc, crc + 2);
}

}  // namespace

TLinkHeader MakeLinkHeader(uint8_t ctrl, uint16_t dest, uint16_t src, size_t userLength) {
  TLinkHeader h{};
  h[0] = kLinkStart0;
  h[1] = kLinkStart1;
  h[kLinkLenAt] = static_cast<uint8_t>(userLength + kLinkLenOverhead);
  h[kLinkCtrlAt] = ctrl;
  PutLE16(&h[kLinkDestAt], dest);
  PutLE16(&h[kLinkSrcAt], src);
  // The CRC must be set last, because it covers every header octet before it.
  PutLE16(&h[kLinkHeaderCrcAt], DnpCrc(h.data(), kLinkHeaderCrcAt));
  return h;
}

std::vector<uint8_t> MakeLinkFrame(uint8_t ctrl, uint16_t dest, uint16_t src, std::span<const uint8_t> userData) {
  const TLinkHeader header = MakeLinkHeader(ctrl, dest, src, userData.size());
  std::vector<uint8_t> frame(header.begin(), header.end());
  // Only the last block can be short: 20 user octets with 16-octet blocks give a 16-octet block
  // and a 4-octet block, each with its CRC. Empty user data gives the header alone.
  for (size_t pos = 0; pos < userData.size(); pos += kLinkBlockSize) {
    const size_t length = std::min(kLinkBlockSize, userData.size() - pos);
    frame.insert(frame.end(), userData.begin() + pos, userData.begin() + pos + length);
    AppendCrc(frame, userData.data() + pos, length);
  }
  return frame;
}

size_t LinkFrameLength(uint8_t len) {
  // A length octet below the overhead announces no user data, so no block CRCs are added.
  if (len < kLinkLenOverhead) return len + kLinkLenOverhead;
  const size_t user = len - kLinkLenOverhead;
  const size_t blocks = (user + kLinkBlockSize - 1) / kLinkBlockSize;
  // For example, 20 user octets in 16-octet blocks make 2 blocks, which add 4 CRC octets.
  return len + kLinkLenOverhead + 2 * blocks;
}

bool CheckLinkHeader(std::span<const uint8_t> header) {
  return header.size() >= kLinkHeaderSize && ReadLE16(&header[kLinkHeaderCrcAt]) == DnpCrc(header.data(), kLinkHeaderCrcAt);
}

TLinkUserData GatherUserData(std::span<const uint8_t> frame) {
  TLinkUserData result;
  GatherUserData(frame, result);
  return result;
}

void GatherUserData(std::span<const uint8_t> frame, TLinkUserData& result) {
  // Every field is reset, so a reused result keeps nothing from an earlier frame.
  result.Data.clear();
  result.CrcOk = true;
  result.ComputedCrc = result.ReceivedCrc = 0;
  size_t pos = kLinkHeaderSize;
  // A block is 16 octets, or what is left before the last CRC; fewer than
  // two octets left hold no block at all.
  while (pos + 2 <= frame.size()) {
    const size_t left = frame.size() - pos;
    // With 6 octets left, the block is 4 octets plus its CRC. With exactly 2 left, the block is
    // empty. A single trailing octet is ignored.
    const size_t length = left < kLinkBlockSize + 2 ? left - 2 : kLinkBlockSize;
    const uint8_t* block = frame.data() + pos;
    const uint16_t computed = DnpCrc(block, length);
    const uint16_t received = ReadLE16(block + length);
    // Only the first mismatching block is recorded. Data from every block is kept whether or not
    // its CRC matches.
    if (result.CrcOk && computed != received) {
      result.CrcOk = false;
      result.ComputedCrc = computed;
      result.ReceivedCrc = received;
    }
    result.Data.insert(result.Data.end(), block, block + length);
    pos += length + 2;
  }
}

}  // namespace zym
