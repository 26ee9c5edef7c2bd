/*
 * Maps an application function code to its printable name through two tables, one for codes
 * counted from 0 and one for codes counted from 129.
 */
#include "dnp3/app/AppFunctions.h"

#include <iterator>

namespace zym {

namespace {

// Function codes 0 to 33, in order.
constexpr std::string_view kRequestFunctions[] = {
    "CONFIRM",
    "READ",
    "WRITE",
    "SELECT",
    "OPERATE",
    "DIRECT OPERATE",
    "DIRECT OPERATE NR",
    "IMMEDIATE FREEZE",
    "IMMEDIATE FREEZE NR",
    "FREEZE CLEAR",
    "FREEZE CLEAR NR",
    "FREEZE AT TIME",
    "FREEZE AT TIME NR",
    "COLD RESTART",
    "WARM RESTART",
    "INITIALIZE DATA",
    "INITIALIZE APPL",
    "START APPL",
    "STOP APPL",
    "SAVE CONFIG",
    "ENABLE UNSOLICITED",
    "DISABLE UNSOLICITED",
    "ASSIGN CLASS",
    "DELAY MEASURE",
    "RECORD CURRENT TIME",
    "OPEN FILE",
    "CLOSE FILE",
    "DELETE FILE",
    "GET FILE INFO",
    "AUTHENTICATE FILE",
    "ABORT FILE",
    "ACTIVATE CONFIG",
    "AUTHENTICATE REQ",
    "AUTH REQ NO ACK",
};

// Function codes 129 to 131.
constexpr std::string_view kResponseFunctions[] = {
    "RESPONSE", "UNSOLICITED RESPONSE", "AUTHENTICATE RESP"};

} // namespace

std::string_view AppFunctionName(uint8_t code) {
  // Code 0 is CONFIRM and code 33 is the last request name; anything from 34 falls through.
  if (code < std::size(kRequestFunctions))
    return kRequestFunctions[code];
  // Codes 129 to 131 index the second table, e.g. 130 gives UNSOLICITED RESPONSE; codes 34 to 128
  // and codes from 132 get an empty name.
  if (code >= 129 && code - 129u < std::size(kResponseFunctions))
    return kResponseFunctions[code - 129];
  return {};
}

} // namespace zym
