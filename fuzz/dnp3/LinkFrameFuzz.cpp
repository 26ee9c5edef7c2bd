// Any octets as received link frames: the scan walks forward and reports
// only frames that lie inside the input, the gathering of user data reads
// only inside the frame, and a frame that passes its checks gives back
// exactly the user data it was built from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "dnp3/link/LinkFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  size_t from = 0;
  for (;;) {
    const zym::TLinkScan scan = zym::ScanLink(input, from);
    if (scan.Offset < from || scan.Offset > size) __builtin_trap();
    if (scan.Kind == zym::TLinkScanKind::None || scan.Kind == zym::TLinkScanKind::NeedMore) break;
    if (scan.Kind == zym::TLinkScanKind::BadHeader) {
      from = scan.Offset + 2;
      continue;
    }
    if (scan.Length < zym::kLinkHeaderSize || scan.Length > size - scan.Offset) __builtin_trap();
    const zym::TLinkFrame frame = zym::LinkFrameAt(input, scan);
    const zym::TLinkUserData user = zym::GatherUserData(frame.Octets);
    if (user.CrcOk) {
      const std::vector<uint8_t> rebuilt = zym::MakeLinkFrame(frame.Control, frame.Dest, frame.Src, user.Data);
      if (!std::equal(rebuilt.begin(), rebuilt.end(), frame.Octets.begin(), frame.Octets.end())) __builtin_trap();
    }
    from = scan.Offset + scan.Length;
  }
  const zym::TLinkUserData whole = zym::GatherUserData(input);
  (void)whole;
  return 0;
}
