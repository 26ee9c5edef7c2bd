#include "platform/VersionResource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "common/zymVersionInfo.h"

namespace zym {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kFixture = ZYM_VERSIONED_FIXTURE;

// Writes value little-endian over width bytes starting at offset. b must already be long enough,
// since operator[] does no bounds check.
void Put(Bytes& b, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) b[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A minimal little-endian ELF file: header, section names, the version
// record, and the section headers [null, names, record] at the end.
struct ElfImage {
  bool is64;
  Bytes bytes;
  size_t headerTable;  // offset of the section headers

  // Size of one section header: 64 bytes in ELF64, 40 in ELF32.
  size_t EntrySize() const { return is64 ? 64 : 40; }
  size_t Word() const { return is64 ? 8 : 4; }
  // Section headers follow in the order null, names, record, so the record's header is the third.
  size_t RecordHeader() const { return headerTable + 2 * EntrySize(); }
  size_t NamesHeader() const { return headerTable + EntrySize(); }
  // Header fields
  size_t ShOff() const { return is64 ? 40 : 32; }
  // These and ShOff are the ELF header offsets of e_shoff, e_shentsize, e_shnum and e_shstrndx.
  size_t ShEntSize() const { return is64 ? 58 : 46; }
  size_t ShNum() const { return is64 ? 60 : 48; }
  size_t ShStrNdx() const { return is64 ? 62 : 50; }
  // Section header fields, relative to a section header
  size_t ShOffset() const { return is64 ? 24 : 16; }
  // Offsets of sh_size and sh_link within a section header; ShOffset above gives sh_offset.
  size_t ShSize() const { return is64 ? 32 : 20; }
  size_t ShLink() const { return is64 ? 40 : 24; }
};

ElfImage BuildElf(bool is64, const version_record::Bytes& record = version_record::Encode(1, 2, 3, 4)) {
  ElfImage img{is64, {}, 0};
  // The explicit length keeps the embedded zeros: index 1 is .text, index 7 is zym_version, and
  // byte 18 ends the last name, 19 bytes in all.
  const std::string names = std::string("\0.text\0zym_version\0", 19);
  const size_t header = is64 ? 64 : 52;
  // With a 64-byte header the names start at 64 and the record at 64 + 19 + 1 = 84. With a 52-byte
  // header they start at 52 and 72, both multiples of 4.
  const size_t namesAt = header, recordAt = namesAt + names.size() + 1;  // record 4-aligned
  img.headerTable = recordAt + record.size();
  img.bytes.assign(img.headerTable + 3 * img.EntrySize(), 0);
  Bytes& b = img.bytes;
  // ELF magic, then class (2 for 64-bit, 1 for 32-bit), data encoding 1 for little-endian, and
  // version 1.
  b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F', b[4] = is64 ? 2 : 1, b[5] = 1, b[6] = 1;
  Put(b, img.ShOff(), img.headerTable, img.Word());
  Put(b, img.ShEntSize(), img.EntrySize(), 2);
  // Three section headers, with the name table as section 1.
  Put(b, img.ShNum(), 3, 2);
  Put(b, img.ShStrNdx(), 1, 2);
  std::copy(names.begin(), names.end(), b.begin() + namesAt);
  std::copy(record.begin(), record.end(), b.begin() + recordAt);
  auto section = [&](size_t at, uint32_t name, uint32_t type, size_t offset, size_t size) {
    Put(b, at, name, 4);
    Put(b, at + 4, type, 4);
    Put(b, at + img.ShOffset(), offset, img.Word());
    Put(b, at + img.ShSize(), size, img.Word());
  };
  // The names section takes name 1 and the record section name 7, the offset of zym_version in the
  // table.
  section(img.NamesHeader(), 1, 3 /* string table */, namesAt, names.size());
  section(img.RecordHeader(), 7, 1 /* program data */, recordAt, record.size());
  return img;
}

FileVersion Read(const Bytes& b) { return FindVersionRecord(std::span<const uint8_t>(b)); }

void ExpectZero(const FileVersion& v) {
  EXPECT_FALSE(v.valid);
  EXPECT_EQ(v.Text(), "0.0.0.0");
}

TEST(VersionResource, RecordIsFoundInBothElfForms) {
  for (bool is64 : {true, false}) {
    SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
    const FileVersion v = Read(BuildElf(is64).bytes);
    EXPECT_TRUE(v.valid);
    EXPECT_EQ(v.major, 1);
    EXPECT_EQ(v.minor, 2);
    EXPECT_EQ(v.release, 3);
    EXPECT_EQ(v.build, 4);
    EXPECT_EQ(Read(BuildElf(is64, version_record::Encode(65535, 0, 12, 318)).bytes).Text(), "65535.0.12.318");
  }
}

// Name 19 lies just past the 19-byte table. Shrinking that table to 18 bytes drops the zero that
// ends zym_version. Type 8 at offset 4 of the record's header is SHT_NOBITS, a section with no
// bytes in the file. The wrap cases pick offsets near 2^64, so offset plus size overflows.
TEST(VersionResource, DamagedImagesGiveNoVersion) {
  struct Case {
    const char* what;
    std::function<void(ElfImage&)> damage;
  } cases[] = {
      {"not ELF", [](ElfImage& i) { i.bytes[1] = 'X'; }},
      {"big-endian", [](ElfImage& i) { i.bytes[5] = 2; }},
      {"unknown class", [](ElfImage& i) { i.bytes[4] = 3; }},
      {"no section table", [](ElfImage& i) { Put(i.bytes, i.ShOff(), 0, i.Word()); }},
      {"section table past the end", [](ElfImage& i) { Put(i.bytes, i.ShOff(), i.bytes.size(), i.Word()); }},
      {"section table wraps around", [](ElfImage& i) { Put(i.bytes, i.ShOff(), ~uint64_t{0} - 8, i.Word()); }},
      {"entries too small", [](ElfImage& i) { Put(i.bytes, i.ShEntSize(), i.EntrySize() - 1, 2); }},
      {"name table index out of range", [](ElfImage& i) { Put(i.bytes, i.ShStrNdx(), 9, 2); }},
      {"name beyond the name table", [](ElfImage& i) { Put(i.bytes, i.RecordHeader(), 19, 4); }},
      {"name cut by the table's end", [](ElfImage& i) { Put(i.bytes, i.NamesHeader() + i.ShSize(), 18, i.Word()); }},
      {"name table past the end", [](ElfImage& i) { Put(i.bytes, i.NamesHeader() + i.ShOffset(), ~uint64_t{0} - 3, i.Word()); }},
      {"record too short", [](ElfImage& i) { Put(i.bytes, i.RecordHeader() + i.ShSize(), 15, i.Word()); }},
      {"record past the end", [](ElfImage& i) { Put(i.bytes, i.RecordHeader() + i.ShOffset(), i.bytes.size() - 8, i.Word()); }},
      {"record without file space", [](ElfImage& i) { Put(i.bytes, i.RecordHeader() + 4, 8, 4); }},
      {"wrong signature", [](ElfImage& i) { i.bytes[i.headerTable - 16] ^= 1; }},
      {"wrong record layout", [](ElfImage& i) { i.bytes[i.headerTable - 10] ^= 1; }},
      {"file cut inside the section table", [](ElfImage& i) { i.bytes.resize(i.bytes.size() - 1); }},
      {"file cut inside the header", [](ElfImage& i) { i.bytes.resize(20); }},
      {"empty file", [](ElfImage& i) { i.bytes.clear(); }},
  };
  // Each case starts from a fresh image, so its damage is the only fault in that image.
  for (bool is64 : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (is64 ? " (ELF64)" : " (ELF32)"));
      ElfImage img = BuildElf(is64);
      c.damage(img);
      ExpectZero(Read(img.bytes));
    }
  }
}

