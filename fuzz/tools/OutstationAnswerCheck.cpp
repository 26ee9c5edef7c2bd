/*
 * Builds master requests for the simulated outstation and checks what it writes back. CheckAnswer
 * joins every write into one stream and scans link frames in order. It allows only the given
 * garbage before each frame, skips damaged headers only when crcFaults is set, checks the
 * addresses and CRCs, and totals each fragment's user octets.
 */
#include "OutstationAnswerCheck.h"

#include <algorithm>

#include "dnp3/link/LinkFrame.h"

namespace fuzzcheck {

std::vector<uint8_t> RequestFrame(const std::vector<uint8_t>& app) {
  // With the transport octet 0xC0 (FIR and FIN, sequence 0), the user data stays within 250
  // octets.
  constexpr size_t kMaxApp = 249;
  std::vector<uint8_t> user = {0xC0};
  user.insert(user.end(), app.begin(), app.begin() + static_cast<ptrdiff_t>(std::min(app.size(), kMaxApp)));
  return zym::MakeLinkFrame(0xC4, kOutstation, kMaster, user);
}

void CheckAnswer(const std::vector<sim::TWrite>& writes, size_t fragmentSize, size_t garbage, bool crcFaults) {
  std::vector<uint8_t> all;
  for (const sim::TWrite& w : writes) all.insert(all.end(), w.Octets.begin(), w.Octets.end());
  size_t pos = 0, fragment = 0;
  bool damaged = false;  // after a damaged header, the scan goes on to the next frame
  while (pos < all.size()) {
    const zym::TLinkScan scan = zym::ScanLink(all, pos);
    if (scan.Kind == zym::TLinkScanKind::BadHeader && crcFaults) {
      // Stepping past the bad header's start lets the scan find the next frame.
      pos = scan.Offset + 2;
      damaged = true;
      continue;
    }
    if (scan.Kind != zym::TLinkScanKind::Frame) {
      Check(all.size() - pos <= garbage);  // octets that end no frame: only a fault's garbage
      return;
    }
    Check(damaged || scan.Offset - pos <= garbage);
    damaged = false;
    const zym::TLinkFrame link = zym::LinkFrameAt(all, scan);
    Check(link.Dest == kMaster && link.Src == kOutstation);
    const zym::TLinkUserData user = zym::GatherUserData(link.Octets);
    Check(user.CrcOk || crcFaults);
    if (user.CrcOk && !user.Data.empty()) {
      // The FIR bit starts a new fragment, and the transport octet is not counted toward its size.
      if (user.Data[0] & 0x40) fragment = 0;
      fragment += user.Data.size() - 1;
      Check(fragment <= fragmentSize);
    }
    pos = scan.Offset + scan.Length;
  }
}

}  // namespace fuzzcheck
