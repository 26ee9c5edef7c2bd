#pragma once
// The application header of a fragment: the control octet (FIR, FIN, CON,
// UNS, sequence), the function code and, in a response, the internal
// indications IIN1 and IIN2.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zym {

inline constexpr uint8_t kAppFir = 0x80;
inline constexpr uint8_t kAppFin = 0x40;
inline constexpr uint8_t kAppCon = 0x20;
inline constexpr uint8_t kAppUns = 0x10;
inline constexpr uint8_t kAppSeqMask = 0x0F;

inline constexpr uint8_t kFunctionConfirm = 0x00;
inline constexpr uint8_t kFunctionResponse = 0x81;
inline constexpr uint8_t kFunctionUnsolicitedResponse = 0x82;

// Control, function, IIN1, IIN2.
inline constexpr size_t kResponseHeaderSize = 4;

// Does the response ask for a CONFIRM, is it the final fragment of its response?
constexpr bool AppConfirmRequested(uint8_t appControl) { return (appControl & kAppCon) != 0; }
constexpr bool AppFinalFragment(uint8_t appControl) { return (appControl & kAppFin) != 0; }
constexpr uint8_t AppSequence(uint8_t appControl) { return appControl & kAppSeqMask; }
constexpr uint8_t NextAppSequence(uint8_t sequence) { return (sequence + 1) & kAppSeqMask; }

enum class TFragmentKind : uint8_t {
  TooShort,     // cannot hold the response header
  Solicited,    // RESPONSE: answers a request of this master
  Unsolicited,  // UNSOLICITED RESPONSE: the outstation reports on its own
  Other,        // a request or confirm, from another master or an echo
};

constexpr TFragmentKind FragmentKindOf(std::span<const uint8_t> fragment) {
  if (fragment.size() < kResponseHeaderSize) return TFragmentKind::TooShort;
  if (fragment[1] == kFunctionResponse) return TFragmentKind::Solicited;
  if (fragment[1] == kFunctionUnsolicitedResponse) return TFragmentKind::Unsolicited;
  return TFragmentKind::Other;
}

// Whether a fragment carries objects beyond its response header.
constexpr bool CarriesObjects(std::span<const uint8_t> fragment) { return fragment.size() > kResponseHeaderSize; }

}  // namespace zym
