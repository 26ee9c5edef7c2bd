// The simulated outstation, read back with the master's own wire code: what
// it answers to each read mode, its events and confirmations, multi-frame
// and multi-fragment responses and the faults it injects.
#include <gtest/gtest.h>

#include "Outstation.h"
#include "base/zymOctets.h"
#include "dnp3/app/DNPObjects.h"
#include "dnp3/app/PointLayout.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/RequestBuilder.h"

namespace sim {
namespace {

// Link addresses: Read and Confirm send from kMaster to kOutstation, and Reassemble expects every
// answering frame to carry the reverse pair.
constexpr uint16_t kOutstation = 10;
constexpr uint16_t kMaster = 1;

// Builds a READ as the master would, by filling a request item and handing it to the master's own
// BuildReadRequest, so the outstation is tested against the master's encoding.
TBytes Read(uint16_t memory, uint8_t qualifier, int32_t start = 0, int32_t end = 0, std::vector<int32_t> indexes = {},
            uint16_t seq = 0) {
  zym::TRequestItem r;
  r.Enabled = true;
  r.SeqNo = seq;
  r.Params.Address = kOutstation;
  r.Params.Memory = memory;
  r.Params.Qualifier = qualifier;
  r.Params.Start = start;
  r.Params.End = end;
  // With no explicit index list, the list holds just start. The item's index list is therefore
  // never empty, whichever qualifier is chosen.
  r.Params.Indexes = indexes.empty() ? std::vector<int32_t>{start} : std::move(indexes);
  return zym::BuildReadRequest(r, kMaster);
}

// An application CONFIRM with the given sequence. The transport octet 0xC0 sets FIR and FIN, so it
// is a single segment. The application control ORs the sequence into 0xC0 unmasked, so the caller
// must pass a value that fits.
TBytes Confirm(uint8_t seq) {
  const TBytes user = {0xC0, static_cast<uint8_t>(0xC0 | seq), kFuncConfirm};
  return zym::MakeLinkFrame(0xC4, kOutstation, kMaster, user);
}

// The frames of the writes, checked, and the application fragments they
// carry (a transport segment with FIR begins one).
struct TAnswer {
  std::vector<TBytes> Frames;
  std::vector<TBytes> Fragments;
  // Empty when no frame carried user data.
  TBytes Fragment;  // the first
};

// Joins the octets of all writes, ignoring their delays and closes, and walks them frame by frame.
// Each frame must start exactly where the previous one ended, go from outstation to master and
// pass its block CRCs. The first user octet of a frame is the transport octet: its 0x40 bit (FIR)
// opens a new fragment, and the rest is appended to the current one.
TAnswer Reassemble(const std::vector<TWrite>& writes) {
  TBytes all;
  for (const TWrite& w : writes) all.insert(all.end(), w.Octets.begin(), w.Octets.end());
  TAnswer answer;
  size_t pos = 0;
  for (zym::TLinkScan scan = zym::ScanLink(all, 0); scan.Kind != zym::TLinkScanKind::None; scan = zym::ScanLink(all, pos)) {
    EXPECT_EQ(scan.Kind, zym::TLinkScanKind::Frame);
    EXPECT_EQ(scan.Offset, pos) << "octets between frames";
    // Anything other than a whole frame ends the walk. The failure has already been recorded, and
    // pos then marks where the good frames stopped.
    if (scan.Kind != zym::TLinkScanKind::Frame) break;
    const zym::TLinkFrame link = zym::LinkFrameAt(all, scan);
    EXPECT_EQ(link.Dest, kMaster);
    EXPECT_EQ(link.Src, kOutstation);
    const zym::TLinkUserData user = zym::GatherUserData(link.Octets);
    EXPECT_TRUE(user.CrcOk);
    answer.Frames.emplace_back(link.Octets.begin(), link.Octets.end());
    if (!user.Data.empty()) {
      // Data arriving before any fragment exists still opens one, so a missing FIR loses no
      // octets.
      if ((user.Data[0] & 0x40) != 0 || answer.Fragments.empty()) answer.Fragments.emplace_back();
      answer.Fragments.back().insert(answer.Fragments.back().end(), user.Data.begin() + 1, user.Data.end());
    }
    // pos moves to the end of the frame just read. The next scan starts there, which makes any gap
    // show up at the Offset check.
    pos = scan.Offset + scan.Length;
  }
  // Leftover octets after the last whole frame mean a partial frame or trailing noise.
  EXPECT_EQ(pos, all.size()) << "a frame cut short";
  if (!answer.Fragments.empty()) answer.Fragment = answer.Fragments.front();
  return answer;
}

// Parses point lines under the name "points", which prefixes its error messages. A parse failure
// is recorded, but an outstation is still built from whatever the database holds.
TOutstation WithPoints(const std::string& points, TOutstationConfig config = {}) {
  TPointDatabase db;
  std::string error;
  EXPECT_TRUE(TPointDatabase::Parse(points, "points", db, error)) << error;
  return TOutstation(std::move(db), std::move(config));
}

TOutstation Small() {
  // Each line is kind, index or range, and value. A later line overrides one point: "bi 3 0" makes
  // input 3 zero among inputs 0-9, which is why 1.1 below packs 0xF7 (bit 3 clear) and then 0x03
  // for inputs 8 and 9.
  return WithPoints("bi 0-9 1\nbi 3 0\nbo 0-1 1\ncnt 0-1 7\nfcnt 0 9\nai 0 -2\nai 1-2 300\nao 0 5\n");
}

// Each request is answered in one frame whose fragment is compared octet for octet. Take 30.1 as
// an example: qualifier 0x28 with count 2, then index 0, flag 0x01 and -2 as FE FF FF FF, then
// index 2 and 300 as 2C 01 00 00. In 30.5, -2.0 as a little-endian float is 00 00 00 C0.
TEST(Outstation, AnswersEveryReadModeWithTheObjectsTheCatalogueLaysOut) {
  struct Case {
    const char* name;
    TBytes request;
    TBytes fragment;  // application header and objects
  };
  const Case cases[] = {
      {"1.1 all: ten packed bits", Read(0x0101, 6),
       {0xC0, 0x81, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x09, 0xF7, 0x03}},
      {"1.2 start/stop 2..3: status octets", Read(0x0102, 0, 2, 3),
       {0xC0, 0x81, 0x00, 0x00, 0x01, 0x02, 0x00, 0x02, 0x03, 0x81, 0x01}},
      {"10.2 virtual range 0..1", Read(0x0A02, 3, 0, 1), {0xC0, 0x81, 0x00, 0x00, 0x0A, 0x02, 0x00, 0x00, 0x01, 0x81, 0x81}},
      {"20.1 quantity 2", Read(0x1401, 7, 2),
       {0xC0, 0x81, 0x00, 0x00, 0x14, 0x01, 0x00, 0x00, 0x01, 0x01, 7, 0, 0, 0, 0x01, 7, 0, 0, 0}},
      {"21.1 all", Read(0x1501, 6), {0xC0, 0x81, 0x00, 0x00, 0x15, 0x01, 0x00, 0x00, 0x00, 0x01, 9, 0, 0, 0}},
      {"30.1 index list 0, 2: prefixed, signed", Read(0x1E01, 0x17, 0, 0, {0, 2}),
       {0xC0, 0x81, 0x00, 0x00, 0x1E, 0x01, 0x28, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x01,
        0x2C, 0x01, 0x00, 0x00}},
      {"30.2 start/stop 1..1", Read(0x1E02, 0, 1, 1), {0xC0, 0x81, 0x00, 0x00, 0x1E, 0x02, 0x00, 0x01, 0x01, 0x01, 0x2C, 0x01}},
      {"30.5 float", Read(0x1E05, 0, 0, 0),
       {0xC0, 0x81, 0x00, 0x00, 0x1E, 0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0}},
      {"40.2 all", Read(0x2802, 6), {0xC0, 0x81, 0x00, 0x00, 0x28, 0x02, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00}},
      {"out of range: parameter error, the points there", Read(0x2802, 0, 0, 5),
       {0xC0, 0x81, 0x00, 0x04, 0x28, 0x02, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00}},
      {"unknown object: object unknown", Read(0x6601, 6), {0xC0, 0x81, 0x00, 0x02}},
  };
  // A fresh outstation for each case, so neither sequences nor events leak between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOutstation outstation = Small();
    const TAnswer answer = Reassemble(outstation.Receive(c.request, 0));
    ASSERT_EQ(answer.Frames.size(), 1u);
    EXPECT_EQ(answer.Fragment, c.fragment);
  }
}

// A class 0 read must list the static objects in exactly this order, each under a five-octet
// header of object, variation, qualifier, start and stop.
TEST(Outstation, Class0CarriesEveryStaticKind) {
  TOutstation outstation = Small();
  const TBytes fragment = Reassemble(outstation.Receive(Read(0x3C01, 6), 0)).Fragment;
  std::vector<uint16_t> objects;
  // Walk the headers with the sizes the default variations have.
  size_t pos = 4;
  // The octets per point for each object's default variation. For example, the ten binary inputs
  // of Small as 1.2 take 5 + 10 × 1 = 15 octets.
  const std::pair<uint16_t, size_t> sizes[] = {{0x0102, 1}, {0x0A02, 1}, {0x1401, 5}, {0x1501, 5}, {0x1E01, 5}, {0x2801, 5}};
  for (const auto& [objVar, size] : sizes) {
    // The five header octets must lie inside the fragment before start and stop are read from
    // them.
    ASSERT_LT(pos + 5, fragment.size());
    EXPECT_EQ(fragment[pos] << 8 | fragment[pos + 1], objVar);
    const size_t count = fragment[pos + 4] - fragment[pos + 3] + 1;
    pos += 5 + count * size;
  }
  // Ending exactly at the fragment's end proves that no other object follows.
  EXPECT_EQ(pos, fragment.size());
}

TEST(Outstation, EventsAreSentAgainUntilConfirmed) {
  TOutstationConfig config;
  // With ChangeEvery set to 1, the read itself changes values, which is where the events below
  // come from.
  config.ChangeEvery = 1;
  TOutstation outstation(TPointDatabase::Defaults(), config);
  // The first read changes values: one event for each class.
  TAnswer first = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 3), 1000));
  ASSERT_GE(first.Fragment.size(), 4u);
  // Events ask for a confirmation (CON), and the response reuses the request's sequence 3.
  EXPECT_EQ(first.Fragment[0], 0xC0 | kAppCon | 3);
  EXPECT_EQ(first.Fragment[2] & 0x0E, 0x0E) << "IIN1 tells events of classes 1-3 wait";
  // 2.2 with two-octet count and index prefix, the status and the time.
  const TBytes head = {0x02, 0x02, 0x28, 0x01, 0x00, 0x01, 0x00};
  // The header starts right after the four-octet application header (control, function, IIN1,
  // IIN2): object 2 variation 2, qualifier 0x28, count 1 and index 1, each in two little-endian
  // octets.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), first.Fragment.begin() + 4));
  EXPECT_EQ(first.Fragment[11], 0x81) << "binary input 1 went from 0 to 1, online";
  // The first time octet is the low octet of 1000 ms (0x03E8).
  EXPECT_EQ(first.Fragment[12], 0xE8) << "time 1000 ms";

  // Not confirmed: the same event again, and another change meanwhile.
  TAnswer again = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 4), 2000));
  EXPECT_EQ(again.Fragment[0], 0xC0 | kAppCon | 4);
  // Octet 7 is the low octet of the first header's count.
  EXPECT_EQ(again.Fragment[7], 0x02) << "two class 1 events now";
  // A confirmation of an old sequence changes nothing; the right one clears them.
  outstation.Receive(Confirm(3), 0);
  EXPECT_EQ(outstation.Stats().EventsConfirmed, 0u);
  outstation.Receive(Confirm(4), 0);
  EXPECT_EQ(outstation.Stats().EventsConfirmed, 2u);
  // Classes 2 and 3 are still waiting; class 1 is empty.
  TAnswer none = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 5), 3000));
  EXPECT_EQ(none.Fragment[0] & kAppCon, kAppCon) << "a third change made a new event";
  // A class 3 read's first header: octets 4 and 5 are its object and variation.
  TAnswer counters = Reassemble(outstation.Receive(Read(0x3C03, 6, 0, 0, {}, 6), 4000));
  EXPECT_EQ(counters.Fragment[4], 22);
  EXPECT_EQ(counters.Fragment[5], 1);
}

