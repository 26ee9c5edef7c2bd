// The simulated outstation, read back with the master's own wire code: what
// it answers to each read mode, its events and confirmations, multi-frame
// responses and the faults it injects.
#include <gtest/gtest.h>

#include "Outstation.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/RequestBuilder.h"

namespace sim {
namespace {

constexpr uint16_t kOutstation = 10;
constexpr uint16_t kMaster = 1;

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
  r.Params.Indexes = indexes.empty() ? std::vector<int32_t>{start} : std::move(indexes);
  return zym::BuildReadRequest(r, kMaster);
}

TBytes Confirm(uint8_t seq) {
  const TBytes user = {0xC0, static_cast<uint8_t>(0xC0 | seq), kFuncConfirm};
  return zym::MakeLinkFrame(0xC4, kOutstation, kMaster, user);
}

// The frames of the writes, checked, and the application fragment they carry.
struct TAnswer {
  std::vector<TBytes> Frames;
  TBytes Fragment;
};

TAnswer Reassemble(const std::vector<TWrite>& writes) {
  TBytes all;
  for (const TWrite& w : writes) all.insert(all.end(), w.Octets.begin(), w.Octets.end());
  TAnswer answer;
  size_t pos = 0;
  while (pos + zym::kLinkHeaderSize <= all.size()) {
    const std::span<const uint8_t> rest(all.data() + pos, all.size() - pos);
    EXPECT_TRUE(zym::CheckLinkHeader(rest));
    const size_t length = zym::LinkFrameLength(all[pos + 2]);
    EXPECT_LE(length, rest.size());
    const TBytes frame(rest.begin(), rest.begin() + static_cast<ptrdiff_t>(std::min(length, rest.size())));
    const zym::TLinkUserData user = zym::GatherUserData(frame);
    EXPECT_TRUE(user.CrcOk);
    const zym::TLinkFrame link = zym::LinkFrameAt(frame, {zym::TLinkScanKind::Frame, 0, frame.size()});
    EXPECT_EQ(link.Dest, kMaster);
    EXPECT_EQ(link.Src, kOutstation);
    answer.Frames.push_back(frame);
    answer.Fragment.insert(answer.Fragment.end(), user.Data.begin() + 1, user.Data.end());
    pos += length;
  }
  return answer;
}

TOutstation Small() {
  TPointDatabase db;
  std::string error;
  EXPECT_TRUE(TPointDatabase::Parse("bi 0-9 1\nbi 3 0\nbo 0-1 1\ncnt 0-1 7\nfcnt 0 9\nai 0 -2\nai 1-2 300\nao 0 5\n",
                                    "points", db, error))
      << error;
  return TOutstation(std::move(db), {});
}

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
      {"31.1 frozen analog", Read(0x1F01, 0, 0, 0), {0xC0, 0x81, 0x00, 0x00, 0x1F, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"40.2 all", Read(0x2802, 6), {0xC0, 0x81, 0x00, 0x00, 0x28, 0x02, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00}},
      {"out of range: parameter error, the points there", Read(0x2802, 0, 0, 5),
       {0xC0, 0x81, 0x00, 0x04, 0x28, 0x02, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00}},
      {"unknown object: object unknown", Read(0x6E01, 6), {0xC0, 0x81, 0x00, 0x02}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOutstation outstation = Small();
    const TAnswer answer = Reassemble(outstation.Receive(c.request, 0));
    ASSERT_EQ(answer.Frames.size(), 1u);
    EXPECT_EQ(answer.Fragment, c.fragment);
  }
}

TEST(Outstation, Class0CarriesEveryStaticKind) {
  TOutstation outstation = Small();
  const TBytes fragment = Reassemble(outstation.Receive(Read(0x3C01, 6), 0)).Fragment;
  std::vector<uint16_t> objects;
  // Walk the headers with the sizes the default variations have.
  size_t pos = 4;
  const std::pair<uint16_t, size_t> sizes[] = {{0x0102, 1}, {0x0A02, 1}, {0x1401, 5}, {0x1501, 5}, {0x1E01, 5}, {0x2801, 5}};
  for (const auto& [objVar, size] : sizes) {
    ASSERT_LT(pos + 5, fragment.size());
    EXPECT_EQ(fragment[pos] << 8 | fragment[pos + 1], objVar);
    const size_t count = fragment[pos + 4] - fragment[pos + 3] + 1;
    pos += 5 + count * size;
  }
  EXPECT_EQ(pos, fragment.size());
}

TEST(Outstation, EventsAreSentAgainUntilConfirmed) {
  TOutstationConfig config;
  config.ChangeEvery = 1;
  TOutstation outstation(TPointDatabase::Defaults(), config);
  // The first read changes values: one event for each class.
  TAnswer first = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 3), 1000));
  ASSERT_GE(first.Fragment.size(), 4u);
  EXPECT_EQ(first.Fragment[0], 0xC0 | kAppCon | 3);
  EXPECT_EQ(first.Fragment[2] & 0x0E, 0x0E) << "IIN1 tells events of classes 1-3 wait";
  // 2.2 with two-octet count and index prefix, the status and the time.
  const TBytes head = {0x02, 0x02, 0x28, 0x01, 0x00, 0x01, 0x00};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), first.Fragment.begin() + 4));
  EXPECT_EQ(first.Fragment[11], 0x81) << "binary input 1 went from 0 to 1, online";
  EXPECT_EQ(first.Fragment[12], 0xE8) << "time 1000 ms";

  // Not confirmed: the same event again, and another change meanwhile.
  TAnswer again = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 4), 2000));
  EXPECT_EQ(again.Fragment[0], 0xC0 | kAppCon | 4);
  EXPECT_EQ(again.Fragment[7], 0x02) << "two class 1 events now";
  // A confirmation of an old sequence changes nothing; the right one clears them.
  outstation.Receive(Confirm(3), 0);
  EXPECT_EQ(outstation.Stats().EventsConfirmed, 0u);
  outstation.Receive(Confirm(4), 0);
  EXPECT_EQ(outstation.Stats().EventsConfirmed, 2u);
  // Classes 2 and 3 are still waiting; class 1 is empty.
  TAnswer none = Reassemble(outstation.Receive(Read(0x3C02, 6, 0, 0, {}, 5), 3000));
  EXPECT_EQ(none.Fragment[0] & kAppCon, kAppCon) << "a third change made a new event";
  TAnswer counters = Reassemble(outstation.Receive(Read(0x3C03, 6, 0, 0, {}, 6), 4000));
  EXPECT_EQ(counters.Fragment[4], 22);
  EXPECT_EQ(counters.Fragment[5], 1);
}

