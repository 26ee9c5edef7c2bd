#pragma once
// The parts of a packet: its header values, then its points, each a run of
// values that share a base name (AI7, AI7_STATE, AI7_ONLINE, ..., AI7_TIME).
// The table prints a line per point; the live page and MQTT keep each
// point's latest value, flags and time.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/Packet.h"

namespace plughost {

// How many leading values of the packet are header values.
int HeaderEnd(const TPacket& p);
// The header value of that name among the first end values, or null.
const TItem* HeaderValue(const TPacket& p, int end, std::string_view name);

// The values of one point: a run of values that share a base name, the base
// value and those named with a suffix of the point's kind and type (_STATE
// u8, _TIME datetime, a flag suffix bool). A value whose kind the run already
// has starts the next point, so that two points of the same name stay two.
struct TPointValues {
  int End = 0;            // the index after the point's last value
  std::string_view Base;   // the name without its suffix
  int Value = -1, State = -1, Time = -1;
  uint8_t Flags = 0;     // the set flags, bit 0 _ONLINE .. bit 5 _CHATTER_FILTER
  bool HasFlags = false;  // the point has flag values
};

// The point whose first value is the packet's value first.
TPointValues PointAt(const TPacket& p, int first);

// The names of the flags, bit 0 first.
inline constexpr std::string_view kFlagNames[6] = {"ONLINE",        "RESTART",      "COMM_LOST",
                                                   "REMOTE_FORCED", "LOCAL_FORCED", "CHATTER_FILTER"};

// A point's latest state as one JSON object:
// {"value": 1.5, "type": "f64", "flags": ["ONLINE"], "state": 1, "time": "...Z", "received": "...Z"};
// "state" and "time" only when the point has them.
void AppendPointJson(std::string& out, const TPacket& p, const TPointValues& point);

}  // namespace plughost
