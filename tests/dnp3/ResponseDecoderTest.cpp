// Response fragments written out as octets, and the named values and log
// lines each must give.
#include "dnp3/ResponseDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/zymFormat.h"

namespace zym {
namespace {

using TOctets = std::vector<uint8_t>;

// "NAME=type:value" for every item of the list, in order.
std::string TypeTag(uint16_t type) {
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

  explicit TDecodeRun(std::vector<std::string> names = {}, uint16_t memory = 0x1E01, int32_t start = 0) {
    Request.Memory = memory;
    Request.Start = start;
    Request.Names = std::move(names);
    Context.Request = &Request;
    Context.LinkSrc = 4;
    Context.LinkDest = 3;
    Context.SourceAddressOption = 1;
    Context.StandardValues = [](TzymParamsList& list) {
      list.Add("DATA_SOURCE_ID", Variant::FromUInt32(77));
      return 1;
    };
    Context.Log = [this](TDecodeLogKind kind, std::string_view text) {
      Log.push_back((kind == TDecodeLogKind::Error ? "E " : "W ") + std::string(text));
    };
  }

  std::vector<std::string> Decode(const TOctets& fragment) {
    Added = DecodeFragment(fragment, Context, List);
    return Dump(List);
  }
  // The values after the seven header values.
  std::vector<std::string> Points(const TOctets& fragment) {
    Decode(fragment);
    std::vector<std::string> all = Dump(List);
    return all.size() > kHeaderValues ? std::vector<std::string>(all.begin() + kHeaderValues, all.end())
                                      : std::vector<std::string>{};
  }
  static constexpr size_t kHeaderValues = 7;  // one standard value here, then six
};

// Application header of a response: FIR, FIN, sequence 1; RESPONSE; IIN.
TOctets Fragment(std::initializer_list<uint8_t> objects, uint8_t iin1 = 0x00, uint8_t iin2 = 0x00) {
  TOctets f;
  f.reserve(4 + objects.size());
  f.insert(f.end(), {0xC1, 0x81, iin1, iin2});
  f.insert(f.end(), objects);
  return f;
}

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

TEST(ResponseDecoder, HeaderValuesOnceAtTheFirstObjectHeader) {
  TDecodeRun run({}, 0x1E01, 7);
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
  for (const auto& c : cases) {
    TDecodeRun run;
    run.Context.SourceAddressOption = c.Option;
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
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run(c.Names);
    EXPECT_EQ(run.Points(c.Fragment), c.Values);
    EXPECT_EQ(run.Log, std::vector<std::string>{});
  }
}

// Every object header numbers its own points: a range from its start, a
// count from 0, a prefix by the prefix.
TEST(ResponseDecoder, PointIndexesFollowEachObjectHeader) {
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
  for (const TLayoutCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDecodeRun run(c.Names);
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
  bool HeaderValues = true;
};

TEST(ResponseDecoder, ErrorsAndThePointsBeforeThem) {
  const std::vector<TErrorCase> cases = {
      {"a fragment shorter than its application header",
       {0xC1, 0x81, 0x00},
       {},
       {"E Invalid response from 4 on read ObjVar 0x1E01: invalid user data length"},
       false},
      {"group 51 stops the walk, the points before it stay",
       Fragment({0x1E, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x33, 0x01, 0x07, 0x01, 0x00, 0x00, 0x00, 0x00,
                 0x00, 0x00}),
       {"AI0=i32:1"},
       {"E Invalid response from 4 on read ObjVar 0x3301: Unsupported ObjVar"}},
      {"group 51 as the first object keeps the header values",
       Fragment({0x33, 0x01, 0x07, 0x01}),
       {},
       {"E Invalid response from 4 on read ObjVar 0x3301: Unsupported ObjVar"}},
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
      {"a stop below the start reads until a check fails",
       Fragment({0x1E, 0x04, 0x00, 0x05, 0x03, 0x01, 0x00, 0x02, 0x00}),
       {"AI5=i16:1", "AI6=i16:2"},
       {"E Invalid data packet length (rec: 0, pos: 9, offset: 14, len: 2)"}},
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
       Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x33, 0x01, 0x06}, 0x00, 0x3C),
       {"AI0=i16:5"},
       {"E Invalid response from 4 on read ObjVar 0x1E01: Parameter error, Event buffer overflow, "
        "Already executing, Configuration corrupt",
        "E Invalid response from 4 on read ObjVar 0x3301: Unsupported ObjVar"}},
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
    EXPECT_EQ(Dump(run.List)[6], "IIN2=u8:" + std::to_string(c.Fragment[3]));
    EXPECT_EQ(run.Added, run.List.Count());
  }
}

