/*
 * Turns the zymVARIANT values of a parsed packet into printed text in three forms: a JSON line,
 * CSV rows, or an aligned table. AppendPacket picks the form from choice.Format. Each form walks
 * the packet's items and skips raw-frame items unless choice.Raw is set. Each value's type comes
 * from TypeOf. The CSV and table forms render values with AppendReadable, and the JSON form uses
 * AppendJsonValue. All text is appended to the caller's string. Escaping and quoting are then
 * applied in place from an offset recorded before the value was appended.
 */
#include "Packet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "TextScan.h"

namespace plughost {

using namespace std::string_view_literals;

namespace {

// Windows-1252 octets 0x80-0x9F and the characters they stand for; the rest
// of the code page is Latin-1.
constexpr uint16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Windows-1252 octet of a UTF-16 code unit; '?' where the code page has none.
unsigned char Windows1252Octet(uint16_t c) {
  // ASCII and 0xA0-0xFF are the same octet in Latin-1; only the 32-entry table is searched for the
  // rest, where index k gives octet 0x80+k.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
  for (int k = 0; k < 32; ++k)
    if (kHighControls[k] == c) return static_cast<unsigned char>(0x80 + k);
  // Any other code unit, surrogates included, has no octet in the code page.
  return '?';
}

// Names of the bits of the two internal-indication octets, bit 0 first.
constexpr std::string_view kIin1Bits[8] = {"BROADCAST",   "CLASS_1_EVENTS", "CLASS_2_EVENTS", "CLASS_3_EVENTS",
                                           "NEED_TIME",   "LOCAL_CONTROL",  "DEVICE_TROUBLE", "DEVICE_RESTART"};
constexpr std::string_view kIin2Bits[8] = {"NO_FUNC_CODE_SUPPORT", "OBJECT_UNKNOWN",    "PARAMETER_ERROR",
                                           "EVENT_BUFFER_OVERFLOW", "ALREADY_EXECUTING", "CONFIG_CORRUPT",
                                           "RESERVED_2",            "RESERVED_1"};

}  // namespace

void AppendIinBits(std::string& out, std::string_view name, const zymVARIANT& v) {
  if (v.vt != ZYM_VT_UI1) return;
  // Names other than IIN1 and IIN2, and values that are not u8, get no bit names.
  const std::string_view* bits = name == "IIN1" ? kIin1Bits : name == "IIN2" ? kIin2Bits : nullptr;
  if (!bits) return;
  const char* separator = "  [";
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!((v.u.bVal >> bit) & 1)) continue;
    out += separator;
    out += bits[bit];
    separator = ", ";
  }
  // For example, 0x11 appends "  [BROADCAST, NEED_TIME]". A zero value appends nothing, so the
  // bracket closes only when one was opened.
  if (v.u.bVal != 0) out += ']';
}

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
    case TValueType::Null: break;
  }
  return "null";
}

// I1 widens to i16, and R4 and CY widen to f64, since the printed types have no smaller kinds; any
// other vt prints as null.
TValueType TypeOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_UI1: return TValueType::U8;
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

bool IsRawFrameValue(const TItem& item) {
  return SameName(item.Name, "FULL_DATA_PACKET") || SameName(item.Name, "DATA_PACKET");
}

namespace {

// ---- values as text, appended ---------------------------------------------

int64_t IntOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_UI1: return v.u.bVal;
    case ZYM_VT_I1: return v.u.cVal;
    case ZYM_VT_UI2: return v.u.uiVal;
    case ZYM_VT_I2: return v.u.iVal;
    case ZYM_VT_UI4: return v.u.ulVal;
    case ZYM_VT_I4: return v.u.lVal;
    case ZYM_VT_I8: return v.u.llVal;
    // A bool counts as 0 or 1.
    case ZYM_VT_BOOL: return v.u.boolVal != 0;
    default: return 0;
  }
}

double RealOf(const zymVARIANT& v) {
  switch (v.vt) {
    case ZYM_VT_R4: return v.u.fltVal;
    case ZYM_VT_R8: return v.u.dblVal;
    // Currency is an integer scaled by 10000: 12345 gives 1.2345.
    case ZYM_VT_CY: return static_cast<double>(v.u.cyVal) / 10000.0;
    case ZYM_VT_DATE: return v.u.date;
    default: return 0;
  }
}

template <class T>
void AppendNumber(std::string& out, T value) {
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  // If to_chars fails, nothing is appended, because the end falls back to the start of the buffer.
  out.append(text, ec == std::errc() ? end : text);
}

