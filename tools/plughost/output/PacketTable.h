#pragma once
// The table form of a packet, for people: the packet's header values on one
// line, then one line per point with its value, the flags that are set and
// its time.
#include <cstdint>
#include <string>

#include "output/Packet.h"

namespace plughost {

void AppendTable(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number);

}  // namespace plughost