// One hundred analog inputs at 5 octets make a 4 + 5 + 500 = 509-octet fragment, which no single
// frame can hold.
TEST(Outstation, LongResponsesTravelInTransportSegments) {
  TOutstation outstation = WithPoints("ai 0-99 5\n");
  const TAnswer answer = Reassemble(outstation.Receive(Read(0x1E01, 6), 0));
  ASSERT_EQ(answer.Frames.size(), 3u);
  EXPECT_EQ(answer.Fragment.size(), 4u + 5u + 100u * 5u);
  // Octet 10 follows the ten-octet link header, so it is each frame's transport octet.
  const uint8_t transport[] = {answer.Frames[0][10], answer.Frames[1][10], answer.Frames[2][10]};
  EXPECT_EQ(transport[0] & 0xC0, 0x40) << "first segment: FIR";
  EXPECT_EQ(transport[1] & 0xC0, 0x00);
  EXPECT_EQ(transport[2] & 0xC0, 0x80) << "last segment: FIN";
  // The transport sequence sits in the low six bits and rises by one per segment. The mask makes
  // the check hold across the wrap from 63 to 0.
  EXPECT_EQ((transport[1] - transport[0]) & 0x3F, 1);
  EXPECT_EQ((transport[2] - transport[1]) & 0x3F, 1);
}

