#include "ResponseBuilder.h"

#include <cmath>
#include <cstring>

#include "dnp3/DNPObjects.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/PointLayout.h"

namespace sim {

namespace {

void PutLE(TBytes& out, uint64_t value, unsigned size) {
  for (unsigned i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetLE(const uint8_t* p, unsigned size) {
  uint32_t v = 0;
  for (unsigned i = 0; i < size; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

bool KindOfGroup(uint8_t group, TPointKind& kind) {
  switch (group) {
    case 1: case 2: kind = TPointKind::BinaryInput; return true;
    case 10: kind = TPointKind::BinaryOutput; return true;
    case 20: case 22: kind = TPointKind::Counter; return true;
    case 21: kind = TPointKind::FrozenCounter; return true;
    case 30: case 31: case 32: kind = TPointKind::AnalogInput; return true;
    case 40: kind = TPointKind::AnalogOutput; return true;
    default: return false;
  }
}

namespace {

uint8_t DefaultVariation(uint8_t group) { return group == 1 || group == 10 ? 2 : 1; }

void AppendPointValue(TBytes& out, const zym::TPointLayout& layout, const TPoint& point, uint64_t timeMs) {
  if (layout.Kind == zym::TPointValueKind::StatusOctet) {
    out.push_back(static_cast<uint8_t>((point.Flags & 0x7F) | (point.Value != 0 ? 0x80 : 0)));
  } else {
    if (layout.FlagOctet) out.push_back(point.Flags);
    if (layout.Kind == zym::TPointValueKind::Float32) {
      const float f = static_cast<float>(point.Value);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      PutLE(out, bits, 4);
    } else if (layout.Kind == zym::TPointValueKind::Float64) {
      uint64_t bits;
      std::memcpy(&bits, &point.Value, 8);
      PutLE(out, bits, 8);
    } else {
      PutLE(out, static_cast<uint64_t>(std::llround(point.Value)), layout.ValueSize);
    }
  }
  if (layout.Time == zym::TPointTime::Absolute) PutLE(out, timeMs, 6);
  if (layout.Time == zym::TPointTime::Relative) PutLE(out, 0, 2);
}

bool Contiguous(const std::vector<uint32_t>& indexes) {
  for (size_t i = 1; i < indexes.size(); ++i)
    if (indexes[i] != indexes[i - 1] + 1) return false;
  return true;
}

// Object header with a start-stop range, or a count with an index prefix.
void AppendHeader(TBytes& out, uint16_t objVar, const std::vector<uint32_t>& indexes, bool prefixed) {
  out.push_back(static_cast<uint8_t>(objVar >> 8));
  out.push_back(static_cast<uint8_t>(objVar));
  if (!prefixed) {
    const bool wide = indexes.back() > 255;
    out.push_back(wide ? 0x01 : 0x00);
    PutLE(out, indexes.front(), wide ? 2 : 1);
    PutLE(out, indexes.back(), wide ? 2 : 1);
  } else {
    out.push_back(0x28);
    PutLE(out, indexes.size(), 2);
  }
}

const zym::TDNPValue* Catalogued(uint16_t objVar) {
  const int i = zym::FindDNPObject(objVar);
  return i < 0 ? nullptr : &zym::DNPObjects[i];
}

}  // namespace

bool ParseAppRequest(std::span<const uint8_t> app, TAppRequest& request) {
  if (app.size() < 2) return false;
  request.Control = app[0];
  request.Function = app[1];
  size_t pos = 2;
  while (pos < app.size()) {
    if (pos + 3 > app.size()) return false;
    TObjectRequest object;
    object.Group = app[pos];
    object.Variation = app[pos + 1];
    object.Qualifier = app[pos + 2];
    pos += 3;
    const uint8_t range = object.Qualifier & 0x0F;
    const uint8_t prefix = object.Qualifier >> 4 & 0x07;
    auto need = [&](size_t n) { return pos + n <= app.size(); };
    if (range == 6 && prefix == 0) {
      object.All = true;
    } else if (range <= 5 && prefix == 0) {
      const unsigned size = 1u << (range % 3);
      if (!need(2 * size)) return false;
      object.Start = GetLE(&app[pos], size);
      object.Stop = GetLE(&app[pos + size], size);
      pos += 2 * size;
    } else if ((range == 7 || range == 8) && prefix == 0) {
      const unsigned size = range == 7 ? 1 : 2;
      if (!need(size)) return false;
      const uint32_t count = GetLE(&app[pos], size);
      pos += size;
      if (count == 0) return false;
      object.Stop = count - 1;
    } else if ((range == 7 || range == 8 || range == 9) && prefix >= 1 && prefix <= 3) {
      const unsigned countSize = range == 7 ? 1 : range == 8 ? 2 : 4;
      const unsigned indexSize = prefix == 3 ? 4 : prefix;
      if (!need(countSize)) return false;
      const uint32_t count = GetLE(&app[pos], countSize);
      pos += countSize;
      if (count > app.size() || !need(static_cast<size_t>(count) * indexSize)) return false;
      object.List = true;
      for (uint32_t k = 0; k < count; ++k, pos += indexSize) object.Indexes.push_back(GetLE(&app[pos], indexSize));
    } else {
      return false;
    }
    request.Objects.push_back(std::move(object));
  }
  return true;
}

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
    if (object.Stop < object.Start || object.Stop >= pointCount) outOfRange = true;
    for (uint64_t i = object.Start; i <= object.Stop && i < pointCount; ++i) indexes.push_back(static_cast<uint32_t>(i));
  }
  return indexes;
}

bool AppendStaticObject(TBytes& out, const TPointDatabase& db, uint8_t group, uint8_t variation,
                        const std::vector<uint32_t>& indexes) {
  TPointKind kind;
  if (!KindOfGroup(group, kind) || group == 2 || group == 22 || group == 32) return false;
  if (variation == 0) variation = DefaultVariation(group);
  // Packed bits carry no index prefix: a scattered list is answered with status.
  if (variation == 1 && (group == 1 || group == 10) && !Contiguous(indexes)) variation = 2;
  const uint16_t objVar = static_cast<uint16_t>(group << 8 | variation);
  const zym::TDNPValue* object = Catalogued(objVar);
  if (!object) return false;
  if (indexes.empty()) return true;
  const auto& points = db.Points(kind);
  const zym::TPointLayout layout = zym::PointLayout(*object);
  const bool prefixed = !Contiguous(indexes);
  AppendHeader(out, objVar, indexes, prefixed);
  if (layout.Kind == zym::TPointValueKind::PackedBit) {
    for (size_t k = 0; k < indexes.size(); k += 8) {
      uint8_t octet = 0;
      for (size_t b = 0; b < 8 && k + b < indexes.size(); ++b)
        if (points[indexes[k + b]].Value != 0) octet |= static_cast<uint8_t>(1u << b);
      out.push_back(octet);
    }
    return true;
  }
  for (uint32_t i : indexes) {
    if (prefixed) PutLE(out, i, 2);
    AppendPointValue(out, layout, points[i], 0);
  }
  return true;
}

void AppendClass0(TBytes& out, const TPointDatabase& db) {
  static const uint8_t kGroups[] = {1, 10, 20, 21, 30, 40};
  for (uint8_t group : kGroups) {
    TPointKind kind;
    KindOfGroup(group, kind);
    bool unused = false;
    TObjectRequest all;
    all.All = true;
    AppendStaticObject(out, db, group, 0, SelectPoints(all, db.Points(kind).size(), unused));
  }
}

size_t AppendEvents(TBytes& out, const std::vector<TEvent>& events, size_t maxSize) {
  static const uint16_t kEventObject[4] = {0, 0x0202, 0x1601, 0x2003};  // by class
  size_t written = 0;
  while (written < events.size()) {
    const uint16_t objVar = kEventObject[events[written].Class & 3];
    const zym::TPointLayout layout = zym::PointLayout(*Catalogued(objVar));
    size_t run = 0;
    while (written + run < events.size() && kEventObject[events[written + run].Class & 3] == objVar &&
           out.size() + 5 + (run + 1) * (2 + layout.Size()) <= maxSize)
      ++run;
    if (run == 0) break;
    std::vector<uint32_t> indexes;
    for (size_t k = 0; k < run; ++k) indexes.push_back(events[written + k].Index);
    AppendHeader(out, objVar, indexes, true);
    for (size_t k = 0; k < run; ++k) {
      PutLE(out, events[written + k].Index, 2);
      AppendPointValue(out, layout, events[written + k].Point, events[written + k].TimeMs);
    }
    written += run;
  }
  return written;
}

std::vector<TBytes> SegmentFragment(const TBytes& fragment, uint16_t dest, uint16_t src, uint8_t& seq) {
  std::vector<TBytes> frames;
  for (size_t pos = 0; pos < fragment.size() || pos == 0; pos += kMaxSegmentData) {
    const size_t n = std::min(kMaxSegmentData, fragment.size() - pos);
    TBytes user;
    user.push_back(static_cast<uint8_t>((pos == 0 ? 0x40 : 0) | (pos + n >= fragment.size() ? 0x80 : 0) | (seq & 0x3F)));
    seq = static_cast<uint8_t>((seq + 1) & 0x3F);
    user.insert(user.end(), fragment.begin() + static_cast<ptrdiff_t>(pos), fragment.begin() + static_cast<ptrdiff_t>(pos + n));
    frames.push_back(zym::MakeLinkFrame(0x44, dest, src, user));
    if (fragment.empty()) break;
  }
  return frames;
}

}  // namespace sim