TEST(ResponseDecoder, Iin2BitsWithoutObjectsGiveTheLineAndNoValues) {
  TDecodeRun run;
  EXPECT_EQ(run.Decode(Fragment({}, 0x00, 0x03)), std::vector<std::string>{});
  EXPECT_EQ(run.Added, 0);
  EXPECT_EQ(run.Log, std::vector<std::string>{
                         "E Invalid response from 4 on read ObjVar 0x1E01: Function code not supported, Object unknown"});
}

TEST(ResponseDecoder, AnApplicationHeaderAloneGivesNothing) {
  TDecodeRun run;
  EXPECT_EQ(run.Decode(Fragment({})), std::vector<std::string>{});
  EXPECT_EQ(run.Added, 0);
  EXPECT_TRUE(run.Log.empty());
}

TEST(ResponseDecoder, UserDataOfOneFrameCountsItsTransportHeader) {
  TDecodeRun run;
  DecodeUserData(TOctets{}, run.Context, run.List);
  EXPECT_TRUE(run.Log.empty());  // no user data: nothing to say
  DecodeUserData(TOctets{0xC0, 0xC1, 0x81, 0x00}, run.Context, run.List);
  EXPECT_EQ(run.Log, std::vector<std::string>{"E Invalid response from 4 on read ObjVar 0x1E01: invalid user data length"});
  TDecodeRun second({"X"});
  EXPECT_GT(DecodeUserData(TOctets{0xC0, 0xC1, 0x81, 0x00, 0x00, 0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00},
                           second.Context, second.List),
            0);
  EXPECT_EQ(Dump(second.List).back(), "X=i16:5");
}

TEST(ResponseDecoder, MessagesUseTranslatedTextsThatKeepTheirDirectives) {
  TTextResources texts;
  texts.SetText(TTextId::InvalidResponse, "Antwort von %d, ObjVar 0x%.4X: %s");
  texts.SetText(TTextId::InvalidDataLength, "Laenge %s %s %s %s");  // directives changed: not used
  TDecodeRun run;
  run.Context.Texts = &texts;
  run.Decode(Fragment({0x33, 0x01, 0x06, 0x1E, 0x01}));
  run.Decode(Fragment({0x1E, 0x01}));
  EXPECT_EQ(run.Log, (std::vector<std::string>{"E Antwort von 4, ObjVar 0x3301: Unsupported ObjVar",
                                               "E Invalid data packet length (rec: 0, pos: 1, offset: 5, len: 3)"}));
}

TEST(ResponseDecoder, WithoutRequestStandardValuesOrLog) {
  TDecodeContext context;
  TzymParamsList list;
  EXPECT_EQ(DecodeFragment(Fragment({0x1E, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x33}), context, list), 7);
  EXPECT_EQ(Dump(list), (std::vector<std::string>{"SOURCE_ADDRESS=u16:0", "TARGET_ADDRESS=u16:0", "MEMORY=str:1E04",
                                                  "MEMORY_ADDRESS=u32:0", "IIN1=u8:0", "IIN2=u8:0", "AI0=i16:5"}));
}

}  // namespace
}  // namespace zym
