// Any octets as an application request to the simulated outstation.
// Checks: the request parser reads exactly its input: what it accepts,
// written out again from what it read, gives the input back octet for
// octet, so it neither skips nor invents octets nor reads past the end;
// the points an object header selects lie inside the database, and an
// index outside it is reported; the outstation answers the request (as one
// link frame) with whole frames and fragments within its fragment size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OutstationAnswerCheck.h"
#include "ResponseBuilder.h"
#include "base/zymOctets.h"

namespace {

using fuzzcheck::Check;

size_t OctetsOfCode(uint8_t code) { return code == 1 ? 1 : code == 2 ? 2 : 4; }

// The request again, from what the parser read.
std::vector<uint8_t> Encode(const sim::TAppRequest& request) {
  std::vector<uint8_t> out = {request.Control, request.Function};
  zym::TOctetWriter w(out);
  for (const sim::TObjectRequest& o : request.Objects) {
    w.U8(o.Group);
    w.U8(o.Variation);
    w.U8(o.Qualifier);
    const uint8_t range = o.Qualifier & 0x0F;
    const uint8_t prefix = o.Qualifier >> 4 & 0x07;
    if (o.All) continue;
    if (o.List) {
      w.UInt(o.Indexes.size(), range == 7 ? 1 : range == 8 ? 2 : 4);
      for (uint32_t i : o.Indexes) w.UInt(i, OctetsOfCode(prefix));
    } else if (range == 7 || range == 8) {
      w.UInt(uint64_t{o.Stop} + 1, range == 7 ? 1 : 2);
    } else {
      const size_t size = size_t{1} << (range % 3);
      w.UInt(o.Start, size);
      w.UInt(o.Stop, size);
    }
  }
  return out;
}

void CheckSelection(const sim::TObjectRequest& object, size_t pointCount) {
  bool outOfRange = false;
  const std::vector<uint32_t> indexes = sim::SelectPoints(object, pointCount, outOfRange);
  for (uint32_t i : indexes) Check(i < pointCount);
  if (object.List) {
    Check(outOfRange == (indexes.size() != object.Indexes.size()));
  } else if (!object.All) {
    const bool outside = object.Stop < object.Start || object.Stop >= pointCount;
    Check(outOfRange == outside);
    if (!outside) Check(indexes.size() == object.Stop - object.Start + 1u);
  } else {
    Check(!outOfRange && indexes.size() == pointCount);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> app(data, data + size);
  sim::TAppRequest request;
  if (sim::ParseAppRequest(app, request)) {
    Check(Encode(request) == app);
    const sim::TPointDatabase db = sim::TPointDatabase::Defaults();
    for (const sim::TObjectRequest& object : request.Objects) {
      sim::TPointKind kind;
      if (sim::KindOfGroup(object.Group, kind)) CheckSelection(object, db.Points(kind).size());
    }
  }
  sim::TOutstation outstation(sim::TPointDatabase::Defaults(), {});
  fuzzcheck::CheckAnswer(outstation.Receive(fuzzcheck::RequestFrame(app), 0), sim::kDefaultFragmentSize);
  return 0;
}
