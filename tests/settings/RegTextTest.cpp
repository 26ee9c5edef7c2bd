/*
 * Tests the reading and writing of registry export text. ParseRegText turns a text into a RegKey
 * tree, and FindPath and FindValue look names up regardless of letter case. FormatRegText writes a
 * tree back, and parsing its output and formatting it again must give the same text. The tests
 * cover deletion lines, UTF-16 input, and error messages that name the line at fault.
 */
#include "platform/registry/RegText.h"

#include <gtest/gtest.h>

namespace zym {
namespace {

// Each int is cut to its low byte, so the lists can be written as plain numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// A missing path adds a failure without stopping the test. A shared empty key is returned so that
// the lookups that follow fail rather than crash.
const RegKey& KeyAt(const RegKey& top, const char* path) {
  const RegKey* key = top.FindPath(SplitRegPath(path));
  EXPECT_NE(key, nullptr) << path;
  static const RegKey none;
  return key ? *key : none;
}

TEST(RegText, ReadsEveryValueForm) {
  // Covers the default value "@", escaped quotes and backslashes, a dword, hex data continued over
  // a line ending in a backslash, hex(2) and hex(b) types, empty hex data, and a second header
  // spelled in lower case.
  const char* text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\r\n"
      "; exported by hand\r\n"
      "[HKEY_CURRENT_USER\\Software\\Maker\\App]\r\n"
      "@=\"default\"\r\n"
      "\"Text\"=\"a \\\"quoted\\\" \\\\ path\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  ff\r\n"
      "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
      "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\r\n"
      "\"Empty\"=hex:\r\n"
      "\r\n"
      "[hkey_current_user\\software\\maker\\app\\Sub]\r\n";
  RegKey top = ParseRegText(text);
  const RegKey& app = KeyAt(top, "HKEY_CURRENT_USER\\Software\\Maker\\App");
  // @, Text, Count, Blob, Expand, Quad and Empty.
  ASSERT_EQ(app.values.size(), 7u);
  EXPECT_EQ(RegDataToUtf8(app.FindValue("")->data), "default");
  EXPECT_EQ(RegDataToUtf8(app.FindValue("text")->data), "a \"quoted\" \\ path");
  EXPECT_EQ(app.FindValue("COUNT")->type, REG_DWORD);
  // dword:0000002a is 42, stored as four bytes with the lowest byte first.
  EXPECT_EQ(app.FindValue("Count")->data, Bytes({42, 0, 0, 0}));
  // The continued line adds ff after 01 and 02.
  EXPECT_EQ(app.FindValue("Blob")->data, Bytes({1, 2, 0xFF}));
  EXPECT_EQ(app.FindValue("Expand")->type, REG_EXPAND_SZ);
  // The zero pair that ends the hex data does not appear in the text.
  EXPECT_EQ(RegDataToUtf8(app.FindValue("Expand")->data), "%A%");
  EXPECT_EQ(app.FindValue("Quad")->type, REG_QWORD);
  EXPECT_TRUE(app.FindValue("Empty")->data.empty());
  // The lower-case header matches App, so Sub is added below it and no second tree is made.
  ASSERT_EQ(app.subKeys.size(), 1u);  // the second header names the same key tree
  EXPECT_EQ(app.subKeys[0].name, "Sub");
}

TEST(RegText, DeletionLinesRemoveKeysAndValues) {
  // The [-...B] line removes B and its values. The repeated C header reopens C, and "z"=- then
  // removes z again, so C ends up with no values.
  RegKey top = ParseRegText(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_USERS\\A\\B]\n\"x\"=\"1\"\n\"y\"=\"2\"\n"
      "[HKEY_USERS\\A\\C]\n"
      "[-HKEY_USERS\\A\\B]\n"
      "[HKEY_USERS\\A\\C]\n\"z\"=\"3\"\n\"z\"=-\n");
  const RegKey& a = KeyAt(top, "HKEY_USERS\\A");
  ASSERT_EQ(a.subKeys.size(), 1u);
  EXPECT_EQ(a.subKeys[0].name, "C");
  EXPECT_TRUE(a.subKeys[0].values.empty());
}

TEST(RegText, WrittenTextReadsBackTheSameTree) {
  RegKey top;
  top.CreatePath(SplitRegPath("HKEY_LOCAL_MACHINE\\Software\\Empty key"));
  RegKey& key = top.CreatePath(SplitRegPath("HKEY_LOCAL_MACHINE\\Software\\Z\xC3\xA4hler"));
  key.SetValue({"Name \"q\" \\", REG_SZ, RegStringData("Gr\xC3\xBC\xC3\x9F" "e")});
  key.SetValue({"Multi line", REG_SZ, RegStringData("a\nb")});  // not writable as a quoted text
  key.SetValue({"Odd", REG_SZ, Bytes({0x41})});                 // not a whole UTF-16 text
  key.SetValue({"", REG_DWORD, RegDwordData(0xDEADBEEF)});
  std::vector<uint8_t> blob(70);
  // The products are cut to bytes, so the values wrap past 255.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  key.SetValue({"Blob", REG_BINARY, blob});
  key.SetValue({"Multi", REG_MULTI_SZ, Bytes({0x61, 0, 0, 0, 0, 0})});

  std::string text = FormatRegText(top);
  // The writer puts the default value as "@", writes a dword as eight lower-case hex digits, and
  // ends lines with "\n" alone.
  EXPECT_NE(text.find("@=dword:deadbeef\n"), std::string::npos);
  EXPECT_NE(text.find("\"Name \\\"q\\\" \\\\\"=\"Gr\xC3\xBC\xC3\x9F" "e\"\n"), std::string::npos);

  RegKey back = ParseRegText(text);
  // Formatting the parsed tree again must give the very same text.
  EXPECT_EQ(FormatRegText(back), text);
  const RegKey& readKey = KeyAt(back, "HKEY_LOCAL_MACHINE\\Software\\Z\xC3\xA4hler");
  ASSERT_EQ(readKey.values.size(), key.values.size());
  // The values come back in the order they were set, each with the same name, type and bytes.
  for (size_t i = 0; i < key.values.size(); ++i) {
    EXPECT_EQ(readKey.values[i].name, key.values[i].name);
    EXPECT_EQ(readKey.values[i].type, key.values[i].type) << key.values[i].name;
    EXPECT_EQ(readKey.values[i].data, key.values[i].data) << key.values[i].name;
  }
  KeyAt(back, "HKEY_LOCAL_MACHINE\\Software\\Empty key");
}

TEST(RegText, ReadsUtf16FilesOfTheRegistryEditor) {
  std::u16string source = u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"V\"=\"\u00e9t\u00e9\"\r\n";
  std::string bytes = "\xFF\xFE";
  // Each code unit goes out low byte first, after the two-byte mark.
  for (char16_t c : source) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  RegKey top = ParseRegText(bytes);
  EXPECT_EQ(RegDataToUtf8(KeyAt(top, "HKEY_CURRENT_USER\\K").FindValue("v")->data), "\xC3\xA9t\xC3\xA9");
}

TEST(RegText, NamesCompareWithoutLetterCaseInTheCodePage) {
  EXPECT_TRUE(SameRegName("Software", "SOFTWARE"));
  EXPECT_TRUE(SameRegName("\xC3\x84pfel", "\xC3\xA4PFEL"));  // A-umlaut
  EXPECT_FALSE(SameRegName("a", "b"));
  // Empty parts from doubled, leading and trailing backslashes are dropped.
  EXPECT_EQ(SplitRegPath("\\\\A\\\\B\\"), (std::vector<std::string>{"A", "B"}));
}

// Each text must be refused with an ERegistryFormat whose message holds the line number, counted
// from 1, and the reason. A nine-digit dword, an empty byte between commas, a three-digit byte and
// a non-hex type are each refused.
TEST(RegText, MalformedTextsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"REGEDIT4\n[HKEY_USERS\\A]\n", "line 1: not a registry text"},
      {"Windows Registry Editor Version 5.00\n\"v\"=\"x\"\n", "line 2: value outside a key"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A\n", "line 2: \"]\" missing"},
      {"Windows Registry Editor Version 5.00\n[\\\\]\n", "line 2: empty key name"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v=\"x\"\n", "line 3: \"=\" expected"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=\"x\n", "line 3: closing quote missing"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=dword:123456789\n", "line 3: bad hexadecimal"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=hex:1,,2\n", "line 3: bad hexadecimal"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=hex:123\n", "line 3: bad byte"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=hex(x):00\n", "line 3: bad hexadecimal"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\n\"v\"=word:1\n", "line 3: unknown value data"},
      {"Windows Registry Editor Version 5.00\n[HKEY_USERS\\A]\nv=1\n", "line 3: value name expected"},
  };
  for (const Case& c : cases) {
    try {
      ParseRegText(c.text);
      // Reached only when the text was accepted. An exception of another type leaves the loop and
      // fails the test.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ERegistryFormat& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace zym
