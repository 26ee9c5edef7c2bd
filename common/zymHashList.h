#pragma once
// Dictionaries on a 256-way hash trie. Each level of the trie takes the next
// byte of a key's 32-bit hash; a slot holds nothing, a bucket (a short chain
// of entries) or a child node. A bucket that grows past eight entries is split
// into a child node, so look-ups never walk more than eight entries per level
// and there is never a rehash of the whole table. Entries whose whole hashes
// are equal cannot be told apart by any level, so they share one longer chain.
//
// The lists have no lock; their owner uses them from one thread at a time.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/zymExceptions.h"

namespace zym {

ZYM_DECLARE_ERROR(EzymHashListError, EzymError);
ZYM_DECLARE_ERROR(EzymNoSuchElementError, EzymHashListError);  // "Value not found"
ZYM_DECLARE_ERROR(EzymBadKeyError, EzymHashListError);         // "Bad key value"

class TzymCustomHashListKeyItemBase {
 public:
  virtual ~TzymCustomHashListKeyItemBase() = default;
  uint32_t Hash = 0;
  bool Valid = false;  // set for every key built from text
};

class TzymStringKeyItem : public TzymCustomHashListKeyItemBase {
 public:
  std::string Text;  // the key as stored
  // The text that is compared.
  virtual std::string_view View() const { return Text; }
};

// A key over text it does not own, for one look-up without copying the text.
class TzymStringKeyRef final : public TzymStringKeyItem {
 public:
  std::string_view Ref;
  std::string_view View() const override { return Ref; }
};

class TzymCustomHashListValueItemBase {
 public:
  virtual ~TzymCustomHashListValueItemBase() = default;
};

class TzymWideStringValueItem : public TzymCustomHashListValueItemBase {
 public:
  explicit TzymWideStringValueItem(std::u16string text) : Text(std::move(text)) {}
  std::u16string Text;
};

// What the trie looks like, for tests and diagnostics.
struct TzymHashListShape {
  int32_t Nodes = 0;         // trie nodes, the root included (0 before the first insert)
  int32_t Depth = 0;         // levels in use: 1 for the root alone
  int32_t LongestChain = 0;  // entries in the longest bucket
};

// Hashing and trie handling. Keys and values are handed over as raw pointers
// and from then on released only through FreeEntry.
class TzymCustomHashListBase {
 public:
  using TKey = TzymCustomHashListKeyItemBase;
  using TValue = TzymCustomHashListValueItemBase;

  TzymCustomHashListBase() = default;
  virtual ~TzymCustomHashListBase();
  TzymCustomHashListBase(const TzymCustomHashListBase&) = delete;
  TzymCustomHashListBase& operator=(const TzymCustomHashListBase&) = delete;

  void Clear();
  int32_t Count() const { return count_.load(std::memory_order_relaxed); }
  TzymHashListShape Shape() const;

  // Get of a missing key gives the default value instead of an error.
  bool SilentMissing = true;

 protected:
  virtual uint32_t KeyHash(const TKey& key) const { return key.Hash; }
  // Releases an entry's key and value (either may be null) and clears both.
  virtual void FreeEntry(TKey*& key, TValue*& value);
  virtual bool KeysEqual(const TKey& a, const TKey& b) const { return &a == &b; }

  // Takes the key and the value. An entry with an equal key gets the value
  // instead, the new key is freed and the old value goes to the caller;
  // otherwise the result is null.
  TValue* Insert(TKey* key, TValue* value);
  // The value stored under key, or null.
  TValue* Find(const TKey& key) const;
  // The value place of key's entry, in one walk down the trie. When there is
  // no such entry, one is added with StoredKey(key) and a null value, and
  // added is set; its owner then fills the place (or unlinks the entry).
  TValue*& FindOrAdd(const TKey& key, bool& added);
  // An owned key equal to key, for an entry that FindOrAdd adds.
  virtual TKey* StoredKey(const TKey& key) const;
  // Unlinks the entry of key and frees its key; its value goes to the caller.
  // False when there is no such entry.
  bool Unlink(const TKey& key, TValue*& value);

