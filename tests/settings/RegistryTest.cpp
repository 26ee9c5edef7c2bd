/*
 * Tests Registry, which keeps each root in a file named after the root plus ".reg" inside the
 * folder that ZYM_REGISTRY_DIR names. An accessor selects a root and opens a key, and can then
 * read, write, list and delete its values and subkeys. The tests check that values persist for
 * later accessors and that names match regardless of case. They also check type checks on reads,
 * deletion of whole key trees, and the refusal of roots whose file cannot be used. Two tests cover
 * when the parsed file is read again and that values written by several processes at once are all
 * kept.
 */
#include "platform/registry/Registry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TempFolder.h"
#include "tests/support/Environment.h"
#include "platform/FileLock.h"

namespace zym {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh registry folder, and TearDown removes the variable again.
  void SetUp() override { zymtest::SetEnv("ZYM_REGISTRY_DIR", folder_.Path()); }
  void TearDown() override { zymtest::UnsetEnv("ZYM_REGISTRY_DIR"); }

  std::string RootFile(RegRoot root) const { return folder_.File(std::string(RegRootName(root)) + ".reg"); }
  std::string ReadRootFile(RegRoot root) const {
    std::string text;
    ReadWholeFile(RootFile(root), text);
    return text;
  }

  zymtest::TempFolder folder_;
};

// The writer's block ends before the file is read, so the accessor is gone by then.
TEST_F(RegistryTest, ValuesPersistForTheNextAccessor) {
  {
    Registry reg;
    ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
    // Without create, a missing key cannot be opened.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Maker\\App", false));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Maker\\App", true));
    reg.WriteInteger("Left", -326);
    reg.WriteBinaryData("Min interval", {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    reg.WriteString("Parser config", "caf\xE9");  // code page text
    reg.WriteExpandString("Path", "%HOME%\\x");
  }
  // -326 is stored as the 32-bit two's complement, 0x100000000 - 0x146 = 0xfffffeba.
  EXPECT_NE(ReadRootFile(RegRoot::CurrentUser).find("[HKEY_CURRENT_USER\\Software\\Maker\\App]\n\"Left\"=dword:fffffeba\n"),
            std::string::npos);

  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
  // A path without a leading backslash and in another letter case finds the same key.
  ASSERT_TRUE(reg.OpenKey("software\\MAKER\\app", false));
  EXPECT_EQ(reg.ReadInteger("left"), -326);
  EXPECT_EQ(reg.ReadBinaryData("Min interval").size(), 8u);
  EXPECT_EQ(reg.ReadString("Parser config"), "caf\xE9");
  EXPECT_EQ(reg.ReadString("Path"), "%HOME%\\x");
  EXPECT_EQ(reg.GetDataType("Path"), REG_EXPAND_SZ);
  EXPECT_EQ(reg.GetDataType("Missing"), REG_NONE);
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Left", "Min interval", "Parser config", "Path"}));
}

TEST_F(RegistryTest, ReadingTheWrongDataTypeFails) {
  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
  ASSERT_TRUE(reg.OpenKey("K", true));
  reg.WriteString("S", "1");
  reg.WriteInteger("D", 1);
  // A read checks the stored type: a string is not an integer, and a dword is neither binary data
  // nor a string.
  EXPECT_THROW(reg.ReadInteger("S"), ERegistryError);
  EXPECT_THROW(reg.ReadBinaryData("D"), ERegistryError);
  EXPECT_THROW(reg.ReadString("D"), ERegistryError);
  EXPECT_THROW(reg.ReadString("Missing"), ERegistryError);
  // A value name with a line break is refused when it is written.
  EXPECT_THROW(reg.WriteString("line\nbreak", "x"), ERegistryError);
}

TEST_F(RegistryTest, KeysAreListedAndDeletedWithTheirTrees) {
  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::LocalMachine));
  ASSERT_TRUE(reg.OpenKey("Base\\b\\deep", true));
  reg.WriteInteger("x", 1);
  ASSERT_TRUE(reg.OpenKey("Base\\A", true));
  reg.WriteInteger("y", 2);
  ASSERT_TRUE(reg.OpenKey("Base", false));
  // Subkeys are listed with the case they were created with.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A", "b"}));
  EXPECT_TRUE(reg.HasSubKeys());

  // Deleting a key removes its subtree, here b and deep, and the match ignores case. A second
  // delete of the same key returns false.
  EXPECT_TRUE(reg.DeleteKey("\\Base\\B"));
  EXPECT_FALSE(reg.KeyExists("Base\\b\\deep"));
  EXPECT_FALSE(reg.DeleteKey("Base\\b"));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"A"}));

  ASSERT_TRUE(reg.OpenKey("Base\\A", false));
  // "Y" matches y; the second delete finds nothing.
  EXPECT_TRUE(reg.DeleteValue("Y"));
  EXPECT_FALSE(reg.DeleteValue("y"));
  EXPECT_TRUE(reg.GetValueNames().empty());
  EXPECT_TRUE(reg.DeleteKey("Base"));
  // Deleting an ancestor of the open key leaves nothing to read.
  EXPECT_THROW(reg.ReadInteger("y"), ERegistryError);  // the open key is gone
}

