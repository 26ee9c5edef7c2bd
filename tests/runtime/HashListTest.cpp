// The text-to-wide-text dictionary on its hash trie.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <xxhash.h>

#include "common/zymHashList.h"

namespace zym {
namespace {

// Keys of the form "XXXXXXXX:name" hash to the hexadecimal number before the
// colon, so that a test chooses each key's hash.
uint32_t HashFromKey(const void* data, size_t size) {
  // Copied into a std::string because the bytes are not NUL-terminated; strtoul reads the first
  // eight characters in base 16, so "000001AA:3" hashes to 0x1AA.
  const std::string text(static_cast<const char*>(data), size);
  return static_cast<uint32_t>(std::strtoul(text.substr(0, 8).c_str(), nullptr, 16));
}

std::string KeyWithHash(uint32_t hash, int n) {
  char buf[32];
  // %08X writes the eight uppercase hex digits that HashFromKey reads back, and n keeps keys with
  // equal hashes distinct: hash 0x12345678 with n 3 gives "12345678:3".
  std::snprintf(buf, sizeof buf, "%08X:%d", hash, n);
  return buf;
}

// Values differ only by n modulo 10, so ExpectAll checks each key against the value for its own
// index.
std::u16string Value(int n) { return u"value " + std::u16string(1, static_cast<char16_t>(u'0' + n % 10)); }

class HashListTest : public ::testing::Test {
 protected:
  void PutChosen(const std::vector<std::string>& keys) {
    // The chosen hash is installed before any Put, so each key lands where its hex prefix says.
    list.SetHashFunction(&HashFromKey);
    for (size_t i = 0; i < keys.size(); ++i) list.Put(keys[i], Value(static_cast<int>(i)));
  }
  void ExpectAll(const std::vector<std::string>& keys) {
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Value(static_cast<int>(i)), list.Get(keys[i])) << keys[i];
  }
  TzymStringWideStringHashList list;
};

TEST_F(HashListTest, PutGetReplaceRemove) {
  // A fresh list is silent about missing keys, owns its values and compares keys with case.
  EXPECT_TRUE(list.SilentMissing);
  EXPECT_TRUE(list.OwnsValues);
  EXPECT_TRUE(list.CaseSensitive);
  list.Put("alpha", u"A");
  // A second Put under the same key replaces the value instead of adding an entry.
  list.Put("alpha", u"B");
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(u"B", list.Get("alpha"));
  std::u16string text = u"stale";
  EXPECT_TRUE(list.TryGet("alpha", text));
  EXPECT_EQ(u"B", text);
  // Remove hands back the removed value through its second argument.
  list.Remove("alpha", text);
  EXPECT_EQ(u"B", text);
  EXPECT_EQ(0, list.Count());
  EXPECT_FALSE(list.TryGet("alpha", text));
  // A failed TryGet resets its output to empty text rather than leaving the earlier value there.
  EXPECT_EQ(u"", text);
}

TEST_F(HashListTest, MissingKeyGivesEmptyTextOrTheErrorWhenNotSilent) {
  list.Put("present", u"x");
  std::u16string text = u"stale";
  // Removing an absent key also empties the output and leaves the count unchanged.
  list.Remove("absent", text);
  EXPECT_EQ(u"", text);
  EXPECT_EQ(1, list.Count());
  EXPECT_EQ(u"", list.Get("absent"));
  // With SilentMissing off, Get on an absent key throws EzymNoSuchElementError, while present keys
  // are still found.
  list.SilentMissing = false;
  try {
    list.Get("absent");
    FAIL() << "no error";
  } catch (const EzymNoSuchElementError& e) {
    EXPECT_STREQ("Value not found", e.what());
  }
  EXPECT_EQ(u"x", list.Get("present"));
}

TEST_F(HashListTest, CaseRules) {
  struct Case {
    bool caseSensitive;
    const char* stored;
    const char* asked;
    const char16_t* expected;
  };
  // Each case builds its own list, sets CaseSensitive, stores one key and asks under another
  // spelling; a miss reads as empty text because SilentMissing is on by default.
  const Case cases[] = {
      {true, "Name", "Name", u"v"},
      {true, "Name", "NAME", u""},
      {false, "Name", "NAME", u"v"},
      {false, "name", "NaMe", u"v"},
      {false, "\xC4rger", "\xE4RGER", u"v"},  // accented capitals of the code page
      {true, "\xC4rger", "\xE4rger", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + " / " + c.asked);
    TzymStringWideStringHashList l;
    l.CaseSensitive = c.caseSensitive;
    l.Put(c.stored, u"v");
    EXPECT_EQ(c.expected, l.Get(c.asked));
  }
}

// A second Put under a key that differs only in case replaces the first
// value when case is ignored and makes a second entry otherwise; keys too
// long for a look-up's own buffer follow the same rules.
TEST_F(HashListTest, PutUnderAKeyDifferingOnlyInCase) {
  const std::string longUpper = "Form." + std::string(300, 'X') + ".Caption";
  // Both long keys have the same length and differ only in case throughout.
  const std::string longLower = "form." + std::string(300, 'x') + ".caption";
  struct Case {
    bool caseSensitive;
    std::string first, second;
    int32_t count;
    const char16_t* underFirst;
  };
  const Case cases[] = {
      {false, "Caption", "CAPTION", 1, u"second"},
      {true, "Caption", "CAPTION", 2, u"first"},
      {false, longUpper, longLower, 1, u"second"},
      {true, longUpper, longLower, 2, u"first"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first.substr(0, 12) + (c.caseSensitive ? " with case" : " ignoring case"));
    TzymStringWideStringHashList l;
    l.CaseSensitive = c.caseSensitive;
    l.Put(c.first, u"first");
    l.Put(c.second, u"second");
    EXPECT_EQ(c.count, l.Count());
    // When case is ignored, the first spelling finds the replaced value; otherwise it still finds
    // its own.
    EXPECT_EQ(c.underFirst, l.Get(c.first));
    EXPECT_EQ(u"second", l.Get(c.second));
    std::u16string removed;
    l.Remove(c.second, removed);
    EXPECT_EQ(u"second", removed);
    // Removing under the second spelling leaves one entry fewer: none when case is ignored, the
    // first otherwise.
    EXPECT_EQ(c.count - 1, l.Count());
  }
}

TEST_F(HashListTest, EmptyKeyIsAKeyLikeAnyOther) {
  EXPECT_EQ(u"", list.Get(""));
  list.Put("", u"nothing");
  list.Put("x", u"something");
  EXPECT_EQ(u"nothing", list.Get(""));
  // Remove with only the key discards the value, and the entry under x stays untouched.
  list.Remove("");
  EXPECT_EQ(u"", list.Get(""));
  EXPECT_EQ(u"something", list.Get("x"));
}

TEST_F(HashListTest, ClearEmptiesTheList) {
  for (int i = 0; i < 100; ++i) list.Put("k" + std::to_string(i), u"v");
  list.Clear();
  EXPECT_EQ(0, list.Count());
  // Clear frees every node, root included, so Nodes reads 0, and a later Put builds the trie
  // again.
  EXPECT_EQ(0, list.Shape().Nodes);
  EXPECT_EQ(u"", list.Get("k5"));
  list.Put("k5", u"again");
  EXPECT_EQ(u"again", list.Get("k5"));
}

TEST_F(HashListTest, NinthKeyOfABucketSplitsItAndRemovingThemDestroysTheChild) {
  std::vector<std::string> keys;
  // Hashes 0x1AA, 0x2AA, up to 0x9AA share the low byte AA and differ in the next byte, so all
  // nine fall into one root bucket.
  for (int i = 1; i <= 9; ++i) keys.push_back(KeyWithHash(0x000000AA | (i << 8), i));
  PutChosen({keys.begin(), keys.begin() + 8});
  // Eight keys still fit in one bucket's chain: one node with a chain of eight.
  EXPECT_EQ(1, list.Shape().Nodes);
  EXPECT_EQ(8, list.Shape().LongestChain);
  // The ninth key splits the bucket into a child node keyed by the second byte, where each hash
  // gets its own slot, hence depth 2 and chains of one.
  list.Put(keys[8], Value(8));
  const TzymHashListShape split = list.Shape();
  EXPECT_EQ(2, split.Nodes);
  EXPECT_EQ(2, split.Depth);
  EXPECT_EQ(1, split.LongestChain);
  ExpectAll(keys);
  // Checked before each Remove, so the child must survive until its last entry goes.
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(2, list.Shape().Nodes) << "child still holds an entry";
    list.Remove(keys[i]);
  }
  EXPECT_EQ(1, list.Shape().Nodes);
  EXPECT_EQ(0, list.Count());
}

