/*
 * Translates between DNP3 application octets and the simulator's point database. ParseAppRequest
 * decodes object headers into TObjectRequest values, and SelectPoints turns one of them into point
 * indexes. ServeStaticObject picks the object, variation and header style for those indexes.
 * AppendStaticPoints and AppendEvents write into a fragment up to a size limit and return how many
 * items fitted, so callers can resume in the next fragment. Layouts come from the object catalogue
 * through LayoutOf, and SegmentFragment wraps a finished fragment in link frames with transport
 * headers.
 */
#include "ResponseBuilder.h"

#include <algorithm>
#include <cmath>

#include "base/zymOctets.h"

#include "dnp3/app/DNPObjects.h"
#include "dnp3/app/PointLayout.h"
#include "dnp3/link/LinkFrame.h"

namespace sim {

// Static and event groups of one kind map to the same TPointKind, for example 30 and 32 to analog
// inputs. An unknown group returns false and leaves kind untouched.
bool KindOfGroup(uint8_t group, TPointKind& kind) {
  switch (group) {
    case 1: case 2: kind = TPointKind::BinaryInput; return true;
    case 10: kind = TPointKind::BinaryOutput; return true;
    case 20: case 22: kind = TPointKind::Counter; return true;
    case 21: kind = TPointKind::FrozenCounter; return true;
    case 30: case 32: kind = TPointKind::AnalogInput; return true;
    case 40: kind = TPointKind::AnalogOutput; return true;
    case 3: case 4: kind = TPointKind::DoubleBitInput; return true;
    case 31: case 33: kind = TPointKind::FrozenAnalogInput; return true;
    case 110: case 111: kind = TPointKind::OctetString; return true;
    default: return false;
  }
}

namespace {

constexpr uint8_t kOctetStringGroup = 110;

// These groups carry changes rather than current values, so ServeStaticObject refuses them.
bool IsEventGroup(uint8_t group) {
  return group == 2 || group == 4 || group == 22 || group == 32 || group == 33 || group == 111;
}

// Octet strings are served with each point's own length as variation:
// their object stands for all of them with variation 0.
uint8_t DefaultVariation(uint8_t group) {
  if (group == kOctetStringGroup) return 0;
  // Groups 1, 3 and 10 default to variation 2 (a status octet per point); every other group
  // defaults to variation 1.
  return group == 1 || group == 3 || group == 10 ? 2 : 1;
}

// A discrete point's state as its layout holds it: one bit, or two for a
// double-bit input.
uint8_t DiscreteState(const zym::TPointLayout& layout, const TPoint& point) {
  // Two-bit states are the rounded value masked to 0..3, so a value of 6 is served as 2.
  if (layout.StateBits == 2 || layout.PackedWidth == 2) return static_cast<uint8_t>(std::llround(point.Value) & 3);
  return point.Value != 0 ? 1 : 0;
}

void AppendPointValue(TBytes& out, const zym::TPointLayout& layout, const TPoint& point, uint64_t timeMs) {
  zym::TOctetWriter w(out);
  if (layout.Kind == zym::TPointValueKind::OctetString) {
    out.insert(out.end(), point.Octets.begin(), point.Octets.begin() + layout.ValueSize);
  } else if (layout.Kind == zym::TPointValueKind::StatusOctet) {
    // The flags fill the low bits and the state fills the top StateBits bits. With one state bit,
    // flags 0x01 and value 1, the octet is 0x01 | 0x80 = 0x81.
    const unsigned shift = 8u - layout.StateBits;
    w.U8(static_cast<uint8_t>((point.Flags & ((1u << shift) - 1)) | (DiscreteState(layout, point) << shift)));
  } else {
    if (layout.Status == zym::TStatusPlace::BeforeValue) w.U8(point.Flags);
    if (layout.Kind == zym::TPointValueKind::Float32) {
      w.F32(static_cast<float>(point.Value));
    } else if (layout.Kind == zym::TPointValueKind::Float64) {
      w.F64(point.Value);
    } else {
      // Integer layouts get the value rounded to the nearest whole number and written in ValueSize
      // octets.
      w.UInt(static_cast<uint64_t>(std::llround(point.Value)), layout.ValueSize);
    }
  }
  // Layouts with time add the given milliseconds as 48 bits, or a relative time of 0 in 16 bits.
  // Static callers pass 0.
  if (layout.Time == zym::TPointTime::Absolute) w.U48(timeMs);
  if (layout.Time == zym::TPointTime::Relative) w.U16(0);
}

// True when each index is one more than the one before; an empty or one-element list counts as
// contiguous.
bool Contiguous(const std::vector<uint32_t>& indexes) {
  for (size_t i = 1; i < indexes.size(); ++i)
    if (indexes[i] != indexes[i - 1] + 1) return false;
  return true;
}

// An object header: a start-stop range over the points first..last, or a
// count (of two octets) with two-octet index prefixes.
struct THeaderKind {
  // Prefixed headers always carry a two-octet count, so Size is 5 for them and for one-octet
  // ranges, and 7 for two-octet ranges.
  bool Prefixed = false;
  bool Wide = false;  // a range of two-octet indexes

