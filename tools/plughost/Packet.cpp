#include "Packet.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "HostList.h"

namespace plughost {

namespace {

// Windows-1252 octets 0x80-0x9F and the characters they stand for; the rest
// of the code page is Latin-1.
constexpr uint16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

std::string BstrToWindows1252(const zymBSTR text) {
  std::string out;
  const uint32_t n = text ? zymSysStringLen(text) : 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t c = text[i];
    int octet = c < 0x80 || (c >= 0xA0 && c <= 0xFF) ? c : -1;
    for (int k = 0; k < 32 && octet < 0; ++k)
      if (kHighControls[k] == c) octet = 0x80 + k;
    out += static_cast<char>(octet < 0 ? '?' : octet);
  }
  return out;
}

const char* TypeName(TValueType type) {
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

TPacketValue ValueFromVariant(const std::string& name, const zymVARIANT& v) {
  TPacketValue r;
  r.Name = name;
  switch (v.vt) {
    case ZYM_VT_UI1: r.Type = TValueType::U8; r.Int = v.u.bVal; break;
    case ZYM_VT_I1: r.Type = TValueType::I16; r.Int = v.u.cVal; break;
    case ZYM_VT_UI2: r.Type = TValueType::U16; r.Int = v.u.uiVal; break;
    case ZYM_VT_I2: r.Type = TValueType::I16; r.Int = v.u.iVal; break;
    case ZYM_VT_UI4: r.Type = TValueType::U32; r.Int = v.u.ulVal; break;
    case ZYM_VT_I4: r.Type = TValueType::I32; r.Int = v.u.lVal; break;
    case ZYM_VT_I8: r.Type = TValueType::I64; r.Int = v.u.llVal; break;
    case ZYM_VT_R4: r.Type = TValueType::F64; r.Real = v.u.fltVal; break;
    case ZYM_VT_R8: r.Type = TValueType::F64; r.Real = v.u.dblVal; break;
    case ZYM_VT_CY: r.Type = TValueType::F64; r.Real = static_cast<double>(v.u.cyVal) / 10000.0; break;
    case ZYM_VT_BOOL: r.Type = TValueType::Bool; r.Int = v.u.boolVal != 0; break;
    case ZYM_VT_DATE: r.Type = TValueType::DateTime; r.Real = v.u.date; break;
    case ZYM_VT_BSTR:
      r.Type = TValueType::String;
      r.Text = BstrToUtf8(v.u.bstrVal);
      r.Octets = BstrToWindows1252(v.u.bstrVal);
      break;
    default: r.Type = TValueType::Null; break;
  }
  return r;
}

namespace {

std::string Millis(int64_t ms) {
  char text[8];
  std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms));
  return text;
}

std::string CalendarText(std::time_t seconds) {
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

std::string RealText(double d) {
  if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, d);
  return ec == std::errc() ? std::string(text, end) : "0";
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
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
  return out + "\"";
}

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Text with control characters (a raw frame) is shown as hex octets to people.
std::string Readable(const TPacketValue& v) {
  if (v.Type != TValueType::String) return ValueText(v);
  bool binary = false;
  for (char c : v.Octets) binary = binary || static_cast<unsigned char>(c) < 0x20;
  if (!binary) return v.Text;
  std::string out;
  for (unsigned char c : v.Octets) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", c);
    if (!out.empty()) out += ' ';
    out += hex;
  }
  return out;
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point t) {
  const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  return CalendarText(static_cast<std::time_t>(seconds)) + Millis(ms - seconds * 1000) + "Z";
}

std::string IsoOleDate(double days) {
  constexpr double kUnixEpochDays = 25569.0;  // 1899-12-30 to 1970-01-01
  const double msDouble = std::round((days - kUnixEpochDays) * 86400000.0);
  if (!std::isfinite(msDouble) || std::fabs(msDouble) > 3e17) return RealText(days);
  const auto ms = static_cast<int64_t>(msDouble);
  const int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  return CalendarText(static_cast<std::time_t>(seconds)) + Millis(ms - seconds * 1000);
}

std::string ValueText(const TPacketValue& v) {
  switch (v.Type) {
    case TValueType::F64: return RealText(v.Real);
    case TValueType::Bool: return v.Int ? "true" : "false";
    case TValueType::DateTime: return IsoOleDate(v.Real);
    case TValueType::String: return v.Text;
    case TValueType::Null: return "null";
    default: return std::to_string(v.Int);
  }
}

std::string FormatJsonLine(const TPacket& p) {
  std::string out = "{\"data_source\": " + std::to_string(p.DataSource) + ", \"received\": \"" + IsoTime(p.Received) +
                    "\", \"values\": [";
  for (size_t i = 0; i < p.Values.size(); ++i) {
    const TPacketValue& v = p.Values[i];
    std::string value = ValueText(v);
    if (v.Type == TValueType::String || v.Type == TValueType::DateTime) value = JsonString(value);
    if (v.Type == TValueType::F64 && !std::isfinite(v.Real)) value = "null";
    out += (i ? ", " : "") + std::string("{\"name\": ") + JsonString(v.Name) + ", \"type\": \"" + TypeName(v.Type) +
           "\", \"value\": " + value + "}";
  }
  return out + "]}\n";
}

std::string CsvHeader() { return "data_source,received,name,type,value\n"; }

std::string FormatCsv(const TPacket& p) {
  std::string out;
  const std::string head = std::to_string(p.DataSource) + "," + IsoTime(p.Received) + ",";
  for (const TPacketValue& v : p.Values)
    out += head + CsvField(v.Name) + "," + TypeName(v.Type) + "," + CsvField(Readable(v)) + "\n";
  return out;
}

std::string FormatTable(const TPacket& p, uint64_t number) {
  size_t nameWidth = 4;
  for (const TPacketValue& v : p.Values) nameWidth = std::max(nameWidth, v.Name.size());
  std::string out = "packet " + std::to_string(number) + "  data source " + std::to_string(p.DataSource) +
                    "  received " + IsoTime(p.Received) + "\n";
  for (const TPacketValue& v : p.Values) {
    std::string line = "  " + v.Name + std::string(nameWidth - v.Name.size() + 2, ' ');
    const std::string type = TypeName(v.Type);
    line += type + std::string(type.size() < 10 ? 10 - type.size() : 1, ' ');
    out += line + Readable(v) + "\n";
  }
  return out;
}

std::string FormatPacket(TFormat format, const TPacket& p, uint64_t number) {
  switch (format) {
    case TFormat::Csv: return FormatCsv(p);
    case TFormat::Table: return FormatTable(p, number);
    case TFormat::Jsonl: break;
  }
  return FormatJsonLine(p);
}

}  // namespace plughost