// ---- responses longer than a fragment ---------------------------------------

TOutstationConfig FragmentsOf(size_t size) {
  // Only the fragment size differs from the default configuration.
  TOutstationConfig config;
  config.FragmentSize = size;
  return config;
}

uint8_t SeqOf(const TBytes& fragment) { return fragment.at(0) & kAppSeqMask; }
// Masked with kAppSeqMask, so the next sequence after the largest wraps to 0, as the
// 0xAF-then-0x20 controls below expect.
uint8_t Next(uint8_t seq) { return static_cast<uint8_t>((seq + 1) & kAppSeqMask); }

// Sends the request, then the confirmation each non-final fragment asks
// for; a confirmation of another sequence must release nothing first.
std::vector<TBytes> Drive(TOutstation& outstation, const TBytes& request) {
  std::vector<TBytes> fragments;
  TAnswer answer = Reassemble(outstation.Receive(request, 0));
  while (answer.Fragments.size() == 1) {
    fragments.push_back(answer.Fragment);
    if (answer.Fragment.at(0) & zym::kAppFin) break;
    const uint8_t seq = SeqOf(answer.Fragment);
    // The wrong sequence goes first so that a release triggered by it would show here rather than
    // being hidden by the right confirmation.
    EXPECT_TRUE(outstation.Receive(Confirm(Next(seq)), 0).empty()) << "released by a confirmation of another sequence";
    answer = Reassemble(outstation.Receive(Confirm(seq), 0));
  }
  // More than one fragment from a single confirmation also ends the loop and is flagged here.
  EXPECT_LE(answer.Fragments.size(), 1u) << "one fragment at a time";
  return fragments;
}

// One point of a fragment as the master's catalogue lays it out: its
// object, the header's qualifier, its index and its octets (packed bits:
// one octet, 0 or 1).
struct TPointOut {
  uint16_t ObjVar;
  uint8_t Qualifier;
  uint32_t Index;
  TBytes Octets;
  bool operator==(const TPointOut&) const = default;
};

// Walks the object headers after the application header. Object and variation are read big-endian
// in two octets. Qualifier 0x28 means a two-octet count followed by a two-octet index before each
// point; 0x01 means two-octet start and stop; any other value means one-octet start and stop.
std::vector<TPointOut> PointsOf(const TBytes& fragment) {
  std::vector<TPointOut> points;
  zym::TOctetReader in(fragment, kAppHeaderSize);
  while (!in.AtEnd()) {
    const auto objVar = in.UIntBE(2);
    const auto qualifier = in.U8();
    const int at = objVar ? zym::FindDNPObject(static_cast<uint16_t>(*objVar)) : -1;
    const bool prefixed = qualifier == 0x28;
    const auto first = prefixed ? std::optional<uint64_t>(0) : in.UInt(qualifier == 0x01 ? 2 : 1);
    const auto countOrLast = prefixed ? in.UInt(2) : in.UInt(qualifier == 0x01 ? 2 : 1);
    // Any short read or an object missing from the catalogue stops the walk and returns the points
    // gathered so far.
    if (at < 0 || !qualifier || !first || !countOrLast) {
      ADD_FAILURE() << "a header the catalogue does not know, or cut short";
      return points;
    }
    const zym::TPointLayout layout = zym::PointLayout(zym::DNPObjects[at]);
    // Ranged headers count stop − start + 1 points; prefixed headers carry the count itself.
    const size_t count = prefixed ? *countOrLast : *countOrLast - *first + 1;
    // Packed bits come as one block of (count + 7) / 8 octets ahead of the points. Ten bits, for
    // example, take two octets.
    const auto bits = layout.Kind == zym::TPointValueKind::PackedBit ? in.Take((count + 7) / 8) : std::nullopt;
    for (size_t k = 0; k < count; ++k) {
      TPointOut point{static_cast<uint16_t>(*objVar), *qualifier, static_cast<uint32_t>(*first + k), {}};
      const auto index = prefixed ? in.U16() : std::optional<uint16_t>(0);
      const auto octets = bits ? std::nullopt : in.Take(layout.Size());
      if (!index || (!bits && !octets)) {
        ADD_FAILURE() << "points run past the fragment";
        return points;
      }
      if (prefixed) point.Index = *index;
      // Point k is bit k % 8 of octet k / 8, least significant bit first.
      if (bits) point.Octets = {static_cast<uint8_t>((*bits)[k / 8] >> (k % 8) & 1)};
      else point.Octets.assign(octets->begin(), octets->end());
      points.push_back(std::move(point));
    }
  }
  return points;
}

