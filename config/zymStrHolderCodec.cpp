#include "config/zymStrHolderCodec.h"

#include "platform/AnsiText.h"

namespace zym {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char KeyByte(std::string_view key, size_t index) { return key.empty() ? 0 : key[index % key.size()]; }

std::string DecodeVersion2(std::string_view element, std::string_view ansiKey) {
  const std::string key = AnsiToUtf8(ansiKey);
  std::string bytes;
  bytes.reserve(element.size() / 2);
  for (size_t pair = 0; 2 * pair + 1 < element.size(); ++pair) {
    const int high = HexDigit(element[2 * pair]);
    const int low = HexDigit(element[2 * pair + 1]);
    char b = low < 0 ? ' ' : static_cast<char>(((high < 0 ? 0 : high) << 4) | low);
    bytes.push_back(static_cast<char>(b ^ KeyByte(key, pair)));
  }
  return Utf8ToAnsi(bytes);
}

std::string DecodeVersion1(std::string_view element, std::string_view key) {
  std::string out;
  for (size_t pair = 0; 2 * pair + 1 < element.size(); ++pair) {
    const int high = HexDigit(element[2 * pair]);
    const int low = HexDigit(element[2 * pair + 1]);
    const char b = high < 0 || low < 0 ? ' ' : static_cast<char>((high << 4) | low);
    out.push_back(static_cast<char>(b ^ KeyByte(key, pair)));
  }
  return out;
}

std::string DecodeVersion0(std::string_view element, std::string_view key) {
  element = element.substr(0, 255);
  key = key.substr(0, 255);
  std::string out(element);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ KeyByte(key, i));
  return out;
}

}  // namespace

std::string EncodeStrHolderLine(std::string_view line, std::string_view ansiKey) {
  static const char digits[] = "0123456789abcdef";
  const std::string bytes = AnsiToUtf8(line);
  const std::string key = AnsiToUtf8(ansiKey);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<uint8_t>(bytes[i] ^ KeyByte(key, i));
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::string DecodeStrHolderLine(std::string_view element, std::string_view key, int version) {
  if (version >= 2) return DecodeVersion2(element, key);
  if (version == 1) return DecodeVersion1(element, key);
  return DecodeVersion0(element, key);
}

}  // namespace zym
