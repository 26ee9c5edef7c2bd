#pragma once
// The application CONFIRM a master owes an outstation whose response asks
// for confirmation: without it the outstation keeps its events and sends
// them again.
#include <array>
#include <cstdint>
#include <vector>

namespace zym {

inline constexpr uint8_t kAppFir = 0x80;
inline constexpr uint8_t kAppFin = 0x40;
inline constexpr uint8_t kAppCon = 0x20;
inline constexpr uint8_t kAppUns = 0x10;
inline constexpr uint8_t kAppSeqMask = 0x0F;
inline constexpr uint8_t kFunctionConfirm = 0x00;

// Application control octet of a response: does it ask for a CONFIRM, is it
// the final fragment of its response?
constexpr bool AppConfirmRequested(uint8_t appControl) { return (appControl & kAppCon) != 0; }
constexpr bool AppFinalFragment(uint8_t appControl) { return (appControl & kAppFin) != 0; }

// The CONFIRM's application fragment: FIR, FIN (and UNS for an unsolicited
// response) with the response's sequence, then function 0.
std::array<uint8_t, 2> BuildAppConfirm(uint8_t responseAppControl);

// The whole link frame of that CONFIRM: unconfirmed user data from src to
// dest, one transport segment (FIR, FIN, sequence 0).
std::vector<uint8_t> BuildAppConfirmFrame(uint16_t dest, uint16_t src, uint8_t responseAppControl);

}  // namespace zym
