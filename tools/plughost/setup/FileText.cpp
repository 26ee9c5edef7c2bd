/*
 * Reads whole files as text and renders single characters for error messages.
 */
#include "setup/FileText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace plughost {

bool ReadFileText(const std::string& path, std::string& text, std::string& why) {
  std::error_code ec;
  // The error_code form keeps a missing path from throwing; that case then fails at the open
  // below.
  if (std::filesystem::is_directory(path, ec)) {
    why = "it is a folder, not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = std::strerror(errno);
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

std::string PrintableChar(char c) {
  // Anything outside 0x20 to 0x7E becomes \xNN, so a tab prints as \x09.
  const auto octet = static_cast<unsigned char>(c);
  if (octet >= 0x20 && octet < 0x7F) return std::string(1, c);
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", octet);
  return text;
}

}  // namespace plughost
