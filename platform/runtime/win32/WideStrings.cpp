// Wide strings are the system's BSTRs, so that a host, the plug-in and the
// system's own variant functions share one allocator.
#include <cstring>

#include "platform/runtime/win32/System.h"
// After the system headers it needs.
#include <oleauto.h>

#include "zymplatform.h"

static_assert(sizeof(OLECHAR) == sizeof(zymWideChar));

extern "C" zymBSTR zymSysAllocStringLen(const zymWideChar* text, uint32_t length) {
  // The byte length must fit the 32-bit prefix, also on a 32-bit system.
  if (length > (0x7FFFFFFFu - 8) / 2) return nullptr;
  BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text), length);
  // The system leaves the text of a string made without one unset.
  if (s != nullptr && text == nullptr) std::memset(s, 0, static_cast<size_t>(length) * 2);
  return reinterpret_cast<zymBSTR>(s);
}

extern "C" void zymSysFreeString(zymBSTR text) { SysFreeString(reinterpret_cast<BSTR>(text)); }

extern "C" uint32_t zymSysStringLen(const zymBSTR text) { return SysStringLen(reinterpret_cast<BSTR>(text)); }
