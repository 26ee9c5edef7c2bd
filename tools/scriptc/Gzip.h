#pragma once
// gzip (RFC 1952) compression of a whole buffer, as the script resource is
// shipped. The header carries no file name and no time, so the same input
// always gives the same bytes.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zym {

// EzymError when the compressor fails.
std::vector<uint8_t> GzipCompress(std::string_view data);

}  // namespace zym