void AppendReal(std::string& out, double d) {
  if (!std::isfinite(d))
    out += std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
  else
    AppendNumber(out, d);
}

void AppendCalendar(std::string& out, int64_t ms) {
  // Seconds are floored for times before the epoch: -1 ms gives seconds -1 and fraction 999, which
  // is 1969-12-31T23:59:59.999.
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[48];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  out.append(text, n);
  std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms - seconds * 1000));
  out += text;
}

void AppendOleDate(std::string& out, double days) {
  constexpr double kUnixEpochDays = 25569.0;  // 1899-12-30 to 1970-01-01
  // For example, 25569.5 days gives 43200000 ms, which is 1970-01-01T12:00:00.000.
  const double ms = std::round((days - kUnixEpochDays) * 86400000.0);
  // Days too far from the epoch are printed as the plain day count rather than given to gmtime_r.
  if (!std::isfinite(ms) || std::fabs(ms) > 3e17)
    AppendReal(out, days);
  else
    AppendCalendar(out, static_cast<int64_t>(ms));
}

// Text with control characters (a raw frame) is shown to people as the hex
// octets of the plug-in's 8-bit text.
bool IsBinary(const zymBSTR text) {
  // A null BSTR has length 0 and so is never binary.
  const uint32_t n = text ? zymSysStringLen(text) : 0;
  for (uint32_t i = 0; i < n; ++i)
    if (text[i] < 0x20) return true;
  return false;
}

void AppendHexOctets(std::string& out, const zymBSTR text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint32_t n = zymSysStringLen(text);
  for (uint32_t i = 0; i < n; ++i) {
    // Code units outside the code page show as 3F; U+20AC shows as 80.
    const unsigned char octet = Windows1252Octet(text[i]);
    if (i) out += ' ';
    out += kDigits[octet >> 4];
    out += kDigits[octet & 0x0F];
  }
}

// The value as people read it: no quotes, raw frames in hex.
void AppendReadable(std::string& out, const zymVARIANT& v) {
  switch (TypeOf(v)) {
    case TValueType::F64: AppendReal(out, RealOf(v)); break;
    case TValueType::Bool: out += v.u.boolVal ? "true" : "false"; break;
    case TValueType::DateTime: AppendOleDate(out, v.u.date); break;
    case TValueType::String:
      if (IsBinary(v.u.bstrVal))
        AppendHexOctets(out, v.u.bstrVal);
      else
        AppendBstrUtf8(out, v.u.bstrVal);
      break;
    case TValueType::Null: out += "null"; break;
    // The remaining integer kinds print through IntOf.
    default: AppendNumber(out, IntOf(v)); break;
  }
}

// ---- quoting ------------------------------------------------------------------

// Escapes out from `from` on, in place.
void EscapeJsonFrom(std::string& out, size_t from) {
  if (!AnyNeedsJsonEscape(std::string_view(out).substr(from))) return;
  // The first octet needing an escape is found before anything is copied; the scan stops because
  // AnyNeedsJsonEscape found one.
  size_t first = from;
  while (!NeedsJsonEscape(static_cast<unsigned char>(out[first]))) ++first;
  // The tail is copied because out is rewritten from that point.
  const std::string tail = out.substr(first);
  out.resize(first);
  for (char ch : tail) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
}

void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  const size_t from = out.size();
  out += s;
  EscapeJsonFrom(out, from);
  out += '"';
}