// Files with 0xFF00 sections or more keep the count and the name-table index
// in the first section header.
TEST(VersionResource, ExtendedSectionNumbering) {
  for (bool is64 : {true, false}) {
    SCOPED_TRACE(is64 ? "ELF64" : "ELF32");
    ElfImage img = BuildElf(is64);
    // e_shnum 0 and e_shstrndx 0xFFFF (SHN_XINDEX) send the reader to section 0: its sh_size holds
    // the count 3, and its sh_link holds the name-table index 1.
    Put(img.bytes, img.ShNum(), 0, 2);
    Put(img.bytes, img.ShStrNdx(), 0xFFFF, 2);
    Put(img.bytes, img.headerTable + img.ShSize(), 3, img.Word());
    Put(img.bytes, img.headerTable + img.ShLink(), 1, 4);
    EXPECT_TRUE(Read(img.bytes).valid);
    // With 2^31 sections claimed, the section table would run far past the image.
    Put(img.bytes, img.headerTable + img.ShSize(), uint64_t{1} << 31, img.Word());  // absurd count
    ExpectZero(Read(img.bytes));
  }
}

class VersionFile : public testing::Test {
 protected:
  // Writes content to a file under ZYM_TEST_TMP, or under gtest's temporary directory when that is
  // unset, and returns its path.
  fs::path Temp(const std::string& name, const Bytes& content) {
    const char* root = std::getenv("ZYM_TEST_TMP");
    const fs::path dir = fs::path(root != nullptr ? root : testing::TempDir()) / "version_resource";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                static_cast<std::streamsize>(content.size()));
    return file;
  }

  static Bytes FixtureBytes() {
    std::ifstream in(kFixture, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(VersionFile, BuiltLibraryCarriesItsVersion) {
  const FileVersion v = ReadFileVersion(kFixture);
  EXPECT_TRUE(v.valid);
  EXPECT_EQ(v.Text(), "2.5.0.17");

  // TzymVersionInfo must report the same four numbers and text as ReadFileVersion.
  const TzymVersionInfo info(kFixture);
  EXPECT_TRUE(info.Valid());
  EXPECT_EQ(info.Major(), 2);
  EXPECT_EQ(info.Minor(), 5);
  EXPECT_EQ(info.Release(), 0);
  EXPECT_EQ(info.Build(), 17);
  EXPECT_EQ(info.FullVersion(), "2.5.0.17");
}

TEST_F(VersionFile, FilesWithoutRecordGiveZero) {
  const Bytes library = FixtureBytes();
  // Long enough that the 64-byte and half-length copies below are true truncations of the library.
  ASSERT_GT(library.size(), 1000u);
  const std::string text = "version=9.9.9.9\n";
  // ELF magic and identification bytes followed by junk, twelve bytes in all, too short for an ELF
  // header.
  const Bytes garbage = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0xDE, 0xAD, 0xBE, 0xEF};
  const fs::path files[] = {
      Temp("plain.txt", Bytes(text.begin(), text.end())),
      Temp("empty.so", {}),
      Temp("garbage.so", garbage),
      Temp("header-only.so", Bytes(library.begin(), library.begin() + 64)),
      Temp("first-half.so", Bytes(library.begin(), library.begin() + library.size() / 2)),
      fs::path(kFixture).parent_path() / "no-such-library.so",
      fs::path(kFixture).parent_path(),  // a folder
      "/proc/self/exe",                  // built without a record
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.string());
    // Missing files, a folder and unusable contents all give the zero version rather than an
    // error.
    ExpectZero(ReadFileVersion(file.string()));
    const TzymVersionInfo info(file.string());
    EXPECT_FALSE(info.Valid());
    EXPECT_EQ(info.FullVersion(), "0.0.0.0");
  }
}

}  // namespace
}  // namespace zym
