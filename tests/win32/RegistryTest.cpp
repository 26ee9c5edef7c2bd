// The registry store over the system registry: every value form the settings
// store writes, read back through the store and looked at with the system's
// own functions, and the registry text the POSIX file store writes for the
// same settings, imported here and exported again unchanged.
#include "tests/win32/SystemRegistry.h"

#include <cstring>

namespace zym {
namespace {

using test::ByName;
using test::ExportUserKey;
using test::Import;

constexpr const char* kBase = "\\Software\\Maker\\Registry";

// What the POSIX file store writes for the settings below (a dword, a
// negative dword, a double as eight bytes, texts with quotes, backslashes
// and a character beyond ASCII, an empty text, expandable texts short and
// long, the default value, binary data over more than one line).
constexpr const char* kFileStoreText = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER]

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Maker]

[HKEY_CURRENT_USER\Software\Maker\Registry]
"Port"=dword:00004e20
"Negative"=dword:fffffffb
"Interval"=hex:00,00,00,00,00,00,04,40
"Name"="Station \"A\" \\ Oberüber"
"Empty"=""
"Folder"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,44,00,61,00,74,00,61,00,25,\
  00,5c,00,64,00,6e,00,70,00,33,00,00,00
@="default"

[HKEY_CURRENT_USER\Software\Maker\Registry\Sub Key]
"Long"=hex(2):78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,\
  00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,\
  78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,\
  00,78,00,78,00,00,00
"Blob"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\
  ab,ab,ab,ab,ab

)";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
    reg.DeleteKey(kBase);
  }
  void TearDown() override {
    reg.CloseKey();
    reg.DeleteKey(kBase);
  }
  Registry reg;
};

TEST_F(RegistryTest, TextOfTheFileStoreImportsAndExportsUnchanged) {
  const RegKey text = ParseRegText(kFileStoreText);
  const RegKey* app = text.FindPath(SplitRegPath("HKEY_CURRENT_USER\\Software\\Maker\\Registry"));
  ASSERT_NE(nullptr, app);
  Import(reg, *app, kBase);

  EXPECT_EQ(FormatRegText(ByName(text)), FormatRegText(ExportUserKey(kBase)));
}

TEST_F(RegistryTest, EveryValueFormReadsBackThroughTheStore) {
  ASSERT_TRUE(reg.OpenKey(kBase, true));
  const double interval = 2.5;
  std::vector<uint8_t> eight(8);
  std::memcpy(eight.data(), &interval, 8);
  const std::string ansi = "Ober\xFC" "ber \"A\" \\";
  reg.WriteInteger("Port", 20000);
  reg.WriteInteger("Negative", -5);
  reg.WriteBinaryData("Interval", eight);
  reg.WriteBinaryData("Nothing", {});
  reg.WriteString("Name", ansi);
  reg.WriteString("Empty", "");
  reg.WriteExpandString("Folder", "%ProgramData%\\dnp3");
  reg.WriteString("", "default");

  // Read by a store of its own, as the next process would.
  Registry other;
  ASSERT_TRUE(other.SelectRoot(RegRoot::CurrentUser));
  ASSERT_TRUE(other.OpenKey("software\\MAKER\\registry", false));  // letter case does not matter
  EXPECT_EQ(20000, other.ReadInteger("port"));
  EXPECT_EQ(-5, other.ReadInteger("Negative"));
  EXPECT_EQ(eight, other.ReadBinaryData("Interval"));
  EXPECT_TRUE(other.ReadBinaryData("Nothing").empty());
  EXPECT_EQ(ansi, other.ReadString("Name"));
  EXPECT_EQ("", other.ReadString("Empty"));
  EXPECT_EQ("%ProgramData%\\dnp3", other.ReadString("Folder"));  // not expanded
  EXPECT_EQ("default", other.ReadString(""));

  struct Form {
    const char* name;
    uint32_t type;
  };
  for (const Form& f : {Form{"Port", REG_DWORD}, Form{"Interval", REG_BINARY}, Form{"Name", REG_SZ},
                        Form{"Folder", REG_EXPAND_SZ}, Form{"Missing", REG_NONE}}) {
    EXPECT_EQ(f.type, other.GetDataType(f.name)) << f.name;
    EXPECT_EQ(f.type != REG_NONE, other.ValueExists(f.name)) << f.name;
  }
  std::vector<std::string> names = other.GetValueNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"", "Empty", "Folder", "Interval", "Name", "Negative", "Nothing", "Port"}), names);
}

TEST_F(RegistryTest, ReadsOfMissingValuesOrOtherFormsFail) {
  EXPECT_THROW(reg.ReadInteger("Port"), ERegistryError);  // no key open
  EXPECT_THROW(reg.WriteInteger("Port", 1), ERegistryError);
  EXPECT_FALSE(reg.OpenKey(kBase, false));
  ASSERT_TRUE(reg.OpenKey(kBase, true));
  reg.WriteString("Text", "12");
  reg.WriteInteger("Number", 12);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryError);
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryError);
  EXPECT_THROW(reg.ReadString("Number"), ERegistryError);
  EXPECT_THROW(reg.ReadBinaryData("Number"), ERegistryError);
  EXPECT_TRUE(reg.DeleteValue("Text"));
  EXPECT_FALSE(reg.DeleteValue("Text"));
  EXPECT_FALSE(reg.ValueExists("Text"));
}

TEST_F(RegistryTest, KeysAreListedAndDeletedWithTheirTrees) {
  ASSERT_TRUE(reg.OpenKey("\\Software\\\\Maker\\Registry\\Beta\\Inner\\", true));  // empty parts are dropped
  reg.WriteInteger("x", 1);
  ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\Alpha", true));
  ASSERT_TRUE(reg.OpenKey(kBase, false));
  EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), reg.GetKeyNames());
  EXPECT_TRUE(reg.HasSubKeys());
  EXPECT_TRUE(reg.KeyExists("Software\\Maker\\Registry\\Beta\\Inner"));

  EXPECT_TRUE(reg.DeleteKey(std::string(kBase) + "\\Beta"));
  EXPECT_FALSE(reg.KeyExists(std::string(kBase) + "\\Beta"));
  EXPECT_FALSE(reg.DeleteKey(std::string(kBase) + "\\Beta"));
  EXPECT_FALSE(reg.DeleteKey(""));  // never the root itself
  EXPECT_EQ((std::vector<std::string>{"Alpha"}), reg.GetKeyNames());

  // The open key deleted underneath: its reads fail instead of finding nothing.
  ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\Alpha", false));
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_TRUE(reg.DeleteKey(std::string(kBase) + "\\Alpha"));
  EXPECT_THROW(reg.WriteInteger("y", 1), ERegistryError);
}

TEST(RegistryRoots, AreTheSystemsOwn) {
  Registry reg;
  EXPECT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_STREQ("HKEY_LOCAL_MACHINE", RegRootName(RegRoot::LocalMachine));
  EXPECT_STREQ("HKEY_CURRENT_CONFIG", RegRootName(RegRoot::CurrentConfig));
}

}  // namespace
}  // namespace zym
