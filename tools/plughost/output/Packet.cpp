/*
 * Turns a TPacket into its printed forms: JSON Lines and CSV here, and the table through
 * AppendTable, with AppendPacket choosing by format. Shared helpers decide which values are raw
 * frames (left out unless choice.Raw), which zone a date is shown in, how the IIN octets read as
 * bit names, and how text is escaped for JSON or quoted for CSV. Escaping and quoting rewrite, in
 * place, the part of the caller's string appended since a remembered offset. JSON lines keep, per
 * thread and per value position, the text that comes before each value.
 */
#include "output/Packet.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "output/PacketTable.h"
#include "output/TextScan.h"

namespace plughost {

using namespace std::string_view_literals;

namespace {

// Names of the bits of the two internal-indication octets, bit 0 first.
constexpr std::string_view kIin1Bits[8] = {"BROADCAST",   "CLASS_1_EVENTS", "CLASS_2_EVENTS", "CLASS_3_EVENTS",
                                           "NEED_TIME",   "LOCAL_CONTROL",  "DEVICE_TROUBLE", "DEVICE_RESTART"};
constexpr std::string_view kIin2Bits[8] = {"NO_FUNC_CODE_SUPPORT", "OBJECT_UNKNOWN",    "PARAMETER_ERROR",
                                           "EVENT_BUFFER_OVERFLOW", "ALREADY_EXECUTING", "CONFIG_CORRUPT",
                                           "RESERVED_2",            "RESERVED_1"};

}  // namespace

void AppendIinBits(std::string& out, std::string_view name, const zymVARIANT& v) {
  if (v.vt != ZYM_VT_UI1) return;
  // Values with any other name append nothing.
  const std::string_view* bits = name == "IIN1" ? kIin1Bits : name == "IIN2" ? kIin2Bits : nullptr;
  if (!bits) return;
  const char* separator = "  [";
  for (unsigned bit = 0; bit < 8; ++bit) {
    // Bits are read from 0 upward: bVal 0x82 sets bits 1 and 7 and appends "  [CLASS_1_EVENTS,
    // DEVICE_RESTART]".
    if (!((v.u.bVal >> bit) & 1)) continue;
    out += separator;
    out += bits[bit];
    separator = ", ";
  }
  // The bracket closes only when one was opened; a zero octet appended nothing.
  if (v.u.bVal != 0) out += ']';
}

bool IsRawFrameValue(const TItem& item) {
  return SameName(item.Name, "FULL_DATA_PACKET") || SameName(item.Name, "DATA_PACKET");
}

bool Printed(const TPrintChoice& choice, const TItem& item) { return choice.Raw || !IsRawFrameValue(item); }

TZone ZoneOf(const TItem& item) { return SameName(item.Name, "DATE_TIME_STAMP") ? TZone::Local : TZone::Utc; }

void EscapeJsonFrom(std::string& out, size_t from) {
  // The common case, with nothing to escape, returns without copying anything.
  if (!AnyNeedsJsonEscape(std::string_view(out).substr(from))) return;
  size_t first = from;
  while (!NeedsJsonEscape(static_cast<unsigned char>(out[first]))) ++first;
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

void AppendJsonValue(std::string& out, const zymVARIANT& v, TZone zone) {
  switch (TypeOf(v)) {
    case TValueType::F64: {
      const double d = RealOf(v);
      // NaN and the infinities have no JSON number, so they print as null.
      if (std::isfinite(d))
        AppendFinite(out, d);
      else
        out += "null";
      break;
    }
    case TValueType::DateTime:
    case TValueType::String: {
      out += '"';
      // Escaping starts after the opening quote, so that quote is never escaped.
      const size_t from = out.size();
      if (v.vt == ZYM_VT_BSTR)
        AppendText(out, v.u.bstrVal);
      else
        AppendOleDate(out, v.u.date, zone);
      EscapeJsonFrom(out, from);
      out += '"';
      break;
    }
    case TValueType::Bool: out += v.u.boolVal ? "true" : "false"; break;
    case TValueType::Null: out += "null"; break;
    // Every remaining type prints as an integer.
    default: AppendNumber(out, IntOf(v)); break;
  }
}

namespace {

// ---- quoting ------------------------------------------------------------------

// A CSV field from `from` on, quoted in place when it needs it.
void QuoteCsvFrom(std::string& out, size_t from) {
  // Only a field holding a comma, a quote, CR or LF is quoted, and its quotes are doubled: a"b
  // becomes "a""b".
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

void AppendJsonName(std::string& out, std::string_view name) {
  out += '"';
  const size_t from = out.size();
  AppendName(out, name);
  EscapeJsonFrom(out, from);
  out += '"';
}

// ---- JSON Lines and CSV ------------------------------------------------------------

// What a value's name makes of its JSON: the text up to its value, and what
// the name decides. Kept per position in the packet: the next packet of a
// data source, or of another polled with the same requests, has the same
// names in the same places, so a value costs a comparison of its name.
struct TJsonName {
  std::string Name;
  TValueType Type = TValueType::Null;
  std::string Text;  // {"name": "...", "type": "...", "value":
  bool RawFrame = false;
  TZone Zone = TZone::Utc;

  void Make(const TItem& item, TValueType type) {
    Name = item.Name;
    Type = type;
    RawFrame = IsRawFrameValue(item);
    Zone = ZoneOf(item);
    Text.assign("{\"name\": "sv);
    AppendJsonName(Text, item.Name);
    Text += ", \"type\": \""sv;
    Text += TypeName(type);
    Text += "\", \"value\": "sv;
  }
};

void AppendJsonLine(std::string& out, const TPrintChoice& choice, const TPacket& p) {
  // Grows to the largest packet seen on this thread and never shrinks; entry i caches the value at
  // position i.
  thread_local std::vector<TJsonName> names;
  out += "{\"data_source\": "sv;
  AppendNumber(out, p.DataSource);
  out += ", \"received\": \""sv;
  AppendUtcTime(out, p.Received);
  out += "\", \"values\": ["sv;
  const size_t count = static_cast<size_t>(p.Count());
  if (names.size() < count) names.resize(count);
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    const TItem& item = p.Value(static_cast<int>(i));
    const TValueType type = TypeOf(item.Value.Raw());
    TJsonName& name = names[i];
    // An empty Text marks an entry never built; without that test, a first Null value with an
    // empty name would match the default entry.
    if (name.Type != type || name.Name != item.Name || name.Text.empty()) name.Make(item, type);
    // Raw frames are skipped only after the cache check, so their entry stays valid for the next
    // packet.
    if (name.RawFrame && !choice.Raw) continue;
    if (!first) out += ", "sv;
    first = false;
    out += name.Text;
    AppendJsonValue(out, item.Value.Raw(), name.Zone);
    out += '}';
  }
  out += "]}\n"sv;
}

void AppendCsv(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  // The columns every row of the packet repeats, written once and copied.
  const size_t rowStart = out.size();
  AppendNumber(out, number);
  out += ',';
  AppendNumber(out, p.DataSource);
  out += ',';
  AppendUtcTime(out, p.Received);
  out += ',';
  const size_t prefixLength = out.size() - rowStart;
  bool first = true;
  for (int i = 0; i < p.Count(); ++i) {
    const TItem& item = p.Value(i);
    if (!Printed(choice, item)) continue;
    // Rows after the first copy the first row's three leading columns, e.g. "7,2,<received>,",
    // from the text already written.
    if (!first) out.append(out, rowStart, prefixLength);
    first = false;
    size_t from = out.size();
    AppendName(out, item.Name);
    QuoteCsvFrom(out, from);
    out += ',';
    out += TypeName(TypeOf(item.Value.Raw()));
    out += ',';
    from = out.size();
    AppendReadable(out, item.Value.Raw(), ZoneOf(item));
    QuoteCsvFrom(out, from);
    out += '\n';
  }
  // Removes the leading columns written before the loop.
  if (first) out.resize(rowStart);  // a packet without a printed value has no row
}

}  // namespace

std::string CsvHeader() { return "packet,data_source,received,name,type,value\n"; }

void AppendPacket(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  switch (choice.Format) {
    case TFormat::Csv: AppendCsv(out, choice, p, number); return;
    case TFormat::Table: AppendTable(out, choice, p, number); return;
    case TFormat::Jsonl: break;
  }
  // Jsonl leaves the switch and ends up here.
  AppendJsonLine(out, choice, p);
}

// For callers that keep no buffer of their own: a new string for each packet.
std::string FormatPacket(const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  std::string out;
  AppendPacket(out, choice, p, number);
  return out;
}

}  // namespace plughost
