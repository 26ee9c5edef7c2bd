// The version record: its encoding, and finding it in an ELF image.
#include "platform/VersionResource.h"

#include <cstring>
#include <limits>

#include "base/zymFormat.h"

namespace zym {

// Major, minor, release and build are joined with dots, for example 1.2.3.4.
std::string FileVersion::Text() const { return Format("%u.%u.%u.%u", major, minor, release, build); }

namespace version_record {

// The record is read as four little-endian words whatever the host's byte order. A signature or
// layout mismatch gives a default FileVersion. For word 2, the bytes 02 00 01 00 make 0x00010002,
// so major 1 and minor 2.
FileVersion Decode(std::span<const uint8_t, kSize> record) {
  uint32_t words[4];
  for (size_t w = 0; w < 4; ++w) {
    words[w] = 0;
    for (size_t b = 4; b-- > 0;) words[w] = words[w] << 8 | record[w * 4 + b];
  }
  if (words[0] != kSignature || words[1] != kLayout) return {};
  return {true, static_cast<uint16_t>(words[2] >> 16), static_cast<uint16_t>(words[2]),
          static_cast<uint16_t>(words[3] >> 16), static_cast<uint16_t>(words[3])};
}

}  // namespace version_record

namespace {

// Where the fields this reader needs sit in the 32- and 64-bit ELF forms.
struct ElfForm {
  size_t headerSize;
  size_t shoff, shoffWidth;           // e_shoff
  size_t shentsize, shnum, shstrndx;  // 16-bit fields
  size_t sectionHeaderSize;
  size_t shOffset, shSize, shLink, sectionWordWidth;  // sh_offset, sh_size (word wide), sh_link (32 bit)
};
// These are byte offsets from the ELF headers: e_shoff is at 32 with 4 bytes in the 32-bit form,
// and at 40 with 8 bytes in the 64-bit form.
constexpr ElfForm kElf32{52, 32, 4, 46, 48, 50, 40, 16, 20, 24, 4};
constexpr ElfForm kElf64{64, 40, 8, 58, 60, 62, 64, 24, 32, 40, 8};

constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1, kClass64 = 2, kLittleEndian = 1;
constexpr uint32_t kSectionNoBits = 8;     // SHT_NOBITS: occupies no file space
constexpr uint16_t kExtendedIndex = 0xFFFF;  // SHN_XINDEX
// Far above any real library; bounds the work a damaged count can cause.
constexpr uint64_t kMaxSections = 1u << 20;

// p[width - 1] is the most significant byte; width is at most 8.
uint64_t LittleEndian(const uint8_t* p, size_t width) {
  uint64_t v = 0;
  for (size_t i = width; i-- > 0;) v = v << 8 | p[i];
  return v;
}

struct Section {
  uint32_t name = 0, type = 0, link = 0;
  uint64_t offset = 0, size = 0;
};

class ElfImage {
 public:
  explicit ElfImage(const ByteReader& read) : read_(read) {}

  // Section 0 is the reserved entry, so the scan starts at 1. The first section with the record's
  // name is used, and any unreadable header ends the search with an empty result.
  FileVersion FindRecord() {
    if (!ReadHeader()) return {};
    Section names;
    if (!SectionAt(nameTable_, names)) return {};
    for (uint64_t i = 1; i < count_; ++i) {
      Section s;
      if (!SectionAt(i, s)) return {};
      if (HasName(names, s.name)) return RecordIn(s);
    }
    return {};
  }

 private:
  bool ReadHeader() {
    uint8_t h[64];
    // Only the 16 identification bytes are read before the class is known; big-endian images are
    // refused.
    if (!read_(0, h, 16) || std::memcmp(h, kElfMagic, 4) != 0 || h[5] != kLittleEndian) return false;
    if (h[4] != kClass32 && h[4] != kClass64) return false;
    form_ = h[4] == kClass32 ? &kElf32 : &kElf64;
    if (!read_(0, h, form_->headerSize)) return false;
    tableOffset_ = LittleEndian(h + form_->shoff, form_->shoffWidth);
    entrySize_ = LittleEndian(h + form_->shentsize, 2);
    count_ = LittleEndian(h + form_->shnum, 2);
    nameTable_ = LittleEndian(h + form_->shstrndx, 2);
    // A zero table offset means there are no section headers. Entries shorter than the fields read
    // here are refused; longer ones are stepped over through entrySize_.
    if (tableOffset_ == 0 || entrySize_ < form_->sectionHeaderSize) return false;
    return ReadExtendedCounts();
  }

