#pragma once
// TReader: typed values of a binary component stream, read from a byte span.
// Every read checks the remaining length first; a short or malformed stream
// raises EReadError naming the offset and what was expected.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classes/ValueType.h"

namespace zym {

class TReader {
 public:
  explicit TReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return data_.size(); }
  bool AtEnd() const { return pos_ >= data_.size(); }

  void ReadSignature();              // "TPF0"
  TValueType NextValue() const;      // peeks; raises at the end of the data
  TValueType ReadValue();
  bool EndOfList() const { return NextValue() == vaNull; }
  void ReadListBegin();              // expects vaList
  void ReadListEnd();                // expects vaNull

  int32_t ReadInteger();             // vaInt8, vaInt16, vaInt32
  int64_t ReadInt64();               // also the 32-bit forms
  double ReadFloat();                // vaExtended, vaDouble, vaSingle, vaCurrency, vaDate, integers
  float ReadSingle();
  int64_t ReadCurrency();            // value * 10000
  double ReadDate();
  bool ReadBoolean();                // vaTrue, vaFalse
  std::string ReadString();          // any text form, as 8-bit text of the code page
  std::u16string ReadWideString();   // any text form, as UTF-16
  std::string ReadIdent();           // vaIdent and the identifier-like tags (False, True, nil, Null)
  std::vector<uint8_t> ReadBinary();
  std::vector<std::string> ReadSet();
  void SkipValue();                  // any value, lists and collections included

  // Raw pieces of the object headers.
  std::string ReadStr();             // length byte + bytes
  uint8_t ReadByte();
  uint8_t PeekByte() const;

  [[noreturn]] void Error(const std::string& what) const;  // EReadError "...at offset N"

  // Deepest nesting of lists, collections and objects a stream may use.
  static constexpr int kMaxNesting = 64;

 private:
  std::span<const uint8_t> Take(size_t count, const char* what);
  uint32_t ReadLength(const char* what);
  void ExpectValue(TValueType expected);
  void SkipNested(int depth);
  [[noreturn]] void Unexpected(TValueType found, const char* expected) const;

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace zym
