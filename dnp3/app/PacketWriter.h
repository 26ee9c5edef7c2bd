#pragma once
// The naming step of the receive path: appends the named values of one
// application fragment to the packet list. The header values come once,
// at the fragment's first object header; each point's base name is built
// once and its suffixes are appended to it.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/zymParamLst.h"
#include "dnp3/app/PointNames.h"
#include "dnp3/app/ResponseDecoder.h"

namespace zym {

class TPacketWriter {
 public:
  TPacketWriter(const TDecodeContext& context, TzymParamsList& list);

  bool HeaderWritten() const { return headerWritten_; }
  // Standard values, SOURCE_ADDRESS, TARGET_ADDRESS, MEMORY, MEMORY_ADDRESS,
  // IIN1 and IIN2.
  void WriteHeader(uint16_t firstObjVar, uint8_t iin1, uint8_t iin2);

  // The next points belong to an object of the response with this ObjVar.
  void BeginObject(uint16_t objVar) { names_.BeginObject(objVar); }
  // Names the next point of the fragment: its configured name (see
  // TPointNames), or the memory type word followed by the index.
  void BeginPoint(std::string_view memoryType, uint32_t index);

  void Value(const Variant& value) { list_.Add(name_, value); }
  // A discrete state: 0 or 1, or 0 to 3 for double bits.
  void State(unsigned state) { Value(Variant::FromUInt32(state)); }
  // _STATE with `state`, then the first `flagCount` (at most six) flag
  // values of the octet's low bits.
  void Status(uint8_t state, uint8_t flags, unsigned flagCount = kFlagCount);
  // _TIME: milliseconds since 1970 as a date.
  void Time(uint64_t milliseconds);
  // The point's value: milliseconds since 1970 as a date.
  void Date(uint64_t milliseconds);

  static constexpr unsigned kFlagCount = 6;

 private:
  void Suffixed(std::string_view suffix, const Variant& value);

  const TDecodeContext& context_;
  TzymParamsList& list_;
  TPointNames names_;
  bool headerWritten_ = false;
  // The current point's base name, then base + suffix: the thread's own
  // room, kept from fragment to fragment.
  std::string& name_;
  size_t baseLength_ = 0;
};

// "Source address" with its fraction cut off; a value no 64-bit integer
// holds gives 0.
int64_t SourceAddressOf(double option);

}  // namespace zym