  // Files with very many sections keep the real count and name-table index
  // in the first section header.
  bool ReadExtendedCounts() {
    if (count_ != 0 && nameTable_ != kExtendedIndex) return count_ <= kMaxSections;
    const uint64_t declared = count_;
    // count_ is set to 1 so that SectionAt(0) passes its index check before the real count is
    // known.
    count_ = 1;
    Section first;
    if (!SectionAt(0, first)) return false;
    // A declared count of 0 means the size field of section 0 holds the real count.
    count_ = declared == 0 ? first.size : declared;
    if (nameTable_ == kExtendedIndex) nameTable_ = first.link;
    return count_ <= kMaxSections;
  }

  bool SectionAt(uint64_t index, Section& out) {
    if (index >= count_) return false;
    const uint64_t offset = tableOffset_ + index * entrySize_;  // index < 2^20, entry size < 2^16
    // An offset that wrapped past 2^64 comes out below the table start and is refused.
    if (offset < tableOffset_) return false;
    uint8_t h[64];
    if (!read_(offset, h, form_->sectionHeaderSize)) return false;
    out.name = static_cast<uint32_t>(LittleEndian(h, 4));
    out.type = static_cast<uint32_t>(LittleEndian(h + 4, 4));
    out.offset = LittleEndian(h + form_->shOffset, form_->sectionWordWidth);
    out.size = LittleEndian(h + form_->shSize, form_->sectionWordWidth);
    out.link = static_cast<uint32_t>(LittleEndian(h + form_->shLink, 4));
    return true;
  }

  // The name at NameOffset of the name table, terminator included, must lie
  // inside that table.
  bool HasName(const Section& names, uint32_t nameOffset) {
    constexpr size_t n = sizeof version_record::kSectionName;
    // With a 100-byte table and nameOffset 95, only 5 bytes remain, so a longer name fails. n
    // counts the terminator, so a longer name that begins with the same characters does not match.
    if (names.type == kSectionNoBits || nameOffset > names.size || names.size - nameOffset < n) return false;
    // This keeps the file offset of the name from wrapping.
    if (names.offset > std::numeric_limits<uint64_t>::max() - nameOffset) return false;
    char name[n];
    return read_(names.offset + nameOffset, name, n) && std::memcmp(name, version_record::kSectionName, n) == 0;
  }

  FileVersion RecordIn(const Section& s) {
    // The section must hold at least kSize bytes; any extra is ignored.
    if (s.type == kSectionNoBits || s.size < version_record::kSize) return {};
    uint8_t record[version_record::kSize];
    if (!read_(s.offset, record, sizeof record)) return {};
    return version_record::Decode(record);
  }

  // This is held by reference, so the reader must outlive the ElfImage; FindVersionRecord uses it
  // only as a temporary within the call.
  const ByteReader& read_;
  const ElfForm* form_ = nullptr;
  uint64_t tableOffset_ = 0, entrySize_ = 0, count_ = 0, nameTable_ = 0;
};

}  // namespace

FileVersion FindVersionRecord(const ByteReader& read) { return ElfImage(read).FindRecord(); }

FileVersion FindVersionRecord(std::span<const uint8_t> image) {
  return FindVersionRecord([image](uint64_t offset, void* out, size_t size) {
    // Checking offset first keeps image.size() - offset from underflowing. For a 100-byte image,
    // offset 96 and size 8, 8 > 4, so the read fails.
    if (offset > image.size() || size > image.size() - offset) return false;
    std::memcpy(out, image.data() + offset, size);
    return true;
  });
}

}  // namespace zym
