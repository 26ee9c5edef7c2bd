/*
 * Builds and changes the simulated point tables. Defaults fills every kind with fixed patterns,
 * and Parse lays kinds and index ranges from a points file over a database. ChangeValues steps one
 * point of each of five kinds per call and appends matching events to a queue that can be bounded.
 * Points are kept per kind in vectors indexed by point number, so a parsed index past the current
 * end grows that kind's vector with default points. Each event carries a copy of the point after
 * its change, an increasing id and the caller's timestamp.
 */
#include "PointDatabase.h"

#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// A point's value as a points file writes it: the octets of an octet
// string, the whole text a number for every other kind.
bool ParseValue(TPointKind kind, const std::string& text, TPoint& point) {
  // An octet string keeps its text as is and must hold 1 to kMaxOctetString characters.
  if (kind == TPointKind::OctetString) {
    point.Octets = text;
    return !text.empty() && text.size() <= kMaxOctetString;
  }
  char* end = nullptr;
  // strtod must consume the whole text: "12.5" passes, "12x" stops at 'x' and fails, and an empty
  // text fails on its own test.
  point.Value = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0';
}

}  // namespace

TPointDatabase TPointDatabase::Defaults() {
  TPointDatabase db;
  // Every generated point is flagged 0x01 with no octets, and value(i) gives the i-th point's
  // value: analog inputs, for example, run -300, -200, … up to 1200 for i = 0..15.
  auto fill = [&](TPointKind kind, int count, auto value) {
    for (int i = 0; i < count; ++i) db.Points(kind).push_back({static_cast<double>(value(i)), 0x01, {}});
  };
  fill(TPointKind::BinaryInput, 16, [](int i) { return i % 3 == 0 ? 1 : 0; });
  fill(TPointKind::BinaryOutput, 8, [](int i) { return i % 2; });
  fill(TPointKind::Counter, 8, [](int i) { return 1000 + i; });
  fill(TPointKind::FrozenCounter, 8, [](int i) { return 2000 + i; });
  fill(TPointKind::AnalogInput, 16, [](int i) { return 100 * i - 300; });
  fill(TPointKind::AnalogOutput, 4, [](int i) { return 10 * i; });
  fill(TPointKind::DoubleBitInput, 4, [](int i) { return i; });
  fill(TPointKind::FrozenAnalogInput, 4, [](int i) { return 1000 * i - 1500; });
  for (const char* text : {"outstation-sim", "DNP3"}) db.Points(TPointKind::OctetString).push_back({0, 0x01, text});
  return db;
}

bool TPointDatabase::Parse(const std::string& text, const std::string& name, TPointDatabase& db, std::string& error) {
  static const char* const kKinds[kPointKinds] = {"bi", "bo", "cnt", "fcnt", "ai", "ao", "dbi", "fai", "ostr"};
  std::istringstream lines(text);
  std::string line;
  // Numbering starts at 1 and counts every line, blank and comment-only ones included, so error
  // positions match the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    std::string kindText, range, valueText, extra;
    // A line with no fields once its comment is cut is skipped.
    if (!(fields >> kindText)) continue;
    const std::string where = name + ":" + std::to_string(number) + ": ";
    // kind is the keyword's position in kKinds, whose order follows TPointKind.
    int kind = -1;
    for (int k = 0; k < kPointKinds; ++k)
      if (kindText == kKinds[k]) kind = k;
    if (kind < 0) {
      error = where + "unknown point kind '" + kindText + "' (bi, bo, cnt, fcnt, ai, ao, dbi, fai or ostr)";
      return false;
    }
    // Exactly three fields are needed: a missing value or a fourth word both fail, so an octet
    // string value cannot contain spaces.
    if (!(fields >> range >> valueText) || (fields >> extra)) {
      error = where + "expected KIND INDEX VALUE";
      return false;
    }
    char* end = nullptr;
    // INDEX is one number or FIRST-LAST: "5" gives 5..5, "3-7" gives 3..7, "7-3" fails as
    // reversed, and any text left after the digits fails.
    const unsigned long first = std::strtoul(range.c_str(), &end, 10);
    unsigned long last = first;
    if (*end == '-') last = std::strtoul(end + 1, &end, 10);
    if (*end != '\0' || last < first || last > 65535) {
      error = where + "bad index or range '" + range + "' (0-65535)";
      return false;
    }
    TPoint point;
    if (!ParseValue(static_cast<TPointKind>(kind), valueText, point)) {
      error = where + "bad value '" + valueText.substr(0, 40) + "' (" +
              (kind == static_cast<int>(TPointKind::OctetString) ? "1 to 255 octets" : "a number") + ")";
      return false;
    }
    auto& points = db.points_[kind];
    // Growing fills new slots with default points (value 0, flags 0x01); a later line overwrites
    // an earlier one for the same index, and one parsed value goes to every index of the range.
    if (points.size() <= last) points.resize(last + 1);
    for (unsigned long i = first; i <= last; ++i) points[i] = point;
  }
  return true;
}

void TPointDatabase::ChangeValues(uint64_t nowMs) {
  // changes_ counts calls and picks the point to change. With 16 binary inputs, the third call
  // changes index 3 and the seventeenth changes index 1.
  ++changes_;
  auto change = [&](TPointKind kind, uint8_t cls, auto next) {
    auto& points = Points(kind);
    if (points.empty()) return;
    const uint32_t index = changes_ % points.size();
    next(points[index]);
    // With a limit set, the oldest event is dropped before a new one is added, so the queue never
    // grows past the limit.
    if (eventLimit_ && events_.size() >= eventLimit_) {
      events_.pop_front();
      overflowed_ = true;
    }
    // The event copies the point after next has changed it, takes the next id and records the
    // class and the caller's time.
    events_.push_back({nextEventId_++, cls, index, points[index], nowMs, kind});
  };
  change(TPointKind::BinaryInput, 1, [](TPoint& p) { p.Value = p.Value != 0 ? 0.0 : 1.0; });
  change(TPointKind::Counter, 2, [](TPoint& p) { p.Value += 1; });
  change(TPointKind::AnalogInput, 3, [](TPoint& p) { p.Value += 7; });
  change(TPointKind::FrozenAnalogInput, 3, [](TPoint& p) { p.Value += 11; });
  change(TPointKind::OctetString, 3, [this](TPoint& p) { p.Octets = "change " + std::to_string(changes_); });
}

}  // namespace sim