 private:
  struct TLinkedItem;
  struct TTreeItem;
  struct TSlot {
    std::unique_ptr<TLinkedItem> Bucket;
    std::unique_ptr<TTreeItem> Child;
  };
  struct TLinkedItem {
    uint32_t Hash = 0;  // KeyHash(*Key), compared before the keys themselves
    TKey* Key = nullptr;
    TValue* Value = nullptr;
    std::unique_ptr<TLinkedItem> Next;
  };
  struct TTreeItem {
    explicit TTreeItem(int32_t level) : Level(level) {}
    int32_t Level;
    int32_t Filled = 0;  // non-empty slots
    std::array<TSlot, 256> Slots;
  };

  // False when an entry with an equal key took the value; replaced is then its old value.
  bool InsertAt(TTreeItem& node, std::unique_ptr<TLinkedItem> entry, uint32_t hash, TValue*& replaced);
  bool NeedsSplit(const TLinkedItem& bucket, uint32_t newHash) const;
  void Split(TTreeItem& node, TSlot& slot);
  std::unique_ptr<TLinkedItem> UnlinkAt(TTreeItem& node, const TKey& key, uint32_t hash);
  void FreeChain(std::unique_ptr<TLinkedItem> chain);
  void FreeNode(std::unique_ptr<TTreeItem> node);
  static void MeasureNode(const TTreeItem& node, TzymHashListShape& shape);

  std::unique_ptr<TTreeItem> root_;
  std::atomic<int32_t> count_{0};
};

// Entries whose keys and values are objects: keys are equal when their
// stored hashes are, and the list destroys the values it holds when it owns
// them.
class TzymCustomHashListBaseObjects : public TzymCustomHashListBase {
 public:
  ~TzymCustomHashListBaseObjects() override;
  // Clear and the destructor destroy the values too only while this is set.
  bool OwnsValues = true;

 protected:
  void FreeEntry(TKey*& key, TValue*& value) override;
  bool KeysEqual(const TKey& a, const TKey& b) const override { return a.Hash == b.Hash; }
  // Raise EzymBadKeyError "Bad key value" for a key that is not valid. Put
  // gives back the value that the key's entry held before, or null.
  TValue* Put(std::unique_ptr<TKey> key, TValue* value);
  bool Remove(const TKey& key, TValue*& value);
};

// Text keys, hashed with xxHash32 (seed 0) over the stored text.
class TzymStringHashListBase : public TzymCustomHashListBaseObjects {
 public:
  using THashFunction = uint32_t (*)(const void* data, size_t size);

  // Keys are compared byte for byte; when false, keys are stored lower-cased
  // in the ANSI code page and compared ignoring ASCII case.
  bool CaseSensitive = true;

  // Replaces xxHash32, e.g. to make keys collide on purpose.
  void SetHashFunction(THashFunction hash) { hash_ = hash; }

 protected:
  // Equal stored hashes first, then equal texts.
  bool KeysEqual(const TKey& a, const TKey& b) const override;
  // The key a look-up key stands for, owning its text.
  TKey* StoredKey(const TKey& key) const override;

  // A key for one look-up, built on the caller's stack: no allocation for
  // keys of ordinary length.
  class TLookupKey {
   public:
    TLookupKey(const TzymStringHashListBase& list, std::string_view text);
    TLookupKey(const TLookupKey&) = delete;
    TLookupKey& operator=(const TLookupKey&) = delete;
    const TKey& Key() const { return key_; }

   private:
    char buffer_[128];
    std::string longText_;  // lower-cased keys that do not fit the buffer
    TzymStringKeyRef key_;
  };

 private:
  static uint32_t XxHash32(const void* data, size_t size);
  THashFunction hash_ = &XxHash32;
};

// Dictionary from 8-bit text keys to UTF-16 text values.
class TzymStringWideStringHashList : public TzymStringHashListBase {
 public:
  bool TryGet(std::string_view key, std::u16string& text) const;
  // The value, or the empty text for a missing key (EzymNoSuchElementError
  // "Value not found" instead when SilentMissing is false).
  // The text stays valid until the entry is changed or removed.
  const std::u16string& Get(std::string_view key) const;
  void Put(std::string_view key, std::u16string_view text);
  void Remove(std::string_view key, std::u16string& text);
  void Remove(std::string_view key);

 private:
  const std::u16string* Find(std::string_view key) const;
};

}  // namespace zym
