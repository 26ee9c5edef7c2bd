// Any text as the request configuration: it is read into requests or
// reported as malformed, and every request read can be built into a frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/zymExceptions.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/RequestBuilder.h"
#include "dnp3/RequestConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const zym::TRequestList requests = zym::ParseRequestConfig(text, [](const std::string&) {});
    for (const auto& r : requests) {
      if (r->TooLongForFrame) continue;
      const std::vector<uint8_t> frame = zym::BuildReadRequest(*r, 1);
      if (frame.size() != zym::LinkFrameLength(frame[2])) __builtin_trap();
    }
  } catch (const zym::EzymError&) {
  }
  return 0;
}
