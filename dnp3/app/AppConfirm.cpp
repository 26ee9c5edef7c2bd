/*
 * Builds the CONFIRM that answers a response, either as two application octets or as a whole
 * single-segment link frame.
 */
#include "dnp3/app/AppConfirm.h"

#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestBuilder.h"

namespace zym {

std::array<uint8_t, 2> BuildAppConfirm(uint8_t responseAppControl) {
  // E.g. control 0xF3 (FIR, FIN, CON, UNS, sequence 3) yields 0xD3: CON is dropped, UNS and the
  // sequence kept.
  const uint8_t control =
      static_cast<uint8_t>(kAppFir | kAppFin | (responseAppControl & (kAppUns | kAppSeqMask)));
  return {control, kFunctionConfirm};
}

std::vector<uint8_t> BuildAppConfirmFrame(uint16_t dest, uint16_t src, uint8_t responseAppControl) {
  const std::array<uint8_t, 2> apdu = BuildAppConfirm(responseAppControl);
  const uint8_t userData[] = {kTransportFirstFinal, apdu[0], apdu[1]};
  return MakeLinkFrame(kCtrlUnconfirmedData, dest, src, userData);
}

}  // namespace zym
