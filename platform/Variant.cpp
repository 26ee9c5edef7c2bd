/*
 * Wraps the raw OLE variant record TVarData in the owning Variant class and converts stored values
 * to text, integers, doubles, dates and Booleans. Only wide text (varOleStr) owns memory, so the
 * copy, move and destroy paths do extra work only when a side holds it: they duplicate through
 * AllocWide or VarDataCopy and free through VarDataClear. Number and Boolean conversions first ask
 * the system through SystemNumber and fall back to the module's own switch only when it has no
 * conversion. Text and dates always go through the local parse and format helpers. Refused
 * conversions raise EVariantError through CannotConvert, which names both types.
 */
#include "platform/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/zymExceptions.h"
#include "platform/AnsiText.h"

namespace zym {
namespace {

// The length is passed explicitly, so embedded zero characters are kept; the size is narrowed to
// 32 bits.
zymBSTR AllocWide(std::u16string_view text) {
  return zymSysAllocStringLen(reinterpret_cast<const zymWideChar*>(text.data()),
                              static_cast<uint32_t>(text.size()));
}

// The length comes from the BSTR's stored length, not from a terminator, so embedded zeros stay; a
// null BSTR reads as empty text.
std::u16string_view BstrView(const zymBSTR s) {
  if (s == nullptr) return {};
  return {reinterpret_cast<const char16_t*>(s), zymSysStringLen(s)};
}

// A varUString payload carries no length, so the view ends at the first zero unit; a null pointer
// gives empty text.
std::u16string_view ZeroTerminatedWide(const void* p) {
  if (p == nullptr) return {};
  auto s = static_cast<const char16_t*>(p);
  size_t n = 0;
  while (s[n] != 0) ++n;
  return {s, n};
}

// These names appear in EVariantError messages; any type not listed here reads as "Unknown".
const char* TypeName(uint16_t vt) {
  switch (vt) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varUString: return "UnicodeString";
    default: return "Unknown";
  }
}

// It is declared noreturn, so a switch case can end with this call and needs no return or break.
[[noreturn]] void CannotConvert(uint16_t from, const char* to) {
  throw EVariantError(std::string("Could not convert variant of type (") + TypeName(from) +
                      ") into type (" + to + ")");
}

// Every byte up to and including the space counts as blank, control characters too; the unsigned
// cast stops bytes from 0x80 up from reading as negative and being trimmed.
std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Digits is the precision of the stored type: 7 for Single, 15 for Double,
// so that a Single 0.1 reads "0.1" and not its double expansion.
std::string FloatText(double v, int digits) {
  // These are checked before formatting, so %g never prints its own spelling of them.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  std::string s(buf);
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  // 1e+20 -> 1E20, 1.5e-07 -> 1.5E-7
  std::string mant = s.substr(0, e), exp = s.substr(e + 1);
  // The sign is noted before it is stripped and a plus is dropped; the zero loop keeps at least
  // one digit, so an exponent of 00 gives E0.
  bool neg = !exp.empty() && exp[0] == '-';
  if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  return mant + "E" + (neg ? "-" : "") + exp;
}

// Days since 1899-12-30 <-> civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // DaysFromCivil(1970, 1, 1) gives y=1969, era 4, yoe 369, doy 306, doe 135080 and
  // 4*146097+135080-719468 = 0, so results count from that day, and DateText adds kOleEpochDays to
  // put OLE days on this scale. Years start in March so a leap day falls last; an era is 400 years
  // of 146097 days. Subtracting 399 before dividing makes negative years floor.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // This is the inverse of DaysFromCivil: find the era, take out the leap days of the 4-, 100- and
  // 400-year rules to get the year of era, then get month and day from the March-based day of
  // year. January and February belong to the next civil year, hence y += m <= 2.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
constexpr int64_t kOleEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01
constexpr double kMinOleDate = -657434.0;   // 0100-01-01, the first date the OLE library accepts
constexpr double kMaxOleDate = 2958466.0;   // 10000-01-01, the first date it refuses
constexpr int64_t kSecondsPerDay = 86400;

// An OLE date counts days from the epoch in its whole part; its fraction is
// the time of day with the same sign, so -1.25 is 1899-12-29 06:00. The text
// shows whole seconds, rounded.
std::string DateText(double oleDate) {
  // The negated range test also rejects NaN, because every comparison with NaN is false.
  if (!(oleDate >= kMinOleDate && oleDate < kMaxOleDate)) CannotConvert(varDate, "String");
  int64_t days = static_cast<int64_t>(std::trunc(oleDate));
  // For -1.25, days = -1 and s = llround(0.25 * 86400) = 21600, printed as 06:00:00 on the civil
  // day for -1 + kOleEpochDays = -25570.
  int64_t s = std::llround(std::fabs(oleDate - static_cast<double>(days)) * kSecondsPerDay);
  // For 0.999999999 the seconds round to 86400, so the text becomes day 1 at midnight rather than
  // a time of 24:00:00.
  if (s >= kSecondsPerDay) {  // the time rounded up to midnight of the next day
    s -= kSecondsPerDay;
    days += oleDate < 0 ? -1 : 1;
  }
  int64_t y; unsigned m, d;
  CivilFromDays(days + kOleEpochDays, y, m, d);
  char buf[64];
  // Midnight prints the date alone; ParseDate accepts both forms, so either text reads back.
  if (s == 0) {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u", static_cast<long long>(y), m, d);
  } else {
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
  }
  return buf;
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss", nothing else; the inverse of DateText.
bool ParseDate(const std::string& s, double& out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, used = 0, more = 0;
  // %n records how many characters were consumed. %4d and %2d skip leading white space and limit
  // the digits, so years stop at 9999, below kMaxOleDate.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &used) != 3) return false;
  // When used equals the length, s[used] is the string's terminating zero, so a bare date ends
  // here.
  if (s[used] != 0) {
    // The leading blank in the format matches any run of white space, including none.
    if (std::sscanf(s.c_str() + used, " %2d:%2d:%2d%n", &h, &mi, &sec, &more) != 3) return false;
    if (s[used + more] != 0) return false;
  }
  // Requiring y >= 100 matches kMinOleDate. Days above 31 are caught by the round trip below.
  if (y < 100 || mo < 1 || mo > 12 || d < 1 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59)
    return false;
  const int64_t days = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  int64_t cy; unsigned cm, cd;
  CivilFromDays(days, cy, cm, cd);
  // A day past the month's end normalises into the next month, for example day 31 of a 30-day
  // month comes back as day 1, so the day differs and the text is refused.
  if (cd != static_cast<unsigned>(d)) return false;  // no such day in that month
  const double offset = static_cast<double>(days - kOleEpochDays);
  const double time = (h * 3600 + mi * 60 + sec) / 86400.0;
  // Negative dates subtract the time to keep the same-sign rule: 06:00 on the day before the epoch
  // gives offset -1 and time 0.25, so -1.25, which DateText prints back.
  out = offset < 0 ? offset - time : offset + time;
  return true;
}

// Decimal numbers only: the C library would also read "nan", "inf" and hex.
bool ParseNumber(const std::string& text, double& out) {
  std::string s = Trimmed(text);
  // Text that passes the character filter but is not well formed, such as "1-2" or "e", still
  // fails below, because strtod stops early and end does not reach the terminator.
  if (s.empty() || s.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // ERANGE rejects overflow, such as "1e999".
  return end != nullptr && *end == 0 && errno != ERANGE;
}

bool ParseInt64(const std::string& text, int64_t& out) {
  std::string s = Trimmed(text);
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  // Base 10 reads "010" as 10. A fraction such as "2.5" stops at the dot and fails, which leaves
  // ToInt64 to its double fallback.
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (end == nullptr || *end != 0 || errno == ERANGE) return false;
  out = v;
  return true;
}

// Round half to even, as the OLE conversions do.
double RoundEven(double v) { return std::nearbyint(v); }

// Currency (value * 10000) to the nearest integer, halves to even, exactly.
int64_t CurrencyToInt64(int64_t scaled) {
  // 25000 (2.5) gives 2, since whole is even; 35000 gives 4; -35000 gives whole -3 and rest -5000,
  // so -4.
  const int64_t whole = scaled / 10000, rest = scaled % 10000;  // rest takes the sign of scaled
  const int64_t away = rest < 0 ? -1 : 1, half = rest < 0 ? -rest : rest;
  return half > 5000 || (half == 5000 && whole % 2 != 0) ? whole + away : whole;
}

// The system's conversion of a number or Boolean into Type, where it has
// one: true with Out filled; raises EVariantError when the system refuses.
bool SystemNumber(const TVarData& src, VarType type, const char* name, TVarData& out) {
  // Refused calls the noreturn CannotConvert, so it never falls into None; out is filled only on
  // Done.
  switch (VarDataChangeNumber(out, src, type)) {
    case TSystemConversion::Done: return true;
    case TSystemConversion::Refused: CannotConvert(src.VType, name);
    case TSystemConversion::None: break;
  }
  return false;
}

}  // namespace

void Variant::CopyWideFrom(const TVarData& src) {
  // A null source pointer leaves d_ as the bitwise copy, varOleStr with a null pointer, which
  // BstrView reads as empty text.
  if (src.VOleStr == nullptr) return;
  d_.VType = varEmpty;  // until the copy exists, d_ owns nothing
  d_.VOleStr = AllocWide(BstrView(src.VOleStr));
  d_.VType = varOleStr;
}

// d_{} zeroes d_ to varEmpty, which is the cleared destination that VarDataCopy expects.
Variant::Variant(const TVarData& raw) : d_{} { VarDataCopy(d_, raw); }

Variant& Variant::AssignWide(const Variant& other) {
  if (this != &other) {
    // The copy is built in tmp before d_ is cleared, so d_ is replaced only once the new value
    // exists; the self check stops this from clearing its own source.
    TVarData tmp{};
    VarDataCopy(tmp, other.d_);
    VarDataClear(d_);
    d_ = tmp;
  }
  return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // Only wide text owns memory, so other types are simply overwritten. The source is reset to
    // Empty so its destructor frees nothing.
    if (d_.VType == varOleStr) VarDataClear(d_);
    d_ = other.d_;
    other.d_ = TVarData{};
  }
  return *this;
}

TVarData Variant::Detach() noexcept {
  TVarData out = d_;
  // All-zero bytes make VType 0, which is varEmpty, so the destructor leaves the handed-over text
  // alone.
  std::memset(&d_, 0, sizeof d_);
  return out;
}

// Each generated factory sets the type tag and one union member; nothing is allocated.
#define ZYM_VARIANT_FROM(Fn, T, vt, field) \
  Variant Variant::Fn(T v) {               \
    Variant r;                             \
    r.d_.VType = vt;                       \
    r.d_.field = v;                        \
    return r;                              \
  }
ZYM_VARIANT_FROM(FromInt16, int16_t, varSmallint, VSmallInt)
ZYM_VARIANT_FROM(FromInt32, int32_t, varInteger, VInteger)
ZYM_VARIANT_FROM(FromInt8, int8_t, varShortInt, VShortInt)
ZYM_VARIANT_FROM(FromUInt8, uint8_t, varByte, VByte)
ZYM_VARIANT_FROM(FromUInt16, uint16_t, varWord, VWord)
ZYM_VARIANT_FROM(FromUInt32, uint32_t, varLongWord, VLongWord)
ZYM_VARIANT_FROM(FromInt64, int64_t, varInt64, VInt64)
ZYM_VARIANT_FROM(FromSingle, float, varSingle, VSingle)
ZYM_VARIANT_FROM(FromDouble, double, varDouble, VDouble)
ZYM_VARIANT_FROM(FromCurrency, int64_t, varCurrency, VCurrency)
ZYM_VARIANT_FROM(FromDate, double, varDate, VDate)
#undef ZYM_VARIANT_FROM

Variant Variant::Null() {
  Variant r;
  r.d_.VType = varNull;
  return r;
}

Variant Variant::FromBool(bool v) {
  Variant r;
  r.d_.VType = varBoolean;
  r.d_.VBoolean = v ? -1 : 0;
  return r;
}

Variant Variant::FromWide(std::u16string_view text) {
  Variant r;
  r.d_.VType = varOleStr;
  r.d_.VOleStr = AllocWide(text);
  return r;
}

Variant Variant::FromAnsi(std::string_view text) {
  // Converted straight into the string's own storage.
  Variant r;
  r.d_.VType = varOleStr;
  // A null source allocates text.size() uninitialised units, which AnsiToWideInto then fills. If
  // the allocation fails, the result is varOleStr with a null pointer, read as empty text.
  r.d_.VOleStr = zymSysAllocStringLen(nullptr, static_cast<uint32_t>(text.size()));
  if (r.d_.VOleStr != nullptr) AnsiToWideInto(text, reinterpret_cast<char16_t*>(r.d_.VOleStr));
  return r;
}

Variant Variant::OleCompatible() const {
  switch (d_.VType) {
    case varString:
      // A null char* gives empty text. Both 8-bit and host text become a new BSTR; other types are
      // copied, and the copy constructor duplicates wide text.
      return FromAnsi(d_.VPointer ? std::string_view(static_cast<const char*>(d_.VPointer)) : std::string_view());
    case varUString:
      return FromWide(ZeroTerminatedWide(d_.VPointer));
    default:
      return *this;
  }
}

std::u16string Variant::ToWide() const {
  switch (d_.VType) {
    case varOleStr: return std::u16string(BstrView(d_.VOleStr));
    case varUString: return std::u16string(ZeroTerminatedWide(d_.VPointer));
    // Every other type goes through ToAnsi and then AnsiToWide, so numbers, dates and varString
    // share the 8-bit formatting.
    default: return AnsiToWide(ToAnsi());
  }
}

std::string Variant::ToAnsi() const {
  switch (d_.VType) {
    case varEmpty:
    case varNull: return "";
    case varSmallint: return std::to_string(d_.VSmallInt);
    case varInteger: return std::to_string(d_.VInteger);
    case varShortInt: return std::to_string(d_.VShortInt);
    case varByte: return std::to_string(d_.VByte);
    case varWord: return std::to_string(d_.VWord);
    case varLongWord: return std::to_string(d_.VLongWord);
    case varInt64: return std::to_string(d_.VInt64);
    case varSingle: return FloatText(static_cast<double>(d_.VSingle), 7);
    case varDouble: return FloatText(d_.VDouble, 15);
    // A stored 12345 is 1.2345, printed with 15 significant digits.
    case varCurrency: return FloatText(static_cast<double>(d_.VCurrency) / 10000.0, 15);
    case varDate: return DateText(d_.VDate);
    case varBoolean: return d_.VBoolean ? "True" : "False";
    case varOleStr: return WideToAnsi(BstrView(d_.VOleStr));
    case varUString: return WideToAnsi(ZeroTerminatedWide(d_.VPointer));
    case varString: return d_.VPointer ? std::string(static_cast<const char*>(d_.VPointer)) : std::string();
    // Types with no case here raise EVariantError.
    default: CannotConvert(d_.VType, "String");
  }
}

std::string Variant::ToUtf8() const { return WideToUtf8(ToWide()); }

int64_t Variant::ToInt64() const {
  // The switch is reached only when the system offers no conversion: always for text, dates, Empty
  // and Null. Null falls to default and raises.
  if (TVarData out{}; SystemNumber(d_, varInt64, "Int64", out)) return out.VInt64;
  switch (d_.VType) {
    case varEmpty: return 0;
    case varSmallint: return d_.VSmallInt;
    case varInteger: return d_.VInteger;
    case varShortInt: return d_.VShortInt;
    case varByte: return d_.VByte;
    case varWord: return d_.VWord;
    case varLongWord: return d_.VLongWord;
    case varInt64: return d_.VInt64;
    case varBoolean: return d_.VBoolean ? -1 : 0;
    case varCurrency: return CurrencyToInt64(d_.VCurrency);
    case varSingle:
    case varDouble:
    case varDate: {
      double v = RoundEven(ToDouble());
      // The accepted range runs from -2^63 inclusive up to 2^63 exclusive, which keeps the cast
      // defined; NaN fails the test too.
      if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18)) CannotConvert(d_.VType, "Int64");
      return static_cast<int64_t>(v);
    }
    case varOleStr:
    case varString:
    case varUString: {
      // Integers are parsed first so values above 2^53 keep full precision. Fractions fall back to
      // a double rounded half to even: "2.5" gives 2 and "3.5" gives 4.
      const std::string s = ToAnsi();
      int64_t i;
      if (ParseInt64(s, i)) return i;
      double dv;
      if (ParseNumber(s, dv) && dv >= -9.2233720368547758e18 && dv < 9.2233720368547758e18)
        return static_cast<int64_t>(RoundEven(dv));
      CannotConvert(d_.VType, "Int64");
    }
    default: CannotConvert(d_.VType, "Int64");
  }
}

