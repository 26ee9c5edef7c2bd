/*
 * Renders one packet as an aligned text table: a header line, optional raw frame lines, then one
 * line per printed point. AppendTable makes two passes over the points. First, MeasureColumns
 * writes each column's text at the end of out, measures it in display columns and cuts it off
 * again. Then AppendPointLine writes the same texts padded to those widths. Both passes skip
 * values that Printed rejects and step by PointAt's End, so they visit the same points and the
 * widths fit every line.
 */
#include "output/PacketTable.h"

#include "output/PacketPoints.h"

#include <algorithm>
#include <string_view>

namespace plughost {

using namespace std::string_view_literals;

namespace {

// Display columns of UTF-8 text: its octets but the continuation octets.
size_t Columns(const std::string& out, size_t from) {
  size_t n = 0;
  // Octets of the form 10xxxxxx are not counted, so each UTF-8 character counts once: "é" takes
  // two octets but one column.
  for (size_t i = from; i < out.size(); ++i) n += (static_cast<unsigned char>(out[i]) & 0xC0) != 0x80;
  return n;
}

void Pad(std::string& out, size_t from, size_t width) {
  const size_t used = Columns(out, from);
  // Text already at or past the width gets no padding and is never cut.
  if (used < width) out.append(width - used, ' ');
}

void AppendPointName(std::string& out, const TPointValues& point) { AppendName(out, point.Base); }

void AppendPointValue(std::string& out, const TPacket& p, const TPointValues& point) {
  // A point without a base value shows "-".
  if (point.Value < 0)
    out += '-';
  else
    AppendReadable(out, p.Value(point.Value).Value.Raw(), TZone::Utc);
}

void AppendHex2(std::string& out, uint8_t octet) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[octet >> 4];
  out += kDigits[octet & 0x0F];
}

// The set flags; the status octet too when it holds more than the flags
// show (in hex), or when the point has no flags (a command's status, in
// decimal).
void AppendPointFlags(std::string& out, const TPacket& p, const TPointValues& point) {
  const size_t from = out.size();
  // from marks this column's start, so a space separates flag names but never precedes the first.
  for (unsigned bit = 0; bit < 6; ++bit) {
    if (!((point.Flags >> bit) & 1)) continue;
    if (out.size() > from) out += ' ';
    out += kFlagNames[bit];
  }
  // Without a state value only the flag names are written, possibly none.
  if (point.State < 0) return;
  const uint8_t state = p.Value(point.State).Value.Raw().u.bVal;
  // With flags, a state whose bits 6 and 7 are clear adds nothing beyond the six flag bits.
  // Example: state 0x81 with ONLINE set gives "ONLINE state 0x81", while 0x01 gives just "ONLINE".
  if (point.HasFlags && (state & 0xC0) == 0) return;
  if (out.size() > from) out += ' ';
  if (point.HasFlags) {
    out += "state 0x"sv;
    AppendHex2(out, state);
  } else {
    out += "state "sv;
    AppendNumber(out, state);
  }
}

void AppendPointTime(std::string& out, const TPacket& p, const TPointValues& point) {
  if (point.Time >= 0) AppendOleDate(out, p.Value(point.Time).Value.Raw().u.date, TZone::Utc);
}

// "packet 4  data source 2 (meter-1)  received ...  outstation 10  master 1
// memory 1E01  IIN1 90  [NEED_TIME, DEVICE_RESTART]  IIN2 00"
void AppendHeaderLine(std::string& out, const TPacket& p, int headerEnd, uint64_t number) {
  out += "packet "sv;
  AppendNumber(out, number);
  out += "  data source "sv;
  AppendNumber(out, p.DataSource);
  // The name is shown only when it is a string variant; otherwise only the number appears.
  if (const TItem* name = HeaderValue(p, headerEnd, "DATA_SOURCE_NAME"); name && name->Value.Raw().vt == ZYM_VT_BSTR) {
    out += " ("sv;
    AppendText(out, name->Value.Raw().u.bstrVal);
    out += ')';
  }
  out += "  received "sv;
  AppendUtcTime(out, p.Received);
  // Written in this order, each only when the header has that value.
  const std::pair<std::string_view, std::string_view> labelled[] = {
      {"TARGET_ADDRESS", "outstation"}, {"SOURCE_ADDRESS", "master"}, {"MEMORY", "memory"}};
  for (const auto& [name, label] : labelled) {
    const TItem* item = HeaderValue(p, headerEnd, name);
    if (!item) continue;
    out += "  "sv;
    out += label;
    out += ' ';
    AppendReadable(out, item->Value.Raw(), TZone::Utc);
  }
  for (const std::string_view name : {"IIN1"sv, "IIN2"sv}) {
    const TItem* item = HeaderValue(p, headerEnd, name);
    if (!item) continue;
    out += "  "sv;
    out += name;
    out += ' ';
    // A u8 IIN prints as two hex digits, so 144 becomes "90". Other kinds print readable, and
    // AppendIinBits follows for either kind.
    if (item->Value.Raw().vt == ZYM_VT_UI1)
      AppendHex2(out, item->Value.Raw().u.bVal);
    else
      AppendReadable(out, item->Value.Raw(), TZone::Utc);
    AppendIinBits(out, name, item->Value.Raw());
  }
  out += '\n';
}

struct TWidths {
  size_t Name = 0, Value = 0, Flags = 0;
};

// The widths of the columns: each text is written, measured and taken back.
TWidths MeasureColumns(std::string& out, const TPrintChoice& choice, const TPacket& p, int first) {
  TWidths widths;
  const size_t from = out.size();
  // This loop mirrors AppendTable's, so both passes see the same points.
  for (int i = first; i < p.Count();) {
    if (!Printed(choice, p.Value(i))) {
      ++i;
      continue;
    }
    const TPointValues point = PointAt(p, i);
    AppendPointName(out, point);
    widths.Name = std::max(widths.Name, Columns(out, from));
    out.resize(from);
    AppendPointValue(out, p, point);
    widths.Value = std::max(widths.Value, Columns(out, from));
    out.resize(from);
    AppendPointFlags(out, p, point);
    widths.Flags = std::max(widths.Flags, Columns(out, from));
    out.resize(from);
    i = point.End;
  }
  return widths;
}

void AppendPointLine(std::string& out, const TPacket& p, const TPointValues& point, const TWidths& widths) {
  // lineStart keeps the trimming of trailing blanks inside this line.
  const size_t lineStart = out.size();
  out += "  "sv;
  size_t from = out.size();
  AppendPointName(out, point);
  Pad(out, from, widths.Name);
  out += "  "sv;
  from = out.size();
  AppendPointValue(out, p, point);
  Pad(out, from, widths.Value);
  out += "  "sv;
  from = out.size();
  AppendPointFlags(out, p, point);
  Pad(out, from, widths.Flags);
  out += "  "sv;
  // The time column is last and gets no padding.
  AppendPointTime(out, p, point);
  // No blanks at the end of a line whose last columns are empty.
  size_t end = out.size();
  while (end > lineStart && out[end - 1] == ' ') --end;
  out.resize(end);
  out += '\n';
}

}  // namespace

void AppendTable(std::string& out, const TPrintChoice& choice, const TPacket& p, uint64_t number) {
  const int headerEnd = HeaderEnd(p);
  AppendHeaderLine(out, p, headerEnd, number);
  // Raw frame values come only from the header part, one unaligned line each.
  if (choice.Raw) {
    for (int i = 0; i < headerEnd; ++i) {
      const TItem& item = p.Value(i);
      if (!IsRawFrameValue(item)) continue;
      out += "  "sv;
      AppendName(out, item.Name);
      out += "  "sv;
      AppendReadable(out, item.Value.Raw(), TZone::Utc);
      out += '\n';
    }
  }
  // Measuring happens after the header and raw lines, so MeasureColumns works past them and leaves
  // them in place.
  const TWidths widths = MeasureColumns(out, choice, p, headerEnd);
  // A rejected value is skipped alone. A printed one starts a point that can take in later values
  // Printed would reject, since PointAt does not consult the choice.
  for (int i = headerEnd; i < p.Count();) {
    if (!Printed(choice, p.Value(i))) {
      ++i;
      continue;
    }
    const TPointValues point = PointAt(p, i);
    AppendPointLine(out, p, point, widths);
    i = point.End;
  }
}

}  // namespace plughost