// 4 + 7 + 407 × 5 = 2046 octets fit in 2048, while 408 points would need 2051. The header uses
// qualifier 0x01 because stop 599 needs two octets.
TEST(Outstation, AStaticResponseLongerThanAFragmentGoesOnOnlyAfterTheConfirmation) {
  // 600 analog inputs of 5 octets: 3011 octets in one fragment; 407 fit in 2048.
  TOutstation outstation = WithPoints("ai 0-599 5\n");
  const TAnswer first = Reassemble(outstation.Receive(Read(0x1E01, 6, 0, 0, {}, 5), 0));
  ASSERT_EQ(first.Fragments.size(), 1u);
  // The control 0xA5 carries FIR (0x80), CON (0x20) and sequence 5. Stop 0x0196 is 406.
  const TBytes firstHead = {0xA5, 0x81, 0x00, 0x00, 0x1E, 0x01, 0x01, 0x00, 0x00, 0x96, 0x01};  // FIR CON 5, 0..406
  EXPECT_EQ(TBytes(first.Fragment.begin(), first.Fragment.begin() + 11), firstHead);
  EXPECT_EQ(first.Fragment.size(), 4u + 7u + 407u * 5u);

  // Neither the neighbouring sequences nor an unrelated one may release the next fragment.
  for (uint8_t other : {4, 6, 0x0F})
    EXPECT_TRUE(outstation.Receive(Confirm(other), 0).empty()) << "confirmation of sequence " << int(other);

  const TAnswer second = Reassemble(outstation.Receive(Confirm(5), 0));
  ASSERT_EQ(second.Fragments.size(), 1u);
  // The control 0x46 carries FIN (0x40) and sequence 6. Start 0x0197 is 407 and stop 0x0257 is
  // 599, so 193 points follow.
  const TBytes secondHead = {0x46, 0x81, 0x00, 0x00, 0x1E, 0x01, 0x01, 0x97, 0x01, 0x57, 0x02};  // FIN 6, 407..599
  EXPECT_EQ(TBytes(second.Fragment.begin(), second.Fragment.begin() + 11), secondHead);
  EXPECT_EQ(second.Fragment.size(), 4u + 7u + 193u * 5u);
  // Masking with 0x7F drops the FIN bit. What remains is FIR plus a transport sequence one past
  // that of the first fragment's last frame.
  EXPECT_EQ(second.Frames.front()[10] & 0x7F, 0x40 | ((first.Frames.back()[10] + 1) & 0x3F))
      << "a new transport segment series with FIR, its sequence going on";

  EXPECT_TRUE(outstation.Receive(Confirm(5), 0).empty()) << "nothing is left to send";
  EXPECT_TRUE(outstation.Receive(Confirm(6), 0).empty()) << "the last fragment asked for no confirmation";
}