int32_t Variant::ToInt32() const {
  int64_t v = ToInt64();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    // A LongWord of 4294967295 returns -1.
    if (d_.VType == varLongWord) return static_cast<int32_t>(v);  // the OLE library wraps LongWord
    CannotConvert(d_.VType, "Integer");
  }
  return static_cast<int32_t>(v);
}

double Variant::ToDouble() const {
  // As in ToInt64, the switch below runs only when the system has no conversion.
  if (TVarData out{}; SystemNumber(d_, varDouble, "Double", out)) return out.VDouble;
  switch (d_.VType) {
    case varEmpty: return 0.0;
    case varSingle: return d_.VSingle;
    case varDouble: return d_.VDouble;
    case varDate: return d_.VDate;
    case varCurrency: return static_cast<double>(d_.VCurrency) / 10000.0;
    case varOleStr:
    case varString:
    case varUString: {
      double v;
      const std::string s = ToAnsi();
      // Numbers are tried first. Date text passes the character filter but fails in strtod at its
      // dash, so it reaches ParseDate; ParseDate does not trim, hence Trimmed.
      if (ParseNumber(s, v)) return v;
      if (ParseDate(Trimmed(s), v)) return v;
      CannotConvert(d_.VType, "Double");
    }
    case varNull: CannotConvert(d_.VType, "Double");
    // Integer types and Boolean go through ToInt64, so true gives -1.0.
    default: return static_cast<double>(ToInt64());
  }
}

