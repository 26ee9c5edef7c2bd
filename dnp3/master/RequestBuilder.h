#pragma once
// The user data and link frame of a DNP3 READ request: one application
// fragment with one object header, in one frame.
#include <cstdint>
#include <vector>

#include "dnp3/master/RequestItem.h"

namespace zym {

inline constexpr uint8_t kTransportFirstFinal = 0xC0;  // FIR, FIN, sequence 0
inline constexpr uint8_t kAppControlFirstFinal = 0xC0; // FIR, FIN, no confirmation
inline constexpr uint8_t kFunctionRead = 0x01;

// Transport header, application header, object header and range.
std::vector<uint8_t> BuildReadUserData(const TRequestParameters& params, uint16_t seqNo);

// Octets BuildReadUserData gives, without building them.
size_t ReadUserDataLength(const TRequestParameters& params);

// The whole frame: CTRL 0xC4, DEST the request's address, SRC ownAddress;
// the READ of the request's parameters, or its own Apdu when it has one.
std::vector<uint8_t> BuildReadRequest(const TRequestItem& request, uint16_t ownAddress);

}  // namespace zym
