// The typed values of form streams, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "classes/ClassesErrors.h"
#include "classes/Extended.h"
#include "classes/StreamReader.h"
#include "classes/StreamWriter.h"

namespace zym {
namespace {

using Bytes = std::vector<uint8_t>;

// Each value takes the smallest tag that holds it, written little-endian. For example, 9999 is
// 0x270F, so it is written as vaInt16 0F 27, and 128 no longer fits vaInt8.
TEST(StreamValues, IntegersTakeTheNarrowestTag) {
  struct Case {
    int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {vaInt8, 0x00}},
      {-128, {vaInt8, 0x80}},
      {127, {vaInt8, 0x7F}},
      {128, {vaInt16, 0x80, 0x00}},
      {-32768, {vaInt16, 0x00, 0x80}},
      {9999, {vaInt16, 0x0F, 0x27}},
      {65536, {vaInt32, 0x00, 0x00, 0x01, 0x00}},
      {INT32_MIN, {vaInt32, 0x00, 0x00, 0x00, 0x80}},
      {int64_t{1} << 40, {vaInt64, 0, 0, 0, 0, 0, 1, 0, 0}},
  };
  // Each value is written and read back, and the reader must then be exactly at the end.
  for (const auto& c : cases) {
    TWriter w;
    w.WriteInteger(c.value);
    EXPECT_EQ(w.Data(), c.bytes) << c.value;
    TReader r(w.Data());
    EXPECT_EQ(r.ReadInt64(), c.value);
    EXPECT_TRUE(r.AtEnd());
  }
}

// Extended is the 10-byte x87 format: a 64-bit mantissa with an explicit leading bit, then sign
// and a 15-bit exponent. 1.0 has mantissa top byte 0x80 and exponent 0x3FFF, 0.5 has 0x3FFE, and
// -2.0 has 0x4000 with the sign bit, giving C0 00.
TEST(StreamValues, ExtendedFloats) {
  struct Case {
    double value;
    Bytes bytes;
  } cases[] = {
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0.5, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
  };
  for (const auto& c : cases) {
    const auto ext = DoubleToExtended(c.value);
    EXPECT_EQ(Bytes(ext.begin(), ext.end()), c.bytes) << c.value;
  }
  // These must survive exactly, including infinity and the two subnormal doubles, which the wider
  // exponent range holds as ordinary numbers.
  for (double v : {3.141592653589793, -1e300, 1e-310 /* subnormal */, 435.0,
                   std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min()}) {
    const auto ext = DoubleToExtended(v);
    EXPECT_EQ(ExtendedToDouble(ext.data()), v);
  }
  const auto nan = DoubleToExtended(std::nan(""));
  // NaN only has to stay NaN; its bit pattern is not compared.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(nan.data())));
}

TEST(StreamValues, TextTakesTheNarrowestForm) {
  TWriter w;
  w.WriteString("abc");
  w.WriteString(std::string(300, 'x'));
  w.WriteWideString(u"Gr\u00FC\u00DFe \u0416");
  w.WriteWideString(u"plain");
  w.WriteUtf8String("\xC3\xA9");
  TReader r(w.Data());
  EXPECT_EQ(r.NextValue(), vaString);
  EXPECT_EQ(r.ReadString(), "abc");
  // 300 bytes is more than a one-byte length holds, so the long string form is used.
  EXPECT_EQ(r.NextValue(), vaLString);
  EXPECT_EQ(r.ReadString(), std::string(300, 'x'));
  EXPECT_EQ(r.NextValue(), vaWString);
  EXPECT_EQ(r.ReadWideString(), u"Gr\u00FC\u00DFe \u0416");
  // A wide string whose characters all fit the code page is written as a short string.
  EXPECT_EQ(r.NextValue(), vaString);
  EXPECT_EQ(r.ReadString(), "plain");
  EXPECT_EQ(r.ReadString(), "\xE9");  // UTF-8 read into the code page
  EXPECT_TRUE(r.AtEnd());
}

TEST(StreamValues, IdentsSetsBinaryAndSkipping) {
  TWriter w;
  w.WriteIdent("alClient");
  w.WriteIdent("true");
  w.WriteIdent("nil");
  w.WriteSet({"opA", "opC"});
  w.WriteBinary(Bytes{1, 2, 3});
  w.WriteListBegin();
  w.WriteInteger(5);
  w.WriteListBegin();
  w.WriteString("nested");
  w.WriteListEnd();
  w.WriteListEnd();
  // The collection is assembled by hand: its tag, an order value, then each item's property list
  // and the closing end.
  w.WriteValue(vaCollection);
  w.WriteInteger(0);  // order value
  w.WriteListBegin();
  w.WriteStr("Caption");
  w.WriteString("x");
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteCurrency(12345);
  TReader r(w.Data());
  EXPECT_EQ(r.ReadIdent(), "alClient");
  // "true" is written as the vaTrue tag rather than as an identifier, and it reads back as "True".
  EXPECT_EQ(r.NextValue(), vaTrue);
  EXPECT_EQ(r.ReadIdent(), "True");
  EXPECT_EQ(r.ReadIdent(), "nil");
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"opA", "opC"}));
  EXPECT_EQ(r.ReadBinary(), (Bytes{1, 2, 3}));
  // SkipValue steps over the whole nested list, its inner list included.
  r.SkipValue();  // the nested list
  r.SkipValue();  // the collection
  // The currency 12345 reads back as 1.2345, that is, scaled down by 10000.
  EXPECT_EQ(r.ReadFloat(), 1.2345);
  EXPECT_TRUE(r.AtEnd());
}

TEST(StreamValues, MalformedValuesNameWhatWasWrong) {
  struct Case {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {{vaInt32, 1, 2}, "Invalid form stream: a 32-bit integer needs 4 bytes, 2 left at offset 1"},
      {{vaString, 5, 'a'}, "Invalid form stream: a short string needs 5 bytes, 1 left at offset 2"},
      {{vaLString, 0xFF, 0xFF, 0xFF, 0x7F}, "Invalid form stream: a long string of 2147483647 bytes runs past the end (0 left) at offset 5"},
      {{vaWString, 2, 0, 0, 0, 'a', 0}, "Invalid form stream: a wide string of 2 characters runs past the end (2 bytes left) at offset 5"},
      {{99}, "Invalid form stream: unknown value type 99 at offset 0"},
      {{vaTrue}, "Invalid form stream: expected an integer, found vaTrue at offset 0"},
      {{}, "Invalid form stream: unexpected end of the stream at offset 0"},
  };
  for (const auto& c : cases) {
    TReader r(c.bytes);
    try {
      // String cases go through ReadString and the rest through ReadInteger. The reported offset
      // follows the bytes already read, so vaInt32 1 2 reports offset 1 with 2 left.
      if (!c.bytes.empty() && (c.bytes[0] == vaString || c.bytes[0] == vaLString || c.bytes[0] == vaWString))
        r.ReadString();
      else
        r.ReadInteger();
      ADD_FAILURE() << c.message;
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(StreamValues, DeepNestingIsRefusedNotRecursedInto) {
  // Each of the 10000 tags opens another list; the reader must refuse that depth rather than
  // recurse through it.
  Bytes bytes(10000, vaList);
  TReader r(bytes);
  EXPECT_THROW(r.SkipValue(), EReadError);
}

}  // namespace
}  // namespace zym
