// Clearing and copying raw variants on POSIX: the portable record, whose
// only owned payload is wide text from the runtime's shared allocator. The
// system has no variant conversions here: the module's own convert numbers.
#include <cstring>

#include "platform/Variant.h"

namespace zym {

void VarDataClear(TVarData& v) {
  if (v.VType == varOleStr && v.VOleStr != nullptr) zymSysFreeString(v.VOleStr);
  std::memset(&v, 0, sizeof v);
}

void VarDataCopy(TVarData& dest, const TVarData& src) {
  if (&dest == &src) return;
  VarDataClear(dest);
  dest = src;
  if (src.VType == varOleStr && src.VOleStr != nullptr)
    dest.VOleStr = zymSysAllocStringLen(src.VOleStr, zymSysStringLen(src.VOleStr));
}

TSystemConversion VarDataChangeNumber(TVarData&, const TVarData&, uint16_t) { return TSystemConversion::None; }

}  // namespace zym
