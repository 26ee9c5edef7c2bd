// Response fragments written out as octets, and the named values and log
// lines each must give.
#include "dnp3/app/ResponseDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/zymFormat.h"

namespace zym {
namespace {

using TOctets = std::vector<uint8_t>;

// "NAME=type:value" for every item of the list, in order.
std::string TypeTag(uint16_t type) {
  // Short tags make each dumped line show the Variant type as well as the value. An unlisted type
  // prints as "type" plus its number, so a type mismatch still shows in a failing expectation.
  switch (type) {
    case varByte: return "u8";
    case varWord: return "u16";
    case varLongWord: return "u32";
    case varSmallint: return "i16";
    case varInteger: return "i32";
    case varInt64: return "i64";
    case varDouble: return "f64";
    case varDate: return "date";
    case varBoolean: return "bool";
    case varOleStr: return "str";
    default: return "type" + std::to_string(type);
  }
}

// Gives one "NAME=tag:value" line per item from index `from` on. Dates print as their day number
// with six decimals so that sub-second parts stay visible: kDayOne prints as 25570.000000, while
// ToAnsi would format it otherwise.
std::vector<std::string> Dump(const TzymParamsList& list, int from = 0) {
  std::vector<std::string> lines;
  for (int i = from; i < list.Count(); ++i) {
    const TzymParamsListItem* item = list.GetItem(i);
    const Variant& v = item->Value();
    std::string text = v.Type() == varDate ? Format("%.6f", v.ToDouble()) : v.ToAnsi();
    lines.push_back(item->Name + "=" + TypeTag(v.Type()) + ":" + text);
  }
  return lines;
}

struct TLogLine {
  TDecodeLogKind Kind;
  std::string Text;
};

// One decode with its request, its log and the list it appended to.
struct TDecodeRun {
  TRequestParameters Request;
  TDecodeContext Context;
  TzymParamsList List;
  std::vector<std::string> Log;
  int Added = 0;

  // The defaults show up in every expectation: Memory 0x1E01 as "read ObjVar 0x1E01" in error
  // lines, LinkSrc 4 as "from 4" and TARGET_ADDRESS=u16:4, and option 1 as SOURCE_ADDRESS=i64:1.
  // LinkDest 3 only appears when the option falls back to the frame.
  explicit TDecodeRun(std::vector<std::string> names = {}, uint16_t memory = 0x1E01, int32_t start = 0) {
    Request.Memory = memory;
    Request.Start = start;
    Request.Names = std::move(names);
    Context.Request = &Request;
    Context.LinkSrc = 4;
    Context.LinkDest = 3;
    Context.SourceAddressOption = 1;
    // Adds exactly one value and returns 1. The header test expects Added to equal the whole list
    // size, DATA_SOURCE_ID included, and kHeaderValues counts it as well.
    Context.StandardValues = [](TzymParamsList& list) {
      list.Add("DATA_SOURCE_ID", Variant::FromUInt32(77));
      return 1;
    };
    Context.Log = [this](TDecodeLogKind kind, std::string_view text) {
      // Errors get the prefix "E " and every other kind gets "W ", which is how the expected log
      // lines in the cases begin.
      Log.push_back((kind == TDecodeLogKind::Error ? "E " : "W ") + std::string(text));
    };
  }

