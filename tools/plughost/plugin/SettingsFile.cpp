#include "plugin/SettingsFile.h"

#include <cstdio>

namespace plughost {

std::string EncodeStoredText(const std::string& utf8) {
  std::string out;
  const size_t n = utf8.size();
  size_t leading = 0;
  while (leading < n && utf8[leading] == ' ') ++leading;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == ' ') {
      // A space that an INI reader might trim (leading, or last) or that is
      // one of a run is written as "+"; a single inner space stays a space.
      const bool run = i + 1 < n && utf8[i + 1] == ' ';
      out += i < leading || run || i + 1 == n ? '+' : ' ';
    } else if (c == '%') {
      out += "%%";
    } else if (c < 32 || c == '+' || c > 127) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string SettingsIniText(const TSettings& settings) {
  std::string text = "[Common]\n";
  text += "Parser config=" + EncodeStoredText(settings.RequestXml) + "\n";
  if (settings.MinInterval) text += "Min interval=" + std::to_string(*settings.MinInterval) + "\n";
  if (settings.OwnAddress) text += "Local address=" + std::to_string(*settings.OwnAddress) + "\n";
  return text;
}

}  // namespace plughost
