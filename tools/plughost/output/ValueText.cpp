/*
 * Converts plug-in variants to text: it sorts variants into types, extracts integers and reals,
 * and appends numbers, dates, names and texts. A date goes from variant days to milliseconds since
 * 1970, then through DateOfDay into ISO 8601 digits, ending with Z or with the local offset
 * LocalOffsetSeconds finds. AppendReadable dispatches on TypeOf to one appender per type. Any
 * variant kind TypeOf does not list prints as "null", and a numeric kind prints 0 unless IntOf or
 * RealOf handles it.
 */
#include "output/ValueText.h"

#include <cfloat>
#include <cmath>

#include "platform/AnsiText.h"
#include "platform/LocalTime.h"

namespace plughost {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr double kUnixEpochDays = 25569.0;  // 1899-12-30 to 1970-01-01

// The date of a day counted from 1970-01-01 in the proleptic Gregorian
// calendar (the civil-from-days algorithm of H. Hinnant).
struct TDate {
  int64_t Year;
  unsigned Month, Day;
};

// Months are counted from March (mp 0 gives m 3), so January and February belong to the next year,
// which is why m <= 2 adds one. Example: day 0 gives era 4, dayOfEra 135080, yearOfEra 369,
// dayOfYear 306 and mp 10, so m 1, d 1 and year 1970.
TDate DateOfDay(int64_t day) {
  const int64_t z = day + 719468;
  // The subtraction makes the division round down for negative z.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned d = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (m <= 2), m, d};
}

// Writes exactly width digits, zero-padded, dropping any higher digits; width must not exceed the
// 8-character buffer.
void AppendDigits(std::string& out, unsigned value, int width) {
  char text[8];
  for (int i = width - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
  out.append(text, static_cast<size_t>(width));
}

// "YYYY-MM-DDTHH:MM:SS.mmm" of milliseconds since 1970-01-01.
void AppendCalendar(std::string& out, int64_t ms) {
  // Floor division keeps inDay within one day for times before 1970. Example: ms -1 gives day -1
  // and inDay 86399999, which is 1969-12-31T23:59:59.999.
  const int64_t day = ms >= 0 ? ms / kMsPerDay : -((-ms + kMsPerDay - 1) / kMsPerDay);
  const auto inDay = static_cast<unsigned>(ms - day * kMsPerDay);
  const TDate date = DateOfDay(day);
  // Years outside 0..9999 go through to_chars, unpadded, with a minus sign when negative.
  if (date.Year >= 0 && date.Year <= 9999)
    AppendDigits(out, static_cast<unsigned>(date.Year), 4);
  else
    AppendNumber(out, date.Year);
  out += '-';
  AppendDigits(out, date.Month, 2);
  out += '-';
  AppendDigits(out, date.Day, 2);
  out += 'T';
  AppendDigits(out, inDay / 3600000, 2);
  out += ':';
  AppendDigits(out, inDay / 60000 % 60, 2);
  out += ':';
  AppendDigits(out, inDay / 1000 % 60, 2);
  out += '.';
  AppendDigits(out, inDay % 1000, 3);
}

// "+01:00", "-05:00", "+05:30".
void AppendOffset(std::string& out, int64_t seconds) {
  out += seconds < 0 ? '-' : '+';
  // Seconds are cut to whole minutes, and hours wrap at 100 to stay two digits.
  const auto minutes = static_cast<unsigned>((seconds < 0 ? -seconds : seconds) / 60);
  AppendDigits(out, minutes / 60 % 100, 2);
  out += ':';
  AppendDigits(out, minutes % 60, 2);
}

int64_t OffsetAt(int64_t utcSeconds) {
  // The offset is the local calendar reading at this UTC moment, taken as seconds since 1970,
  // minus the moment itself.
  return static_cast<int64_t>(zym::LocalCalendarSeconds(static_cast<std::time_t>(utcSeconds))) - utcSeconds;
}

// Text with control characters is shown to people as the octets of the
// plug-in's 8-bit text, in hex.
void AppendHexOctets(std::string& out, const zymBSTR text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint32_t n = zymSysStringLen(text);
  for (uint32_t i = 0; i < n; ++i) {
    // Each UTF-16 unit is turned back into one 8-bit character and written as two hex digits, with
    // spaces between.
    const auto octet = static_cast<unsigned char>(zym::WideToAnsiChar(static_cast<char16_t>(text[i])));
    if (i) out += ' ';
    out += kDigits[octet >> 4];
    out += kDigits[octet & 0x0F];
  }
}

// Any value that is not NaN is taken as an infinity, signed by its comparison with zero.
void AppendNonFinite(std::string& out, double d) { out += std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity"; }

}  // namespace

std::string_view TypeName(TValueType type) {
  switch (type) {
    case TValueType::U8: return "u8";
    case TValueType::U16: return "u16";
    case TValueType::U32: return "u32";
    case TValueType::I16: return "i16";
    case TValueType::I32: return "i32";
    case TValueType::I64: return "i64";
    case TValueType::F64: return "f64";
    case TValueType::Bool: return "bool";
    case TValueType::DateTime: return "datetime";
    case TValueType::String: return "string";
    // Null, like any value outside the listed cases, gives "null".
    case TValueType::Null: break;
  }
  return "null";
}

TValueType TypeOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_UI1: return TValueType::U8;
    // A signed octet is reported as i16, and single and currency values as f64.
    case ZYM_VT_I1:
    case ZYM_VT_I2: return TValueType::I16;
    case ZYM_VT_UI2: return TValueType::U16;
    case ZYM_VT_UI4: return TValueType::U32;
    case ZYM_VT_I4: return TValueType::I32;
    case ZYM_VT_I8: return TValueType::I64;
    case ZYM_VT_R4:
    case ZYM_VT_R8:
    case ZYM_VT_CY: return TValueType::F64;
    case ZYM_VT_BOOL: return TValueType::Bool;
    case ZYM_VT_DATE: return TValueType::DateTime;
    case ZYM_VT_BSTR: return TValueType::String;
    default: return TValueType::Null;
  }
}

