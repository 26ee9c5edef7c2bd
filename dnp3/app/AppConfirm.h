#pragma once
// The application CONFIRM a master owes an outstation whose response asks
// for confirmation: without it the outstation keeps its events and sends
// them again.
#include <array>
#include <cstdint>
#include <vector>

#include "dnp3/app/AppHeader.h"

namespace zym {

// The CONFIRM's application fragment: FIR, FIN (and UNS for an unsolicited
// response) with the response's sequence, then function 0.
std::array<uint8_t, 2> BuildAppConfirm(uint8_t responseAppControl);

// The whole link frame of that CONFIRM: unconfirmed user data from src to
// dest, one transport segment (FIR, FIN, sequence 0).
std::vector<uint8_t> BuildAppConfirmFrame(uint16_t dest, uint16_t src, uint8_t responseAppControl);

}  // namespace zym
