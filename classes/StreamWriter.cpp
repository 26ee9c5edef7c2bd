/*
 * Encodes tagged values into a growing byte vector, in the same forms the reader decodes. Each
 * writer emits a tag through WriteValue and then little-endian payload bytes. Integer and text
 * writers choose the narrowest tag the value allows, and length-prefixed forms are checked to fit
 * a 32-bit length. Names longer than 255 bytes throw EWriteError.
 */
#include "classes/StreamWriter.h"

#include <bit>
#include <cstring>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "classes/ClassesErrors.h"
#include "classes/Extended.h"

namespace zym {
namespace {

template <class T>
void StoreLE(std::vector<uint8_t>& out, T value) {
  // Reinterprets the value through an unsigned type of the same width and emits it low byte first,
  // the order LoadLE reads.
  uint64_t v = 0;
  if constexpr (sizeof(T) == 8) {
    v = std::bit_cast<uint64_t>(value);
  } else if constexpr (sizeof(T) == 4) {
    v = std::bit_cast<uint32_t>(value);
  } else if constexpr (sizeof(T) == 2) {
    v = std::bit_cast<uint16_t>(value);
  } else {
    v = static_cast<uint8_t>(value);
  }
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void CheckLength(size_t n, const char* what) {
  // Lengths are stored as 32 bits, so anything larger throws instead of being truncated.
  if (n > UINT32_MAX) throw EWriteError(Format("%s of %zu bytes is too long for a form stream", what, n));
}

}  // namespace

void TWriter::WriteSignature() { WriteBytes({reinterpret_cast<const uint8_t*>(kFormSignature), 4}); }

void TWriter::WriteUInt32(uint32_t v) { StoreLE(data_, v); }

void TWriter::WriteInteger(int64_t value) {
  // Picks the smallest form that holds the value: 100 is vaInt8, 200 is vaInt16 with bytes C8 00,
  // -129 is vaInt16, and 2^31 is vaInt64.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(vaInt8);
    StoreLE(data_, static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(vaInt16);
    StoreLE(data_, static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32);
    StoreLE(data_, static_cast<int32_t>(value));
  } else {
    WriteValue(vaInt64);
    StoreLE(data_, value);
  }
}

void TWriter::WriteFloat(double value) {
  // Always uses the 10-byte extended form, whatever precision the value needs.
  WriteValue(vaExtended);
  const auto bytes = DoubleToExtended(value);
  WriteBytes(bytes);
}

void TWriter::WriteDouble(double value) {
  WriteValue(vaDouble);
  StoreLE(data_, value);
}

void TWriter::WriteSingle(float value) {
  WriteValue(vaSingle);
  StoreLE(data_, value);
}

void TWriter::WriteCurrency(int64_t scaled) {
  WriteValue(vaCurrency);
  StoreLE(data_, scaled);
}

void TWriter::WriteDate(double value) {
  WriteValue(vaDate);
  StoreLE(data_, value);
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

void TWriter::WriteString(std::string_view ansi) {
  // Up to 255 bytes fit the one-byte length of a short string; longer text gets a 4-byte length.
  if (ansi.size() <= 255) {
    WriteValue(vaString);
    WriteStr(ansi);
    return;
  }
  CheckLength(ansi.size(), "a string");
  WriteValue(vaLString);
  WriteUInt32(static_cast<uint32_t>(ansi.size()));
  WriteBytes({reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()});
}

void TWriter::WriteWideString(std::u16string_view text) {
  bool ascii = true;
  // All-ASCII text is written as an 8-bit string, one byte per character instead of two. Any other
  // character forces vaWString, with a count of characters and a length check on twice that count
  // in bytes.
  for (char16_t c : text) ascii = ascii && c < 128;
  if (ascii) {
    WriteString(WideToAnsi(text));
    return;
  }
  CheckLength(text.size() * 2, "a wide string");
  WriteValue(vaWString);
  WriteUInt32(static_cast<uint32_t>(text.size()));
  for (char16_t c : text) StoreLE(data_, static_cast<uint16_t>(c));
}

void TWriter::WriteUtf8String(std::string_view utf8) {
  CheckLength(utf8.size(), "a UTF-8 string");
  WriteValue(vaUTF8String);
  WriteUInt32(static_cast<uint32_t>(utf8.size()));
  WriteBytes({reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()});
}

void TWriter::WriteIdent(std::string_view ident) {
  // The four reserved words match case-insensitively and become bare tags, so "true" reads back as
  // "True".
  auto is = [&](const char* word) { return ident.size() == std::strlen(word) && AnsiLowerCase(ident) == AnsiLowerCase(word); };
  if (is("False")) return WriteValue(vaFalse);
  if (is("True")) return WriteValue(vaTrue);
  if (is("nil")) return WriteValue(vaNil);
  if (is("Null")) return WriteValue(vaNull);
  WriteValue(vaIdent);
  WriteStr(ident);
}

void TWriter::WriteBinary(std::span<const uint8_t> bytes) {
  CheckLength(bytes.size(), "binary data");
  WriteValue(vaBinary);
  WriteUInt32(static_cast<uint32_t>(bytes.size()));
  WriteBytes(bytes);
}

void TWriter::WriteSet(const std::vector<std::string>& identifiers) {
  WriteValue(vaSet);
  for (const auto& id : identifiers) WriteStr(id);
  // An empty name ends the set.
  WriteStr("");
}

void TWriter::WriteStr(std::string_view text) {
  // A length byte holds at most 255, and the message shows only the first 40 characters.
  if (text.size() > 255)
    throw EWriteError(Format("Name %.40s... is longer than 255 characters", std::string(text).c_str()));
  WriteByte(static_cast<uint8_t>(text.size()));
  WriteBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

}  // namespace zym