TEST_F(RegistryTest, RootThatCannotBeWrittenOrReadCannotBeSelected) {
  // A folder in the place of the file cannot be replaced, even by root.
  std::filesystem::create_directory(RootFile(RegRoot::LocalMachine));
  {
    std::ofstream(RootFile(RegRoot::Users)) << "not a registry text\n";
  }
  Registry reg;
  EXPECT_FALSE(reg.SelectRoot(RegRoot::LocalMachine));
  // With no root selected, no key can be opened, not even with create.
  EXPECT_FALSE(reg.OpenKey("Software", true));
  EXPECT_FALSE(reg.SelectRoot(RegRoot::Users));
  EXPECT_EQ(ReadRootFile(RegRoot::Users), "not a registry text\n");  // never overwritten
  // Earlier failed selections do not stop a later root from being selected.
  EXPECT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
}

// The parsed file is kept while its identity, size and modification time
// (to the nanosecond) stay as they were, and read again when any of them
// changes. The file is changed in place here, as no writer of the registry
// does, to show that the kept contents are used and when they are not.
TEST_F(RegistryTest, TheFileIsReadAgainExactlyWhenItChanged) {
  {
    Registry writer;
    ASSERT_TRUE(writer.SelectRoot(RegRoot::CurrentUser));
    ASSERT_TRUE(writer.OpenKey("App", true));
    writer.WriteInteger("Value", 1);
  }
  const std::string file = RootFile(RegRoot::CurrentUser);
  // Sets access and modification time to the same seconds and nanoseconds.
  const auto setTime = [&](long nanoseconds, time_t seconds = 1'600'000'000) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, file.c_str(), times, 0));
  };
  const auto rewriteInPlace = [&](int value) {
    std::string text = ReadRootFile(RegRoot::CurrentUser);
    // "dword:" is 6 characters and 7 zeros follow, so at + 13 is the last digit. The edit keeps
    // the size and the inode, so only the time can reveal it.
    const size_t at = text.find("dword:0000000");
    ASSERT_NE(at, std::string::npos);
    text[at + 13] = static_cast<char>('0' + value);
    std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  };
  const auto readValue = [&] {
    Registry reader;
    EXPECT_TRUE(reader.SelectRoot(RegRoot::CurrentUser));
    EXPECT_TRUE(reader.OpenKey("App", false));
    return reader.ReadInteger("Value");
  };
  setTime(500);
  EXPECT_EQ(1, readValue());
  rewriteInPlace(2);
  // The old time is put back, so the identity matches and the stale parsed value 1 is still
  // returned.
  setTime(500);
  EXPECT_EQ(1, readValue()) << "an unchanged identity keeps the parsed file";
  // One nanosecond later is enough to make the file be read again.
  setTime(501);
  EXPECT_EQ(2, readValue());

  // A writer replaces the file: seen by the next selection of the root, also
  // by an accessor that selected it before.
  Registry reader;
  ASSERT_TRUE(reader.SelectRoot(RegRoot::CurrentUser));
  {
    Registry writer;
    ASSERT_TRUE(writer.SelectRoot(RegRoot::CurrentUser));
    ASSERT_TRUE(writer.OpenKey("App", false));
    writer.WriteInteger("Value", 3);
  }
  // Selecting the root again makes the earlier accessor see the replaced file.
  ASSERT_TRUE(reader.SelectRoot(RegRoot::CurrentUser));
  ASSERT_TRUE(reader.OpenKey("App", false));
  EXPECT_EQ(3, reader.ReadInteger("Value"));
  EXPECT_EQ(3, readValue());

  // A replacement is always later than the file it replaced, whatever the
  // clock says, so that a reused inode number never brings an identity back.
  constexpr time_t kLater = 4'000'000'000;
  // The file's time is pushed far ahead of the clock.
  setTime(999'999'999, kLater);
  {
    Registry writer;
    ASSERT_TRUE(writer.SelectRoot(RegRoot::CurrentUser));
    ASSERT_TRUE(writer.OpenKey("App", false));
    writer.WriteInteger("Value", 4);
  }
  struct stat st;
  ASSERT_EQ(0, ::stat(file.c_str(), &st));
  // The replacement's time is one whole second after the old file's second, with zero nanoseconds.
  EXPECT_EQ(kLater + 1, st.st_mtim.tv_sec);
  EXPECT_EQ(0, st.st_mtim.tv_nsec);
  EXPECT_EQ(4, readValue());
}

TEST_F(RegistryTest, ChangesOfOtherProcessesAreSeenAndKept) {
  constexpr int kWriters = 3, kValuesEach = 20;
  std::vector<pid_t> children;
  // Three child processes each write 20 differently named values into the same key at once.
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failures = 0;
      try {
        Registry reg;
        if (!reg.SelectRoot(RegRoot::CurrentUser) || !reg.OpenKey("Shared", true)) ::_exit(2);
        for (int i = 0; i < kValuesEach; ++i) reg.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), i);
      } catch (...) {
        failures = 1;
      }
      ::_exit(failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  Registry reg;
  ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
  ASSERT_TRUE(reg.OpenKey("Shared", false));
  // 3 × 20 = 60 names are expected, so no process's write may be lost.
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kWriters * kValuesEach));
}

}  // namespace
}  // namespace zym
