#include "platform/ini/IniFile.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include "tests/support/Environment.h"
#include "WriterProcesses.h"
#include "platform/FileLock.h"
#include "platform/ini/IniFileLock.h"

namespace zym {
namespace {

using namespace std::literals;

std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, text);
  return text;
}

// The line end of written INI text: the system's own.
#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// The lines of written text, each of which must end with kLineEnd; a last
// line without one shows as "<no line end>" after it.
using Lines = std::vector<std::string>;
Lines LinesOf(std::string_view text) {
  Lines lines;
  for (size_t end; (end = text.find(kLineEnd)) != std::string_view::npos; text.remove_prefix(end + kLineEnd.size()))
    lines.emplace_back(text.substr(0, end));
  if (!text.empty()) lines.insert(lines.end(), {std::string(text), "<no line end>"});
  return lines;
}

TEST(IniFile, ReadsKeysAndSectionsWithoutLetterCase) {
  auto ini = IniFile::FromText("x.ini",
                               "; comment\n"
                               "[Common]\nLeft=326\nParser config=a%2Bb\n"
                               "[DNP.Sub.A]\nx = 1 \n"
                               "[dnp.sub]\ny=2\n");
  EXPECT_EQ(ini->ReadString("COMMON", "left", ""), "326");
  EXPECT_EQ(ini->ReadString("Common", "Parser config", ""), "a%2Bb");
  EXPECT_EQ(ini->ReadString("DNP.Sub.A", "x", ""), "1");
  EXPECT_EQ(ini->ReadString("Common", "Top", "def"), "def");
  EXPECT_TRUE(ini->ValueExists("common", "LEFT"));
  EXPECT_FALSE(ini->ValueExists("Common", "Top"));
  EXPECT_TRUE(ini->SectionExists("DNP.SUB"));
  EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Common", "DNP.Sub.A", "dnp.sub"}));
  EXPECT_EQ(ini->ReadSectionKeys("common"), (std::vector<std::string>{"Left", "Parser config"}));
  EXPECT_FALSE(ini->Modified());
}

// A section line without its "]" names no section: the line is left out, the
// key after it stays a key of the section before it, and no name with a
// line break is ever written, so saving does not grow the file.
TEST(IniFile, BrokenSectionLineIsIgnoredWithoutTheKeyAfterIt) {
  struct Case {
    const char* text;
    const char* section;  // where the key after the broken line belongs
    const char* key;
    const char* value;
    std::vector<std::string> sections;
  } cases[] = {
      {"[p\nx=", "", "x", "", {""}},
      {"[A]\na=1\n[Broken\nTop=1\n[S]\nk=v\n", "A", "Top", "1", {"A", "S"}},
      {"[A]\r\n  [B \r\nTop=2\r\n", "A", "Top", "2", {"A"}},
      {"[\nTop]\n[C]\nTop=3\n", "C", "Top", "3", {"C"}},
      {"\xEF\xBB\xBF[a\nk]\nk=4\n", "", "k", "4", {""}},  // behind a byte order mark
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto ini = IniFile::FromText("x.ini", c.text);
    EXPECT_EQ(ini->ReadSections(), c.sections);
    EXPECT_EQ(ini->ReadString(c.section, c.key, "missing"), c.value);
    for (const std::string& section : ini->ReadSections()) {
      EXPECT_EQ(section.find_first_of("\r\n"), std::string::npos);
      for (const std::string& key : ini->ReadSectionKeys(section))
        EXPECT_EQ(key.find_first_of("\r\n"), std::string::npos);
    }
    // Load and save, twice: the second save gives the file the first wrote.
    ini->WriteString(c.section, c.key, "9");
    const std::string saved = ini->Text();
    auto again = IniFile::FromText("x.ini", saved);
    EXPECT_EQ(again->ReadSections(), c.sections);
    again->WriteString(c.section, c.key, "9");
    EXPECT_EQ(again->Text(), saved);
  }
  EXPECT_EQ(LinesOf(IniFile::FromText("x.ini", "[A]\na=1\n\n\n[S]\nk=v\n")->Text()),
            (Lines{"[A]", "a=1", "", "", "[S]", "k=v"}));
}

// Each of these, written as it is, would read back as other sections or keys.
TEST(IniFile, RefusesWhatOneLineCannotCarry) {
  struct Case {
    std::string_view section;
    std::string_view key;
    std::string_view value;
  } cases[] = {
      {"Common", "Parser config", "a\r\n[Evil]\r\nLeft=1"},
      {"Common", "Parser config", "a\0b"sv},
      {"Common", "Le\0ft"sv, "1"},
      {"Com\0mon"sv, "Left", "1"},
      {"Common", "Parser config", "a\nb"},
      {"Common", "Le\nft", "1"},
      {"Com\rmon", "Left", "1"},
      {"Common", "a=b", "1"},
      {"Common", ";Left", "1"},
      {"Common", "#Left", "1"},
      {"Common", "[Left", "1"},
      {"Com]mon", "Left", "1"},
  };
  for (const Case& c : cases) {
    auto ini = IniFile::FromText("x.ini", "[Common]\nLeft=326\n");
    EXPECT_THROW(ini->WriteString(c.section, c.key, c.value), EFileError) << c.key << "=" << c.value;
    EXPECT_FALSE(ini->Modified());
    EXPECT_EQ(LinesOf(ini->Text()), (Lines{"[Common]", "Left=326"}));
  }
  auto ini = IniFile::FromText("x.ini", "");
  ini->WriteString("Common", "Left;x", "a=b;c#d]");  // inside a line these are plain text
  EXPECT_EQ(IniFile::FromText("x.ini", ini->Text())->ReadString("Common", "Left;x", ""), "a=b;c#d]");
}

