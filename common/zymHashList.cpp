#include "common/zymHashList.h"

#include <algorithm>
#include <bit>

#include <xxhash.h>

#include "platform/AnsiText.h"

namespace zym {

namespace {

constexpr int kBucketLimit = 8;

// The hash as seen by the level below: its next byte becomes the low byte.
uint32_t NextLevel(uint32_t hash) { return std::rotr(hash, 8); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// ---- Trie -------------------------------------------------------------------

TzymCustomHashListBase::~TzymCustomHashListBase() { Clear(); }

void TzymCustomHashListBase::FreeEntry(TKey*& key, TValue*& value) {
  key = nullptr;
  value = nullptr;
}

void TzymCustomHashListBase::Clear() {
  FreeNode(std::move(root_));
  count_.store(0, std::memory_order_relaxed);
}

void TzymCustomHashListBase::Insert(TKey* key, TValue* value) {
  auto entry = std::make_unique<TLinkedItem>();
  entry->Key = key;
  entry->Value = value;
  if (!root_) root_ = std::make_unique<TTreeItem>(0);
  const uint32_t hash = KeyHash(*key);
  if (InsertAt(*root_, std::move(entry), hash)) count_.fetch_add(1, std::memory_order_relaxed);
}

bool TzymCustomHashListBase::InsertAt(TTreeItem& node, std::unique_ptr<TLinkedItem> entry, uint32_t hash) {
  TSlot& slot = node.Slots[hash & 0xFF];
  if (slot.Child) return InsertAt(*slot.Child, std::move(entry), NextLevel(hash));
  if (!slot.Bucket) {
    slot.Bucket = std::move(entry);
    ++node.Filled;
    return true;
  }
  for (TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get()) {
    if (KeysEqual(*e->Key, *entry->Key)) {
      std::swap(e->Value, entry->Value);
      FreeEntry(entry->Key, entry->Value);
      return false;
    }
  }
  if (NeedsSplit(*slot.Bucket, KeyHash(*entry->Key))) {
    Split(node, slot);
    return InsertAt(*slot.Child, std::move(entry), NextLevel(hash));
  }
  entry->Next = std::move(slot.Bucket);
  slot.Bucket = std::move(entry);
  return true;
}

// A full bucket is split, unless it and the new key share one whole hash:
// no level below could separate them, so the chain grows instead.
bool TzymCustomHashListBase::NeedsSplit(const TLinkedItem& bucket, uint32_t newHash) const {
  int length = 0;
  bool sameHash = true;
  for (const TLinkedItem* e = &bucket; e != nullptr; e = e->Next.get()) {
    ++length;
    sameHash = sameHash && KeyHash(*e->Key) == newHash;
  }
  return length >= kBucketLimit && !sameHash;
}

void TzymCustomHashListBase::Split(TTreeItem& node, TSlot& slot) {
  auto child = std::make_unique<TTreeItem>(node.Level + 1);
  const int shift = 8 * child->Level;
  std::unique_ptr<TLinkedItem> chain = std::move(slot.Bucket);
  while (chain) {
    std::unique_ptr<TLinkedItem> next = std::move(chain->Next);
    const uint32_t hash = std::rotr(KeyHash(*chain->Key), shift);
    InsertAt(*child, std::move(chain), hash);
    chain = std::move(next);
  }
  slot.Child = std::move(child);
}

TzymCustomHashListBase::TValue* TzymCustomHashListBase::Find(const TKey& key) const {
  if (!root_) return nullptr;
  uint32_t hash = KeyHash(key);
  const TTreeItem* node = root_.get();
  for (;;) {
    const TSlot& slot = node->Slots[hash & 0xFF];
    if (!slot.Child) {
      for (const TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get())
        if (KeysEqual(*e->Key, key)) return e->Value;
      return nullptr;
    }
    node = slot.Child.get();
    hash = NextLevel(hash);
  }
}

bool TzymCustomHashListBase::Unlink(const TKey& key, TValue*& value) {
  value = nullptr;
  if (!root_) return false;
  std::unique_ptr<TLinkedItem> entry = UnlinkAt(*root_, key, KeyHash(key));
  if (!entry) return false;
  count_.fetch_sub(1, std::memory_order_relaxed);
  value = entry->Value;
  TValue* kept = nullptr;
  FreeEntry(entry->Key, kept);
  return true;
}

std::unique_ptr<TzymCustomHashListBase::TLinkedItem> TzymCustomHashListBase::UnlinkAt(TTreeItem& node,
                                                                                      const TKey& key,
                                                                                      uint32_t hash) {
  TSlot& slot = node.Slots[hash & 0xFF];
  if (slot.Child) {
    std::unique_ptr<TLinkedItem> entry = UnlinkAt(*slot.Child, key, NextLevel(hash));
    if (entry && slot.Child->Filled == 0) {
      slot.Child.reset();
      --node.Filled;
    }
    return entry;
  }
  for (std::unique_ptr<TLinkedItem>* link = &slot.Bucket; *link; link = &(*link)->Next) {
    if (!KeysEqual(*(*link)->Key, key)) continue;
    std::unique_ptr<TLinkedItem> entry = std::move(*link);
    *link = std::move(entry->Next);
    if (!slot.Bucket) --node.Filled;
    return entry;
  }
  return nullptr;
}

void TzymCustomHashListBase::FreeChain(std::unique_ptr<TLinkedItem> chain) {
  // Iterative: a chain of equal hashes may be long.
  while (chain) {
    FreeEntry(chain->Key, chain->Value);
    chain = std::move(chain->Next);
  }
}

void TzymCustomHashListBase::FreeNode(std::unique_ptr<TTreeItem> node) {
  if (!node) return;
  for (TSlot& slot : node->Slots) {
    FreeChain(std::move(slot.Bucket));
    FreeNode(std::move(slot.Child));
  }
}

TzymHashListShape TzymCustomHashListBase::Shape() const {
  TzymHashListShape shape;
  if (root_) MeasureNode(*root_, shape);
  return shape;
}

void TzymCustomHashListBase::MeasureNode(const TTreeItem& node, TzymHashListShape& shape) {
  ++shape.Nodes;
  shape.Depth = std::max(shape.Depth, node.Level + 1);
  for (const TSlot& slot : node.Slots) {
    if (slot.Child) MeasureNode(*slot.Child, shape);
    int32_t length = 0;
    for (const TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get()) ++length;
    shape.LongestChain = std::max(shape.LongestChain, length);
  }
}

// ---- Object entries ---------------------------------------------------------

TzymCustomHashListBaseObjects::~TzymCustomHashListBaseObjects() { Clear(); }

void TzymCustomHashListBaseObjects::FreeEntry(TKey*& key, TValue*& value) {
  delete key;
  if (OwnsValues) delete value;
  key = nullptr;
  value = nullptr;
}

void TzymCustomHashListBaseObjects::Put(std::unique_ptr<TKey> key, TValue* value) {
  if (!key->Valid) throw EzymBadKeyError("Bad key value");
  Insert(key.release(), value);
}

bool TzymCustomHashListBaseObjects::Remove(const TKey& key, TValue*& value) {
  if (!key.Valid) throw EzymBadKeyError("Bad key value");
  return Unlink(key, value);
}

// ---- Text keys --------------------------------------------------------------

uint32_t TzymStringHashListBase::XxHash32(const void* data, size_t size) { return XXH32(data, size, 0); }

std::unique_ptr<TzymStringKeyItem> TzymStringHashListBase::MakeKey(std::string_view text) const {
  auto key = std::make_unique<TzymStringKeyItem>();
  key->Valid = true;
  if (text.empty()) return key;  // hash 0
  key->Text = CaseSensitive ? std::string(text) : AnsiLowerCase(text);
  key->Hash = hash_(key->Text.data(), key->Text.size());
  return key;
}

bool TzymStringHashListBase::KeysEqual(const TKey& a, const TKey& b) const {
  const std::string& x = static_cast<const TzymStringKeyItem&>(a).Text;
  const std::string& y = static_cast<const TzymStringKeyItem&>(b).Text;
  if (CaseSensitive) return x == y;
  return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                    [](char p, char q) { return AsciiLower(p) == AsciiLower(q); });
}

// ---- Text to wide text --------------------------------------------------------

bool TzymStringWideStringHashList::TryGet(std::string_view key, std::u16string& text) const {
  text.clear();
  const TValue* value = Find(*MakeKey(key));
  if (value == nullptr) return false;
  text = static_cast<const TzymWideStringValueItem*>(value)->Text;
  return true;
}

std::u16string TzymStringWideStringHashList::Get(std::string_view key) const {
  std::u16string text;
  if (!TryGet(key, text) && !SilentMissing) throw EzymNoSuchElementError("Value not found");
  return text;
}

void TzymStringWideStringHashList::Put(std::string_view key, std::u16string_view text) {
  Remove(key);
  TzymStringHashListBase::Put(MakeKey(key), new TzymWideStringValueItem(std::u16string(text)));
}

void TzymStringWideStringHashList::Remove(std::string_view key, std::u16string& text) {
  text.clear();
  TValue* value = nullptr;
  if (!TzymStringHashListBase::Remove(*MakeKey(key), value)) return;
  text = static_cast<TzymWideStringValueItem*>(value)->Text;
  delete value;  // made by Put, so never anyone else's
}

void TzymStringWideStringHashList::Remove(std::string_view key) {
  std::u16string dropped;
  Remove(key, dropped);
}

}  // namespace zym
