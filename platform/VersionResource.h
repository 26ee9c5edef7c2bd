#pragma once
// The fixed file version of a module file, read from the file on disk so that
// no library has to be loaded to learn its version.
//
// On ELF systems a built library carries the version as a 16-byte record in a
// section of its own ("zym_version"); zym_add_version_record() in
// cmake/ZymVersion.cmake puts it there. The record is four little-endian
// 32-bit words: signature, layout version, then the file version's most and
// least significant halves, each holding two 16-bit numbers, high word first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#define ZYM_VERSION_SECTION "zym_version"

namespace zym {

struct FileVersion {
  bool valid = false;  // the file has a version record
  uint16_t major = 0, minor = 0, release = 0, build = 0;

  std::string Text() const;  // "major.minor.release.build", plain decimals
};

namespace version_record {

inline constexpr char kSectionName[] = ZYM_VERSION_SECTION;
inline constexpr size_t kSize = 16;
inline constexpr uint32_t kSignature = 0xFEEF04BD;
inline constexpr uint32_t kLayout = 0x00010000;

using Bytes = std::array<uint8_t, kSize>;

constexpr Bytes Encode(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
  const uint32_t words[4] = {kSignature, kLayout, uint32_t{major} << 16 | minor, uint32_t{release} << 16 | build};
  Bytes out{};
  for (size_t i = 0; i < kSize; ++i) out[i] = static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)));
  return out;
}

// The version in Record; not valid when the signature or layout differ.
FileVersion Decode(std::span<const uint8_t, kSize> record);

}  // namespace version_record

// Copies Size bytes at Offset of some source into Out; false when the source
// ends before Offset + Size.
using ByteReader = std::function<bool(uint64_t offset, void* out, size_t size)>;

// Finds the version record in an ELF image (32 or 64 bit, little-endian).
// Every offset and size is checked against what the reader can deliver; an
// image that is not ELF, is damaged or has no record gives the zero version.
FileVersion FindVersionRecord(const ByteReader& read);
FileVersion FindVersionRecord(std::span<const uint8_t> image);

// The version of the file FileName; the zero version when the file is
// missing, unreadable or has no record. Never raises.
FileVersion ReadFileVersion(const std::string& fileName) noexcept;

}  // namespace zym

#if defined(__ELF__)
// Stores the version record in the binary this line is compiled into. The
// record is internal to the binary; only the section makes it findable.
#define ZYM_DEFINE_VERSION_RECORD(major, minor, release, build)                   \
  [[gnu::section(ZYM_VERSION_SECTION), gnu::used, gnu::aligned(4)]] static constexpr \
  ::zym::version_record::Bytes zymVersionRecord =                                 \
      ::zym::version_record::Encode(major, minor, release, build)
#endif
