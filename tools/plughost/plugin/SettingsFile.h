#pragma once
// The INI file from which the plug-in loads its options: plughost writes the
// request configuration and the flags there, under the value names and in
// the escaped text form that the plug-in's settings store reads.
#include <cstdint>
#include <optional>
#include <string>

namespace plughost {

// The settings store's escaped form of a UTF-8 text: it fits on one INI line
// and reads back unchanged.
std::string EncodeStoredText(const std::string& utf8);

struct TSettings {
  std::string RequestXml;
  std::optional<uint32_t> MinInterval;
  std::optional<uint32_t> OwnAddress;
};

// The whole INI text: section "Common" with "Parser config", and "Min
// interval" and "Local address" when given.
std::string SettingsIniText(const TSettings& settings);

}  // namespace plughost
