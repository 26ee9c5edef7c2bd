#pragma once
// The registry's text form, as the registry editor exports it
// ("Windows Registry Editor Version 5.00"): a tree of keys with typed values,
// and the pure functions that read and write that text.
//
// Names are kept in UTF-8 exactly as written; look-ups ignore letter case.
// Value data is kept in the registry's own binary form (REG_SZ as
// zero-terminated UTF-16LE, REG_DWORD as four little-endian bytes), so every
// value survives a read and a write unchanged, whatever its type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/zymExceptions.h"

namespace zym {

// A registry text that cannot be read; the text names the line.
ZYM_DECLARE_ERROR(ERegistryFormat, EzymError);

enum RegDataType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

struct RegValue {
  std::string name;  // UTF-8; empty for the key's default value ("@")
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

struct RegKey {
  std::string name;              // UTF-8
  std::vector<RegValue> values;  // in the order they were written
  std::vector<RegKey> subKeys;   // sorted by FoldRegName of their names

  RegValue* FindValue(std::string_view name);
  const RegValue* FindValue(std::string_view name) const;
  RegKey* FindSubKey(std::string_view name);
  const RegKey* FindSubKey(std::string_view name) const;
  // Follows a path of key names; nullptr when a part is missing.
  RegKey* FindPath(const std::vector<std::string>& path);
  const RegKey* FindPath(const std::vector<std::string>& path) const;
  // Follows a path of key names, creating the missing keys.
  RegKey& CreatePath(const std::vector<std::string>& path);
  void SetValue(RegValue value);          // replaces a value of the same name
  bool DeleteValue(std::string_view name);
  bool DeleteSubKey(std::string_view name);  // with everything below it
};

// The form under which names are compared: lower case by the rules of the
// process code page, so that "Software" and "SOFTWARE" name one key.
std::string FoldRegName(std::string_view utf8Name);
bool SameRegName(std::string_view a, std::string_view b);

// Splits a key path at backslashes. Empty parts (from doubled, leading or
// trailing backslashes) are dropped.
std::vector<std::string> SplitRegPath(std::string_view path);

// Reads a registry text (UTF-8, with or without byte order mark, or UTF-16LE
// with its byte order mark). The result is an unnamed node whose sub-keys are
// the roots named in the text (HKEY_CURRENT_USER, ...). Raises ERegistryFormat
// for a text that is not a registry text or has a line that cannot be read.
RegKey ParseRegText(std::string_view text);

// Writes the tree in registry text form (UTF-8, LF line ends): every key
// with its full path, parents before children, even keys without values.
std::string FormatRegText(const RegKey& top);

// Value data helpers in the registry's binary form.
std::vector<uint8_t> RegStringData(std::string_view utf8);  // zero-terminated UTF-16LE
std::string RegDataToUtf8(const std::vector<uint8_t>& data);  // up to the first zero unit
std::vector<uint8_t> RegDwordData(uint32_t value);

}  // namespace zym
