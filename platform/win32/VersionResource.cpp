// The file version of a module file on Windows: the fixed part of the file's
// VERSIONINFO resource, read with the version library (no module is loaded).
#include "platform/VersionResource.h"

#include <windows.h>

#include <vector>

#include "platform/win32/WideNames.h"

namespace zym {

FileVersion ReadFileVersion(const std::string& fileName) noexcept {
  try {
    const std::wstring wide = win32::WideName(fileName);
    const wchar_t* path = wide.c_str();
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0) return {};
    std::vector<uint8_t> block(size);
    if (!::GetFileVersionInfoW(path, 0, size, block.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != version_record::kSignature)
      return {};
    return {true, HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
            LOWORD(info->dwFileVersionLS)};
  } catch (...) {  // out of memory while converting the name: no version
    return {};
  }
}

}  // namespace zym
