#pragma once
// One value of a packet written as text, appended to a string the caller
// keeps: numbers, singles with the digits a single has, dates in ISO 8601
// with their zone, and the plug-in's texts in UTF-8. These run for every
// value of every packet: none of them allocates once the string has room.
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "zymparams.h"

namespace plughost {

// The printable type of a value: u8 u16 u32 i16 i32 i64 f64 bool datetime string.
enum class TValueType { U8, U16, U32, I16, I32, I64, F64, Bool, DateTime, String, Null };

std::string_view TypeName(TValueType type);
TValueType TypeOf(const zymVARIANT& v);

template <class T>
void AppendNumber(std::string& out, T value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, ec == std::errc() ? end : text);
}

// A finite real number in the shortest text that reads back as the same
// number. A value that is exactly a single (the plug-in widens every single
// it decodes to a double) gets the shortest text that reads back as that
// single: 0.014252014, not 0.014252014458179474.
void AppendFinite(std::string& out, double d);

// The zone of a date the plug-in hands over: the time it stamps a packet
// with (DATE_TIME_STAMP) is the local time of this process; every other date
// (a point's time, an outstation's clock) is UTC.
enum class TZone { Utc, Local };

// "2026-12-14T20:41:00.123Z" for a moment.
void AppendUtcTime(std::string& out, std::chrono::system_clock::time_point t);
// A date of the variant kind (days since 1899-12-30) as
// "2026-12-14T20:41:00.123Z" (UTC) or "2026-12-14T21:41:00.123+01:00" (local,
// with the offset the local zone had then); a date outside the calendar as
// its number of days.
void AppendOleDate(std::string& out, double days, TZone zone);
// The offset from UTC, in seconds, of the local calendar time given as
// seconds since 1970-01-01 as if it were UTC. A local time that occurs twice
// or not at all (the hour the clocks change) takes one of the two offsets.
int64_t LocalOffsetSeconds(int64_t localSeconds);

// A name (8-bit text of the plug-in's code page) in UTF-8.
void AppendName(std::string& out, std::string_view name);
// A text value (UTF-16) in UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendText(std::string& out, const zymBSTR text);
// Whether a text holds control characters: a raw frame.
bool IsBinary(const zymBSTR text);

// The value as people read it: no quotes, a date in its zone, a real that is
// not finite as NaN, Infinity or -Infinity, a raw frame as the hex octets of
// the plug-in's 8-bit text.
void AppendReadable(std::string& out, const zymVARIANT& v, TZone zone);
// The value's integer (integer kinds and Boolean) or real (real kinds and
// dates).
int64_t IntOf(const zymVARIANT& v);
double RealOf(const zymVARIANT& v);

}  // namespace plughost
