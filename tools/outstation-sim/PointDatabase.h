#pragma once
// The points an outstation serves: binary inputs and outputs, counters,
// frozen counters, analog inputs and outputs, frozen analog inputs,
// double-bit inputs and octet strings, and the events their changes leave
// for the class polls.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sim {

enum class TPointKind {
  BinaryInput,
  BinaryOutput,
  Counter,
  FrozenCounter,
  AnalogInput,
  AnalogOutput,
  DoubleBitInput,  // value 0 intermediate, 1 off, 2 on, 3 indeterminate
  FrozenAnalogInput,
  OctetString,     // Octets, not Value
};
inline constexpr int kPointKinds = 9;
// An octet string's octets are as many as an object variation can say.
inline constexpr size_t kMaxOctetString = 255;

struct TPoint {
  double Value = 0;       // binary points: 0 or 1
  uint8_t Flags = 0x01;   // ONLINE
  std::string Octets;     // octet strings; empty ones are not served
};

struct TEvent {
  uint32_t Id = 0;        // unique, in order of creation
  uint8_t Class = 1;      // 1 binary inputs, 2 counters, 3 analog inputs, frozen analogs and octet strings
  uint32_t Index = 0;
  TPoint Point;
  uint64_t TimeMs = 0;    // milliseconds since 1970
  TPointKind Kind = TPointKind::BinaryInput;
};

class TPointDatabase {
 public:
  // The default database: 16 binary inputs, 8 binary outputs, 8 counters,
  // 8 frozen counters, 16 analog inputs (some negative), 4 analog outputs,
  // 4 double-bit inputs, 4 frozen analog inputs (two negative) and 2 octet
  // strings.
  static TPointDatabase Defaults();
  // Lines "KIND INDEX VALUE" or "KIND FIRST-LAST VALUE"; KIND is bi, bo,
  // cnt, fcnt, ai, ao, dbi, fai or ostr (whose VALUE is its octets, 1 to 255
  // of them); "#" starts a comment. False with error "file:line: why".
  static bool Parse(const std::string& text, const std::string& name, TPointDatabase& db, std::string& error);

  std::vector<TPoint>& Points(TPointKind kind) { return points_[static_cast<int>(kind)]; }
  const std::vector<TPoint>& Points(TPointKind kind) const { return points_[static_cast<int>(kind)]; }

  // Changes one binary input, counter, analog input, frozen analog input and
  // octet string, and queues their events.
  void ChangeValues(uint64_t nowMs);

  // At most this many events wait (0: no limit); a new event in a full
  // buffer pushes the oldest out and marks the buffer overflowed, until
  // ClearOverflow (the master has read and confirmed events again).
  void SetEventLimit(size_t limit) { eventLimit_ = limit; }
  bool Overflowed() const { return overflowed_; }
  void ClearOverflow() { overflowed_ = false; }

  std::deque<TEvent>& Events() { return events_; }
  const std::deque<TEvent>& Events() const { return events_; }

 private:
  std::vector<TPoint> points_[kPointKinds];
  std::deque<TEvent> events_;
  size_t eventLimit_ = 0;
  bool overflowed_ = false;
  uint32_t nextEventId_ = 1;
  uint32_t changes_ = 0;
};

}  // namespace sim
