/*
 * Decodes a component stream's tagged values from a byte span, advancing one position cursor. Each
 * typed reader either peeks the tag with NextValue to choose a form or consumes it through
 * ExpectValue, then takes its payload through Take, which checks the remaining length. Malformed
 * input ends in Error or Unexpected, both of which throw EReadError with the offset. SkipNested
 * walks any value under a depth limit.
 */
#include "classes/StreamReader.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "classes/ClassesErrors.h"
#include "classes/Extended.h"

namespace zym {
namespace {

// Assembles the bytes little-endian from the highest index down, independent of host order, then
// reinterprets them through an unsigned type of the same width. For example, bytes {0x34, 0x12}
// read as int16_t give 0x1234, and byte 0xFF read as int8_t gives -1.
template <class T>
T LoadLE(std::span<const uint8_t> bytes) {
  uint64_t v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | bytes[i];
  if constexpr (sizeof(T) == 8) {
    return std::bit_cast<T>(v);
  } else {
    using U = std::conditional_t<sizeof(T) == 4, uint32_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>;
    return std::bit_cast<T>(static_cast<U>(v));
  }
}

std::string AsText(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

const char* ValueTypeName(uint8_t type) {
  static const char* const names[] = {
      "vaNull", "vaList", "vaInt8", "vaInt16", "vaInt32", "vaExtended", "vaString", "vaIdent",
      "vaFalse", "vaTrue", "vaBinary", "vaSet", "vaLString", "vaNil", "vaCollection", "vaSingle",
      "vaCurrency", "vaDate", "vaWString", "vaInt64", "vaUTF8String", "vaDouble"};
  // Unknown tags are formatted into a per-thread buffer, whose text stays valid only until the
  // next unknown tag on the same thread.
  if (type <= kLastValueType) return names[type];
  static thread_local char buf[32];
  std::snprintf(buf, sizeof buf, "value type %u", type);
  return buf;
}

void TReader::Error(const std::string& what) const {
  throw EReadError(Format("Invalid form stream: %s at offset %zu", what.c_str(), pos_));
}

std::span<const uint8_t> TReader::Take(size_t count, const char* what) {
  // Comparing with the bytes left, instead of computing pos_ + count, means a huge count cannot
  // wrap.
  if (count > data_.size() - pos_)
    Error(Format("%s needs %zu bytes, %zu left", what, count, data_.size() - pos_));
  auto out = data_.subspan(pos_, count);
  pos_ += count;
  return out;
}

uint8_t TReader::ReadByte() { return Take(1, "a byte")[0]; }

uint8_t TReader::PeekByte() const {
  if (pos_ >= data_.size()) Error("unexpected end of the stream");
  return data_[pos_];
}

uint32_t TReader::ReadLength(const char* what) {
  const uint32_t n = LoadLE<uint32_t>(Take(4, what));
  // The declared length is checked against the bytes after it, so the error names the length
  // before any Take of the payload.
  if (n > data_.size() - pos_) Error(Format("%s of %u bytes runs past the end (%zu left)", what, n, data_.size() - pos_));
  return n;
}

void TReader::ReadSignature() {
  auto sig = Take(4, "the signature");
  if (std::memcmp(sig.data(), kFormSignature, 4) != 0) {
    // Rewinds so that the reported offset is the start of the signature.
    pos_ -= 4;
    Error("no TPF0 signature");
  }
}

TValueType TReader::NextValue() const {
  const uint8_t t = PeekByte();
  if (t > kLastValueType) Error(Format("unknown value type %u", t));
  return static_cast<TValueType>(t);
}

TValueType TReader::ReadValue() {
  const TValueType t = NextValue();
  // NextValue has already raised on end of data or an unknown tag, so the step stays within the
  // data.
  ++pos_;
  return t;
}

void TReader::Unexpected(TValueType found, const char* expected) const {
  throw EReadError(Format("Invalid form stream: expected %s, found %s at offset %zu", expected,
                          ValueTypeName(found), pos_ > 0 ? pos_ - 1 : 0));
}

void TReader::ExpectValue(TValueType expected) {
  const TValueType t = ReadValue();
  if (t != expected) Unexpected(t, ValueTypeName(expected));
}

void TReader::ReadListBegin() { ExpectValue(vaList); }
void TReader::ReadListEnd() { ExpectValue(vaNull); }

int32_t TReader::ReadInteger() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaInt8: return LoadLE<int8_t>(Take(1, "an 8-bit integer"));
    case vaInt16: return LoadLE<int16_t>(Take(2, "a 16-bit integer"));
    case vaInt32: return LoadLE<int32_t>(Take(4, "a 32-bit integer"));
    default: Unexpected(t, "an integer");
  }
}

int64_t TReader::ReadInt64() {
  // Peeks instead of consuming, so that the 32-bit forms fall through to ReadInteger, which reads
  // the tag itself.
  if (NextValue() == vaInt64) {
    ++pos_;
    return LoadLE<int64_t>(Take(8, "a 64-bit integer"));
  }
  return ReadInteger();
}

double TReader::ReadFloat() {
  switch (NextValue()) {
    // Only vaExtended and vaDouble are consumed here; the other branches call readers that expect
    // the tag themselves. Currency is scaled by 10000, so 12345 gives 1.2345. Any non-numeric tag
    // reaches ReadInteger, which raises.
    case vaExtended: ++pos_; return ExtendedToDouble(Take(10, "an extended float").data());
    case vaDouble: ++pos_; return LoadLE<double>(Take(8, "a double"));
    case vaSingle: return ReadSingle();
    case vaCurrency: return static_cast<double>(ReadCurrency()) / 10000.0;
    case vaDate: return ReadDate();
    case vaInt64: return static_cast<double>(ReadInt64());
    default: return ReadInteger();
  }
}

float TReader::ReadSingle() {
  ExpectValue(vaSingle);
  return LoadLE<float>(Take(4, "a single float"));
}

int64_t TReader::ReadCurrency() {
  ExpectValue(vaCurrency);
  return LoadLE<int64_t>(Take(8, "a currency value"));
}

double TReader::ReadDate() {
  ExpectValue(vaDate);
  return LoadLE<double>(Take(8, "a date"));
}

bool TReader::ReadBoolean() {
  const TValueType t = ReadValue();
  if (t == vaTrue) return true;
  if (t == vaFalse) return false;
  Unexpected(t, "a Boolean");
}

std::u16string TReader::ReadWideString() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaString: return AnsiToWide(AsText(Take(ReadByte(), "a short string")));
    case vaLString: return AnsiToWide(AsText(Take(ReadLength("a long string"), "a long string")));
    case vaUTF8String: return Utf8ToWide(AsText(Take(ReadLength("a UTF-8 string"), "a UTF-8 string")));
    case vaWString: {
      // The count is in UTF-16 units and is checked against half the bytes left before doubling.
      // So count 3 needs 6 bytes, and an oversized count cannot overflow the product.
      const uint32_t count = LoadLE<uint32_t>(Take(4, "a wide string length"));
      if (count > (data_.size() - pos_) / 2)
        Error(Format("a wide string of %u characters runs past the end (%zu bytes left)", count, data_.size() - pos_));
      auto bytes = Take(size_t{count} * 2, "a wide string");
      std::u16string out(count, u'\0');
      for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      return out;
    }
    default: Unexpected(t, "a string");
  }
}