TEST(Outstation, LongResponsesTravelInTransportSegments) {
  TPointDatabase db;
  std::string error;
  ASSERT_TRUE(TPointDatabase::Parse("ai 0-99 5\n", "points", db, error));
  TOutstation outstation(std::move(db), {});
  const TAnswer answer = Reassemble(outstation.Receive(Read(0x1E01, 6), 0));
  ASSERT_EQ(answer.Frames.size(), 3u);
  EXPECT_EQ(answer.Fragment.size(), 4u + 5u + 100u * 5u);
  const uint8_t transport[] = {answer.Frames[0][10], answer.Frames[1][10], answer.Frames[2][10]};
  EXPECT_EQ(transport[0] & 0xC0, 0x40) << "first segment: FIR";
  EXPECT_EQ(transport[1] & 0xC0, 0x00);
  EXPECT_EQ(transport[2] & 0xC0, 0x80) << "last segment: FIN";
  EXPECT_EQ((transport[1] - transport[0]) & 0x3F, 1);
  EXPECT_EQ((transport[2] - transport[1]) & 0x3F, 1);
}

TEST(Outstation, FaultsDamageOnlyTheResponseTheyName) {
  auto run = [](const std::string& fault, int reads) {
    std::string error;
    TOutstationConfig config;
    config.Faults.push_back(*ParseFault(fault, error));
    TOutstation outstation(TPointDatabase::Defaults(), config);
    std::vector<TWrite> writes;
    for (int i = 0; i < reads; ++i) writes = outstation.Receive(Read(0x1E01, 0, 0, 1), 0);
    return writes;
  };
  const TBytes good = Reassemble(run("silence@9", 1)).Frames.at(0);

  EXPECT_TRUE(run("silence@2", 2).empty());
  EXPECT_EQ(run("silence@2", 1).size(), 1u);
  EXPECT_EQ(run("delay:150@1", 1).at(0).DelayMs, 150u);

  const auto split = run("split:30@*", 3);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[1].DelayMs, 30u);
  EXPECT_EQ(split[0].Octets.size() + split[1].Octets.size(), good.size());

  const TBytes badBlock = run("bad-block-crc@1", 1).at(0).Octets;
  EXPECT_TRUE(zym::CheckLinkHeader(badBlock));
  EXPECT_FALSE(zym::GatherUserData(badBlock).CrcOk);

  const TBytes badHeader = run("bad-header-crc@1", 1).at(0).Octets;
  ASSERT_EQ(badHeader.size(), 2 * good.size());
  EXPECT_FALSE(zym::CheckLinkHeader(badHeader));
  EXPECT_EQ(TBytes(badHeader.begin() + static_cast<ptrdiff_t>(good.size()), badHeader.end()), good);

  const TBytes garbage = run("garbage:5@1", 1).at(0).Octets;
  ASSERT_EQ(garbage.size(), good.size() + 5);
  EXPECT_EQ(TBytes(garbage.begin() + 5, garbage.end()), good);

  const TBytes iin = Reassemble(run("iin2:0x03@1", 1)).Fragment;
  EXPECT_EQ(iin[3], 0x03);
}

