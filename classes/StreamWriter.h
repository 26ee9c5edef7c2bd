#pragma once
// TWriter: typed values of a binary component stream, appended to a buffer.
// Integers take the smallest tag that holds them; text takes the narrowest
// form that keeps it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "classes/ValueType.h"

namespace zym {

class TWriter {
 public:
  const std::vector<uint8_t>& Data() const { return data_; }
  std::vector<uint8_t> TakeData() { return std::move(data_); }

  void WriteSignature();
  void WriteValue(TValueType type) { WriteByte(type); }
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }

  void WriteInteger(int64_t value);          // vaInt8 / vaInt16 / vaInt32 / vaInt64
  void WriteFloat(double value);             // vaExtended
  void WriteDouble(double value);            // vaDouble
  void WriteSingle(float value);
  void WriteCurrency(int64_t scaled);
  void WriteDate(double value);
  void WriteBoolean(bool value);
  void WriteString(std::string_view ansi);   // vaString up to 255 bytes, else vaLString
  void WriteWideString(std::u16string_view text);  // 8-bit form when all ASCII, else vaWString
  void WriteUtf8String(std::string_view utf8);
  void WriteIdent(std::string_view ident);   // False, True, nil and Null get their own tags
  void WriteBinary(std::span<const uint8_t> bytes);
  void WriteSet(const std::vector<std::string>& identifiers);

  // Raw pieces of the object headers.
  void WriteStr(std::string_view text);      // length byte + bytes; EWriteError above 255
  void WriteByte(uint8_t b) { data_.push_back(b); }
  void WriteBytes(std::span<const uint8_t> bytes) { data_.insert(data_.end(), bytes.begin(), bytes.end()); }
  void WriteUInt32(uint32_t v);

 private:
  std::vector<uint8_t> data_;
};

}  // namespace zym