// A CSV field from `from` on, quoted in place when it needs it.
void QuoteCsvFrom(std::string& out, size_t from) {
  // A field is quoted only when it holds a comma, quote, CR or LF; inside, each quote is doubled,
  // so a"b becomes "a""b".
  if (out.find_first_of(",\"\r\n", from) == std::string::npos) return;
  const std::string field = out.substr(from);
  out.resize(from);
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonValue(std::string& out, const zymVARIANT& v) {
  switch (TypeOf(v)) {
    case TValueType::F64: {
      const double d = RealOf(v);
      // JSON has no NaN or Infinity, so non-finite reals print as null.
      if (std::isfinite(d))
        AppendNumber(out, d);
      else
        out += "null";
      break;
    }
    case TValueType::DateTime:
    case TValueType::String: {
      out += '"';
      const size_t from = out.size();
      // A date is written as quoted ISO text without a zone, and is escaped like a string.
      if (v.vt == ZYM_VT_BSTR)
        AppendBstrUtf8(out, v.u.bstrVal);
      else
        AppendOleDate(out, v.u.date);
      EscapeJsonFrom(out, from);
      out += '"';
      break;
    }
    case TValueType::Bool: out += v.u.boolVal ? "true" : "false"; break;
    case TValueType::Null: out += "null"; break;
    default: AppendNumber(out, IntOf(v)); break;
  }
}

// ---- the three forms ------------------------------------------------------------

void AppendIsoTime(std::string& out, std::chrono::system_clock::time_point t) {
  AppendCalendar(out, std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
  out += 'Z';
}

// Raw-frame items print only when choice.Raw is set.
bool Printed(const TPrintChoice& choice, const TItem& item) { return choice.Raw || !IsRawFrameValue(item); }

void AppendJsonLine(std::string& out, const TPrintChoice& choice, const TPacket& p) {
  out += "{\"data_source\": "sv;
  AppendNumber(out, p.DataSource);
  out += ", \"received\": \""sv;
  AppendIsoTime(out, p.Received);
  out += "\", \"values\": ["sv;
  // first counts only printed items, so skipped items leave no stray comma.
  bool first = true;
  for (int i = 0; i < p.Count(); ++i) {
    const TItem& item = p.Value(i);
    if (!Printed(choice, item)) continue;
    out += first ? "{\"name\": "sv : ", {\"name\": "sv;
    first = false;
    AppendJsonString(out, item.Name);
    out += ", \"type\": \""sv;
    out += TypeName(TypeOf(item.Value.Raw()));
    out += "\", \"value\": "sv;
    AppendJsonValue(out, item.Value.Raw());
    out += '}';
  }
  out += "]}\n"sv;
}

void AppendCsv(std::string& out, const TPrintChoice& choice, const TPacket& p) {
  for (int i = 0; i < p.Count(); ++i) {
    const TItem& item = p.Value(i);
    if (!Printed(choice, item)) continue;
    // One row per printed value, with the data source and time repeated; a packet with no printed
    // values writes nothing.
    AppendNumber(out, p.DataSource);
    out += ',';
    AppendIsoTime(out, p.Received);
    out += ',';
    size_t from = out.size();
    out += item.Name;
    QuoteCsvFrom(out, from);
    out += ',';
    out += TypeName(TypeOf(item.Value.Raw()));
    out += ',';
    from = out.size();
    AppendReadable(out, item.Value.Raw());
    QuoteCsvFrom(out, from);
    out += '\n';
  }
}

void AppendTable(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  // The name column is at least 4 wide, or as wide as the longest printed name.
  size_t nameWidth = 4;
  for (int i = 0; i < p.Count(); ++i)
    if (Printed(choice, p.Value(i))) nameWidth = std::max(nameWidth, p.Value(i).Name.size());
  out += "packet "sv;
  AppendNumber(out, number);
  out += "  data source "sv;
  AppendNumber(out, p.DataSource);
  out += "  received "sv;
  AppendIsoTime(out, p.Received);
  out += '\n';
  for (int i = 0; i < p.Count(); ++i) {
    const TItem& item = p.Value(i);
    if (!Printed(choice, item)) continue;
    out += "  "sv;
    out += item.Name;
    // Pads to the column width plus two: with width 10, "IIN1" gets 8 spaces.
    out.append(nameWidth - item.Name.size() + 2, ' ');
    const std::string_view type = TypeName(TypeOf(item.Value.Raw()));
    out += type;
    // The type column is 10 wide; a longer type still gets one space.
    out.append(type.size() < 10 ? 10 - type.size() : 1, ' ');
    AppendReadable(out, item.Value.Raw());
    // Only the table form names the IIN bits.
    AppendIinBits(out, item.Name, item.Value.Raw());
    out += '\n';
  }
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point t) {
  std::string out;
  AppendIsoTime(out, t);
  return out;
}

std::string IsoOleDate(double days) {
  std::string out;
  AppendOleDate(out, days);
  return out;
}

std::string CsvHeader() { return "data_source,received,name,type,value\n"; }

void AppendPacket(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  switch (choice.Format) {
    case TFormat::Csv: AppendCsv(out, choice, p); return;
    case TFormat::Table: AppendTable(out, choice, p, number); return;
    case TFormat::Jsonl: break;
  }
  // Jsonl leaves the switch and ends here as a JSON line.
  AppendJsonLine(out, choice, p);
}

std::string FormatPacket(const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  std::string out;
  AppendPacket(out, choice, p, number);
  return out;
}

}  // namespace plughost
