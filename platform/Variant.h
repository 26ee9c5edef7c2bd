#pragma once
// The OLE Automation variant and the conversions the plug-in uses.
//
// TVarData is the raw layout that crosses the module boundary: on Windows
// the system's VARIANT (16 bytes on x86, 24 on x86-64, where its payload
// also holds a record of two pointers), elsewhere a record of 16 bytes.
// Variant owns one: copying duplicates its wide text, destruction frees it.
// Wide text (varOleStr) is a BSTR from the runtime's shared allocator
// (oleaut32 on Windows).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zymplatform.h"

namespace zym {

enum VarType : uint16_t {
  varEmpty = 0, varNull = 1, varSmallint = 2, varInteger = 3, varSingle = 4,
  varDouble = 5, varCurrency = 6, varDate = 7, varOleStr = 8, varBoolean = 11,
  varShortInt = 16, varByte = 17, varWord = 18, varLongWord = 19, varInt64 = 20,
  varString = 0x100,   // 8-bit text, inside the module only (payload: char*)
  varUString = 0x102,  // UTF-16 text handed in by a host (payload: char16_t*)
};

struct TVarData {
  uint16_t VType;
  uint16_t Reserved1, Reserved2, Reserved3;
  union {
    int16_t VSmallInt;
    int32_t VInteger;
    float VSingle;
    double VDouble;
    int64_t VCurrency;  // value * 10000
    double VDate;       // days since 1899-12-30
    zymBSTR VOleStr;
    int16_t VBoolean;   // VARIANT_BOOL: -1 true, 0 false
    int8_t VShortInt;
    uint8_t VByte;
    uint16_t VWord;
    uint32_t VLongWord;
    int64_t VInt64;
    void* VPointer;
    uint8_t VRaw[8];
#ifdef _WIN32
    struct {
      void* PRecord;
      void* RecInfo;
    } VRecord;  // the system's record payload: makes the union as wide as VARIANT's
#endif
  };
};
#if defined(_WIN64)
static_assert(sizeof(TVarData) == 24, "variant layout: the system's VARIANT");
#else
static_assert(sizeof(TVarData) == 16, "variant layout");
#endif
static_assert(offsetof(TVarData, VInt64) == 8, "variant payload offset");

// Raw helpers for code that handles TVarData owned by someone else; on
// Windows they are the system's (VariantClear, VariantCopy) for every OLE
// type, so what either side allocated the other may free.
void VarDataClear(TVarData& v);                         // frees wide text, sets Empty
void VarDataCopy(TVarData& dest, const TVarData& src);  // deep copy into cleared dest

// A number or Boolean (any integer type, Single, Double, Currency, Boolean)
// converted to another of these types by the system, where the system has
// such conversions: on Windows oleaut32's VariantChangeType, so numbers
// convert there as a host's own variants do. Text and dates are never handed
// over (their conversions are the module's own, whatever the user's locale),
// nor Empty and Null. None: no system conversion, the module converts.
enum class TSystemConversion { None, Done, Refused };
TSystemConversion VarDataChangeNumber(TVarData& dest, const TVarData& src, uint16_t type);

class Variant {
 public:
  Variant() noexcept : d_{} {}
  // Only wide text owns memory: every other value is copied and dropped inline.
  Variant(const Variant& other) : d_(other.d_) {
    if (d_.VType == varOleStr) CopyWideFrom(other.d_);
  }
  Variant(Variant&& other) noexcept : d_(other.d_) { other.d_ = TVarData{}; }
  Variant& operator=(const Variant& other) {
    if (d_.VType != varOleStr && other.d_.VType != varOleStr) {
      d_ = other.d_;
      return *this;
    }
    return AssignWide(other);
  }
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() {
    if (d_.VType == varOleStr) VarDataClear(d_);
  }

  explicit Variant(const TVarData& raw);  // deep copy of a raw variant

  static Variant Null();
  static Variant FromBool(bool v);
  static Variant FromInt16(int16_t v);
  static Variant FromInt32(int32_t v);
  static Variant FromInt8(int8_t v);
  static Variant FromUInt8(uint8_t v);
  static Variant FromUInt16(uint16_t v);
  static Variant FromUInt32(uint32_t v);
  static Variant FromInt64(int64_t v);
  static Variant FromSingle(float v);
  static Variant FromDouble(double v);
  static Variant FromCurrency(int64_t scaled);  // value * 10000
  static Variant FromDate(double oleDate);
  static Variant FromWide(std::u16string_view text);   // varOleStr
  static Variant FromAnsi(std::string_view text);      // converted to varOleStr

  uint16_t Type() const { return d_.VType; }
  bool IsEmpty() const { return d_.VType == varEmpty; }
  bool IsNull() const { return d_.VType == varNull; }
  bool IsEmptyOrNull() const { return d_.VType <= varNull; }
  bool IsText() const { return d_.VType == varOleStr || d_.VType == varString || d_.VType == varUString; }

  const TVarData& Raw() const { return d_; }
  TVarData& Raw() { return d_; }
  // Hands the raw value over to the caller (who must clear it); this becomes Empty.
  TVarData Detach() noexcept;

  // The stored, OLE-compatible form: 8-bit (0x100) and host UTF-16 (0x102)
  // text becomes varOleStr; everything else is kept.
  Variant OleCompatible() const;
  bool IsOleCompatible() const { return d_.VType != varString && d_.VType != varUString; }

  // Conversions in the manner of the OLE variant library. Empty gives 0, ""
  // or false; Null and text that is no number raise EVariantError.
  std::string ToAnsi() const;      // 8-bit text; Empty and Null give ""
  std::u16string ToWide() const;   // Empty and Null give u""
  std::string ToUtf8() const;
  int32_t ToInt32() const;
  int64_t ToInt64() const;
  bool ToBool() const;
  double ToDouble() const;
  double ToDate() const;

 private:
  // Gives d_, a bitwise copy of src holding wide text, its own copy of the text.
  void CopyWideFrom(const TVarData& src);
  // Copy assignment where either side holds wide text.
  Variant& AssignWide(const Variant& other);

  TVarData d_;
};

bool operator==(const Variant& a, const Variant& b);  // same type and same value

}  // namespace zym