  // Group, variation and qualifier, then the range or the count.
  size_t Size() const { return 3 + (!Prefixed && Wide ? 4 : 2); }
};

void AppendHeader(TBytes& out, uint16_t objVar, THeaderKind kind, uint32_t first, uint32_t last, size_t count) {
  zym::TOctetWriter w(out);
  w.U8(static_cast<uint8_t>(objVar >> 8));
  w.U8(static_cast<uint8_t>(objVar));
  if (kind.Prefixed) {
    // Qualifier 0x28 means a two-octet count with two-octet index prefixes; first and last are not
    // written.
    w.U8(0x28);
    w.U16(static_cast<uint16_t>(count));
  } else {
    // Qualifier 0x00 is a one-octet start-stop range and 0x01 a two-octet one.
    w.U8(kind.Wide ? 0x01 : 0x00);
    w.UInt(first, kind.Wide ? 2 : 1);
    w.UInt(last, kind.Wide ? 2 : 1);
  }
}

// A negative result from FindResponseObject means the catalogue has no such object and becomes
// nullptr.
const zym::TDNPValue* Catalogued(uint16_t objVar) {
  const int i = zym::FindResponseObject(objVar);
  return i < 0 ? nullptr : &zym::DNPObjects[i];
}

// The low octet of objVar is passed as the variation.
zym::TPointLayout LayoutOf(uint16_t objVar) { return zym::PointLayout(*Catalogued(objVar), static_cast<uint8_t>(objVar)); }

// An octet string's object and variation: its length.
uint16_t OctetStringObject(uint8_t group, const TPoint& point) {
  // The group goes in the high octet and the length, capped at kMaxOctetString, in the low one: a
  // 6-octet string in group 110 gives 110 << 8 | 6.
  return static_cast<uint16_t>(group << 8 | std::min(point.Octets.size(), kMaxOctetString));
}

}  // namespace

namespace {

// The range or index list of one object header, after its qualifier.
bool ReadRange(zym::TOctetReader& in, TObjectRequest& object) {
  // The qualifier's low nibble is the range code and bits 4 to 6 are the prefix code.
  const uint8_t range = object.Qualifier & 0x0F;
  const uint8_t prefix = object.Qualifier >> 4 & 0x07;
  if (range == 6 && prefix == 0) {
    object.All = true;
    return true;
  }
  if (range <= 5 && prefix == 0) {  // start-stop indexes or virtual addresses
    // Range codes 0 to 2 and their virtual-address counterparts 3 to 5 share sizes through range %
    // 3. Code 0 or 3 reads one octet each for start and stop, 1 or 4 reads two, and 2 or 5 reads
    // four.
    const size_t size = size_t{1} << (range % 3);
    const auto start = in.UInt(size);
    const auto stop = in.UInt(size);
    if (!start || !stop) return false;
    object.Start = static_cast<uint32_t>(*start);
    object.Stop = static_cast<uint32_t>(*stop);
    return true;
  }
  if ((range == 7 || range == 8) && prefix == 0) {  // a quantity from index 0
    const auto count = in.UInt(range == 7 ? 1 : 2);
    // A count of N selects indexes 0..N-1, so a count of 0 is rejected.
    if (!count || *count == 0) return false;
    object.Stop = static_cast<uint32_t>(*count - 1);
    return true;
  }
  if ((range == 7 || range == 8 || range == 9) && prefix >= 1 && prefix <= 3) {  // an index list
    const size_t countSize = range == 7 ? 1 : range == 8 ? 2 : 4;
    // Prefix code 1 or 2 gives that many octets per index and code 3 gives four. The count is
    // checked against the octets left, so the reads in the loop cannot run past the end.
    const size_t indexSize = prefix == 3 ? 4 : prefix;
    const auto count = in.UInt(countSize);
    if (!count || *count > in.Left() / indexSize) return false;
    object.List = true;
    for (uint64_t k = 0; k < *count; ++k) object.Indexes.push_back(static_cast<uint32_t>(*in.UInt(indexSize)));
    return true;
  }
  return false;
}

}  // namespace

// The first two octets are the control and the function code. Each group, variation and qualifier
// triple that follows, with its range, becomes one TObjectRequest, and any short read fails the
// whole request.
bool ParseAppRequest(std::span<const uint8_t> app, TAppRequest& request) {
  zym::TOctetReader in(app);
  const auto control = in.U8();
  const auto function = in.U8();
  if (!control || !function) return false;
  request.Control = *control;
  request.Function = *function;
  while (!in.AtEnd()) {
    TObjectRequest object;
    const auto group = in.U8();
    const auto variation = in.U8();
    const auto qualifier = in.U8();
    if (!group || !variation || !qualifier) return false;
    object.Group = *group;
    object.Variation = *variation;
    object.Qualifier = *qualifier;
    if (!ReadRange(in, object)) return false;
    request.Objects.push_back(std::move(object));
  }
  return true;
}

// outOfRange is only ever set and never cleared, so the caller can collect it over several
// headers.
std::vector<uint32_t> SelectPoints(const TObjectRequest& object, size_t pointCount, bool& outOfRange) {
  std::vector<uint32_t> indexes;
  if (object.All) {
    for (uint32_t i = 0; i < pointCount; ++i) indexes.push_back(i);
  } else if (object.List) {
    for (uint32_t i : object.Indexes) {
      if (i < pointCount) indexes.push_back(i);
      else outOfRange = true;
    }
  } else {
    // A reversed or overlong range is flagged, but its in-range part is still served: start 5 and
    // stop 20 over 10 points yields 5..9 with the flag set.
    if (object.Stop < object.Start || object.Stop >= pointCount) outOfRange = true;
    for (uint64_t i = object.Start; i <= object.Stop && i < pointCount; ++i) indexes.push_back(static_cast<uint32_t>(i));
  }
  return indexes;
}

std::optional<TStaticObject> ServeStaticObject(uint8_t group, uint8_t variation, std::vector<uint32_t> indexes) {
  TStaticObject object;
  if (!KindOfGroup(group, object.Kind) || IsEventGroup(group)) return std::nullopt;
  // Octet strings always get variation 0 here; each point's real variation, its length, is set
  // when it is written.
  if (variation == 0 || group == kOctetStringGroup) variation = DefaultVariation(group);
  const bool contiguous = Contiguous(indexes);
  // Packed bits carry no index prefix: a scattered list is answered with status.
  if (variation == 1 && (group == 1 || group == 3 || group == 10) && !contiguous) variation = 2;
  object.ObjVar = static_cast<uint16_t>(group << 8 | variation);
  // A group and variation the catalogue does not list is not served.
  if (!Catalogued(object.ObjVar)) return std::nullopt;
  object.Prefixed = !contiguous;
  // Only range headers use this, and their indexes ascend, so the last index decides: 256 or more
  // needs two-octet start and stop.
  object.WideRange = !indexes.empty() && indexes.back() > 255;
  object.Indexes = std::move(indexes);
  return object;
}

std::vector<TStaticObject> Class0Objects(const TPointDatabase& db) {
  // Each kind is served whole at its default variation in this order; a kind with no points adds
  // no object.
  static const uint8_t kGroups[] = {1, 10, 20, 21, 30, 40, 3, 31, kOctetStringGroup};
  std::vector<TStaticObject> objects;
  for (uint8_t group : kGroups) {
    TPointKind kind;
    KindOfGroup(group, kind);
    if (db.Points(kind).empty()) continue;
    bool unused = false;
    TObjectRequest all;
    all.All = true;
    objects.push_back(*ServeStaticObject(group, 0, SelectPoints(all, db.Points(kind).size(), unused)));
  }
  return objects;
}

namespace {

// How many of `left` points fit in `room` octets after the header.
size_t PointsThatFit(const zym::TPointLayout& layout, bool prefixed, size_t room, size_t left) {
  // Packed bits fit 8 / PackedWidth points per octet: 3 octets of room hold 24 one-bit points or
  // 12 two-bit ones. Other layouts divide the room by the point size plus 2 octets for each index
  // prefix.
  if (layout.Kind == zym::TPointValueKind::PackedBit) return std::min(left, room * (8 / layout.PackedWidth));
  return std::min(left, room / ((prefixed ? 2 : 0) + layout.Size()));
}

}  // namespace

namespace {

// Octet strings, each under an object header of its own (one index,
// variation its length), as many as fit; an empty one is left out.
size_t AppendOctetStrings(TBytes& out, const std::vector<TPoint>& points, std::span<const uint32_t> indexes,
                          size_t maxSize) {
  size_t count = 0;
  // The loop stops at the first string that does not fit, and the returned count tells the caller
  // where to resume.
  for (uint32_t i : indexes) {
    const TPoint& point = points[i];
    const THeaderKind header{false, i > 255};
    const uint16_t objVar = OctetStringObject(kOctetStringGroup, point);
    const zym::TPointLayout layout = LayoutOf(objVar);
    if (layout.ValueSize > 0) {
      if (out.size() + header.Size() + layout.Size() > maxSize) break;
      AppendHeader(out, objVar, header, i, i, 1);
      AppendPointValue(out, layout, point, 0);
    }
    // An empty string writes nothing but still counts as done, so it is not tried again.
    ++count;
  }
  return count;
}

}  // namespace

size_t AppendStaticPoints(TBytes& out, const TPointDatabase& db, const TStaticObject& object, size_t first,
                          size_t maxSize) {
  // Octet strings skip the shared header because each one gets a header of its own.
  if (object.Kind == TPointKind::OctetString && first < object.Indexes.size())
    return AppendOctetStrings(out, db.Points(object.Kind), std::span(object.Indexes).subspan(first), maxSize);
  const THeaderKind header{object.Prefixed, object.WideRange};
  // Nothing is written unless at least one octet remains after the header.
  if (first >= object.Indexes.size() || out.size() + header.Size() >= maxSize) return 0;
  const zym::TPointLayout layout = LayoutOf(object.ObjVar);
  const size_t count =
      PointsThatFit(layout, object.Prefixed, maxSize - out.size() - header.Size(), object.Indexes.size() - first);
  if (count == 0) return 0;
  const std::span<const uint32_t> indexes = std::span(object.Indexes).subspan(first, count);
  const auto& points = db.Points(object.Kind);
  AppendHeader(out, object.ObjVar, header, indexes.front(), indexes.back(), count);
  if (layout.Kind == zym::TPointValueKind::PackedBit) {
    const size_t perOctet = 8 / layout.PackedWidth;
    // Points fill each octet from bit 0 upward, taking two bits each for two-bit states, and a
    // short last octet is padded with zeros.
    for (size_t k = 0; k < count; k += perOctet) {
      uint8_t octet = 0;
      for (size_t b = 0; b < perOctet && k + b < count; ++b)
        octet |= static_cast<uint8_t>(DiscreteState(layout, points[indexes[k + b]]) << (b * layout.PackedWidth));
      out.push_back(octet);
    }
    return count;
  }
  for (uint32_t i : indexes) {
    // A prefixed object writes each point's index in two octets before its value.
    if (object.Prefixed) zym::TOctetWriter(out).U16(static_cast<uint16_t>(i));
    AppendPointValue(out, layout, points[i], 0);
  }
  return count;
}

namespace {

// The event object of a point's change: with time where DNP3 has one;
// frozen analog events as floats, so that they differ from analog input
// events (whose names they share) in their type too.
uint16_t EventObject(const TEvent& e) {
  // Binary inputs and every kind not listed fall back to 0x0202.
  switch (e.Kind) {
    case TPointKind::Counter: return 0x1601;
    case TPointKind::AnalogInput: return 0x2003;
    case TPointKind::FrozenAnalogInput: return 0x2107;
    case TPointKind::OctetString: return OctetStringObject(111, e.Point);
    default: return 0x0202;
  }
}

}  // namespace

size_t AppendEvents(TBytes& out, std::span<const TEvent> events, size_t maxSize) {
  constexpr THeaderKind kPrefixed{true, false};
  size_t written = 0;
  while (written < events.size()) {
    // Consecutive events with the same object and variation share one header; a change of object
    // starts a new header.
    const uint16_t objVar = EventObject(events[written]);
    const zym::TPointLayout layout = LayoutOf(objVar);
    size_t run = 0;
    // The run grows while the header and run + 1 entries (a two-octet index plus the point) still
    // fit. With maxSize 100, 80 octets used and 9-octet entries, 80 + 5 + 9 fits but 80 + 5 + 18
    // does not, so one event is written.
    while (written + run < events.size() && EventObject(events[written + run]) == objVar &&
           out.size() + kPrefixed.Size() + (run + 1) * (2 + layout.Size()) <= maxSize)
      ++run;
    // An event that does not fit ends the whole append, even if later ones are smaller, which
    // keeps events in order.
    if (run == 0) break;
    AppendHeader(out, objVar, kPrefixed, 0, 0, run);
    for (size_t k = 0; k < run; ++k) {
      zym::TOctetWriter(out).U16(static_cast<uint16_t>(events[written + k].Index));
      AppendPointValue(out, layout, events[written + k].Point, events[written + k].TimeMs);
    }
    written += run;
  }
  return written;
}

std::vector<TBytes> SegmentFragment(const TBytes& fragment, uint16_t dest, uint16_t src, uint8_t& seq) {
  std::vector<TBytes> frames;
  // An empty fragment still yields one segment. pos steps by kMaxSegmentData, so 600 octets make
  // segments of 249, 249 and 102.
  for (size_t pos = 0; pos < fragment.size() || pos == 0; pos += kMaxSegmentData) {
    const size_t n = std::min(kMaxSegmentData, fragment.size() - pos);
    TBytes user;
    // In the transport header, 0x40 marks the first segment, 0x80 the last, and the low six bits
    // hold the sequence, which wraps from 63 to 0.
    user.push_back(static_cast<uint8_t>((pos == 0 ? 0x40 : 0) | (pos + n >= fragment.size() ? 0x80 : 0) | (seq & 0x3F)));
    seq = static_cast<uint8_t>((seq + 1) & 0x3F);
    user.insert(user.end(), fragment.begin() + static_cast<ptrdiff_t>(pos), fragment.begin() + static_cast<ptrdiff_t>(pos + n));
    frames.push_back(zym::MakeLinkFrame(0x44, dest, src, user));
    if (fragment.empty()) break;
  }
  return frames;
}

}  // namespace sim
