#pragma once
// The decoder's log lines: the response error and the length error, with
// the texts of the module's (possibly translated) text resources.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dnp3/app/ResponseDecoder.h"

namespace zym {

class TDecodeMessages {
 public:
  explicit TDecodeMessages(const TDecodeContext& context);

  // "Invalid response from <SRC> on read ObjVar 0x<objVar>: <text>", an error line.
  void ResponseError(uint16_t objVar, std::string_view text) const;
  // "Invalid data packet length (...)" for read check `check` that wanted
  // `size` octets at `offset` of the user data, an error line.
  void LengthError(unsigned check, size_t offset, size_t size) const;
  // "Object 0x<objVar> from <SRC> not decoded: <octets> octets skipped", a warning line.
  void SkippedObject(uint16_t objVar, uint64_t octets) const;

 private:
  void Error(const std::string& text) const;

  const TDecodeContext& context_;
  const TTextResources& texts_;
};

}  // namespace zym
