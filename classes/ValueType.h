#pragma once
// The value tags of the binary component stream ("TPF0" form streams).
#include <cstdint>

namespace zym {

enum TValueType : uint8_t {
  vaNull = 0,        // ends a list, a property list or an object list
  vaList = 1,        // values until vaNull
  vaInt8 = 2, vaInt16 = 3, vaInt32 = 4,
  vaExtended = 5,    // 10-byte x87 extended float
  vaString = 6,      // length byte + 8-bit text
  vaIdent = 7,       // length byte + identifier
  vaFalse = 8, vaTrue = 9,
  vaBinary = 10,     // 32-bit length + bytes
  vaSet = 11,        // identifiers (length byte each) until an empty one
  vaLString = 12,    // 32-bit length + 8-bit text
  vaNil = 13,
  vaCollection = 14, // items (optional order value, vaList, properties, vaNull) until vaNull
  vaSingle = 15, vaCurrency = 16, vaDate = 17,
  vaWString = 18,    // 32-bit count + UTF-16 code units
  vaInt64 = 19,
  vaUTF8String = 20, // 32-bit length + UTF-8 bytes
  vaDouble = 21,
};
constexpr uint8_t kLastValueType = vaDouble;

// Object header prefix: 0xF0 | flags.
enum TFilerFlag : uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

inline constexpr char kFormSignature[4] = {'T', 'P', 'F', '0'};

const char* ValueTypeName(uint8_t type);  // "vaString"; "value type 99" for unknown tags

}  // namespace zym
