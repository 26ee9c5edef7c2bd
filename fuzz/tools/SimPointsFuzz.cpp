// Any text as the simulator's points file. Checks: a refused file is named
// with a line that is in it; an accepted one, written out again point by
// point, reads back to the same database; and the outstation serves it:
// class 0, each kind's objects and a change's events come out as whole
// frames within the fragment size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "OutstationAnswerCheck.h"
#include "PointDatabase.h"

namespace {

using fuzzcheck::Check;

const char* const kKinds[sim::kPointKinds] = {"bi", "bo", "cnt", "fcnt", "ai", "ao", "dbi", "fai", "ostr"};

// One line per point; octet strings that are empty (gaps) are left out,
// as the reader leaves them.
std::string Write(const sim::TPointDatabase& db) {
  std::string text;
  for (int k = 0; k < sim::kPointKinds; ++k) {
    const auto& points = db.Points(static_cast<sim::TPointKind>(k));
    for (size_t i = 0; i < points.size(); ++i) {
      char value[64];
      std::snprintf(value, sizeof value, "%.17g", points[i].Value);
      const bool octets = static_cast<sim::TPointKind>(k) == sim::TPointKind::OctetString;
      if (octets && points[i].Octets.empty()) continue;
      text += std::string(kKinds[k]) + " " + std::to_string(i) + " " + (octets ? points[i].Octets : value) + "\n";
    }
  }
  return text;
}

bool SameValue(double a, double b) { return a == b || (a != a && b != b); }

void CheckSame(const sim::TPointDatabase& a, const sim::TPointDatabase& b) {
  for (int k = 0; k < sim::kPointKinds; ++k) {
    const auto& pa = a.Points(static_cast<sim::TPointKind>(k));
    const auto& pb = b.Points(static_cast<sim::TPointKind>(k));
    Check(pa.size() == pb.size());
    for (size_t i = 0; i < pa.size(); ++i)
      Check(SameValue(pa[i].Value, pb[i].Value) && pa[i].Flags == pb[i].Flags && pa[i].Octets == pb[i].Octets);
  }
}

// "points:LINE: ..." with LINE one of the text's lines.
void CheckWhere(const std::string& error, const std::string& text) {
  constexpr std::string_view kName = "points:";
  Check(error.compare(0, kName.size(), kName) == 0);
  const long line = std::strtol(error.c_str() + kName.size(), nullptr, 10);
  const size_t lines = std::count(text.begin(), text.end(), '\n') + (!text.empty() && text.back() != '\n');
  Check(line >= 1 && static_cast<size_t>(line) <= lines);
}

std::vector<uint8_t> ReadAll(uint8_t group) { return {0xC0, 0x01, group, 0x00, 0x06}; }

void CheckServed(sim::TPointDatabase db) {
  constexpr size_t kFragmentSize = 256;
  sim::TOutstationConfig config;
  config.FragmentSize = kFragmentSize;
  db.ChangeValues(1000);
  sim::TOutstation outstation(std::move(db), config);
  for (uint8_t group : {60, 1, 3, 10, 20, 21, 30, 31, 40, 110}) {
    std::vector<uint8_t> read = ReadAll(group);
    if (group == 60) read[3] = 1;
    fuzzcheck::CheckAnswer(outstation.Receive(fuzzcheck::RequestFrame(read), 0), kFragmentSize);
  }
  std::vector<uint8_t> events = {0xC0, 0x01, 60, 2, 0x06, 60, 3, 0x06, 60, 4, 0x06};
  fuzzcheck::CheckAnswer(outstation.Receive(fuzzcheck::RequestFrame(events), 0), kFragmentSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  sim::TPointDatabase db;
  std::string error;
  if (!sim::TPointDatabase::Parse(text, "points", db, error)) {
    CheckWhere(error, text);
    return 0;
  }
  sim::TPointDatabase again;
  Check(sim::TPointDatabase::Parse(Write(db), "again", again, error));
  CheckSame(db, again);
  CheckServed(std::move(db));
  return 0;
}