// Each case is answered twice, once with a fragment size large enough for one fragment and once
// split. The split answer must use the listed controls, keep every fragment within size and carry
// the same points. For the index list: 9 octets of headers plus 7 per prefixed point gives 17
// points in 128 octets, so 100 points take six fragments.
TEST(Outstation, FragmentsCarryEveryPointOnceWithinTheirSize) {
  struct Case {
    const char* name;
    const char* points;
    TBytes request;
    size_t fragmentSize;
    std::vector<uint8_t> controls;  // of each fragment
  };
  std::vector<int32_t> evenIndexes;
  for (int32_t i = 0; i < 200; i += 2) evenIndexes.push_back(i);
  const Case cases[] = {
      {"49 analog inputs a fragment, the sequence wrapping", "ai 0-99 5\n", Read(0x1E01, 6, 0, 0, {}, 15), 256,
       {0xAF, 0x20, 0x41}},
      {"424 packed bits a fragment", "bi 0-999 1\nbi 500-599 0\n", Read(0x0101, 6), 64, {0xA0, 0x21, 0x42}},
      {"scattered indexes keep their prefixes", "ai 0-199 -3\n", Read(0x1E01, 0x17, 0, 0, evenIndexes, 9), 128,
       {0xA9, 0x2A, 0x2B, 0x2C, 0x2D, 0x4E}},
      {"class 0: objects split and packed together", "bi 0-299 1\nbo 0-40 1\ncnt 0-299 70000\nfcnt 0-9 9\nai 0-299 -2\nao 0-3 5\n",
       Read(0x3C01, 6, 0, 0, {}, 3), 512,
       {0xA3, 0x24, 0x25, 0x26, 0x27, 0x28, 0x49}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 65535-octet limit must fit the whole answer in one fragment, which serves as the
    // reference.
    TOutstation whole = WithPoints(c.points, FragmentsOf(65535));
    const std::vector<TBytes> one = Drive(whole, c.request);
    ASSERT_EQ(one.size(), 1u);
    TOutstation split = WithPoints(c.points, FragmentsOf(c.fragmentSize));
    const std::vector<TBytes> fragments = Drive(split, c.request);
    std::vector<uint8_t> controls;
    std::vector<TPointOut> points;
    for (const TBytes& f : fragments) {
      EXPECT_LE(f.size(), c.fragmentSize);
      controls.push_back(f[0]);
      const auto more = PointsOf(f);
      points.insert(points.end(), more.begin(), more.end());
    }
    EXPECT_EQ(controls, c.controls);
    EXPECT_EQ(points, PointsOf(one[0])) << "the same points, objects and header kinds as in one fragment";
  }
}

// A new READ during a pending answer restarts it. The first fragment is sent again unchanged
// except for its control: FIR, CON and the new sequence 2.
TEST(Outstation, ANewReadStartsOverAndTheEarlierConfirmationReleasesNothing) {
  TOutstation outstation = WithPoints("ai 0-599 5\n");
  const TAnswer first = Reassemble(outstation.Receive(Read(0x1E01, 6, 0, 0, {}, 1), 0));
  ASSERT_EQ(first.Fragments.size(), 1u);
  const TAnswer again = Reassemble(outstation.Receive(Read(0x1E01, 6, 0, 0, {}, 2), 0));
  ASSERT_EQ(again.Fragments.size(), 1u);
  EXPECT_EQ(again.Fragment, [&] {
    TBytes same = first.Fragment;
    same[0] = 0xA2;
    return same;
  }()) << "the first fragment again, FIR CON with the new sequence";
  // The confirmation of the abandoned read's sequence 1 releases nothing. Sequence 2 releases the
  // final fragment, whose control 0x43 is FIN with sequence 3.
  EXPECT_TRUE(outstation.Receive(Confirm(1), 0).empty());
  const TAnswer rest = Reassemble(outstation.Receive(Confirm(2), 0));
  ASSERT_EQ(rest.Fragments.size(), 1u);
  EXPECT_EQ(rest.Fragment[0], 0x43);
}

TEST(Outstation, EventsSpreadOverFragmentsAreEachConfirmedWithTheirFragment) {
  TOutstation outstation = WithPoints("bi 0-19 1\n", FragmentsOf(64));
  // Twenty events are placed straight into the database rather than produced by value changes.
  for (uint32_t i = 0; i < 20; ++i) outstation.Database().Events().push_back({i + 1, 1, i, {1, 0x01, {}}, 1000 + i});
  // 2.2 with prefix: 9 octets an event, six in 64 octets.
  TAnswer answer = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 7), 0));
  // Four application-header octets and a five-octet header, plus six events at 9 octets, make 63
  // octets; a seventh event would need 72. Twenty events therefore go 6, 6, 6 and 2, each batch
  // released only by its own fragment's confirmation.
  const uint64_t confirmedAfter[] = {6, 12, 18, 20};
  // Every fragment carries CON, even the last (0x6A is FIN, CON and sequence 10), because its
  // events need confirming too.
  const uint8_t controls[] = {0xA7, 0x28, 0x29, 0x6A};
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(answer.Fragments.size(), 1u);
    EXPECT_EQ(answer.Fragment[0], controls[k]);
    EXPECT_EQ(answer.Fragment[2] & 0x02, 0x02) << "IIN1: class 1 events wait until confirmed";
    answer = Reassemble(outstation.Receive(Confirm(SeqOf(answer.Fragment)), 0));
    EXPECT_EQ(outstation.Stats().EventsConfirmed, confirmedAfter[k]);
  }
  EXPECT_TRUE(answer.Frames.empty());
  EXPECT_TRUE(outstation.Database().Events().empty());
}

// Both the fault and the close count whole answers. Every fragment of the first read's answer is
// delayed, and the connection closes only after its last fragment, not its first.
TEST(Outstation, TheFaultsAndTheCloseOfAReadApplyToEveryFragmentOfItsAnswer) {
  std::string error;
  TOutstationConfig config;
  config.Faults.push_back(*ParseFault("delay:150@1", error));
  config.CloseAfter = 1;
  TOutstation outstation = WithPoints("ai 0-599 5\n", config);
  const auto first = outstation.Receive(Read(0x1E01, 6, 0, 0, {}, 1), 0);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front().DelayMs, 150u);
  EXPECT_FALSE(first.back().Close) << "closed before the answer's end";
  const auto second = outstation.Receive(Confirm(1), 0);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front().DelayMs, 150u);
  EXPECT_TRUE(second.back().Close);
  // The next read is a new answer (response 2), so the fault at 1 no longer applies.
  const auto next = outstation.Receive(Read(0x1E01, 6, 0, 0, {}, 3), 0);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front().DelayMs, 0u);
}

TEST(Outstation, FaultsDamageOnlyTheResponseTheyName) {
  // Performs reads and returns the writes of the last one only, so a fault at n hits the n-th
  // response.
  auto run = [](const std::string& fault, int reads) {
    std::string error;
    TOutstationConfig config;
    config.Faults.push_back(*ParseFault(fault, error));
    TOutstation outstation(TPointDatabase::Defaults(), config);
    std::vector<TWrite> writes;
    for (int i = 0; i < reads; ++i) writes = outstation.Receive(Read(0x1E01, 0, 0, 1), 0);
    return writes;
  };
  // A fault at 9 never fires within one read, so this is the undamaged frame.
  const TBytes good = Reassemble(run("silence@9", 1)).Frames.at(0);

  EXPECT_TRUE(run("silence@2", 2).empty());
  EXPECT_EQ(run("silence@2", 1).size(), 1u);
  EXPECT_EQ(run("delay:150@1", 1).at(0).DelayMs, 150u);

  // @* applies to every response, the third included. The frame is split into two writes, the
  // second delayed by the fault's 30 ms.
  const auto split = run("split:30@*", 3);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].DelayMs, 30u);
  EXPECT_EQ(split[0].Octets.size() + split[1].Octets.size(), good.size());

  const TBytes badBlock = run("bad-block-crc@1", 1).at(0).Octets;
  EXPECT_TRUE(zym::CheckLinkHeader(badBlock));
  EXPECT_FALSE(zym::GatherUserData(badBlock).CrcOk);

  // The frame is written twice, the first copy with a spoiled header CRC and the second intact, so
  // a reader must resynchronise on the second copy.
  const TBytes badHeader = run("bad-header-crc@1", 1).at(0).Octets;
  ASSERT_EQ(badHeader.size(), 2 * good.size());
  EXPECT_FALSE(zym::CheckLinkHeader(badHeader));
  EXPECT_EQ(TBytes(badHeader.begin() + static_cast<ptrdiff_t>(good.size()), badHeader.end()), good);

  // Five octets of noise come before the intact frame.
  const TBytes garbage = run("garbage:5@1", 1).at(0).Octets;
  ASSERT_EQ(garbage.size(), good.size() + 5);
  EXPECT_EQ(TBytes(garbage.begin() + 5, garbage.end()), good);

  const TBytes iin = Reassemble(run("iin2:0x03@1", 1)).Fragment;
  EXPECT_EQ(iin[3], 0x03);

  // A cut sends the first 20 octets and then a write that closes the connection. Without an
  // argument, half of the frame is sent.
  const auto cut = run("cut:20@1", 1);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].Octets, TBytes(good.begin(), good.begin() + 20));
  EXPECT_TRUE(cut[1].Close);
  EXPECT_EQ(run("cut@1", 1).at(0).Octets.size(), good.size() / 2);
}

