// Numbers and Booleans converted to one another: one table, run on Linux
// (the module's own conversions) and under wine64 (the system's
// VariantChangeType), with the same results.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "base/zymExceptions.h"
#include "platform/Variant.h"

namespace zym {
namespace {

// Extremes of Int64, used both as plain integers and as Currency values counted in
// ten-thousandths.
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();

// What a conversion gives; nullopt: it raises EVariantError.
template <class T, class F>
std::optional<T> Converted(F convert) {
  try {
    return convert();
  } catch (const EVariantError&) {
    return std::nullopt;
  }
}

// Fractions round half to even: 1.5 and 2.5 both give 2, 3.5 gives 4, and -2.5 gives -2. A
// Currency of 25000 is 2.5 units, so it too gives 2. -25001 is -2.5001, which is not a tie, and
// gives -3.
TEST(VariantNumbers, IntegersFromEveryNumberType) {
  struct Case {
    const char* name;
    Variant value;
    // Expected ToInt64 result, or nullopt where the conversion must raise.
    std::optional<int64_t> int64;
    // Expected ToInt32 result. Values past the int32 range, such as 2^31 or 2^40, must raise,
    // while LongWord's top value wraps.
    std::optional<int32_t> int32;
  } cases[] = {
      {"ShortInt", Variant::FromInt8(-128), -128, -128},
      {"Byte", Variant::FromUInt8(255), 255, 255},
      {"SmallInt", Variant::FromInt16(-32768), -32768, -32768},
      {"Word", Variant::FromUInt16(65535), 65535, 65535},
      {"Integer", Variant::FromInt32(-7), -7, -7},
      {"LongWord", Variant::FromUInt32(4294967295u), 4294967295, -1},  // wraps, as in the OLE library
      {"Int64 max", Variant::FromInt64(kMax64), kMax64, std::nullopt},
      {"Int64 min", Variant::FromInt64(kMin64), kMin64, std::nullopt},
      {"Int64 past 32 bits", Variant::FromInt64(int64_t{1} << 31), int64_t{1} << 31, std::nullopt},
      {"Boolean true", Variant::FromBool(true), -1, -1},
      {"Boolean false", Variant::FromBool(false), 0, 0},
      {"Single 1.5", Variant::FromSingle(1.5f), 2, 2},
      {"Single 2.5", Variant::FromSingle(2.5f), 2, 2},
      {"Double 2.5", Variant::FromDouble(2.5), 2, 2},
      {"Double 3.5", Variant::FromDouble(3.5), 4, 4},
      {"Double -2.5", Variant::FromDouble(-2.5), -2, -2},
      {"Double -3.5", Variant::FromDouble(-3.5), -4, -4},
      {"Double 2.4999", Variant::FromDouble(2.4999), 2, 2},
      {"Double 1e300", Variant::FromDouble(1e300), std::nullopt, std::nullopt},
      {"Double -1e300", Variant::FromDouble(-1e300), std::nullopt, std::nullopt},
      {"Double 2^40", Variant::FromDouble(1099511627776.0), 1099511627776, std::nullopt},
      {"Currency 2.5", Variant::FromCurrency(25000), 2, 2},
      {"Currency 3.5", Variant::FromCurrency(35000), 4, 4},
      {"Currency -2.5", Variant::FromCurrency(-25000), -2, -2},
      {"Currency -2.5001", Variant::FromCurrency(-25001), -3, -3},
      {"Currency -2", Variant::FromCurrency(-20000), -2, -2},
      {"Currency 0.4999", Variant::FromCurrency(4999), 0, 0},
      {"Currency largest", Variant::FromCurrency(kMax64), 922337203685478, std::nullopt},
      {"Currency smallest", Variant::FromCurrency(kMin64), -922337203685478, std::nullopt},
  };
  // The Currency extremes are scaled too: kMax64 / 10000 is 922337203685477.5807, which rounds up
  // to 922337203685478, and the smallest value gives its negative.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Converted<int64_t>([&] { return c.value.ToInt64(); }), c.int64);
    EXPECT_EQ(Converted<int32_t>([&] { return c.value.ToInt32(); }), c.int32);
  }
}

// ToBool is true for any nonzero value. So -1 from a Boolean true, 1e-300 and a Currency of 1
// (0.0001) all read true, while a Single -0 reads false.
TEST(VariantNumbers, DoublesAndBooleansFromEveryNumberType) {
  struct Case {
    const char* name;
    Variant value;
    // Compared with EXPECT_EQ, so each conversion must be exact: a Single 0.1 gives the float
    // widened to double, not the double 0.1.
    double real;
    bool boolean;
  } cases[] = {
      {"ShortInt", Variant::FromInt8(-1), -1.0, true},
      {"Byte zero", Variant::FromUInt8(0), 0.0, false},
      {"Word", Variant::FromUInt16(65535), 65535.0, true},
      {"LongWord", Variant::FromUInt32(4294967295u), 4294967295.0, true},
      {"Int64 max", Variant::FromInt64(kMax64), 9223372036854775807.0, true},
      {"Int64 zero", Variant::FromInt64(0), 0.0, false},
      {"Boolean true", Variant::FromBool(true), -1.0, true},
      {"Boolean false", Variant::FromBool(false), 0.0, false},
      {"Single 0.1", Variant::FromSingle(0.1f), static_cast<double>(0.1f), true},
      {"Single -0", Variant::FromSingle(-0.0f), 0.0, false},
      {"Double tiny", Variant::FromDouble(1e-300), 1e-300, true},
      {"Currency -1.5", Variant::FromCurrency(-15000), -1.5, true},
      {"Currency 0.0001", Variant::FromCurrency(1), 0.0001, true},
      {"Currency zero", Variant::FromCurrency(0), 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.ToDouble(), c.real);
    EXPECT_EQ(c.value.ToBool(), c.boolean);
  }
}

}  // namespace
}  // namespace zym