TEST_F(HashListTest, NinthKeyWithTheDefaultHashSplitsToo) {
  // Nine real keys whose xxHash32 values share the low byte of the first one.
  std::vector<std::string> keys;
  // Scans key0, key1 and onward, keeping those whose XXH32 with seed 0 shares key0's low byte;
  // key0 itself always qualifies.
  const uint32_t low = XXH32("key0", 4, 0) & 0xFF;
  for (int i = 0; keys.size() < 9; ++i) {
    const std::string k = "key" + std::to_string(i);
    if ((XXH32(k.data(), k.size(), 0) & 0xFF) == low) keys.push_back(k);
  }
  for (size_t i = 0; i < keys.size(); ++i) list.Put(keys[i], Value(static_cast<int>(i)));
  // Nine keys in one root bucket force a split under the default hash too.
  EXPECT_EQ(2, list.Shape().Depth);
  ExpectAll(keys);
}

TEST_F(HashListTest, KeysWithOneAndTheSameHashShareALongerChain) {
  std::vector<std::string> keys;
  // All twenty keys carry the identical hash, so no split can separate them, and the chain grows
  // past eight at depth 1.
  for (int i = 0; i < 20; ++i) keys.push_back(KeyWithHash(0x12345678, i));
  PutChosen(keys);
  EXPECT_EQ(1, list.Shape().Depth);
  EXPECT_EQ(20, list.Shape().LongestChain);
  ExpectAll(keys);
  // A key that differs only above the low byte still gets a level of its own.
  keys.push_back(KeyWithHash(0x12345578, 20));
  list.Put(keys.back(), Value(20));
  EXPECT_EQ(2, list.Shape().Depth);
  EXPECT_EQ(20, list.Shape().LongestChain);
  ExpectAll(keys);
  for (const std::string& k : keys) list.Remove(k);
  EXPECT_EQ(0, list.Count());
  // Removing every key leaves only the root node.
  EXPECT_EQ(1, list.Shape().Nodes);
}

TEST_F(HashListTest, SplitsGoAsDeepAsTheHashesAgree) {
  // Nine hashes equal in their low three bytes: the split reaches the last level.
  std::vector<std::string> keys;
  // Hashes 0x1ABCDEF to 0x9ABCDEF agree in their three low bytes and differ only in the top one,
  // so splits go level by level down to the fourth: four nodes, depth 4.
  for (int i = 1; i <= 9; ++i) keys.push_back(KeyWithHash(0x00ABCDEF | (i << 24), i));
  PutChosen(keys);
  EXPECT_EQ(4, list.Shape().Depth);
  EXPECT_EQ(4, list.Shape().Nodes);
  ExpectAll(keys);
  // The eight keys left in the deepest node keep it, and every node above it, alive.
  list.Remove(keys[0]);
  EXPECT_EQ(4, list.Shape().Nodes);
  for (size_t i = 1; i < keys.size(); ++i) list.Remove(keys[i]);
  // Removing the rest collapses the child nodes back to the root alone.
  EXPECT_EQ(1, list.Shape().Nodes);
}

}  // namespace
}  // namespace zym