TEST(Outstation, AnswersTheMastersKeepAliveWithItsLinkStatus) {
  TOutstation outstation = Small();
  // A link frame with no user data, from master 1 to outstation 10; the answer reverses the
  // addresses.
  const auto writes = outstation.Receive(zym::MakeLinkFrame(0xC9, 10, 1, {}), 0);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].Octets, zym::MakeLinkFrame(0x0B, 1, 10, {}));
}

TEST(Outstation, MergeJoinsTheFramesOfOneResponse) {
  std::string error;
  TOutstationConfig config;
  config.Faults.push_back(*ParseFault("merge@*", error));
  TOutstation outstation = WithPoints("ai 0-99 5\n", config);
  // The same 509-octet fragment as the segment test: its three frames must arrive in a single
  // write.
  const auto writes = outstation.Receive(Read(0x1E01, 6), 0);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(Reassemble(writes).Frames.size(), 3u);
}

TEST(Outstation, RequestsSplitAcrossReadsAndNoiseAreTolerated) {
  TOutstation outstation = Small();
  TBytes request = Read(0x0101, 6);
  // Four octets of noise come ahead of the frame. The first 12 octets hold the noise and only part
  // of the frame, so nothing can be answered yet.
  request.insert(request.begin(), {0x00, 0x05, 0x64, 0x99});
  EXPECT_TRUE(outstation.Receive(std::span(request).first(12), 0).empty());
  EXPECT_EQ(Reassemble(outstation.Receive(std::span(request).subspan(12), 0)).Frames.size(), 1u);
  TBytes damaged = Read(0x0101, 6);
  // Flipping the last octet spoils the CRC of the frame's final block. The frame is then counted
  // as bad and gets no answer.
  damaged.back() ^= 1;
  const uint64_t badBefore = outstation.Stats().BadFrames;
  EXPECT_TRUE(outstation.Receive(damaged, 0).empty());
  EXPECT_EQ(outstation.Stats().BadFrames, badBefore + 1);
}

