#pragma once
// DNP3 data-link frames: a 10-octet header (start octets, LEN, CTRL, DEST,
// SRC, header CRC) followed by the user data in blocks of at most 16 octets,
// each block followed by its CRC. Multi-octet fields are little-endian.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zym {

inline constexpr uint8_t kLinkStart0 = 0x05;
inline constexpr uint8_t kLinkStart1 = 0x64;
inline constexpr size_t kLinkHeaderSize = 10;
// Positions of the header's fields.
inline constexpr size_t kLinkLenAt = 2;
inline constexpr size_t kLinkCtrlAt = 3;
inline constexpr size_t kLinkDestAt = 4;
inline constexpr size_t kLinkSrcAt = 6;
inline constexpr size_t kLinkHeaderCrcAt = 8;
inline constexpr size_t kLinkBlockSize = 16;
// LEN counts CTRL, DEST and SRC besides the user data and is one octet.
inline constexpr size_t kLinkLenOverhead = 5;
inline constexpr size_t kMaxLinkUserData = 255 - kLinkLenOverhead;

inline constexpr uint8_t kCtrlUnconfirmedData = 0xC4;  // DIR, PRM, unconfirmed user data
inline constexpr uint8_t kCtrlAck = 0x80;
inline constexpr uint8_t kCtrlNack = 0x81;

using TLinkHeader = std::array<uint8_t, kLinkHeaderSize>;

// LEN keeps only the low 8 bits of userLength + 5.
TLinkHeader MakeLinkHeader(uint8_t ctrl, uint16_t dest, uint16_t src, size_t userLength);
std::vector<uint8_t> MakeLinkFrame(uint8_t ctrl, uint16_t dest, uint16_t src, std::span<const uint8_t> userData);

// Octets of the whole frame that a header with this LEN describes. A LEN
// below 5 gives LEN + 5, shorter than a header.
size_t LinkFrameLength(uint8_t len);

// True when the header's CRC (offset 8) matches its first eight octets.
// The span must hold at least the 10 header octets.
bool CheckLinkHeader(std::span<const uint8_t> header);

struct TLinkUserData {
  std::vector<uint8_t> Data;
  bool CrcOk = true;
  // Of the first block whose CRC did not match.
  uint16_t ComputedCrc = 0;
  uint16_t ReceivedCrc = 0;
};

// Gathers the user data of a complete frame, checking every block's CRC.
TLinkUserData GatherUserData(std::span<const uint8_t> frame);
// The same into `result`, whose buffer is kept from frame to frame.
void GatherUserData(std::span<const uint8_t> frame, TLinkUserData& result);

// Link control: DIR (from a master), PRM (a primary frame), the function.
inline constexpr uint8_t kCtrlDir = 0x80;
inline constexpr uint8_t kCtrlPrm = 0x40;
inline constexpr uint8_t kCtrlFunctionMask = 0x0F;
// Primary functions.
inline constexpr uint8_t kLinkResetLinkStates = 0;
inline constexpr uint8_t kLinkTestLinkStates = 2;
inline constexpr uint8_t kLinkConfirmedUserData = 3;
inline constexpr uint8_t kLinkUnconfirmedUserData = 4;
inline constexpr uint8_t kLinkRequestLinkStatus = 9;
// Secondary functions.
inline constexpr uint8_t kLinkAck = 0;
inline constexpr uint8_t kLinkNack = 1;
inline constexpr uint8_t kLinkStatus = 11;

// Where the next frame is in a run of received octets.
enum class TLinkScanKind : uint8_t {
  Frame,      // a frame with a good header at Offset, Length octets, all there
  NeedMore,   // a frame (or what may become one) begins at Offset and is not all there yet
  BadHeader,  // "05 64" at Offset, but the header's CRC is wrong or its LEN below 5
  None,       // no frame begins before Offset; the octets before it are noise
};

struct TLinkScan {
  TLinkScanKind Kind = TLinkScanKind::None;
  size_t Offset = 0;
  size_t Length = 0;  // of a Frame
};

// Finds the next frame start at or after `from` and checks its header.
// With None, Offset is where a frame may still begin once more octets come
// (a trailing 0x05 is kept), so everything before it can go.
TLinkScan ScanLink(std::span<const uint8_t> octets, size_t from);

// One received frame as a value: the header's fields and the frame's octets.
struct TLinkFrame {
  uint8_t Control = 0;
  uint16_t Dest = 0;
  uint16_t Src = 0;
  std::span<const uint8_t> Octets;  // the whole frame, header first

  uint8_t Function() const { return Control & kCtrlFunctionMask; }
  bool FromMaster() const { return (Control & kCtrlDir) != 0; }
  bool Primary() const { return (Control & kCtrlPrm) != 0; }
};

// The frame a Frame scan found (or the header fields of a BadHeader scan).
TLinkFrame LinkFrameAt(std::span<const uint8_t> octets, const TLinkScan& scan);

}  // namespace zym
