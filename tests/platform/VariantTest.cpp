/*
 * Checks Variant conversions to text, numbers, Booleans and dates, as well as its OLE-compatible
 * form, equality and the ownership of wide text across copies, moves and Detach. Raw variants are
 * built by hand to reach the pointer-held text types that OleCompatible turns into BSTRs. Failed
 * conversions are expected to raise EVariantError.
 */
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/zymExceptions.h"
#include "platform/AnsiText.h"

namespace zym {
namespace {

// A raw variant as code inside the module builds it: 8-bit text by pointer.
Variant AnsiPointer(const char* text) {
  Variant v;
  v.Raw().VType = varString;
  v.Raw().VPointer = const_cast<char*>(text);
  return v;
}

// Like AnsiPointer, but for 16-bit host text held by pointer under varUString.
Variant HostWidePointer(const char16_t* text) {
  Variant v;
  v.Raw().VType = varUString;
  v.Raw().VPointer = const_cast<char16_t*>(text);
  return v;
}

// Takes the BSTR's length from zymSysStringLen rather than from a terminating zero, so the whole
// stored text is compared.
std::u16string BstrText(const Variant& v) {
  const zymBSTR s = v.Raw().VOleStr;
  return std::u16string(reinterpret_cast<const char16_t*>(s), zymSysStringLen(s));
}

TEST(Variant, OleCompatibleFormTurnsEveryTextIntoWideText) {
  const Variant fromAnsi = AnsiPointer("Gr\xF6\xDF" "e \x80");  // "Größe €" in the ANSI code page
  const Variant fromHost = HostWidePointer(u"Gr\u00F6\u00DFe \u20AC");
  for (const Variant* v : {&fromAnsi, &fromHost}) {
    const Variant stored = v->OleCompatible();
    EXPECT_EQ(stored.Type(), varOleStr);
    EXPECT_EQ(BstrText(stored), u"Gr\u00F6\u00DFe \u20AC");
  }
  // Values that are not text keep their type and value; Empty and Null stay as they are.
  const Variant number = Variant::FromInt32(7).OleCompatible();
  EXPECT_EQ(number.Type(), varInteger);
  EXPECT_EQ(number.ToInt32(), 7);
  EXPECT_TRUE(Variant().OleCompatible().IsEmpty());
  EXPECT_TRUE(Variant::Null().OleCompatible().IsNull());
}

// Each value's ToAnsi text is checked, and ToUtf8 must equal that same text converted from the
// ANSI code page. A Currency of 12345 is 1.2345, and a Date of 0 has no time part, so only the day
// prints. 43890.5208333 adds 0.5208333 × 24 = 12.5 hours, printed as 12:30:00.
TEST(Variant, TextOfEveryKind) {
  struct Case {
    Variant value;
    std::string text;
  } cases[] = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant::FromInt32(-5), "-5"},
      {Variant::FromInt16(-32768), "-32768"},
      {Variant::FromUInt8(255), "255"},
      {Variant::FromUInt32(4294967295u), "4294967295"},
      {Variant::FromInt64(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Variant::FromBool(true), "True"},
      {Variant::FromBool(false), "False"},
      {Variant::FromDouble(1.5), "1.5"},
      {Variant::FromDouble(1e20), "1E20"},
      {Variant::FromDouble(1.5e-7), "1.5E-7"},
      {Variant::FromSingle(0.25f), "0.25"},
      {Variant::FromSingle(0.1f), "0.1"},  // a Single's own precision, not its double expansion
      {Variant::FromSingle(-1234.567f), "-1234.567"},
      {Variant::FromCurrency(12345), "1.2345"},
      {Variant::FromDate(43890.5208333333333), "2020-02-29 12:30:00"},
      {Variant::FromDate(0), "1899-12-30"},
      {Variant::FromAnsi("\xC4rger"), "\xC4rger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.ToAnsi(), c.text);
    EXPECT_EQ(c.value.ToUtf8(), AnsiToUtf8(c.text));
  }
}

// Text is trimmed and may carry a fraction or an exponent. The full int64 range is kept, both from
// text and from Int64.
TEST(Variant, IntegersRoundHalfToEvenAndKeep64Bits) {
  struct Case {
    Variant value;
    int64_t expected;
  } cases[] = {
      {Variant(), 0},
      {Variant::FromAnsi(" 42 "), 42},
      {Variant::FromAnsi("9223372036854775807"), std::numeric_limits<int64_t>::max()},
      {Variant::FromAnsi("-9223372036854775808"), std::numeric_limits<int64_t>::min()},
      {Variant::FromAnsi("2.5"), 2},
      {Variant::FromAnsi("3.5"), 4},
      {Variant::FromAnsi("1e3"), 1000},
      {Variant::FromDouble(-2.5), -2},
      {Variant::FromDouble(-3.5), -4},
      {Variant::FromCurrency(25000), 2},
      {Variant::FromBool(true), -1},
      {Variant::FromUInt32(4294967295u), 4294967295},
      {Variant::FromInt64(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.ToAnsi());
    EXPECT_EQ(c.value.ToInt64(), c.expected);
  }
  EXPECT_EQ(Variant::FromUInt32(4294967295u).ToInt32(), -1);  // LongWord wraps, as in the OLE library
}

TEST(Variant, BooleanDoubleAndDate) {
  EXPECT_TRUE(Variant::FromAnsi(" TRUE ").ToBool());
  EXPECT_FALSE(Variant::FromAnsi("false").ToBool());
  EXPECT_TRUE(Variant::FromAnsi("-1").ToBool());
  EXPECT_FALSE(Variant::FromAnsi("0").ToBool());
  EXPECT_TRUE(Variant::FromDouble(0.1).ToBool());
  EXPECT_FALSE(Variant().ToBool());
  EXPECT_EQ(Variant::FromBool(true).Raw().VBoolean, -1);  // VARIANT_BOOL

  EXPECT_DOUBLE_EQ(Variant::FromAnsi("2.75").ToDouble(), 2.75);
  EXPECT_DOUBLE_EQ(Variant::FromCurrency(-15000).ToDouble(), -1.5);
  EXPECT_DOUBLE_EQ(Variant::FromBool(true).ToDouble(), -1.0);
  // Day 43890 after the 1899-12-30 epoch; an integer becomes a date of that many days.
  EXPECT_DOUBLE_EQ(Variant::FromAnsi("2020-02-29").ToDate(), 43890.0);
  EXPECT_DOUBLE_EQ(Variant::FromInt32(3).ToDate(), 3.0);
}

// Dates before the epoch keep their time of day as a positive fraction
// subtracted from the day: -1.25 is 1899-12-29 06:00.
TEST(Variant, DateTextRoundTrips) {
  struct Case {
    double date;
    std::string text;
  } cases[] = {
      {0.0, "1899-12-30"},
      {43890.5208333333333, "2020-02-29 12:30:00"},
      {-1.25, "1899-12-29 06:00:00"},
      {-657434.0, "0100-01-01"},
      {2958465.0 + 86399.0 / 86400.0, "9999-12-31 23:59:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Variant::FromDate(c.date).ToAnsi(), c.text);
    // Text holds whole seconds only, so the parsed date is compared within 1e-9 of a day rather
    // than exactly.
    EXPECT_NEAR(Variant::FromAnsi(c.text).ToDate(), c.date, 1e-9);
  }
  // A time that rounds up to midnight belongs to the next day.
  EXPECT_EQ(Variant::FromDate(1.0 - 0.4 / 86400).ToAnsi(), "1899-12-31");
  // 0.4 s past midnight rounds down to midnight, which prints as the day alone.
  EXPECT_EQ(Variant::FromDate(1.0 + 0.4 / 86400).ToAnsi(), "1899-12-31");
  // The expected day matches rounding the whole value to the nearest second first. -2 + 0.4 s is
  // -172799.6 s, which becomes -172800 s, exactly -2.0, that is 1899-12-28.
  EXPECT_EQ(Variant::FromDate(-2.0 + 0.4 / 86400).ToAnsi(), "1899-12-28");
}

TEST(Variant, FailedConversionsRaiseVariantError) {
  const std::vector<std::function<void()>> failures = {
      [] { Variant::Null().ToInt32(); },
      [] { Variant::Null().ToInt64(); },
      [] { Variant::Null().ToDouble(); },
      [] { Variant::Null().ToBool(); },
      [] { Variant::FromAnsi("abc").ToInt64(); },
      [] { Variant::FromAnsi("").ToInt32(); },
      [] { Variant::FromAnsi("maybe").ToBool(); },
      [] { Variant::FromAnsi("nan").ToDouble(); },  // the C library's words and hex are no numbers here
      [] { Variant::FromAnsi("inf").ToBool(); },
      [] { Variant::FromAnsi("0x10").ToInt32(); },
      [] { Variant::FromAnsi("2021-02-29").ToDate(); },           // no such day
      [] { Variant::FromAnsi("2020-01-01x").ToDate(); },          // trailing text
      [] { Variant::FromAnsi("2020-01-01 24:00:00").ToDate(); },  // no such hour
      [] { Variant::FromInt64(int64_t{1} << 40).ToInt32(); },
      [] { Variant::FromDouble(1e300).ToInt64(); },
      [] { Variant::FromDate(1e300).ToAnsi(); },  // beyond the last OLE date
  };
  // Each failure runs on its own, so SCOPED_TRACE names the index of any that does not raise.
  for (size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(failures[i](), EVariantError);
  }
}

TEST(Variant, EqualityComparesTypeAndExactValue) {
  // Text compares equal across its ANSI and wide forms, but integers of different types do not.
  EXPECT_EQ(Variant::FromAnsi("x"), Variant::FromWide(u"x"));
  EXPECT_FALSE(Variant::FromInt32(1) == Variant::FromInt16(1));
  EXPECT_FALSE(Variant::FromCurrency(15000) == Variant::FromCurrency(25000));  // 1.5 and 2.5 round alike
  EXPECT_EQ(Variant::Null(), Variant::Null());
  // Empty and Null are different types.
  EXPECT_FALSE(Variant() == Variant::Null());
}

// Leaks and double frees of the wide text show under the address sanitizer.
TEST(Variant, CopiesOwnTheirTextAndMovesLeaveEmpty) {
  Variant a = Variant::FromWide(u"first");
  Variant b = a;
  // The copy holds a BSTR of its own, not a second pointer to a's.
  EXPECT_NE(a.Raw().VOleStr, b.Raw().VOleStr);
  b = Variant::FromWide(u"second");
  a = b;
  const Variant& same = a;
  // Assigning a variant to itself through a reference must keep its text intact.
  a = same;
  EXPECT_EQ(a.ToWide(), u"second");

  Variant c = std::move(a);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(c.ToWide(), u"second");
  b = std::move(c);
  EXPECT_TRUE(c.IsEmpty());

  // Detach hands over the raw data and leaves b empty, so clearing raw is then up to the caller.
  TVarData raw = b.Detach();
  EXPECT_TRUE(b.IsEmpty());
  const Variant copy(raw);
  EXPECT_EQ(copy.ToWide(), u"second");
  // Releases raw's text and resets its type to varEmpty.
  VarDataClear(raw);
  EXPECT_EQ(raw.VType, varEmpty);
}

}  // namespace
}  // namespace zym