TEST(Outstation, MergeJoinsTheFramesOfOneResponse) {
  TPointDatabase db;
  std::string error;
  ASSERT_TRUE(TPointDatabase::Parse("ai 0-99 5\n", "points", db, error));
  TOutstationConfig config;
  config.Faults.push_back(*ParseFault("merge@*", error));
  TOutstation outstation(std::move(db), config);
  const auto writes = outstation.Receive(Read(0x1E01, 6), 0);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(Reassemble(writes).Frames.size(), 3u);
}

TEST(Outstation, RequestsSplitAcrossReadsAndNoiseAreTolerated) {
  TOutstation outstation = Small();
  TBytes request = Read(0x0101, 6);
  request.insert(request.begin(), {0x00, 0x05, 0x64, 0x99});
  EXPECT_TRUE(outstation.Receive(std::span(request).first(12), 0).empty());
  EXPECT_EQ(Reassemble(outstation.Receive(std::span(request).subspan(12), 0)).Frames.size(), 1u);
  TBytes damaged = Read(0x0101, 6);
  damaged.back() ^= 1;
  const uint64_t badBefore = outstation.Stats().BadFrames;
  EXPECT_TRUE(outstation.Receive(damaged, 0).empty());
  EXPECT_EQ(outstation.Stats().BadFrames, badBefore + 1);
}

TEST(Outstation, BadFaultsAndPointLinesSayWhatIsWrong) {
  const char* const faults[] = {"nonsense@1", "delay@1", "silence", "split@0", "delay:x@1"};
  for (const char* fault : faults) {
    std::string error;
    EXPECT_FALSE(ParseFault(fault, error)) << fault;
    EXPECT_NE(error.find(fault), std::string::npos) << error;
  }
  const char* const points[] = {"xx 1 2", "ai 1", "ai 5-2 1", "ai 1 2 3"};
  for (const char* text : points) {
    TPointDatabase db;
    std::string error;
    EXPECT_FALSE(TPointDatabase::Parse(text, "db.txt", db, error)) << text;
    EXPECT_EQ(error.rfind("db.txt:1: ", 0), 0u) << error;
  }
}

}  // namespace
}  // namespace sim
