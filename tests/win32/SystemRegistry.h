#pragma once
// The system registry as the tests of the Windows stores look at it: keys
// read with the system's own functions into the tree of the registry text,
// and trees written through the registry store.
//
// The store's header comes before the system's, whose macros would break it.
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/AnsiText.h"
#include "platform/runtime/win32/System.h"

namespace zym::test {

inline std::wstring Wide(const std::string& utf8) {
  const std::u16string w = Utf8ToWide(utf8);
  return std::wstring(w.begin(), w.end());
}

inline std::string Utf8(const wchar_t* wide, DWORD length) {
  return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide), length));
}

// The key as the system holds it, with its values and sub-keys, read with
// the system's functions alone.
inline RegKey SystemKey(HKEY parent, const std::string& name) {
  RegKey out{name, {}, {}};
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, Wide(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no key " << name;
    return out;
  }
  wchar_t text[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, text, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    RegValue v{Utf8(text, length), type, std::vector<uint8_t>(size)};
    RegQueryValueExW(key, text, nullptr, nullptr, v.data.data(), &size);
    out.values.push_back(std::move(v));
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, text, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.subKeys.push_back(SystemKey(key, Utf8(text, length)));
  }
  RegCloseKey(key);
  return out;
}

// The tree with the values of each key in name order: the system keeps
// values in an order of its own (under wine, sorted by name).
inline RegKey ByName(RegKey key) {
  std::sort(key.values.begin(), key.values.end(),
            [](const RegValue& a, const RegValue& b) { return FoldRegName(a.name) < FoldRegName(b.name); });
  for (RegKey& sub : key.subKeys) sub = ByName(std::move(sub));
  return key;
}

// The key below HKEY_CURRENT_USER as a registry text file of that root
// holds it: the keys on its path, then the key with everything below it.
inline RegKey ExportUserKey(const std::string& path) {
  std::vector<std::string> parts = SplitRegPath(path);
  std::string sub;
  for (const std::string& part : parts) sub += (sub.empty() ? "" : "\\") + part;
  const std::string last = parts.back();
  parts.pop_back();
  parts.insert(parts.begin(), "HKEY_CURRENT_USER");
  RegKey top;
  RegKey& parent = top.CreatePath(parts);
  parent.subKeys.push_back(SystemKey(HKEY_CURRENT_USER, sub));
  parent.subKeys.back().name = last;
  return ByName(std::move(top));
}

// Writes every value of the tree through the store, each in its own form.
inline void Import(Registry& reg, const RegKey& key, const std::string& path) {
  ASSERT_TRUE(reg.OpenKey(path, true)) << path;
  for (const RegValue& v : key.values) {
    const std::string name = Utf8ToAnsi(v.name);
    switch (v.type) {
      case REG_DWORD:
        reg.WriteInteger(name, static_cast<int32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24));
        break;
      case REG_BINARY:
        reg.WriteBinaryData(name, v.data);
        break;
      case REG_SZ:
        reg.WriteString(name, Utf8ToAnsi(RegDataToUtf8(v.data)));
        break;
      case REG_EXPAND_SZ:
        reg.WriteExpandString(name, Utf8ToAnsi(RegDataToUtf8(v.data)));
        break;
      default:
        ADD_FAILURE() << "a form the settings store does not write: " << v.type;
    }
  }
  for (const RegKey& sub : key.subKeys) Import(reg, sub, path + "\\" + Utf8ToAnsi(sub.name));
}

}  // namespace zym::test