  std::vector<std::string> Decode(const TOctets& fragment) {
    // List is never cleared, so a second Decode on one run appends to the values of the first.
    // CommonTimeBelongsToOneFragment relies on that.
    Added = DecodeFragment(fragment, Context, List);
    return Dump(List);
  }
  // The values after the seven header values.
  std::vector<std::string> Points(const TOctets& fragment) {
    // The return value of Decode is dropped and the list dumped again. Only the first seven values
    // are cut, so points from an earlier Decode on the same run would remain in the result. With
    // fewer than seven values the result is empty.
    Decode(fragment);
    std::vector<std::string> all = Dump(List);
    return all.size() > kHeaderValues ? std::vector<std::string>(all.begin() + kHeaderValues, all.end())
                                      : std::vector<std::string>{};
  }
  // DATA_SOURCE_ID from StandardValues, then SOURCE_ADDRESS, TARGET_ADDRESS, MEMORY,
  // MEMORY_ADDRESS, IIN1 and IIN2. Changing StandardValues to add more values shifts every Points
  // result.
  static constexpr size_t kHeaderValues = 7;  // one standard value here, then six
};

// Application header of a response: FIR, FIN, sequence 1; RESPONSE; IIN.
TOctets Fragment(std::initializer_list<uint8_t> objects, uint8_t iin1 = 0x00, uint8_t iin2 = 0x00) {
  TOctets f;
  f.reserve(4 + objects.size());
  // These four octets are the application header. The objects begin at fragment offset 4, and
  // Fragment[3] is the IIN2 octet the IIN2 test reads back.
  f.insert(f.end(), {0xC1, 0x81, iin1, iin2});
  f.insert(f.end(), objects);
  return f;
}

// Only bits 0 to 5 are turned into flags, lowest bit first. 0xE1, for example, gives ONLINE and
// CHATTER_FILTER True, and its bits 6 and 7 are ignored here.
std::vector<std::string> Flags(const std::string& base, uint8_t octet) {
  static const char* const kSuffixes[] = {"_ONLINE", "_RESTART", "_COMM_LOST", "_REMOTE_FORCED_DATA",
                                          "_LOCAL_FORCED_DATA", "_CHATTER_FILTER"};
  std::vector<std::string> lines;
  for (int bit = 0; bit < 6; ++bit)
    lines.push_back(base + kSuffixes[bit] + "=bool:" + (((octet >> bit) & 1) ? "True" : "False"));
  return lines;
}

// _STATE, the six flags and the value of a point with a flag octet.
std::vector<std::string> FlaggedPoint(const std::string& base, uint8_t flags, const std::string& value) {
  // The whole flag octet is the _STATE value, the flags follow it, and the value comes last. The
  // value string carries its own type tag, such as "i32:5".
  std::vector<std::string> lines = {base + "_STATE=u8:" + std::to_string(flags)};
  const std::vector<std::string> f = Flags(base, flags);
  lines.insert(lines.end(), f.begin(), f.end());
  lines.push_back(base + "=" + value);
  return lines;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Octets of several parts, one after the other.
TOctets Cat(std::initializer_list<TOctets> parts) {
  TOctets all;
  for (const TOctets& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Application header of a response before the given objects.
TOctets FragmentOf(const TOctets& objects) { return Cat({{0xC1, 0x81, 0x00, 0x00}, objects}); }

// A 6-octet time: one day after 1970-01-01, which is the date 25570.
const TOctets kDayOne = {0x00, 0x5C, 0x26, 0x05, 0x00, 0x00};
const std::string kDayOneDate = "date:25570.000000";
// The single-precision bits 0x3FC00000 and the double bits 0xC002000000000000, each stored low
// octet first, as the 1.5 and -2.25 expectations confirm.
const TOctets kSingle1p5 = {0x00, 0x00, 0xC0, 0x3F};
const TOctets kDoubleMinus2p25 = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0};

// The first `count` flag values of an octet.
std::vector<std::string> FirstFlags(const std::string& base, uint8_t octet, size_t count) {
  // Output events carry only five flags, so the list is cut after _LOCAL_FORCED_DATA.
  std::vector<std::string> lines = Flags(base, octet);
  lines.resize(count);
  return lines;
}

TEST(ResponseDecoder, HeaderValuesOnceAtTheFirstObjectHeader) {
  TDecodeRun run({}, 0x1E01, 7);
  // Two 30.1 headers, each a range of one point with a flag octet of 1: index 0 with value 5, then
  // index 1 with value 6. The header values come once, before AI0, and IIN1 0x80 shows as 128.
  const auto values = run.Decode(Fragment({0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00,
                                           0x1E, 0x01, 0x00, 0x01, 0x01, 0x01, 0x06, 0x00, 0x00, 0x00},
                                          0x80, 0x00));
  const std::vector<std::string> header = {
      "DATA_SOURCE_ID=u32:77", "SOURCE_ADDRESS=i64:1", "TARGET_ADDRESS=u16:4", "MEMORY=str:1E01",
      "MEMORY_ADDRESS=u32:7",  "IIN1=u8:128",          "IIN2=u8:0",
  };
  EXPECT_EQ(values, Join({header, FlaggedPoint("AI0", 1, "i32:5"), FlaggedPoint("AI1", 1, "i32:6")}));
  EXPECT_EQ(run.Added, static_cast<int>(values.size()));
  EXPECT_TRUE(run.Log.empty());
}

TEST(ResponseDecoder, SourceAddressFromTheOptionOrTheFrame) {
  const struct {
    double Option;
    std::string Expected;
  } cases[] = {
      {0, "SOURCE_ADDRESS=u16:3"},       // the frame's DEST
      {5.9, "SOURCE_ADDRESS=i64:5"},     // fraction cut off
      {70000, "SOURCE_ADDRESS=i64:70000"},
      {std::numeric_limits<double>::quiet_NaN(), "SOURCE_ADDRESS=u16:3"},
  };
  // A nonzero option is cut to an integer and reported as i64, even beyond 16 bits as with 70000.
  // An option of 0 or NaN falls back to the frame's LinkDest 3, reported as u16.
  for (const auto& c : cases) {
    TDecodeRun run;
    run.Context.SourceAddressOption = c.Option;
    // Qualifier 0x06 carries no points, so only the header values appear; values[1] is
    // SOURCE_ADDRESS because DATA_SOURCE_ID comes first.
    const auto values = run.Decode(Fragment({0x1E, 0x01, 0x06}));
    ASSERT_GE(values.size(), 2u);
    EXPECT_EQ(values[1], c.Expected) << c.Option;
  }
}

// Layouts of the catalogue and the values and names they give, after the
// header values.
struct TLayoutCase {
  const char* Name;
  std::vector<std::string> Names;
  TOctets Fragment;
  std::vector<std::string> Values;
};

TEST(ResponseDecoder, PointLayoutsNamesAndValues) {
  // Configured names are used by point index within the request's range, and points past them fall
  // back to the default prefix plus index, as T1, T2, AI2 shows. Signed groups read FF octets as
  // negative numbers, while counters stay unsigned, so 0xFFFFFFFF is 4294967295. 30.5 widens the
  // single 1.5 to f64, and variations without a flag octet give only the value line.
  const std::vector<TLayoutCase> cases = {
      {"30.1 range 0..2 with configured names falling back to the default",
       {"T1", "T2"},
       Fragment({0x1E, 0x01, 0x00, 0x00, 0x02, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x0B, 0x00, 0x00, 0x00, 0x03,
                 0x0C, 0x00, 0x00, 0x00}),
       Join({FlaggedPoint("T1", 1, "i32:10"), FlaggedPoint("T2", 1, "i32:11"), FlaggedPoint("AI2", 3, "i32:12")})},
      {"30.1 FF FF FF FF is -1",
       {},
       Fragment({0x1E, 0x01, 0x00, 0x07, 0x07, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}),
       FlaggedPoint("AI7", 1, "i32:-1")},
      {"30.2 and 40.2 FF FF are -1",
       {},
       Fragment({0x1E, 0x02, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x28, 0x02, 0x00, 0x01, 0x01, 0x01, 0xFE, 0xFF}),
       Join({FlaggedPoint("AI0", 1, "i16:-1"), FlaggedPoint("AO1", 1, "i16:-2")})},
      {"30.3 without flag",
       {},
       Fragment({0x1E, 0x03, 0x00, 0x02, 0x02, 0x9C, 0xFF, 0xFF, 0xFF}),
       {"AI2=i32:-100"}},
      {"20.1 counter FF FF FF FF stays unsigned",
       {},
       Fragment({0x14, 0x01, 0x00, 0x0C, 0x0C, 0x21, 0xFF, 0xFF, 0xFF, 0xFF}),
       FlaggedPoint("CNT12", 0x21, "u32:4294967295")},
      {"20.6 counter without flag, 16-bit",
       {},
       Fragment({0x14, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF}),
       {"CNT0=u16:65535"}},
      {"30.5 single 1.5 as a double",
       {},
       Fragment({0x1E, 0x05, 0x00, 0x03, 0x03, 0x01, 0x00, 0x00, 0xC0, 0x3F}),
       FlaggedPoint("AI3", 1, "f64:1.5")},
      {"30.6 double -2.25",
       {},
       Fragment({0x1E, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xC0}),
       FlaggedPoint("AI0", 1, "f64:-2.25")},
      {"1.1 range 0..9: two octets, packed, no _STATE",
       {},
       Fragment({0x01, 0x01, 0x00, 0x00, 0x09, 0b10100101, 0b11111110}),
       {"DI0=u32:1", "DI1=u32:0", "DI2=u32:1", "DI3=u32:0", "DI4=u32:0", "DI5=u32:1", "DI6=u32:0", "DI7=u32:1",
        "DI8=u32:0", "DI9=u32:1"}},
      {"1.2 with status octet",
       {},
       Fragment({0x01, 0x02, 0x00, 0x04, 0x04, 0x81}),
       Join({{"DI4=u32:1", "DI4_STATE=u8:1"}, Flags("DI4", 0x81)})},
      {"2.2 event with prefix 0x17: index, status and time",
       {},
       Fragment({0x02, 0x02, 0x17, 0x01, 0x09, 0x01, 0x00, 0x5C, 0x26, 0x05, 0x00, 0x00}),
       Join({{"DI9=u32:0", "DI9_STATE=u8:1"}, Flags("DI9", 0x01), {"DI9_TIME=date:25570.000000"}})},
      {"2.3 relative time is skipped",
       {},
       Fragment({0x02, 0x03, 0x17, 0x01, 0x02, 0x80, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01}),
       Join({{"DI2=u32:1", "DI2_STATE=u8:0"}, Flags("DI2", 0x80), {"DI0=u32:1"}})},
      {"qualifier 0x06 gives no points and the walk goes on",
       {},
       Fragment({0x3C, 0x02, 0x06, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01}),
       {"DO0=u32:1"}},
      {"21.5 frozen counter with time",
       {},
       Fragment({0x15, 0x05, 0x00, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}),
       Join({FlaggedPoint("CNT1", 1, "u32:2"), {"CNT1_TIME=date:25569.000000"}})},
  };
  // In 1.1 the bits are taken lowest first across octets: 0b10100101 gives DI0 to DI7 as
  // 1,0,1,0,0,1,0,1, and bits 0 and 1 of 0b11111110 give DI8=0 and DI9=1. Packed bits get no
  // _STATE.
  for (const TLayoutCase& c : cases) {
    // In 1.2 the value is bit 7 of 0x81 and _STATE its low seven bits. In 2.3 no 51 common time
    // precedes the relative time, so no _TIME is reported, and the next header, 1.1 with octet 01,
    // gives DI0. After the 0x06 header the octets 0A 01 00 00 00 01 read as 10.1 index 0 with
    // value 1.
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh run, so no names, values or common time carry over between cases.
    TDecodeRun run(c.Names);
    EXPECT_EQ(run.Points(c.Fragment), c.Values);
    // Every layout here must decode without a warning or an error.
    EXPECT_EQ(run.Log, std::vector<std::string>{});
  }
}

// Every object header numbers its own points: a range from its start, a
// count from 0, a prefix by the prefix.
TEST(ResponseDecoder, PointIndexesFollowEachObjectHeader) {
  // A 1-octet count (0x07) or 2-octet count (0x08) without a prefix numbers its points from 0.
  // With prefix 0x28 the octets 2C 01 give index 300, and with 0x39 the octets 70 11 01 00 give
  // 70000. In the 0x04 case the octets 0A and 0B are expected as indexes 266 and 267, 256 above
  // their value.
  const std::vector<TLayoutCase> cases = {
      {"two range headers of one ObjVar",
       {},
       Fragment({0x1E, 0x03, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,  //
                 0x1E, 0x03, 0x00, 0x05, 0x06, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}),
       {"AI0=i32:1", "AI1=i32:2", "AI5=i32:3", "AI6=i32:4"}},
      {"count qualifier 0x07 without prefix numbers from 0",
       {},
       Fragment({0x1E, 0x04, 0x07, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}),
       {"AI0=i16:1", "AI1=i16:2", "AI2=i16:3"}},
      {"count qualifier 0x08 without prefix numbers from 0",
       {},
       Fragment({0x14, 0x06, 0x08, 0x02, 0x00, 0x01, 0x00, 0x02, 0x00}),
       {"CNT0=u16:1", "CNT1=u16:2"}},
      {"2-octet prefix 0x28",
       {},
       Fragment({0x1E, 0x04, 0x28, 0x02, 0x00, 0x2C, 0x01, 0x07, 0x00, 0x05, 0x00, 0x08, 0x00}),
       {"AI300=i16:7", "AI5=i16:8"}},
      {"4-octet prefix 0x39",
       {},
       Fragment({0x14, 0x06, 0x39, 0x01, 0x00, 0x00, 0x00, 0x70, 0x11, 0x01, 0x00, 0x09, 0x00}),
       {"CNT70000=u16:9"}},
      {"virtual address range 0x04",
       {},
       Fragment({0x1E, 0x04, 0x04, 0x0A, 0x01, 0x0B, 0x01, 0x01, 0x00, 0x02, 0x00}),
       {"AI266=i16:1", "AI267=i16:2"}},
  };
  // As with the layouts, a fresh run per case and an empty log for every one.
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run(c.Names);
    EXPECT_EQ(run.Points(c.Fragment), c.Values);
    EXPECT_EQ(run.Log, std::vector<std::string>{});
  }
}

// A READ of several objects: each point takes its name from the object it
// answers and from its index, whatever order the outstation puts the
// objects in.
struct TSeveralObjectsCase {
  const char* Name;
  TRequestParameters Request;
  TOctets Fragment;
  std::vector<std::string> Values;
};

// One object of a READ in a read mode without values (all objects, a
// class), then from Start to End, then of listed indexes.
TRequestParameters Read(uint16_t memory, std::vector<std::string> names, uint8_t qualifier = kQualifierAll) {
  TRequestParameters p;
  p.Memory = memory;
  p.Qualifier = qualifier;
  p.Names = std::move(names);
  return p;
}

TRequestParameters Range(uint16_t memory, int32_t start, int32_t end, std::vector<std::string> names) {
  // Start and End bound the indexes that take Names, in order: with 5..7 and A, B, C, index 7 is
  // named C whatever order the points arrive in.
  TRequestParameters p = Read(memory, std::move(names), kQualifierStartStop);
  p.Start = start;
  p.End = end;
  return p;
}

TRequestParameters IndexList(uint16_t memory, std::vector<int32_t> indexes, std::vector<std::string> names) {
  TRequestParameters p = Read(memory, std::move(names), kQualifierIndexList);
  // Start is read with front(), so the list must not be empty; Indexes keep the order in which the
  // names are given.
  p.Start = indexes.front();
  p.Indexes = std::move(indexes);
  return p;
}

// The first object is the one the run's MEMORY and error lines report; the others ride in
// MoreObjects.
TRequestParameters ReadOf(TRequestParameters first, std::vector<TRequestParameters> more) {
  first.MoreObjects = std::move(more);
  return first;
}

// The value, _STATE and flags of a discrete point with a status octet.
std::vector<std::string> StatusPoint(const std::string& base, uint8_t octet) {
  // Bit 7 of the status octet is the value and the low seven bits are _STATE, so 0x81 gives value
  // 1 and _STATE 1, while the flags come from the full octet.
  return Join({{base + "=u32:" + std::to_string(octet >> 7), base + "_STATE=u8:" + std::to_string(octet & 0x7F)},
               Flags(base, octet)});
}

TEST(ResponseDecoder, EachObjectOfAReadOfSeveralNamesItsOwnPoints) {
  // A range 0..1 naming FLOW and LEVEL, and a read of group 1 without indexes naming PUMP and
  // VALVE by position.
  const TRequestParameters analogs = Range(0x1E00, 0, 1, {"FLOW", "LEVEL"});
  const TRequestParameters binaries = Read(0x0100, {"PUMP", "VALVE"});
  // A point is matched to an asked object by its exact ObjVar first: in the WIDE and NARROW case
  // 30.3 takes WIDE and 30.4 takes NARROW, even though 30.3 comes first. An object that was not
  // asked for, such as 20.5, keeps the default names. In the range case, points 5, 8 and 4 become
  // A, AI8 and AI4 because only 5 to 7 are named.
  const std::vector<TSeveralObjectsCase> cases = {
      {"in the order asked; a point past the names falls back",
       ReadOf(analogs, {binaries}),
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x0B, 0x00,  //
                 0x01, 0x01, 0x00, 0x00, 0x02, 0b101}),
       {"FLOW=i16:10", "LEVEL=i16:11", "PUMP=u32:1", "VALVE=u32:0", "DI2=u32:1"}},
      {"in the other order",
       ReadOf(analogs, {binaries}),
       Fragment({0x01, 0x01, 0x00, 0x00, 0x01, 0b01,  //
                 0x1E, 0x04, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x0B, 0x00}),
       {"PUMP=u32:1", "VALVE=u32:0", "FLOW=i16:10", "LEVEL=i16:11"}},
      {"an object nobody asked for keeps the default names",
       ReadOf(analogs, {binaries}),
       Fragment({0x14, 0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  //
                 0x01, 0x01, 0x00, 0x00, 0x00, 0b1}),
       {"CNT0=u32:3", "PUMP=u32:1"}},
      {"the same ObjVar before another variation of its group",
       ReadOf(Range(0x1E04, 0, 0, {"NARROW"}), {Range(0x1E03, 0, 0, {"WIDE"})}),
       Fragment({0x1E, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
                 0x1E, 0x04, 0x00, 0x00, 0x00, 0x02, 0x00}),
       {"WIDE=i32:1", "NARROW=i16:2"}},
      {"a range names Start to End, in whatever order they come",
       ReadOf(Range(0x1E00, 5, 7, {"A", "B", "C"}), {binaries}),
       Fragment({0x1E, 0x04, 0x00, 0x07, 0x07, 0x07, 0x00,  //
                 0x1E, 0x04, 0x17, 0x03, 0x05, 0x05, 0x00, 0x08, 0x08, 0x00, 0x04, 0x04, 0x00}),
       {"C=i16:7", "A=i16:5", "AI8=i16:8", "AI4=i16:4"}},
      {"an index list names its indexes in the order listed",
       ReadOf(binaries, {IndexList(0x1E04, {9, 3}, {"N9", "N3"})}),
       Fragment({0x1E, 0x04, 0x17, 0x03, 0x03, 0x03, 0x00, 0x09, 0x09, 0x00, 0x04, 0x04, 0x00}),
       {"N3=i16:3", "N9=i16:9", "AI4=i16:4"}},
      // A class read names no indexes: its names go by position over the
      // points that answer it, static ones class 0, events classes 1 to 3.
      {"class reads name the data of their kind in order; a read of the group goes first",
       ReadOf(analogs, {Read(0x3C01, {"S1"}), Read(0x3C02, {"E1", "E2"})}),
       Fragment({0x02, 0x01, 0x17, 0x02, 0x01, 0x81, 0x00, 0x01,                    //
                 0x1E, 0x04, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x0B, 0x00,              //
                 0x01, 0x01, 0x00, 0x03, 0x03, 0b1,                                 //
                 0x20, 0x01, 0x17, 0x01, 0x01, 0x01, 0x0C, 0x00, 0x00, 0x00}),
       Join({StatusPoint("E1", 0x81), StatusPoint("E2", 0x01), {"FLOW=i16:10", "LEVEL=i16:11", "S1=u32:1"},
             FlaggedPoint("AI1", 1, "i32:12")})},
  };
  for (const TSeveralObjectsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run;
    // The assignment copies into the member that Context.Request already points to, so the decoder
    // sees the case's request without rewiring the context.
    run.Request = c.Request;
    EXPECT_EQ(run.Points(c.Fragment), c.Values);
    EXPECT_EQ(run.Log, std::vector<std::string>{});
  }
}

// Errors: the log line each gives and the points decoded before it, which
// stay.
struct TErrorCase {
  const char* Name;
  TOctets Fragment;
  std::vector<std::string> Points;
  std::vector<std::string> Log;
  // False only where nothing at all may be appended, not even the header values.
  bool HeaderValues = true;
};

TEST(ResponseDecoder, ErrorsAndThePointsBeforeThem) {
  // Each error ends the walk with the points found before it kept, including partial ones: in the
  // cut-short 30.1 value, _STATE and the flags are already listed though the value is missing. The
  // pos number names the failing length check, as the case names show: 1 object header, 3 range, 7
  // count, 10 value, 11 time, 12 packed octet, 14 prefix.
  const std::vector<TErrorCase> cases = {
      {"a fragment shorter than its application header",
       {0xC1, 0x81, 0x00},
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E01: invalid user data length"},
       false},
      // File transport (70.5) has points of no fixed size: nothing after
      // it can be found.
      {"an object of unknown size stops the walk, the points before it stay",
       Fragment({0x1E, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x46, 0x05, 0x5B, 0x01, 0x06, 0x00, 0x00, 0x00,
                 0x00, 0x00, 0x1E, 0x03, 0x00, 0x01, 0x01, 0x02, 0x00, 0x00, 0x00}),
       {"AI0=i32:1"},
       {"E Invalid response from 4 on read ObjVar 0x4605: Unsupported ObjVar"}},
      {"an object of unknown size as the first object keeps the header values",
       Fragment({0x46, 0x05, 0x5B, 0x01}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x4605: Unsupported ObjVar"}},
      {"qualifier with range code above 9",
       Fragment({0x1E, 0x01, 0x0B}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E01: unsupported qualifier code: 11"}},
      // The octets after a malformed header are point data, not the next
      // header: here they would read as 10.1 "all", then DO0 = 1.
      {"prefix code 4 ends the walk at its header",
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00,  //
                 0x1E, 0x04, 0x47, 0x01, 0x0A, 0x01, 0x06, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x01}),
       {"AI0=i16:5"},
       {"E Invalid response from 4 on read ObjVar 0x1E04: unsupported index size: 4 at offset 12"}},
      {"prefix code 7 ends the walk even with a count of 0",
       Fragment({0x1E, 0x04, 0x77, 0x00, 0x1E, 0x04, 0x06}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E04: unsupported index size: 7 at offset 5"}},
      {"a 1-octet range with stop one below start ends the walk",
       Fragment({0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00,  //
                 0x1E, 0x02, 0x00, 0x05, 0x04, 0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x27, 0xBB, 0x00, 0x00}),
       FlaggedPoint("AI0", 1, "i32:5"),
       {"E Invalid response from 4 on read ObjVar 0x1E02: empty range (stop below start) at offset 15"}},
      {"a 2-octet range with stop one below start ends the walk",
       Fragment({0x1E, 0x04, 0x01, 0x00, 0x01, 0xFF, 0x00, 0x1E, 0x04, 0x06}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E04: empty range (stop below start) at offset 5"}},
      {"a 4-octet virtual range with stop one below start ends the walk",
       Fragment({0x1E, 0x04, 0x05, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x1E, 0x04, 0x06}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E04: empty range (stop below start) at offset 5"}},
      // Counted on, such a stop wraps to a huge number of points, read from
      // the octets of the headers after it.
      {"a 1-octet range with stop further below start ends the walk",
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00,  //
                 0x1E, 0x02, 0x00, 0x05, 0x03, 0x1E, 0x02, 0x00, 0x00, 0x00, 0x01, 0x07, 0x00}),
       {"AI0=i16:5"},
       {"E Invalid response from 4 on read ObjVar 0x1E02: empty range (stop below start) at offset 12"}},
      {"a 2-octet range with stop further below start ends the walk",
       Fragment({0x1E, 0x04, 0x01, 0x05, 0x01, 0x03, 0x00, 0x01, 0x00, 0x02, 0x00}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E04: empty range (stop below start) at offset 5"}},
      {"a 4-octet range with stop further below start ends the walk",
       Fragment({0x1E, 0x04, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E04: empty range (stop below start) at offset 5"}},
      {"a 4-octet range 0..FFFFFFFF reads until a check fails",
       Fragment({0x1E, 0x04, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x1E}),
       {"AI0=i16:5"},
       {"E Invalid data packet length (rec: 0, pos: 9, offset: 18, len: 2)"}},
      {"a value cut short: check 10 at offset 11",
       Fragment({0x1E, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF}),
       Join({{"AI0_STATE=u8:1"}, Flags("AI0", 1)}),
       {"E Invalid data packet length (rec: 0, pos: 10, offset: 11, len: 4)"}},
      {"an object header cut short: check 1",
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x1E}),
       {"AI0=i16:5"},
       {"E Invalid data packet length (rec: 0, pos: 1, offset: 12, len: 3)"}},
      {"a range cut short: check 3",
       Fragment({0x1E, 0x04, 0x01, 0x00, 0x00, 0x05}),
       {},
       {"E Invalid data packet length (rec: 0, pos: 3, offset: 8, len: 4)"}},
      {"a count cut short: check 7",
       Fragment({0x1E, 0x04, 0x09, 0x01}),
       {},
       {"E Invalid data packet length (rec: 0, pos: 7, offset: 8, len: 4)"}},
      {"a prefix cut short ends the object: check 14",
       Fragment({0x1E, 0x04, 0x28, 0x01, 0x00, 0x05}),
       {},
       {"E Invalid data packet length (rec: 0, pos: 14, offset: 10, len: 2)",
        "E Invalid data packet length (rec: 0, pos: 1, offset: 10, len: 3)"}},
      {"a packed octet missing: check 12",
       Fragment({0x01, 0x01, 0x00, 0x00, 0x08, 0xFF}),
       {"DI0=u32:1", "DI1=u32:1", "DI2=u32:1", "DI3=u32:1", "DI4=u32:1", "DI5=u32:1", "DI6=u32:1", "DI7=u32:1"},
       {"E Invalid data packet length (rec: 0, pos: 12, offset: 11, len: 1)"}},
      {"a time cut short: check 11",
       Fragment({0x02, 0x02, 0x17, 0x01, 0x00, 0x01, 0x00, 0x00}),
       Join({{"DI0=u32:0", "DI0_STATE=u8:1"}, Flags("DI0", 0x01)}),
       {"E Invalid data packet length (rec: 0, pos: 11, offset: 11, len: 6)"}},
  };
  // A fresh run per case: List.Count() > 0 tells whether header values were added before the
  // error.
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run;
    const std::vector<std::string> points = run.Points(c.Fragment);
    EXPECT_EQ(points, c.Points);
    EXPECT_EQ(run.List.Count() > 0, c.HeaderValues);
    EXPECT_EQ(run.Log, c.Log);
  }
}

// The IIN2 bits are logged as one response error naming the request's
// ObjVar; the objects that follow are decoded all the same (an event
// buffer overflow still carries the events that were kept).
TEST(ResponseDecoder, Iin2BitsAreLoggedAndTheObjectsStillDecoded) {
  // Each set bit among bits 0 to 5 adds its text to one line, in bit order and joined with ", ".
  // The line names the request's ObjVar 0x1E01, not that of an object in the fragment. 0x08 is bit
  // 3, 0x03 is bits 0 and 1, and 0x3C is bits 2 to 5, while 0xC0 logs nothing. The IIN line comes
  // before any error from the objects.
  const struct {
    const char* Name;
    TOctets Fragment;
    std::vector<std::string> Points;
    std::vector<std::string> Log;
  } cases[] = {
      {"bit 3 with the events it carries",
       Fragment({0x02, 0x01, 0x17, 0x02, 0x03, 0x81, 0x07, 0x01}, 0x00, 0x08),
       Join({{"DI3=u32:1", "DI3_STATE=u8:1"}, Flags("DI3", 0x81), {"DI7=u32:0", "DI7_STATE=u8:1"}, Flags("DI7", 0x01)}),
       {"E Invalid response from 4 on read ObjVar 0x1E01: Event buffer overflow"}},
      {"bits 0 and 1 before an object that carries no points",
       Fragment({0x3C, 0x02, 0x06, 0x1E, 0x04, 0x00, 0x02, 0x02, 0x09, 0x00}, 0x00, 0x03),
       {"AI2=i16:9"},
       {"E Invalid response from 4 on read ObjVar 0x1E01: Function code not supported, Object unknown"}},
      {"bits 2 to 5, then an error in the objects",
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x46, 0x05, 0x06}, 0x00, 0x3C),
       {"AI0=i16:5"},
       {"E Invalid response from 4 on read ObjVar 0x1E01: Parameter error, Event buffer overflow, "
        "Already executing, Configuration corrupt",
        "E Invalid response from 4 on read ObjVar 0x4605: Unsupported ObjVar"}},
      {"bits 6 and 7 are no error",
       Fragment({0x1E, 0x04, 0x00, 0x01, 0x01, 0x03, 0x00}, 0x00, 0xC0),
       {"AI1=i16:3"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run;
    EXPECT_EQ(run.Points(c.Fragment), c.Points);
    EXPECT_EQ(run.Log, c.Log);
    ASSERT_GT(run.List.Count(), 6);
    // Index 6 of the dump is IIN2, checked against the octet the case put into the fragment.
    EXPECT_EQ(Dump(run.List)[6], "IIN2=u8:" + std::to_string(c.Fragment[3]));
    EXPECT_EQ(run.Added, run.List.Count());
  }
}

TEST(ResponseDecoder, Iin2BitsWithoutObjectsGiveTheLineAndNoValues) {
  TDecodeRun run;
  // With IIN2 bits set but no objects, the error line is still logged, but no values at all are
  // added, not even the header values.
  EXPECT_EQ(run.Decode(Fragment({}, 0x00, 0x03)), std::vector<std::string>{});
  EXPECT_EQ(run.Added, 0);
  EXPECT_EQ(run.Log, std::vector<std::string>{
                         "E Invalid response from 4 on read ObjVar 0x1E01: Function code not supported, Object unknown"});
}

TEST(ResponseDecoder, AnApplicationHeaderAloneGivesNothing) {
  TDecodeRun run;
  // The four-octet application header alone adds no values and logs nothing.
  EXPECT_EQ(run.Decode(Fragment({})), std::vector<std::string>{});
  EXPECT_EQ(run.Added, 0);
  EXPECT_TRUE(run.Log.empty());
}

TEST(ResponseDecoder, UserDataOfOneFrameCountsItsTransportHeader) {
  TDecodeRun run;
  // An empty buffer is accepted without a log line.
  DecodeUserData(TOctets{}, run.Context, run.List);
  EXPECT_TRUE(run.Log.empty());  // no user data: nothing to say
  // The first octet is the transport header, so only three application octets remain, which is too
  // short and gives the user-data length error.
  DecodeUserData(TOctets{0xC0, 0xC1, 0x81, 0x00}, run.Context, run.List);
  EXPECT_EQ(run.Log, std::vector<std::string>{"E Invalid response from 4 on read ObjVar 0x1E01: invalid user data length"});
  TDecodeRun second({"X"});
  // After the transport octet and the application header comes one 30.4 point of value 5, which
  // takes the single configured name X.
  EXPECT_GT(DecodeUserData(TOctets{0xC0, 0xC1, 0x81, 0x00, 0x00, 0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00},
                           second.Context, second.List),
            0);
  EXPECT_EQ(Dump(second.List).back(), "X=i16:5");
}

TEST(ResponseDecoder, MessagesUseTranslatedTextsThatKeepTheirDirectives) {
  TTextResources texts;
  // This replacement keeps the directives the message is formatted with, so it is used.
  texts.SetText(TTextId::InvalidResponse, "Antwort von %d, ObjVar 0x%.4X: %s");
  // Its directives differ from the ones the length message passes, so the built-in English text is
  // logged instead, as the second expected line shows.
  texts.SetText(TTextId::InvalidDataLength, "Laenge %s %s %s %s");  // directives changed: not used
  TDecodeRun run;
  run.Context.Texts = &texts;
  // 70.5 stops the walk, so the 30.1 header after it is never reached. The second Decode on the
  // same run adds the length error of a header cut short.
  run.Decode(Fragment({0x46, 0x05, 0x06, 0x1E, 0x01}));
  run.Decode(Fragment({0x1E, 0x01}));
  EXPECT_EQ(run.Log, (std::vector<std::string>{"E Antwort von 4, ObjVar 0x4605: Unsupported ObjVar",
                                               "E Invalid data packet length (rec: 0, pos: 1, offset: 5, len: 3)"}));
}

TEST(ResponseDecoder, WithoutRequestStandardValuesOrLog) {
  TDecodeContext context;
  TzymParamsList list;
  // An empty context has no request, no standard values and no log. MEMORY is then taken from the
  // first object header, 1E04, and both addresses are 0. The returned 7 counts six header values
  // and AI0, and the cut-short 0x33 after it is dropped without a log line.
  EXPECT_EQ(DecodeFragment(Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x33}), context, list), 7);
  EXPECT_EQ(Dump(list), (std::vector<std::string>{"SOURCE_ADDRESS=u16:0", "TARGET_ADDRESS=u16:0", "MEMORY=str:1E04",
                                                  "MEMORY_ADDRESS=u32:0", "IIN1=u8:0", "IIN2=u8:0", "AI0=i16:5"}));
}

// One case per object of the catalogue beyond the first classes: double-bit
// inputs, output and command events, frozen and floating-point analogs,
// time objects, internal indications, integers and octet strings.
TEST(ResponseDecoder, EveryObjectKindOfTheCatalogue) {
  // Double bits take two bits per point, lowest first: 0b11100100 gives 0, 1, 2, 3. In 3.2 the
  // state is bits 6 and 7 of 0xE1, which is 3, and _STATE is the low six bits, 0x21 or 33. Output
  // events take the state from bit 7, so 0xA3 gives 1 and _STATE 35, with five flags. 12.1 reports
  // only the control code and the status octet. 13.x gives no flags.
  const std::vector<TLayoutCase> cases = {
      {"3.1 packed double bits, four points an octet",
       {},
       FragmentOf({0x03, 0x01, 0x00, 0x00, 0x05, 0b11100100, 0b00001001}),
       {"DBI0=u32:0", "DBI1=u32:1", "DBI2=u32:2", "DBI3=u32:3", "DBI4=u32:1", "DBI5=u32:2"}},
      {"3.2 state in bits 6 and 7, six flags",
       {},
       FragmentOf({0x03, 0x02, 0x00, 0x02, 0x02, 0xE1}),
       Join({{"DBI2=u32:3", "DBI2_STATE=u8:33"}, Flags("DBI2", 0xE1)})},
      {"4.1 double-bit event: off",
       {},
       FragmentOf({0x04, 0x01, 0x17, 0x01, 0x04, 0x41}),
       Join({{"DBI4=u32:1", "DBI4_STATE=u8:1"}, Flags("DBI4", 0x41)})},
      {"4.2 double-bit event with time: on",
       {},
       FragmentOf(Cat({{0x04, 0x02, 0x17, 0x01, 0x04, 0x81}, kDayOne})),
       Join({{"DBI4=u32:2", "DBI4_STATE=u8:1"}, Flags("DBI4", 0x81), {"DBI4_TIME=" + kDayOneDate}})},
      {"4.3 relative time added to the common time of occurrence (51.1)",
       {},
       FragmentOf(Cat({{0x33, 0x01, 0x07, 0x01}, kDayOne, {0x04, 0x03, 0x17, 0x01, 0x07, 0x81, 0xE8, 0x03}})),
       Join({{"DBI7=u32:2", "DBI7_STATE=u8:1"}, Flags("DBI7", 0x81), {"DBI7_TIME=date:25570.000012"}})},
      {"11.1 output event: state in bit 7, flag bits 0 to 4",
       {},
       FragmentOf({0x0B, 0x01, 0x17, 0x01, 0x03, 0xA3}),
       Join({{"DO3=u32:1", "DO3_STATE=u8:35"}, FirstFlags("DO3", 0xA3, 5)})},
      {"11.2 output event with time",
       {},
       FragmentOf(Cat({{0x0B, 0x02, 0x17, 0x01, 0x03, 0x01}, kDayOne})),
       Join({{"DO3=u32:0", "DO3_STATE=u8:1"}, FirstFlags("DO3", 0x01, 5), {"DO3_TIME=" + kDayOneDate}})},
      {"12.1 control relay output block echo: control code and status",
       {},
       FragmentOf({0x0C, 0x01, 0x17, 0x01, 0x02, 0x03, 0x01, 0x64, 0x00, 0x00, 0x00, 0xC8, 0x00, 0x00, 0x00, 0x04}),
       {"CROB2=u8:3", "CROB2_STATE=u8:4"}},
      {"13.1 command event: commanded state and status, no flags",
       {},
       FragmentOf({0x0D, 0x01, 0x17, 0x01, 0x05, 0x81}),
       {"DOC5=u32:1", "DOC5_STATE=u8:1"}},
      {"13.2 command event with time",
       {},
       FragmentOf(Cat({{0x0D, 0x02, 0x17, 0x01, 0x05, 0x04}, kDayOne})),
       {"DOC5=u32:0", "DOC5_STATE=u8:4", "DOC5_TIME=" + kDayOneDate}},
      {"23.1 frozen counter event, 32-bit",
       {},
       FragmentOf({0x17, 0x01, 0x17, 0x01, 0x02, 0x01, 0x0A, 0x00, 0x00, 0x80}),
       FlaggedPoint("CNT2", 1, "u32:2147483658")},
      {"23.2 frozen counter event, 16-bit",
       {},
       FragmentOf({0x17, 0x02, 0x17, 0x01, 0x02, 0x21, 0xFF, 0xFF}),
       FlaggedPoint("CNT2", 0x21, "u16:65535")},
      {"23.5 frozen counter event with time, 32-bit",
       {},
       FragmentOf(Cat({{0x17, 0x05, 0x17, 0x01, 0x02, 0x01, 0x0A, 0x00, 0x00, 0x00}, kDayOne})),
       Join({FlaggedPoint("CNT2", 1, "u32:10"), {"CNT2_TIME=" + kDayOneDate}})},
      {"23.6 frozen counter event with time, 16-bit",
       {},
       FragmentOf(Cat({{0x17, 0x06, 0x17, 0x01, 0x02, 0x01, 0x0A, 0x00}, kDayOne})),
       Join({FlaggedPoint("CNT2", 1, "u16:10"), {"CNT2_TIME=" + kDayOneDate}})},
      {"31.7 frozen analog, single",
       {},
       FragmentOf(Cat({{0x1F, 0x07, 0x00, 0x01, 0x01, 0x01}, kSingle1p5})),
       FlaggedPoint("AI1", 1, "f64:1.5")},
      {"31.8 frozen analog, double",
       {},
       FragmentOf(Cat({{0x1F, 0x08, 0x00, 0x01, 0x01, 0x01}, kDoubleMinus2p25})),
       FlaggedPoint("AI1", 1, "f64:-2.25")},
      {"32.5 analog event, single",
       {},
       FragmentOf(Cat({{0x20, 0x05, 0x17, 0x01, 0x03, 0x01}, kSingle1p5})),
       FlaggedPoint("AI3", 1, "f64:1.5")},
      {"32.6 analog event, double",
       {},
       FragmentOf(Cat({{0x20, 0x06, 0x17, 0x01, 0x03, 0x01}, kDoubleMinus2p25})),
       FlaggedPoint("AI3", 1, "f64:-2.25")},
      {"32.7 analog event, single with time",
       {},
       FragmentOf(Cat({{0x20, 0x07, 0x17, 0x01, 0x03, 0x41}, kSingle1p5, kDayOne})),
       Join({FlaggedPoint("AI3", 0x41, "f64:1.5"), {"AI3_TIME=" + kDayOneDate}})},
      {"32.8 analog event, double with time",
       {},
       FragmentOf(Cat({{0x20, 0x08, 0x17, 0x01, 0x03, 0x01}, kDoubleMinus2p25, kDayOne})),
       Join({FlaggedPoint("AI3", 1, "f64:-2.25"), {"AI3_TIME=" + kDayOneDate}})},
      {"33.1 frozen analog event, 32-bit signed",
       {},
       FragmentOf({0x21, 0x01, 0x17, 0x01, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}),
       FlaggedPoint("AI0", 1, "i32:-1")},
      {"33.2 frozen analog event, 16-bit signed",
       {},
       FragmentOf({0x21, 0x02, 0x17, 0x01, 0x00, 0x01, 0xFE, 0xFF}),
       FlaggedPoint("AI0", 1, "i16:-2")},
      {"33.3 frozen analog event, 32-bit with time",
       {},
       FragmentOf(Cat({{0x21, 0x03, 0x17, 0x01, 0x00, 0x01, 0x07, 0x00, 0x00, 0x00}, kDayOne})),
       Join({FlaggedPoint("AI0", 1, "i32:7"), {"AI0_TIME=" + kDayOneDate}})},
      {"33.4 frozen analog event, 16-bit with time",
       {},
       FragmentOf(Cat({{0x21, 0x04, 0x17, 0x01, 0x00, 0x01, 0x07, 0x00}, kDayOne})),
       Join({FlaggedPoint("AI0", 1, "i16:7"), {"AI0_TIME=" + kDayOneDate}})},
      {"33.5 frozen analog event, single",
       {},
       FragmentOf(Cat({{0x21, 0x05, 0x17, 0x01, 0x00, 0x01}, kSingle1p5})),
       FlaggedPoint("AI0", 1, "f64:1.5")},
      {"33.6 frozen analog event, double",
       {},
       FragmentOf(Cat({{0x21, 0x06, 0x17, 0x01, 0x00, 0x01}, kDoubleMinus2p25})),
       FlaggedPoint("AI0", 1, "f64:-2.25")},
      {"33.7 frozen analog event, single with time",
       {},
       FragmentOf(Cat({{0x21, 0x07, 0x17, 0x01, 0x00, 0x01}, kSingle1p5, kDayOne})),
       Join({FlaggedPoint("AI0", 1, "f64:1.5"), {"AI0_TIME=" + kDayOneDate}})},
      {"33.8 frozen analog event, double with time",
       {},
       FragmentOf(Cat({{0x21, 0x08, 0x17, 0x01, 0x00, 0x01}, kDoubleMinus2p25, kDayOne})),
       Join({FlaggedPoint("AI0", 1, "f64:-2.25"), {"AI0_TIME=" + kDayOneDate}})},
      {"34.3 single deadband, no flag",
       {},
       FragmentOf({0x22, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41}),
       {"AI0=f64:10"}},
      {"42.1 analog output event, 32-bit",
       {},
       FragmentOf({0x2A, 0x01, 0x17, 0x01, 0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}),
       FlaggedPoint("AO1", 1, "i32:-1")},
      {"42.2 analog output event, 16-bit",
       {},
       FragmentOf({0x2A, 0x02, 0x17, 0x01, 0x01, 0x01, 0x05, 0x00}),
       FlaggedPoint("AO1", 1, "i16:5")},
      {"42.3 analog output event, 32-bit with time",
       {},
       FragmentOf(Cat({{0x2A, 0x03, 0x17, 0x01, 0x01, 0x01, 0x05, 0x00, 0x00, 0x00}, kDayOne})),
       Join({FlaggedPoint("AO1", 1, "i32:5"), {"AO1_TIME=" + kDayOneDate}})},
      {"42.4 analog output event, 16-bit with time",
       {},
       FragmentOf(Cat({{0x2A, 0x04, 0x17, 0x01, 0x01, 0x01, 0x05, 0x00}, kDayOne})),
       Join({FlaggedPoint("AO1", 1, "i16:5"), {"AO1_TIME=" + kDayOneDate}})},
      {"42.5 analog output event, single",
       {},
       FragmentOf(Cat({{0x2A, 0x05, 0x17, 0x01, 0x01, 0x01}, kSingle1p5})),
       FlaggedPoint("AO1", 1, "f64:1.5")},
      {"42.6 analog output event, double",
       {},
       FragmentOf(Cat({{0x2A, 0x06, 0x17, 0x01, 0x01, 0x01}, kDoubleMinus2p25})),
       FlaggedPoint("AO1", 1, "f64:-2.25")},
      {"42.7 analog output event, single with time",
       {},
       FragmentOf(Cat({{0x2A, 0x07, 0x17, 0x01, 0x01, 0x01}, kSingle1p5, kDayOne})),
       Join({FlaggedPoint("AO1", 1, "f64:1.5"), {"AO1_TIME=" + kDayOneDate}})},
      {"42.8 analog output event, double with time",
       {},
       FragmentOf(Cat({{0x2A, 0x08, 0x17, 0x01, 0x01, 0x01}, kDoubleMinus2p25, kDayOne})),
       Join({FlaggedPoint("AO1", 1, "f64:-2.25"), {"AO1_TIME=" + kDayOneDate}})},
      {"43.1 analog command event: status code, then the value",
       {},
       FragmentOf({0x2B, 0x01, 0x17, 0x01, 0x01, 0x84, 0xFF, 0xFF, 0xFF, 0xFF}),
       {"AOC1_STATE=u8:4", "AOC1=i32:-1"}},
      {"43.2 analog command event, 16-bit",
       {},
       FragmentOf({0x2B, 0x02, 0x17, 0x01, 0x01, 0x00, 0x05, 0x00}),
       {"AOC1_STATE=u8:0", "AOC1=i16:5"}},
      {"43.3 analog command event, 32-bit with time",
       {},
       FragmentOf(Cat({{0x2B, 0x03, 0x17, 0x01, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00}, kDayOne})),
       {"AOC1_STATE=u8:0", "AOC1=i32:5", "AOC1_TIME=" + kDayOneDate}},
      {"43.4 analog command event, 16-bit with time",
       {},
       FragmentOf(Cat({{0x2B, 0x04, 0x17, 0x01, 0x01, 0x00, 0x05, 0x00}, kDayOne})),
       {"AOC1_STATE=u8:0", "AOC1=i16:5", "AOC1_TIME=" + kDayOneDate}},
      {"43.5 analog command event, single",
       {},
       FragmentOf(Cat({{0x2B, 0x05, 0x17, 0x01, 0x01, 0x00}, kSingle1p5})),
       {"AOC1_STATE=u8:0", "AOC1=f64:1.5"}},
      {"43.6 analog command event, double",
       {},
       FragmentOf(Cat({{0x2B, 0x06, 0x17, 0x01, 0x01, 0x00}, kDoubleMinus2p25})),
       {"AOC1_STATE=u8:0", "AOC1=f64:-2.25"}},
      {"43.7 analog command event, single with time",
       {},
       FragmentOf(Cat({{0x2B, 0x07, 0x17, 0x01, 0x01, 0x00}, kSingle1p5, kDayOne})),
       {"AOC1_STATE=u8:0", "AOC1=f64:1.5", "AOC1_TIME=" + kDayOneDate}},
      {"43.8 analog command event, double with time",
       {},
       FragmentOf(Cat({{0x2B, 0x08, 0x17, 0x01, 0x01, 0x00}, kDoubleMinus2p25, kDayOne})),
       {"AOC1_STATE=u8:0", "AOC1=f64:-2.25", "AOC1_TIME=" + kDayOneDate}},
      {"50.1 time and date as a value",
       {},
       FragmentOf(Cat({{0x32, 0x01, 0x07, 0x01}, kDayOne})),
       {"TIME0=" + kDayOneDate}},
      {"50.3 last recorded time as a value",
       {},
       FragmentOf(Cat({{0x32, 0x03, 0x07, 0x01}, kDayOne})),
       {"RECTIME0=" + kDayOneDate}},
      {"51.1 without a relative time after it gives nothing and takes no name",
       {"N1"},
       FragmentOf(Cat({{0x33, 0x01, 0x07, 0x01}, kDayOne, {0x1E, 0x04, 0x00, 0x02, 0x02, 0x09, 0x00}})),
       {"N1=i16:9"}},
      {"51.2 unsynchronized, the largest relative time",
       {},
       FragmentOf(Cat({{0x33, 0x02, 0x07, 0x01}, kDayOne, {0x02, 0x03, 0x17, 0x01, 0x02, 0x80, 0xFF, 0xFF}})),
       Join({{"DI2=u32:1", "DI2_STATE=u8:0"}, Flags("DI2", 0x80), {"DI2_TIME=date:25570.000759"}})},
      {"51.1 at the top of 48 bits: the sum does not wrap",
       {},
       FragmentOf({0x33, 0x01, 0x07, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  //
                   0x02, 0x03, 0x17, 0x01, 0x02, 0x80, 0xFF, 0xFF}),
       Join({{"DI2=u32:1", "DI2_STATE=u8:0"}, Flags("DI2", 0x80), {"DI2_TIME=date:3283381.231206"}})},
      {"a later 51.1 replaces the earlier one",
       {},
       FragmentOf(Cat({{0x33, 0x01, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x01, 0x07, 0x01},
                       kDayOne,
                       {0x02, 0x03, 0x17, 0x01, 0x02, 0x80, 0x00, 0x00}})),
       Join({{"DI2=u32:1", "DI2_STATE=u8:0"}, Flags("DI2", 0x80), {"DI2_TIME=" + kDayOneDate}})},
      {"52.1 coarse delay in milliseconds",
       {},
       FragmentOf({0x34, 0x01, 0x07, 0x01, 0x02, 0x00}),
       {"DELAY0=u32:2000"}},
      {"52.2 fine delay",
       {},
       FragmentOf({0x34, 0x02, 0x07, 0x01, 0xF4, 0x01}),
       {"DELAY0=u16:500"}},
      {"80.1 internal indications as packed points",
       {},
       FragmentOf({0x50, 0x01, 0x00, 0x00, 0x0F, 0x90, 0x01}),
       {"IIN_BIT0=u32:0", "IIN_BIT1=u32:0", "IIN_BIT2=u32:0", "IIN_BIT3=u32:0", "IIN_BIT4=u32:1",
        "IIN_BIT5=u32:0", "IIN_BIT6=u32:0", "IIN_BIT7=u32:1", "IIN_BIT8=u32:1", "IIN_BIT9=u32:0",
        "IIN_BIT10=u32:0", "IIN_BIT11=u32:0", "IIN_BIT12=u32:0", "IIN_BIT13=u32:0", "IIN_BIT14=u32:0",
        "IIN_BIT15=u32:0"}},
      {"102.1 unsigned 8-bit integers",
       {},
       FragmentOf({0x66, 0x01, 0x00, 0x03, 0x04, 0x07, 0xFF}),
       {"UINT3=u8:7", "UINT4=u8:255"}},
      {"110.5 octet string: the variation is the length",
       {},
       FragmentOf({0x6E, 0x05, 0x00, 0x01, 0x01, 'H', 'e', 'l', 'l', 'o'}),
       {"OSTR1=str:Hello"}},
      {"111.3 octet string event with an index prefix",
       {},
       FragmentOf({0x6F, 0x03, 0x17, 0x01, 0x02, 'a', 'b', 'c'}),
       {"OSTR2=str:abc"}},
  };
  // A fresh run per case, and none of these objects may log anything.
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run(c.Names);
    EXPECT_EQ(run.Points(c.Fragment), c.Values);
    EXPECT_EQ(run.Log, std::vector<std::string>{});
  }
}

TEST(ResponseDecoder, OctetStringsOfTheLongestLength) {
  // Variation 0xFF asks for the longest octet string, 255 octets, over the range 0..0.
  TOctets objects = {0x6E, 0xFF, 0x00, 0x00, 0x00};
  objects.insert(objects.end(), 255, 'x');
  TDecodeRun run;
  EXPECT_EQ(run.Points(FragmentOf(objects)), std::vector<std::string>{"OSTR0=str:" + std::string(255, 'x')});
  EXPECT_TRUE(run.Log.empty());
}

// An object of fixed size that the catalogue does not name is read past
// with a warning, and the objects after it are decoded.
TEST(ResponseDecoder, ObjectsNotNamedAreSkipped) {
  // The skipped octet count includes any index prefix. 41.1 with a 1-octet prefix and five more
  // octets skips 6, 50.4 skips 11 per point over 0..1 for 22, 112.3 skips a 2-octet prefix plus 3
  // octets for 5, and 110.0 skips 0. Each skip warns with a "W " line and the walk then goes on to
  // the next header.
  const std::vector<TErrorCase> cases = {
      {"41.1 between two analog objects",
       FragmentOf({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00,                          //
                   0x29, 0x01, 0x17, 0x01, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00,    //
                   0x1E, 0x04, 0x00, 0x01, 0x01, 0x07, 0x00}),
       {"AI0=i16:5", "AI1=i16:7"},
       {"W Object 0x2901 from 4 not decoded: 6 octets skipped"}},
      {"50.4 over a range, 11 octets each",
       FragmentOf(Cat({{0x32, 0x04, 0x00, 0x00, 0x01}, TOctets(22, 0xAA), {0x14, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00}})),
       {"CNT0=u16:3"},
       {"W Object 0x3204 from 4 not decoded: 22 octets skipped"}},
      {"112.3 virtual terminal output: the variation is the length",
       FragmentOf({0x70, 0x03, 0x28, 0x01, 0x00, 0x00, 0x00, 0x41, 0x42, 0x43, 0x14, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00}),
       {"CNT0=u16:3"},
       {"W Object 0x7003 from 4 not decoded: 5 octets skipped"}},
      {"110.0 carries no octets to name",
       FragmentOf({0x6E, 0x00, 0x00, 0x00, 0x03, 0x14, 0x06, 0x00, 0x00, 0x00, 0x03, 0x00}),
       {"CNT0=u16:3"},
       {"W Object 0x6E00 from 4 not decoded: 0 octets skipped"}},
      {"a skipped object cut short ends the walk, the points before stay",
       FragmentOf({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x29, 0x04, 0x07, 0x02, 0x00, 0x00, 0x00}),
       {"AI0=i16:5"},
       {"E Invalid data packet length (rec: 0, pos: 18, offset: 16, len: 18)"}},
  };
  // Unlike the error cases, this loop does not check whether header values are present.
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run;
    EXPECT_EQ(run.Points(c.Fragment), c.Points);
    EXPECT_EQ(run.Log, c.Log);
  }
}

// Relative times count from the common time of occurrence of the same
// fragment; without one there is no time to report.
TEST(ResponseDecoder, CommonTimeBelongsToOneFragment) {
  // The first fragment only sets a common time. The second fragment has none of its own, so its
  // 4.3 relative time gets no _TIME and the dump ends with the last flag.
  TDecodeRun run;
  run.Decode(FragmentOf(Cat({{0x33, 0x01, 0x07, 0x01}, kDayOne})));
  const auto values = run.Points(FragmentOf({0x04, 0x03, 0x17, 0x01, 0x01, 0x41, 0x10, 0x00}));
  // The 0x41 status has bit 5 clear, so the chatter filter flag is False.
  EXPECT_EQ(values.back(), "DBI1_CHATTER_FILTER=bool:False");
}

}  // namespace
}  // namespace zym
