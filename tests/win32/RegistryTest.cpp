// The registry store over the system registry: every value form the settings
// store writes, read back through the store and looked at with the system's
// own functions, and the registry text the POSIX file store writes for the
// same settings, imported here and exported again unchanged.
//
// The store's header comes before the system's, whose macros would break it.
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "platform/AnsiText.h"
#include "platform/runtime/win32/System.h"

namespace zym {
namespace {

constexpr const char* kBase = "\\Software\\Maker\\App";

// What the POSIX file store writes for the settings below (a dword, a
// negative dword, a double as eight bytes, texts with quotes, backslashes
// and a character beyond ASCII, an empty text, expandable texts short and
// long, the default value, binary data over more than one line).
constexpr const char* kFileStoreText = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER]

[HKEY_CURRENT_USER\Software]

[HKEY_CURRENT_USER\Software\Maker]

[HKEY_CURRENT_USER\Software\Maker\App]
"Port"=dword:00004e20
"Negative"=dword:fffffffb
"Interval"=hex:00,00,00,00,00,00,04,40
"Name"="Station \"A\" \\ Oberüber"
"Empty"=""
"Folder"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,44,00,61,00,74,00,61,00,25,\
  00,5c,00,64,00,6e,00,70,00,33,00,00,00
@="default"

[HKEY_CURRENT_USER\Software\Maker\App\Sub Key]
"Long"=hex(2):78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,\
  00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,\
  78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,00,78,\
  00,78,00,78,00,00,00
"Blob"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,\
  ab,ab,ab,ab,ab

)";

std::wstring Wide(const std::string& utf8) {
  const std::u16string w = Utf8ToWide(utf8);
  return std::wstring(w.begin(), w.end());
}

std::string Utf8(const wchar_t* wide, DWORD length) {
  return WideToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(wide), length));
}

// The key as the system holds it, with its values and sub-keys, read with
// the system's functions alone.
RegKey SystemKey(HKEY parent, const std::string& name) {
  RegKey out{name, {}, {}};
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, Wide(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
    ADD_FAILURE() << "no key " << name;
    return out;
  }
  wchar_t text[16384];
  for (DWORD i = 0;; ++i) {
    DWORD length = 16384, type = 0, size = 0;
    if (RegEnumValueW(key, i, text, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    RegValue v{Utf8(text, length), type, std::vector<uint8_t>(size)};
    RegQueryValueExW(key, text, nullptr, nullptr, v.data.data(), &size);
    out.values.push_back(std::move(v));
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 256;
    if (RegEnumKeyExW(key, i, text, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    out.subKeys.push_back(SystemKey(key, Utf8(text, length)));
  }
  RegCloseKey(key);
  return out;
}

// The tree with the values of each key in name order: the system keeps
// values in an order of its own (under wine, sorted by name).
RegKey ByName(RegKey key) {
  std::sort(key.values.begin(), key.values.end(),
            [](const RegValue& a, const RegValue& b) { return FoldRegName(a.name) < FoldRegName(b.name); });
  for (RegKey& sub : key.subKeys) sub = ByName(std::move(sub));
  return key;
}

// Writes every value of the tree through the store, each in its own form.
void Import(Registry& reg, const RegKey& key, const std::string& path) {
  ASSERT_TRUE(reg.OpenKey(path, true)) << path;
  for (const RegValue& v : key.values) {
    const std::string name = Utf8ToAnsi(v.name);
    switch (v.type) {
      case REG_DWORD:
        reg.WriteInteger(name, static_cast<int32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24));
        break;
      case REG_BINARY:
        reg.WriteBinaryData(name, v.data);
        break;
      case REG_SZ:
        reg.WriteString(name, Utf8ToAnsi(RegDataToUtf8(v.data)));
        break;
      case REG_EXPAND_SZ:
        reg.WriteExpandString(name, Utf8ToAnsi(RegDataToUtf8(v.data)));
        break;
      default:
        ADD_FAILURE() << "a form the settings store does not write: " << v.type;
    }
  }
  for (const RegKey& sub : key.subKeys) Import(reg, sub, path + "\\" + Utf8ToAnsi(sub.name));
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(reg.SelectRoot(RegRoot::CurrentUser));
    reg.DeleteKey("Software\\Maker");
  }
  void TearDown() override {
    reg.CloseKey();
    reg.DeleteKey("Software\\Maker");
  }
  Registry reg;
};

TEST_F(RegistryTest, TextOfTheFileStoreImportsAndExportsUnchanged) {
  const RegKey text = ParseRegText(kFileStoreText);
  const RegKey* app = text.FindPath(SplitRegPath("HKEY_CURRENT_USER\\Software\\Maker\\App"));
  ASSERT_NE(nullptr, app);
  Import(reg, *app, kBase);

  RegKey exported;
  RegKey& user = exported.CreatePath({"HKEY_CURRENT_USER", "Software", "Maker"});
  user.subKeys.push_back(SystemKey(HKEY_CURRENT_USER, "Software\\Maker\\App"));
  user.subKeys.back().name = "App";
  EXPECT_EQ(FormatRegText(ByName(text)), FormatRegText(ByName(exported)));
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
  ASSERT_TRUE(other.OpenKey("software\\MAKER\\app", false));  // letter case does not matter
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
  ASSERT_TRUE(reg.OpenKey("\\Software\\\\Maker\\App\\Beta\\Inner\\", true));  // empty parts are dropped
  reg.WriteInteger("x", 1);
  ASSERT_TRUE(reg.OpenKey(std::string(kBase) + "\\Alpha", true));
  ASSERT_TRUE(reg.OpenKey(kBase, false));
  EXPECT_EQ((std::vector<std::string>{"Alpha", "Beta"}), reg.GetKeyNames());
  EXPECT_TRUE(reg.HasSubKeys());
  EXPECT_TRUE(reg.KeyExists("Software\\Maker\\App\\Beta\\Inner"));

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
