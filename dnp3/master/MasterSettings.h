#pragma once
// What a master does on its own for the outstations of a data source, read
// from the request file's "Master" element (next to the requests):
//
//   <Master>
//     <ClearRestart>1</ClearRestart>         clear IIN1.7 with a WRITE, then an integrity poll
//     <TimeSync>non-LAN</TimeSync>           off, non-LAN (delay measurement) or LAN
//     <EventsOnIin>1</EventsOnIin>           read a class's events when IIN1.1-1.3 announce them
//     <Integrity>1</Integrity>               integrity poll at start-up, reconnect and after IIN2.3
//     <UnsolicitedClasses>1,2,3</UnsolicitedClasses>  classes to enable for unsolicited reporting
//     <KeepAlive>60</KeepAlive>              seconds without a frame before the link is asked
//   </Master>
//
// Without the element every duty is off, so a request file of earlier
// versions sends the same requests as before. The keep-alive alone is on
// by default (60 s): it is no request of the queue but one link frame to
// an outstation that has been quiet that long, and only to one the data
// source transmits to, so a source that only listens stays quiet as ever.
#include <cstdint>
#include <string_view>

#include "dnp3/config/RequestConfig.h"
#include "dnp3/link/LinkKeepAlive.h"

namespace zym {

inline constexpr std::string_view kMasterElement = "Master";

enum class TTimeSync : uint8_t { Off, NonLan, Lan };

struct TMasterSettings {
  bool ClearRestart = false;
  TTimeSync TimeSync = TTimeSync::Off;
  bool EventsOnIin = false;
  bool Integrity = false;
  uint8_t UnsolicitedClasses = 0;  // bit n: class n (1 to 3)
  uint32_t KeepAliveMs = kDefaultKeepAliveMs;  // kKeepAliveOff: never

  // Whether any duty is on that is a request of the queue (TMasterDuties).
  // The keep-alive is none: it is watched per link, whatever this says.
  bool Any() const {
    return ClearRestart || TimeSync != TTimeSync::Off || EventsOnIin || Integrity || UnsolicitedClasses != 0;
  }
  bool operator==(const TMasterSettings&) const = default;
};

// Whether an element of that name (any letter case) inside the "Master"
// element is one of its settings.
bool IsMasterKey(std::string_view name);

// Reads the element from the request file's text. A value that cannot be
// read leaves its setting off, with a warning line through `log`.
TMasterSettings ParseMasterSettings(std::string_view text, const TConfigErrorLog& log);

}  // namespace zym