// What is read survives a save: a NUL octet ends its line (the lines after
// it are still read), and a first key that begins with the octets of a byte
// order mark keeps them although the file's head is where a mark stands.
TEST(IniFile, WhatIsReadIsWhatASaveGivesBack) {
  struct Case {
    std::string_view text;
    std::string_view section, key, value;  // one entry that must be read
    std::vector<std::string> keys;         // every key of that section
  } cases[] = {
      {"[A]\na=x\0y\nb=2\n"sv, "A", "a", "x", {"a", "b"}},
      {"[A]\na=1\0\n[B]\nb=2\n"sv, "B", "b", "2", {"b"}},
      {"[A]\nk\0=1\nb=2\n"sv, "A", "b", "2", {"b"}},
      {"[A\0]\nk=1\n"sv, "", "k", "1", {"k"}},
      {"\0\nk=1\n"sv, "", "k", "1", {"k"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFk=1\n", "", "\xEF\xBB\xBFk", "1", {"\xEF\xBB\xBFk"}},
      {"[S]\nx=1\n[]\n\xEF\xBB\xBFk=2\n", "", "\xEF\xBB\xBFk", "2", {"\xEF\xBB\xBFk"}},
      {"\xEF\xBB\xBFk=3\n", "", "k", "3", {"k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    auto ini = IniFile::FromText("x.ini", c.text);
    EXPECT_EQ(ini->ReadString(c.section, c.key, "missing"), c.value);
    EXPECT_EQ(ini->ReadSectionKeys(c.section), c.keys);
    auto again = IniFile::FromText("x.ini", ini->Text());
    // The nameless section is written first, wherever it stood.
    auto sorted = [](std::vector<std::string> names) {
      std::sort(names.begin(), names.end());
      return names;
    };
    EXPECT_EQ(sorted(again->ReadSections()), sorted(ini->ReadSections()));
    EXPECT_EQ(again->ReadString(c.section, c.key, "missing"), c.value);
    EXPECT_EQ(again->ReadSectionKeys(c.section), c.keys);
  }
}

TEST(IniFile, ChangesAreWrittenBackOnceAndOnlyWhenMade) {
  zymtest::TempFolder folder;
  std::string path = folder.File("settings.ini");
  {
    IniFile ini(path);  // no file yet: empty
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.UpdateFile();
    EXPECT_FALSE(std::filesystem::exists(path));
    ini.WriteString("Common", "Left", "326");
    ini.WriteString("Other", "gone", "1");
    ini.WriteString("Common", "Name", "");
    ini.EraseSection("OTHER");
    ini.UpdateFile();
  }
  EXPECT_EQ(LinesOf(ReadText(path)), (Lines{"[Common]", "Left=326", "Name="}));

  IniFile ini(path);
  ini.WriteString("Common", "Left", "326");  // same value: no change
  ini.DeleteKey("Common", "Missing");
  EXPECT_FALSE(ini.Modified());
  ini.DeleteKey("common", "name");
  EXPECT_TRUE(ini.Modified());
  EXPECT_TRUE(ini.SectionExists("Common"));  // the section stays, now empty of Name
  ini.UpdateFile();
  EXPECT_EQ(LinesOf(ReadText(path)), (Lines{"[Common]", "Left=326"}));
}

TEST(IniFile, WritingThroughALinkKeepsTheLink) {
  zymtest::TempFolder folder;
  std::string target = folder.File("real.ini"), link = folder.File("link.ini");
  std::filesystem::create_symlink(target, link);
  IniFile ini(link);
  ini.WriteString("S", "k", "v");
  ini.UpdateFile();
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(LinesOf(ReadText(target)), (Lines{"[S]", "k=v"}));
}

TEST(IniFile, UnreadableFileIsAnError) {
  zymtest::TempFolder folder;
  std::filesystem::create_directory(folder.File("dir.ini"));
  EXPECT_THROW(IniFile ini(folder.File("dir.ini")), EFileError);
}

TEST(IniFileLock, NameKeepsOnlyLowerCaseLettersAndDigits) {
  EXPECT_EQ(IniFileLockName("C:\\Data\\Host 2.INI"), "c__data_host_2_ini");
  EXPECT_EQ(IniFileLockName("/home/u/\xC4pfel.ini"), "_home_u__pfel_ini");  // accented letters too
}

TEST(IniFileLock, SameThreadMayTakeItAgain) {
  zymtest::TempFolder folder;
  zymtest::ScopedEnv lockDir("ZYM_LOCK_DIR", folder.Path());
  {
    IniFileLock outer(folder.File("a.ini"));
    IniFileLock inner(folder.File("A.INI"));  // the same lock: must not wait for itself
  }
  IniFileLock again(folder.File("a.ini"));
}

// Several processes each run many passes over one INI file, every pass
// adding one key; without the lock some passes would overwrite others.
TEST(IniFileLock, ProcessesSavingToOneFileLoseNoValue) {
  zymtest::TempFolder folder;
  std::string path = folder.File("shared.ini");
  constexpr int kProcesses = 2, kPasses = 60;
  zymtest::RunWritersAtOnce("ini-file", path, kProcesses, kPasses);
  IniFile ini(path);
  EXPECT_EQ(ini.ReadSectionKeys("Common").size(), static_cast<size_t>(kProcesses * kPasses));
}

}  // namespace
}  // namespace zym
