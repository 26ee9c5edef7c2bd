// Clearing, copying and converting raw variants on Windows: TVarData is the
// system's VARIANT, and the OLE types the module uses are cleared and copied
// by oleaut32, so a host that clears or copies them there does what we do.
// Numbers and Booleans convert to one another through oleaut32 as well;
// text and dates keep the module's own conversions, which follow no locale.
#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <cstring>

#include "base/zymExceptions.h"
#include "platform/Variant.h"

namespace zym {

static_assert(sizeof(TVarData) == sizeof(VARIANT), "TVarData is the system's VARIANT");
static_assert(offsetof(TVarData, VType) == offsetof(VARIANT, vt));
static_assert(offsetof(TVarData, VSmallInt) == offsetof(VARIANT, iVal));
static_assert(offsetof(TVarData, VInteger) == offsetof(VARIANT, lVal));
static_assert(offsetof(TVarData, VDouble) == offsetof(VARIANT, dblVal));
static_assert(offsetof(TVarData, VOleStr) == offsetof(VARIANT, bstrVal));
static_assert(offsetof(TVarData, VInt64) == offsetof(VARIANT, llVal));
static_assert(offsetof(TVarData, VRecord.PRecord) == offsetof(VARIANT, pvRecord));
static_assert(offsetof(TVarData, VRecord.RecInfo) == offsetof(VARIANT, pRecInfo));
// The two enumerations compared as the numbers they stand for.
constexpr bool SameCode(VarType ours, VARENUM system) { return static_cast<int>(ours) == static_cast<int>(system); }
static_assert(SameCode(varSmallint, VT_I2) && SameCode(varInteger, VT_I4) && SameCode(varSingle, VT_R4) &&
                  SameCode(varDouble, VT_R8) && SameCode(varCurrency, VT_CY) && SameCode(varDate, VT_DATE) &&
                  SameCode(varOleStr, VT_BSTR) && SameCode(varBoolean, VT_BOOL) && SameCode(varShortInt, VT_I1) &&
                  SameCode(varByte, VT_UI1) && SameCode(varWord, VT_UI2) && SameCode(varLongWord, VT_UI4) &&
                  SameCode(varInt64, VT_I8),
              "the module's type codes are the system's");

namespace {

VARIANT* System(TVarData& v) { return reinterpret_cast<VARIANT*>(&v); }
// VariantCopy takes its source as not const, but does not change it.
VARIANT* System(const TVarData& v) { return reinterpret_cast<VARIANT*>(const_cast<TVarData*>(&v)); }

// The OLE types the module itself stores; anything else (the module's own
// text types, whose payload it does not own, and types it never makes) is
// moved bit by bit, as on every other system.
bool IsModuleOleType(uint16_t vt) {
  switch (vt) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle: case varDouble:
    case varCurrency: case varDate: case varOleStr: case varBoolean: case varShortInt: case varByte:
    case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// Numbers and Booleans: what the system converts for the module.
bool IsNumberType(uint16_t vt) {
  switch (vt) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varBoolean:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

}  // namespace

TSystemConversion VarDataChangeNumber(TVarData& dest, const TVarData& src, uint16_t type) {
  if (!IsNumberType(src.VType) || !IsNumberType(type)) return TSystemConversion::None;
  // The system's Currency to 64-bit integer conversion takes one off every
  // negative amount (-2.0000 gives -3; wine copies the fault on purpose):
  // Currency to integers stays the module's own, rounding halves to even.
  if (src.VType == varCurrency && type != varDouble && type != varSingle && type != varBoolean &&
      type != varCurrency)
    return TSystemConversion::None;
  VARIANT out;
  ::VariantInit(&out);
  // No text is involved, so no locale is either; the invariant one says so.
  if (FAILED(::VariantChangeTypeEx(&out, System(src), LOCALE_INVARIANT, 0, type))) return TSystemConversion::Refused;
  std::memcpy(&dest, &out, sizeof dest);  // a number owns nothing to clear
  return TSystemConversion::Done;
}

void VarDataClear(TVarData& v) {
  if (IsModuleOleType(v.VType)) ::VariantClear(System(v));
  std::memset(&v, 0, sizeof v);
}

void VarDataCopy(TVarData& dest, const TVarData& src) {
  if (&dest == &src) return;
  VarDataClear(dest);
  if (!IsModuleOleType(src.VType)) {
    dest = src;
    return;
  }
  if (FAILED(::VariantCopy(System(dest), System(src)))) {
    std::memset(&dest, 0, sizeof dest);
    throw EOutOfResources("Not enough memory to copy a variant");
  }
}

}  // namespace zym