int64_t IntOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_UI1: return v.u.bVal;
    case ZYM_VT_I1: return v.u.cVal;
    case ZYM_VT_UI2: return v.u.uiVal;
    case ZYM_VT_I2: return v.u.iVal;
    case ZYM_VT_UI4: return v.u.ulVal;
    case ZYM_VT_I4: return v.u.lVal;
    case ZYM_VT_I8: return v.u.llVal;
    // A Boolean gives 0 or 1, whatever nonzero value it holds.
    case ZYM_VT_BOOL: return v.u.boolVal != 0;
    default: return 0;
  }
}

double RealOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_R4: return v.u.fltVal;
    case ZYM_VT_R8: return v.u.dblVal;
    // Currency is fixed-point scaled by 10000, so cyVal 15000 gives 1.5.
    case ZYM_VT_CY: return static_cast<double>(v.u.cyVal) / 10000.0;
    case ZYM_VT_DATE: return v.u.date;
    default: return 0;
  }
}

bool IsBinary(const zymBSTR text) {
  // A null text counts as empty, not as binary.
  const uint32_t n = text ? zymSysStringLen(text) : 0;
  for (uint32_t i = 0; i < n; ++i)
    if (text[i] < 0x20) return true;
  return false;
}

void AppendReadable(std::string& out, const zymVARIANT& v, TZone zone) {
  switch (TypeOf(v)) {
    case TValueType::F64: {
      const double d = RealOf(v);
      if (std::isfinite(d))
        AppendFinite(out, d);
      else
        AppendNonFinite(out, d);
      break;
    }
    case TValueType::Bool: out += v.u.boolVal ? "true" : "false"; break;
    case TValueType::DateTime: AppendOleDate(out, v.u.date, zone); break;
    case TValueType::String:
      if (IsBinary(v.u.bstrVal))
        AppendHexOctets(out, v.u.bstrVal);
      else
        AppendText(out, v.u.bstrVal);
      break;
    case TValueType::Null: out += "null"; break;
    // The remaining types are the integers, printed through IntOf.
    default: AppendNumber(out, IntOf(v)); break;
  }
}

void AppendFinite(std::string& out, double d) {
  // The round trip through float is exact only for a widened single. The FLT_MAX test keeps the
  // cast defined. Example: 0.5 prints as a float, while the double 0.1 prints with double digits.
  if (std::fabs(d) <= FLT_MAX && static_cast<double>(static_cast<float>(d)) == d)
    AppendNumber(out, static_cast<float>(d));
  else
    AppendNumber(out, d);
}

void AppendUtcTime(std::string& out, std::chrono::system_clock::time_point t) {
  AppendCalendar(out, std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
  out += 'Z';
}

int64_t LocalOffsetSeconds(int64_t localSeconds) {
  // The offset at the moment the local time names depends on that moment:
  // guess it from the local time read as UTC, then check the guess.
  const int64_t guess = OffsetAt(localSeconds);
  // The second estimate is the offset at the UTC moment the first guess points to.
  const int64_t offset = OffsetAt(localSeconds - guess);
  // offset is kept when it agrees with guess or is consistent with itself; otherwise guess is
  // returned. Example: in a zone fixed at +01:00, both are 3600 and 3600 is returned.
  return offset == guess || OffsetAt(localSeconds - offset) == offset ? offset : guess;
}

void AppendOleDate(std::string& out, double days, TZone zone) {
  // Days become milliseconds since 1970, rounded to the nearest one: 25569.5 gives 43200000, which
  // is 1970-01-01T12:00:00.000.
  const double ms = std::round((days - kUnixEpochDays) * static_cast<double>(kMsPerDay));
  // Past this bound the day count itself is printed, and a day count that is not finite prints as
  // NaN or an infinity.
  if (!std::isfinite(ms) || std::fabs(ms) > 3e17) {
    if (std::isfinite(days))
      AppendFinite(out, days);
    else
      AppendNonFinite(out, days);
    return;
  }
  // For TZone::Local these milliseconds are the local reading itself, so the digits show local
  // time and the offset follows them.
  const auto local = static_cast<int64_t>(ms);
  AppendCalendar(out, local);
  if (zone == TZone::Utc) {
    out += 'Z';
    return;
  }
  // Rounds down to whole seconds, as for days.
  const int64_t seconds = local >= 0 ? local / 1000 : -((-local + 999) / 1000);
  AppendOffset(out, LocalOffsetSeconds(seconds));
}

void AppendName(std::string& out, std::string_view name) { zym::AppendAnsiAsUtf8(out, name); }

void AppendText(std::string& out, const zymBSTR text) {
  if (!text) return;
  // Each UTF-16 unit of the text's stored length is converted; a null text appends nothing.
  zym::AppendWideAsUtf8(out, std::u16string_view(reinterpret_cast<const char16_t*>(text), zymSysStringLen(text)));
}

}  // namespace plughost