TEST(Outstation, BadFaultsAndPointLinesSayWhatIsWrong) {
  // A number is the whole text after ':' or '@': no sign, blank or
  // anything after an embedded NUL, no wrap past 32 bits; garbage is bounded.
  const std::string faults[] = {"nonsense@1", "delay@1", "silence", "split@0", "delay:x@1", "delay:-1@1",
                                "delay:4294967296@1", "split: 5@1", "delay:5@-1", "delay:5@ 1",
                                std::string("garbage:\0 2@1", 13), std::string("delay:5@1\0 3", 12),
                                "garbage:65536@1"};
  // Every rejection must quote the full fault text, embedded NUL included, in its error message.
  for (const std::string& fault : faults) {
    std::string error;
    EXPECT_FALSE(ParseFault(fault, error)) << fault;
    EXPECT_NE(error.find(fault), std::string::npos) << error;
  }
  struct Accepted {
    const char* text;
    TFault::TKind kind;
    uint32_t arg;
    uint64_t at;
  } accepted[] = {{"delay:4294967295@1", TFault::Delay, 4294967295u, 1},
                  {"iin2:0x04@18446744073709551615", TFault::Iin2, 4, UINT64_MAX},
                  {"garbage:65535@*", TFault::Garbage, 65535, 0},
                  {"split@2", TFault::Split, 20, 2}};
  for (const Accepted& a : accepted) {
    std::string error;
    const auto fault = ParseFault(a.text, error);
    ASSERT_TRUE(fault) << a.text << ": " << error;
    EXPECT_EQ(fault->Kind, a.kind) << a.text;
    EXPECT_EQ(fault->Arg, a.arg) << a.text;
    EXPECT_EQ(fault->At, a.at) << a.text;
  }
  // An octet string value of 256 characters is among the lines that must be refused.
  const std::string longString = "ostr 0 " + std::string(256, 'x');
  const char* const points[] = {"xx 1 2", "ai 1", "ai 5-2 1", "ai 1 2 3", "ai 1 high", "ai 1 12abc", longString.c_str()};
  for (const char* text : points) {
    TPointDatabase db;
    std::string error;
    EXPECT_FALSE(TPointDatabase::Parse(text, "db.txt", db, error)) << text;
    EXPECT_EQ(error.rfind("db.txt:1: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// A request other than READ from the master, as function and objects.
TBytes Request(uint8_t seq, const TBytes& apdu) {
  // FIR and FIN in both the transport and the application control, with the sequence ORed in. The
  // APDU starts with the function code.
  TBytes user = {0xC0, static_cast<uint8_t>(0xC0 | seq)};
  user.insert(user.end(), apdu.begin(), apdu.end());
  return zym::MakeLinkFrame(0xC4, kOutstation, kMaster, user);
}

TEST(Outstation, DoesWhatAMastersOwnRequestsAsk) {
  TOutstationConfig config;
  config.Restarted = true;
  config.ClockOffsetMs = -5000;
  // Restarted makes the device report a restart, and its clock starts 5000 ms off.
  TOutstation outstation = WithPoints("ai 0 1\n", config);
  constexpr uint64_t kNow = 1'000'000;
  struct Step {
    const char* what;
    TBytes apdu;
    uint64_t at;
    uint8_t iin1, iin2;
    TBytes objects;  // after the response header
  } steps[] = {
      {"a restarted device says so", {0x01, 0x3C, 0x01, 0x06}, kNow, 0x90, 0x00, {}},
      {"the restart bit cleared", {0x02, 80, 1, 0x00, 7, 7, 0x00}, kNow, 0x10, 0x00, {}},
      {"a restart bit set is refused", {0x02, 80, 1, 0x00, 7, 7, 0x01}, kNow, 0x10, 0x04, {}},
      {"delay measure", {0x17}, kNow, 0x10, 0x00, {52, 2, 0x07, 1, 0, 0}},
      {"record current time", {0x18}, kNow + 100, 0x10, 0x00, {}},
      {"the recorded time written", {0x02, 50, 3, 0x07, 1, 0x10, 0x27, 0, 0, 0, 0}, kNow + 300, 0x00, 0x00, {}},
      {"unsolicited on for classes 1 and 3", {0x14, 60, 2, 0x06, 60, 4, 0x06}, kNow, 0x00, 0x00, {}},
      {"an unknown function", {0x0D}, kNow, 0x00, 0x01, {}},
  };
  uint8_t seq = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const TAnswer answer = Reassemble(outstation.Receive(Request(seq, s.apdu), s.at));
    ASSERT_GE(answer.Fragment.size(), 4u);
    EXPECT_EQ(answer.Fragment[0] & 0x0F, seq);
    EXPECT_EQ(answer.Fragment[2] & 0x90, s.iin1);
    EXPECT_EQ(answer.Fragment[3], s.iin2);
    // Objects are not compared for the first step, a class 0 read, because its content belongs to
    // the point tests.
    if (s.apdu[0] != 0x01) {
      EXPECT_EQ(TBytes(answer.Fragment.begin() + 4, answer.Fragment.end()), s.objects);
    }
    // Each request takes the next sequence, wrapping after 15. The response's low nibble must echo
    // it.
    seq = static_cast<uint8_t>((seq + 1) & 0x0F);
  }
  // The written time (10000 ms) is of when the record request came, 200 ms
  // before the write: the clock reads 10200 at the write.
  EXPECT_EQ(outstation.Device().ClockMs(kNow + 300), 10200u);
  // Class 1 sets bit 1 (0x02) and class 3 sets bit 3 (0x08), which together make 0x0A.
  EXPECT_EQ(outstation.Device().UnsolicitedClasses(), 0x0A);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

TEST(Outstation, ReportsEventsUnsolicitedOnceEnabledUntilConfirmed) {
  TOutstation outstation = WithPoints("bi 0-1 0\ncnt 0 1\nai 0 1\n");
  constexpr uint64_t kNow = 5'000'000;
  // Poll sends nothing before any master request has been received.
  EXPECT_TRUE(outstation.Poll(kNow).empty()) << "no master heard yet";
  Reassemble(outstation.Receive(Request(0, {0x14, 60, 2, 0x06}), kNow));  // class 1 on
  outstation.Database().ChangeValues(kNow);  // an event of each class
  const TAnswer report = Reassemble(outstation.Poll(kNow));
  ASSERT_EQ(report.Fragment.size() > 4, true);
  // The control 0xF0 carries FIR, FIN, CON and UNS with sequence 0; 0x82 is the function in octet
  // 1.
  EXPECT_EQ(report.Fragment[0], 0xF0) << "FIR FIN CON UNS, sequence 0";
  EXPECT_EQ(report.Fragment[1], 0x82);
  EXPECT_EQ(report.Fragment[4], 2) << "binary input events only (class 1)";
  EXPECT_TRUE(outstation.Poll(kNow + 100).empty()) << "waiting for the confirmation";
  // A class 1 poll meanwhile leaves the reported event to the report.
  const TAnswer polled = Reassemble(outstation.Receive(Read(0x3C02, 0x06, 0, 0, {}, 1), kNow + 150));
  // Events already in an unconfirmed report are kept out of a class 1 poll, so only the four-octet
  // application header comes back.
  EXPECT_EQ(polled.Fragment.size(), 4u);
  outstation.Database().ChangeValues(kNow + 1000);  // new events wait for the next report
  const TAnswer again = Reassemble(outstation.Poll(kNow + 2100));
  // The retry repeats the report octet for octet. Events from the change at +1000 are not added to
  // it.
  EXPECT_EQ(again.Fragment, report.Fragment) << "sent again as it was";
  const auto confirm = [&](uint8_t seq, uint64_t at) {
    // The confirmation sets the 0x10 bit as well as FIR and FIN, matching the UNS of the report it
    // confirms.
    const uint8_t control = static_cast<uint8_t>(0xD0 | seq);
    outstation.Receive(zym::MakeLinkFrame(0xC4, kOutstation, kMaster, TBytes{0xC0, control, kFuncConfirm}), at);
  };
  confirm(0, kNow + 2200);
  const TAnswer next = Reassemble(outstation.Poll(kNow + 2300));
  ASSERT_FALSE(next.Fragment.empty());
  EXPECT_EQ(next.Fragment[0], 0xF1) << "the events since, in the next report";
  confirm(1, kNow + 2400);
  EXPECT_TRUE(outstation.Poll(kNow + 2500).empty()) << "the events are gone";
  const size_t classOne = std::count_if(outstation.Database().Events().begin(), outstation.Database().Events().end(),
                                        [](const TEvent& e) { return e.Class == 1; });
  EXPECT_EQ(classOne, 0u);
}

}  // namespace
}  // namespace sim

namespace sim {
namespace {

// Each case reads from a fresh outstation and compares the whole fragment.
TEST(Outstation, ServesDoubleBitInputsFrozenAnalogInputsAndOctetStrings) {
  const std::string doubleBits = "dbi 0 0\ndbi 1 1\ndbi 2 2\ndbi 3 3\n";
  // Frozen analog inputs -2 and 300; octet strings "AB" and "xyz" with an
  // empty one between them, which is left out.
  const std::string frozenAndStrings = "fai 0 -2\nfai 1 300\nostr 0 AB\nostr 2 xyz\n";
  struct Case {
    const char* name;
    const std::string& points;
    TBytes request;
    TBytes fragment;
  } cases[] = {
      {"3.2 all: flags, the state in the top two bits", doubleBits, Read(0x0302, 6),
       {0xC0, 0x81, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x03, 0x01, 0x41, 0x81, 0xC1}},
      {"3.1 all: four states to an octet", doubleBits, Read(0x0301, 6),
       {0xC0, 0x81, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0xE4}},
      {"3.0 range: the default variation", doubleBits, Read(0x0300, 0, 1, 2),
       {0xC0, 0x81, 0x00, 0x00, 0x03, 0x02, 0x00, 0x01, 0x02, 0x41, 0x81}},
      {"31.1 all: flag, 32 bits", frozenAndStrings, Read(0x1F01, 6),
       {0xC0, 0x81, 0x00, 0x00, 0x1F, 0x01, 0x00, 0x00, 0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x2C, 0x01, 0x00, 0x00}},
      {"31.6 range 1..1: 16 bits without flag", frozenAndStrings, Read(0x1F06, 0, 1, 1),
       {0xC0, 0x81, 0x00, 0x00, 0x1F, 0x06, 0x00, 0x01, 0x01, 0x2C, 0x01}},
      {"110 all: a header each, the variation its length", frozenAndStrings, Read(0x6E00, 6),
       {0xC0, 0x81, 0x00, 0x00, 0x6E, 0x02, 0x00, 0x00, 0x00, 'A', 'B', 0x6E, 0x03, 0x00, 0x02, 0x02, 'x', 'y', 'z'}},
      {"110.5 index list: served with its own length", frozenAndStrings, Read(0x6E05, 0x17, 0, 0, {2}),
       {0xC0, 0x81, 0x00, 0x00, 0x6E, 0x03, 0x00, 0x02, 0x02, 'x', 'y', 'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOutstation outstation = WithPoints(c.points);
    EXPECT_EQ(Reassemble(outstation.Receive(c.request, 0)).Fragment, c.fragment);
  }
}

TEST(Outstation, FrozenAnalogAndOctetStringChangesAreClass3Events) {
  // 33.7 (a float, with time) and 111 of the new length.
  TOutstation outstation = WithPoints("fai 0 5\nostr 0 AB\n");
  // The change makes one event for each of the two points. They come back as one class 3 answer
  // with IIN1 0x08 and CON.
  outstation.Database().ChangeValues(1000);
  const TBytes events = {0xE0, 0x81, 0x08, 0x00,
                         0x21, 0x07, 0x28, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x80, 0x41, 0xE8, 0x03, 0, 0, 0, 0,
                         0x6F, 0x08, 0x28, 0x01, 0x00, 0x00, 0x00, 'c', 'h', 'a', 'n', 'g', 'e', ' ', '1'};
  EXPECT_EQ(Reassemble(outstation.Receive(Read(0x3C04, 6), 0)).Fragment, events);
}

TEST(Outstation, TheDefaultClass0EndsWithTheFrozenAnalogInputsAndOctetStrings) {
  TOutstation outstation(TPointDatabase::Defaults(), {});
  const TAnswer answer = Reassemble(outstation.Receive(Read(0x3C01, 6), 0));
  ASSERT_EQ(answer.Fragments.size(), 1u);
  const TBytes& fragment = answer.Fragment;
  ASSERT_EQ(fragment.size(), 300u);
  // Four frozen analog inputs of five octets under a five-octet header take 25 octets. The two
  // strings take 5 + 14 and 5 + 4 octets. That is 53 octets in all, and 247 + 53 = 300.
  const TBytes tail = {0x1F, 0x01, 0x00, 0x00, 0x03, 0x01, 0x24, 0xFA, 0xFF, 0xFF, 0x01, 0x0C, 0xFE, 0xFF, 0xFF,
                       0x01, 0xF4, 0x01, 0x00, 0x00, 0x01, 0xDC, 0x05, 0x00, 0x00,
                       0x6E, 0x0E, 0x00, 0x00, 0x00, 'o', 'u', 't', 's', 't', 'a', 't', 'i', 'o', 'n', '-', 's', 'i', 'm',
                       0x6E, 0x04, 0x00, 0x01, 0x01, 'D', 'N', 'P', '3'};
  EXPECT_EQ(TBytes(fragment.end() - static_cast<ptrdiff_t>(tail.size()), fragment.end()), tail);
  // Before them, the answer of a database without them, octet for octet.
  TPointDatabase without = TPointDatabase::Defaults();
  // Clearing just these two kinds should leave the rest of class 0 unchanged, which the prefix
  // comparison below checks.
  without.Points(TPointKind::FrozenAnalogInput).clear();
  without.Points(TPointKind::OctetString).clear();
  TOutstation older(std::move(without), {});
  const TBytes before = Reassemble(older.Receive(Read(0x3C01, 6), 0)).Fragment;
  ASSERT_EQ(before.size(), 247u);
  EXPECT_EQ(TBytes(fragment.begin(), fragment.begin() + 247), before);
}

}  // namespace
}  // namespace sim
