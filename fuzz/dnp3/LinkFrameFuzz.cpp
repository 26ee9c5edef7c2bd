// Any octets as received link frames: the header check and the gathering of
// user data read only inside the frame, and a frame that passes its checks
// gives back exactly the user data it was built from.
#include <cstddef>
#include <cstdint>
#include <span>

#include "dnp3/LinkFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  for (size_t pos = 0; pos + zym::kLinkHeaderSize <= size; ++pos) {
    const std::span<const uint8_t> rest = input.subspan(pos);
    if (rest[0] != zym::kLinkStart0 || rest[1] != zym::kLinkStart1 || !zym::CheckLinkHeader(rest)) continue;
    const size_t length = zym::LinkFrameLength(rest[2]);
    if (length > rest.size()) continue;
    const zym::TLinkUserData user = zym::GatherUserData(rest.first(length));
    if (!user.CrcOk || rest[2] < zym::kLinkLenOverhead) continue;
    const uint16_t dest = zym::ReadLE16(&rest[4]);
    const uint16_t src = zym::ReadLE16(&rest[6]);
    const std::vector<uint8_t> rebuilt = zym::MakeLinkFrame(rest[3], dest, src, user.Data);
    if (!std::equal(rebuilt.begin(), rebuilt.end(), rest.begin(), rest.begin() + length)) __builtin_trap();
  }
  const zym::TLinkUserData whole = zym::GatherUserData(input);
  (void)whole;
  return 0;
}
