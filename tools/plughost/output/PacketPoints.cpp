/*
 * Splits a packet's values into a leading run of header values and then points, and writes one
 * point as JSON. HeaderEnd counts the leading values whose names are in the header table. PointAt
 * starts at a given index and groups values by base name, sorting each by its name suffix and
 * variant type. It returns the indexes it found plus End, so callers can step from point to point.
 * AppendPointJson reads those indexes back from the same packet, so a TPointValues only has
 * meaning together with the packet it came from.
 */
#include "output/PacketPoints.h"

namespace plughost {

namespace {

// The header values of a packet come first.
constexpr std::string_view kHeaderNames[] = {"FULL_DATA_PACKET", "DATA_PACKET",    "DATE_TIME_STAMP",
                                             "DATA_SOURCE_ID",   "DATA_SOURCE_FULL_NAME", "CLIENTID",
                                             "DATA_SOURCE_NAME", "SOURCE_ADDRESS", "TARGET_ADDRESS",
                                             "MEMORY",           "MEMORY_ADDRESS", "IIN1",
                                             "IIN2"};

// Names are compared with SameName, so header names match whatever their ASCII case.
bool IsHeaderName(std::string_view name) {
  for (const std::string_view header : kHeaderNames)
    if (SameName(name, header)) return true;
  return false;
}

// kFlag0 is the first of six consecutive flag kinds, and kind - kFlag0 is the flag's bit. Each
// kind is also one bit of PointAt's seen mask.
enum TKind { kBase, kState, kTime, kFlag0 };

struct TSuffix {
  std::string_view Text;
  TValueType Type;
  int Kind;
};
// A suffix counts only together with its variant type, so a value named X_STATE that is not u8
// stays a base value of its own name.
constexpr TSuffix kSuffixes[] = {
    {"_STATE", TValueType::U8, kState},
    {"_TIME", TValueType::DateTime, kTime},
    {"_ONLINE", TValueType::Bool, kFlag0},
    {"_RESTART", TValueType::Bool, kFlag0 + 1},
    {"_COMM_LOST", TValueType::Bool, kFlag0 + 2},
    {"_REMOTE_FORCED_DATA", TValueType::Bool, kFlag0 + 3},
    {"_LOCAL_FORCED_DATA", TValueType::Bool, kFlag0 + 4},
    {"_CHATTER_FILTER", TValueType::Bool, kFlag0 + 5},
};

// The kind of a value and its base name.
int KindOf(const TItem& item, std::string_view& base) {
  const std::string_view name = item.Name;
  const TValueType type = TypeOf(item.Value.Raw());
  for (const TSuffix& s : kSuffixes) {
    // The size test keeps a name that is only a suffix, such as "_TIME", as a base value named
    // "_TIME".
    if (type == s.Type && name.size() > s.Text.size() && name.ends_with(s.Text)) {
      base = name.substr(0, name.size() - s.Text.size());
      return s.Kind;
    }
  }
  // Example: "AI7_STATE" holding a u8 gives base "AI7" and kState, while "AI7_STATE" holding an
  // i32 gives base "AI7_STATE" and kBase.
  base = name;
  return kBase;
}

}  // namespace

int HeaderEnd(const TPacket& p) {
  int i = 0;
  while (i < p.Count() && IsHeaderName(p.Value(i).Name)) ++i;
  return i;
}

const TItem* HeaderValue(const TPacket& p, int end, std::string_view name) {
  for (int i = 0; i < end; ++i)
    if (SameName(p.Value(i).Name, name)) return &p.Value(i);
  return nullptr;
}

TPointValues PointAt(const TPacket& p, int first) {
  TPointValues point;
  // One bit per kind already taken by this point.
  unsigned seen = 0;
  int i = first;
  for (; i < p.Count(); ++i) {
    std::string_view base;
    const int kind = KindOf(p.Value(i), base);
    // The first value always starts the point, whatever its kind, so a lone AI7_TIME makes a point
    // whose Value stays -1.
    if (i == first)
      point.Base = base;
    else if (base != point.Base || (seen >> kind) & 1)
      break;
    seen |= 1u << kind;
    if (kind == kBase) {
      point.Value = i;
    } else if (kind == kState) {
      point.State = i;
    } else if (kind == kTime) {
      point.Time = i;
    } else {
      // HasFlags is set by any flag value, even a false one, so a point whose flags are all clear
      // differs from a point with no flag values.
      point.HasFlags = true;
      // KindOf guarantees the flag is a Bool, so boolVal is the field to read. Example: a true
      // _COMM_LOST (kFlag0 + 2) sets bit 2, which names kFlagNames[2].
      if (p.Value(i).Value.Raw().u.boolVal) point.Flags |= static_cast<uint8_t>(1u << (kind - kFlag0));
    }
  }
  // End is the breaking value's index, or Count(). If first is at or past Count(), End equals
  // first and Base stays empty.
  point.End = i;
  return point;
}


void AppendPointJson(std::string& out, const TPacket& p, const TPointValues& point) {
  out += "{\"value\": ";
  // Without a base value the object holds "value": null and no "type" key.
  if (point.Value >= 0) {
    const TItem& item = p.Value(point.Value);
    AppendJsonValue(out, item.Value.Raw(), TZone::Utc);
    out += ", \"type\": \"";
    out += TypeName(TypeOf(item.Value.Raw()));
    out += '"';
  } else {
    out += "null";
  }
  out += ", \"flags\": [";
  const char* separator = "";
  // The six bits pair with the six kFlagNames entries and are written in bit order.
  for (unsigned bit = 0; bit < 6; ++bit) {
    if (!((point.Flags >> bit) & 1)) continue;
    out += separator;
    out += '"';
    out += kFlagNames[bit];
    out += '"';
    separator = ", ";
  }
  out += ']';
  if (point.State >= 0) {
    out += ", \"state\": ";
    // Reading bVal is valid because KindOf only takes _STATE with a u8 value.
    AppendNumber(out, p.Value(point.State).Value.Raw().u.bVal);
  }
  if (point.Time >= 0) {
    out += ", \"time\": \"";
    // Reading date is valid because _TIME is only taken with a datetime value.
    AppendOleDate(out, p.Value(point.Time).Value.Raw().u.date, TZone::Utc);
    out += '"';
  }
  out += ", \"received\": \"";
  // This is the packet's receive time, not the point's own time.
  AppendUtcTime(out, p.Received);
  out += "\"}";
}

}  // namespace plughost