std::string TReader::ReadString() {
  switch (NextValue()) {
    // The 8-bit forms come back as the stream's bytes unchanged; the other forms go through UTF-16
    // and back to the code page.
    case vaString: ++pos_; return AsText(Take(ReadByte(), "a short string"));
    case vaLString: ++pos_; return AsText(Take(ReadLength("a long string"), "a long string"));
    default: return WideToAnsi(ReadWideString());
  }
}

std::string TReader::ReadStr() { return AsText(Take(ReadByte(), "a name")); }

std::string TReader::ReadIdent() {
  const TValueType t = ReadValue();
  switch (t) {
    case vaIdent: return ReadStr();
    // These tags come back in this spelling whatever case the writer was given.
    case vaFalse: return "False";
    case vaTrue: return "True";
    case vaNil: return "nil";
    case vaNull: return "Null";
    default: Unexpected(t, "an identifier");
  }
}

std::vector<uint8_t> TReader::ReadBinary() {
  ExpectValue(vaBinary);
  auto bytes = Take(ReadLength("binary data"), "binary data");
  return {bytes.begin(), bytes.end()};
}

std::vector<std::string> TReader::ReadSet() {
  ExpectValue(vaSet);
  std::vector<std::string> out;
  // An empty name ends the set, so a set can never contain an empty identifier.
  for (std::string s = ReadStr(); !s.empty(); s = ReadStr()) out.push_back(std::move(s));
  return out;
}

void TReader::SkipValue() { SkipNested(0); }

void TReader::SkipNested(int depth) {
  // A hostile stream of nested lists must not exhaust the call stack.
  if (depth > kMaxNesting) Error(Format("values nested deeper than %d levels", kMaxNesting));
  const TValueType t = ReadValue();
  switch (t) {
    // A list end where a value is expected means the value is missing.
    case vaNull: Error("unexpected end of a list");
    case vaList:
      while (!EndOfList()) SkipNested(depth + 1);
      ReadListEnd();
      break;
    case vaInt8: Take(1, "an 8-bit integer"); break;
    case vaInt16: Take(2, "a 16-bit integer"); break;
    case vaInt32: case vaSingle: Take(4, "a 4-byte value"); break;
    case vaExtended: Take(10, "an extended float"); break;
    case vaString: case vaIdent: Take(ReadByte(), "a short string"); break;
    case vaFalse: case vaTrue: case vaNil: break;
    // These forms carry a 4-byte length, which ReadLength checks before the payload is skipped.
    case vaBinary: case vaLString: case vaUTF8String: Take(ReadLength("a long value"), "a long value"); break;
    case vaWString: {
      const uint32_t count = LoadLE<uint32_t>(Take(4, "a wide string length"));
      if (count > (data_.size() - pos_) / 2) Error("a wide string runs past the end");
      Take(size_t{count} * 2, "a wide string");
      break;
    }
    case vaSet:
      while (!ReadStr().empty()) {}
      break;
    case vaCollection:
      while (!EndOfList()) {
        // A collection item may be preceded by an integer order value, which is read and dropped.
        if (NextValue() != vaList) ReadInteger();  // the item's order value
        ReadListBegin();
        while (!EndOfList()) {
          ReadStr();
          SkipNested(depth + 1);
        }
        ReadListEnd();
      }
      ReadListEnd();
      break;
    case vaCurrency: case vaDate: case vaInt64: case vaDouble: Take(8, "an 8-byte value"); break;
  }
}

}  // namespace zym
