// The plug-in library exports the eight host functions and nothing else of
// its own: read from the ELF dynamic symbol table of the built file.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// Opening at the end gives the size through tellg. An unreadable file gives an empty image, which
// fails the size assertion in the test.
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<uint8_t> image(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return image;
}

template <typename T>
T At(const std::vector<uint8_t>& image, size_t offset) {
  T value{};
  // A read that would run past the end yields a zero-initialised T, so a truncated file produces
  // zeros rather than a read outside the image.
  if (offset + sizeof value <= image.size()) std::memcpy(&value, image.data() + offset, sizeof value);
  return value;
}

// Names of the defined, globally visible symbols of .dynsym.
std::set<std::string> DefinedDynamicSymbols(const std::vector<uint8_t>& image) {
  std::set<std::string> names;
  const auto ehdr = At<Elf64_Ehdr>(image, 0);
  for (int i = 0; i < ehdr.e_shnum; ++i) {
    const auto sh = At<Elf64_Shdr>(image, ehdr.e_shoff + i * sizeof(Elf64_Shdr));
    if (sh.sh_type != SHT_DYNSYM) continue;
    // For a dynamic symbol section, sh_link is the index of its string table section.
    const auto strtab = At<Elf64_Shdr>(image, ehdr.e_shoff + sh.sh_link * sizeof(Elf64_Shdr));
    // Starts at the second entry, because entry 0 of an ELF symbol table is the reserved null
    // symbol.
    for (size_t off = sizeof(Elf64_Sym); off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
      const auto sym = At<Elf64_Sym>(image, sh.sh_offset + off);
      const int bind = ELF64_ST_BIND(sym.st_info);
      // Undefined symbols are imports, and local symbols are not exported, so both are skipped.
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      const size_t name = strtab.sh_offset + sym.st_name;
      // strnlen stops at the end of the image when a name has no terminator inside the file.
      if (name < image.size())
        names.insert(std::string(reinterpret_cast<const char*>(image.data() + name),
                                 strnlen(reinterpret_cast<const char*>(image.data() + name), image.size() - name)));
    }
  }
  return names;
}

TEST(ExportTable, OnlyTheEightHostFunctions) {
  const std::vector<uint8_t> image = ReadFile(DNP3_PLUGIN_PATH);
  ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
  // Only 64-bit ELF is parsed, so a 32-bit file fails here.
  ASSERT_EQ(image[EI_CLASS], ELFCLASS64);
  const std::set<std::string> expected = {"CreatePluginInstance", "FreePluginInstance", "GetModuleInfo",
                                          "GetOptionsDialog",     "ShowOptionsDialog",  "ExecutePluginCommand",
                                          "ProcessData",          "GetLogEx"};
  // Set equality fails on any extra export as well as on any missing one.
  EXPECT_EQ(DefinedDynamicSymbols(image), expected);
}

}  // namespace