double Variant::ToDate() const {
  if (IsText()) {
    double v;
    if (ParseDate(Trimmed(ToAnsi()), v)) return v;
  }
  return ToDouble();
}

bool Variant::ToBool() const {
  if (TVarData out{}; SystemNumber(d_, varBoolean, "Boolean", out)) return out.VBoolean != 0;
  switch (d_.VType) {
    case varEmpty: return false;
    case varBoolean: return d_.VBoolean != 0;
    case varOleStr:
    case varString:
    case varUString: {
      // "True" and "false" are matched without regard to case after trimming; otherwise any number
      // counts, nonzero being true, so "0.0" is false and "-2" is true.
      const std::string s = AnsiLowerCase(Trimmed(ToAnsi()));
      if (s == "true") return true;
      if (s == "false") return false;
      double v;
      if (ParseNumber(s, v)) return v != 0.0;
      CannotConvert(d_.VType, "Boolean");
    }
    case varSingle:
    case varDouble:
    case varDate:
    case varCurrency: return ToDouble() != 0.0;
    case varNull: CannotConvert(d_.VType, "Boolean");
    default: return ToInt64() != 0;
  }
}

bool operator==(const Variant& a, const Variant& b) {
  // The types must match exactly, so Integer 1 and Smallint 1 are unequal.
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case varEmpty:
    case varNull: return true;
    case varOleStr:
    case varString:
    // Text is compared by content as wide text, not by pointer.
    case varUString: return a.ToWide() == b.ToWide();
    case varSingle: return a.Raw().VSingle == b.Raw().VSingle;
    case varDouble:
    // A Date is read through VDouble, since both are doubles at the same union offset; NaN
    // compares unequal to itself.
    case varDate: return a.Raw().VDouble == b.Raw().VDouble;
    case varBoolean: return (a.Raw().VBoolean != 0) == (b.Raw().VBoolean != 0);
    case varCurrency: return a.Raw().VCurrency == b.Raw().VCurrency;
    // The remaining integer types widen to Int64 for the comparison.
    default: return a.ToInt64() == b.ToInt64();
  }
}

}  // namespace zym
