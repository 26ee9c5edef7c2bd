#pragma once
// The requests a master sends on its own account, as application functions
// with their object headers (the application control is added when one is
// sent): clearing the restart bit, integrity and event polls, time
// synchronisation and unsolicited reporting on or off.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zym {

inline constexpr uint8_t kFunctionWrite = 0x02;
inline constexpr uint8_t kFunctionEnableUnsolicited = 0x14;
inline constexpr uint8_t kFunctionDisableUnsolicited = 0x15;
inline constexpr uint8_t kFunctionDelayMeasure = 0x17;
inline constexpr uint8_t kFunctionRecordCurrentTime = 0x18;

// Class bits as IIN1 carries them: bit 1 class 1, bit 2 class 2, bit 3 class 3.
inline constexpr uint8_t kAllEventClasses = 0x0E;

// IIN bits the master acts on.
inline constexpr uint8_t kIin1EventClasses = 0x0E;
inline constexpr uint8_t kIin1NeedTime = 0x10;
inline constexpr uint8_t kIin1DeviceRestart = 0x80;
inline constexpr uint8_t kIin2EventOverflow = 0x08;

using TApdu = std::vector<uint8_t>;  // function code, then object headers

// WRITE g80v1, qualifier 00, index 7, value 0.
TApdu ClearRestartApdu();
// READ of the event classes in `classes` (g60v2, v3, v4), then class 0
// (g60v1) when `withStatic`: an integrity poll is all three and class 0.
TApdu ClassReadApdu(uint8_t classes, bool withStatic);
// ENABLE or DISABLE UNSOLICITED for the event classes in `classes`.
TApdu UnsolicitedApdu(bool enable, uint8_t classes);
TApdu DelayMeasureApdu();
TApdu RecordCurrentTimeApdu();
// WRITE g50v1 (absolute time) or g50v3 (last recorded time), one object,
// count qualifier 07: milliseconds since 1970 UTC in six octets.
TApdu WriteTimeApdu(bool lastRecorded, uint64_t utcMs);

// The fine delay (g52v2, milliseconds) in the answer to DELAY MEASURE, or
// none when the fragment (application header first) carries no g52 object.
// A coarse delay (g52v1, seconds) counts in milliseconds too.
std::optional<uint32_t> FindDelay(std::span<const uint8_t> fragment);

}  // namespace zym
