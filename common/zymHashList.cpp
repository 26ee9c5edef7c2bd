/*
 * Implements the hash-trie dictionaries. Insert and FindOrAdd walk down from the root, using the
 * hash's low byte at each level and rotating the next byte into place; Find and Unlink follow the
 * same path. A bucket that has reached eight entries is split into a child node one level down.
 * The base class manages only nodes and chains: keys and values are released through the virtual
 * FreeEntry, compared through KeysEqual and copied through StoredKey, which the object and text
 * layers override. The text layer turns each string into a look-up key built on the stack, and the
 * wide-string list keeps one heap value object per entry.
 */
#include "common/zymHashList.h"

#include <algorithm>
#include <bit>
#include <utility>

#include <xxhash.h>

#include "platform/AnsiText.h"

namespace zym {

namespace {

// The longest bucket a slot keeps before NeedsSplit asks for a child node; an entry arriving at a
// bucket of eight entries with differing hashes splits it.
constexpr int kBucketLimit = 8;

// The hash as seen by the level below: its next byte becomes the low byte.
uint32_t NextLevel(uint32_t hash) { return std::rotr(hash, 8); }

}  // namespace

// ---- Trie -------------------------------------------------------------------

TzymCustomHashListBase::~TzymCustomHashListBase() { Clear(); }

// The base version only clears the pointers. It is also the version that runs from the base
// destructor, where virtual calls reach this class only, so a layer that owns keys or values must
// call Clear in its own destructor, as the object layer does.
void TzymCustomHashListBase::FreeEntry(TKey*& key, TValue*& value) {
  key = nullptr;
  value = nullptr;
}

void TzymCustomHashListBase::Clear() {
  // Frees every chain and node depth first and leaves root_ null, so the next Insert or FindOrAdd
  // makes a new level-0 root.
  FreeNode(std::move(root_));
  count_.store(0, std::memory_order_relaxed);
}

TzymCustomHashListBase::TValue* TzymCustomHashListBase::Insert(TKey* key, TValue* value) {
  auto entry = std::make_unique<TLinkedItem>();
  entry->Key = key;
  entry->Value = value;
  if (!root_) root_ = std::make_unique<TTreeItem>(0);
  const uint32_t hash = KeyHash(*key);
  entry->Hash = hash;
  TValue* replaced = nullptr;
  // The count grows only when a new entry was linked. On a replacement InsertAt has already freed
  // the new key, and the old value returned here belongs to the caller.
  if (InsertAt(*root_, std::move(entry), hash, replaced)) count_.fetch_add(1, std::memory_order_relaxed);
  return replaced;
}

bool TzymCustomHashListBase::InsertAt(TTreeItem& node, std::unique_ptr<TLinkedItem> entry, uint32_t hash,
                                      TValue*& replaced) {
  // hash has already been rotated for this node's level, so its low byte picks the slot;
  // entry->Hash keeps the full value for comparisons.
  TSlot& slot = node.Slots[hash & 0xFF];
  if (slot.Child) return InsertAt(*slot.Child, std::move(entry), NextLevel(hash), replaced);
  if (!slot.Bucket) {
    slot.Bucket = std::move(entry);
    // Filled counts slots that hold either a bucket or a child; UnlinkAt relies on it to find and
    // drop children that have become empty.
    ++node.Filled;
    return true;
  }
  for (TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get()) {
    if (e->Hash == entry->Hash && KeysEqual(*e->Key, *entry->Key)) {
      // The existing entry keeps its key and takes the new value. Only the new key is freed,
      // because the value pointer now lives in the old entry.
      replaced = std::exchange(e->Value, entry->Value);
      TValue* taken = nullptr;  // now the entry's
      FreeEntry(entry->Key, taken);
      return false;
    }
  }
  if (NeedsSplit(*slot.Bucket, entry->Hash)) {
    // After the split the slot holds only the child, so the entry is retried one level down.
    // Filled is unchanged because the slot stays occupied.
    Split(node, slot);
    return InsertAt(*slot.Child, std::move(entry), NextLevel(hash), replaced);
  }
  // New entries are prepended, so the newest entry of a bucket is the first one Find meets.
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
    sameHash = sameHash && e->Hash == newHash;
  }
  // Example: eight entries with hash 0x11 and a new key with hash 0x22 give length 8 and sameHash
  // false, so the bucket splits; if the new key also hashes to 0x11, the chain just grows.
  return length >= kBucketLimit && !sameHash;
}

void TzymCustomHashListBase::Split(TTreeItem& node, TSlot& slot) {
  auto child = std::make_unique<TTreeItem>(node.Level + 1);
  // A child at level n places entries by the full hash rotated by 8*n bits, the same value
  // InsertAt reaches after n NextLevel steps. Every entry of a slot at level 3 shares all four
  // bytes, so NeedsSplit never splits there and the trie has at most four levels.
  const int shift = 8 * child->Level;
  std::unique_ptr<TLinkedItem> chain = std::move(slot.Bucket);
  while (chain) {
    std::unique_ptr<TLinkedItem> next = std::move(chain->Next);
    const uint32_t hash = std::rotr(chain->Hash, shift);
    TValue* none = nullptr;  // the keys of one chain differ, so nothing is replaced
    InsertAt(*child, std::move(chain), hash, none);
    chain = std::move(next);
  }
  // The child is attached only after the whole chain has been moved, so the slot never holds a
  // bucket and a child at once.
  slot.Child = std::move(child);
}

TzymCustomHashListBase::TValue* TzymCustomHashListBase::Find(const TKey& key) const {
  if (!root_) return nullptr;
  // Stored entries carry the full hash, so that value is compared unchanged, while only the copy
  // used to choose slots is rotated.
  const uint32_t full = KeyHash(key);
  uint32_t hash = full;
  const TTreeItem* node = root_.get();
  for (;;) {
    const TSlot& slot = node->Slots[hash & 0xFF];
    if (!slot.Child) {
      for (const TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get())
        if (e->Hash == full && KeysEqual(*e->Key, key)) return e->Value;
      return nullptr;
    }
    node = slot.Child.get();
    hash = NextLevel(hash);
  }
}

TzymCustomHashListBase::TValue*& TzymCustomHashListBase::FindOrAdd(const TKey& key, bool& added) {
  if (!root_) root_ = std::make_unique<TTreeItem>(0);
  const uint32_t full = KeyHash(key);
  uint32_t hash = full;
  TTreeItem* node = root_.get();
  for (;;) {
    TSlot& slot = node->Slots[hash & 0xFF];
    if (slot.Child) {
      node = slot.Child.get();
      hash = NextLevel(hash);
      continue;
    }
    for (TLinkedItem* e = slot.Bucket.get(); e != nullptr; e = e->Next.get()) {
      if (e->Hash == full && KeysEqual(*e->Key, key)) {
        added = false;
        return e->Value;
      }
    }
    if (slot.Bucket && NeedsSplit(*slot.Bucket, full)) {
      Split(*node, slot);
      continue;  // the slot leads to the new child now
    }
    auto entry = std::make_unique<TLinkedItem>();
    entry->Hash = full;
    // StoredKey runs before anything is linked. If it throws (the base version always does), the
    // list is unchanged apart from any split already made.
    entry->Key = StoredKey(key);
    if (!slot.Bucket) ++node->Filled;
    entry->Next = std::move(slot.Bucket);
    slot.Bucket = std::move(entry);
    count_.fetch_add(1, std::memory_order_relaxed);
    added = true;
    // The reference points into the heap entry. Later splits move the entry's owning pointer, not
    // the entry itself, so the place stays valid until that entry is unlinked.
    return slot.Bucket->Value;
  }
}

TzymCustomHashListBase::TKey* TzymCustomHashListBase::StoredKey(const TKey&) const {
  throw EzymHashListError("This list cannot copy its keys");
}

bool TzymCustomHashListBase::Unlink(const TKey& key, TValue*& value) {
  // Cleared first, so a caller sees null on every false return.
  value = nullptr;
  if (!root_) return false;
  std::unique_ptr<TLinkedItem> entry = UnlinkAt(*root_, key, KeyHash(key));
  if (!entry) return false;
  count_.fetch_sub(1, std::memory_order_relaxed);
  value = entry->Value;
  TValue* kept = nullptr;
  // kept stays null, so FreeEntry releases only the key while the value goes to the caller.
  FreeEntry(entry->Key, kept);
  return true;
}

std::unique_ptr<TzymCustomHashListBase::TLinkedItem> TzymCustomHashListBase::UnlinkAt(TTreeItem& node,
                                                                                      const TKey& key,
                                                                                      uint32_t hash) {
  TSlot& slot = node.Slots[hash & 0xFF];
  if (slot.Child) {
    std::unique_ptr<TLinkedItem> entry = UnlinkAt(*slot.Child, key, NextLevel(hash));
    // Emptied children are pruned bottom-up as the recursion returns, which may in turn empty the
    // parent for the level above. A child left holding one entry is not folded back into a bucket.
    if (entry && slot.Child->Filled == 0) {
      slot.Child.reset();
      --node.Filled;
    }
    return entry;
  }
  // The hash argument was rotated on the way down, so the full hash is recomputed for comparison
  // with the stored ones.
  const uint32_t full = KeyHash(key);
  // Walking pointers to the owning links lets the same code unlink the head of the chain or a
  // middle entry.
  for (std::unique_ptr<TLinkedItem>* link = &slot.Bucket; *link; link = &(*link)->Next) {
    if ((*link)->Hash != full || !KeysEqual(*(*link)->Key, key)) continue;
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
    // FreeEntry is virtual, so when called from Clear each layer releases keys and values in its
    // own way.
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
    // Slots that lead to a child count as chains of length 0.
    shape.LongestChain = std::max(shape.LongestChain, length);
  }
}

// ---- Object entries ---------------------------------------------------------

TzymCustomHashListBaseObjects::~TzymCustomHashListBaseObjects() { Clear(); }

void TzymCustomHashListBaseObjects::FreeEntry(TKey*& key, TValue*& value) {
  // Keys always belong to the list. Values are deleted only while OwnsValues is set; otherwise
  // they are just forgotten.
  delete key;
  if (OwnsValues) delete value;
  key = nullptr;
  value = nullptr;
}

TzymCustomHashListBase::TValue* TzymCustomHashListBaseObjects::Put(std::unique_ptr<TKey> key, TValue* value) {
  // The check comes before release, so a rejected key is still owned by the unique_ptr and is
  // freed on the way out.
  if (!key->Valid) throw EzymBadKeyError("Bad key value");
  return Insert(key.release(), value);
}

bool TzymCustomHashListBaseObjects::Remove(const TKey& key, TValue*& value) {
  if (!key.Valid) throw EzymBadKeyError("Bad key value");
  // Only the stored key is freed; the value comes back to the caller undeleted, whatever
  // OwnsValues says.
  return Unlink(key, value);
}

// ---- Text keys --------------------------------------------------------------

uint32_t TzymStringHashListBase::XxHash32(const void* data, size_t size) { return XXH32(data, size, 0); }

TzymStringHashListBase::TKey* TzymStringHashListBase::StoredKey(const TKey& key) const {
  // Here the key comes from a TLookupKey, so View gives the text already lower-cased when needed,
  // and that text is copied into a key that owns it.
  const auto& lookup = static_cast<const TzymStringKeyItem&>(key);
  auto stored = std::make_unique<TzymStringKeyItem>();
  stored->Valid = lookup.Valid;
  stored->Hash = lookup.Hash;
  stored->Text = std::string(lookup.View());
  return stored.release();
}

// The text a key is stored with (lower-cased unless keys keep their case) and
// its hash, without owning the text.
TzymStringHashListBase::TLookupKey::TLookupKey(const TzymStringHashListBase& list, std::string_view text) {
  key_.Valid = true;
  // The hash function is not called for empty text, whichever function is set.
  if (text.empty()) return;  // hash 0
  if (!list.CaseSensitive) {
    char* lower = buffer_;
    // Texts of up to 128 bytes are lowered into the inline buffer; longer ones go to longText_, so
    // a 200-byte key resizes it to 200. Ref then points into this object, which is why it cannot
    // be copied.
    if (text.size() > sizeof buffer_) {
      longText_.resize(text.size());
      lower = longText_.data();
    }
    std::transform(text.begin(), text.end(), lower, AnsiLowerChar);
    text = std::string_view(lower, text.size());
  }
  // When case is kept, Ref points at the caller's text, so that text must outlive the look-up key.
  key_.Ref = text;
  key_.Hash = list.hash_(text.data(), text.size());
}

// Keys that ignore case are stored and looked up lower-cased, so the texts
// are compared as they stand.
bool TzymStringHashListBase::KeysEqual(const TKey& a, const TKey& b) const {
  // View is virtual, so a stored key (its Text) and a look-up key (its Ref) are compared by the
  // same text.
  return a.Hash == b.Hash &&
         static_cast<const TzymStringKeyItem&>(a).View() == static_cast<const TzymStringKeyItem&>(b).View();
}

// ---- Text to wide text --------------------------------------------------------

const std::u16string* TzymStringWideStringHashList::Find(std::string_view key) const {
  // The temporary look-up key lives to the end of this statement, long enough for the search. The
  // cast relies on values being made by Put.
  const TValue* value = TzymStringHashListBase::Find(TLookupKey(*this, key).Key());
  return value != nullptr ? &static_cast<const TzymWideStringValueItem*>(value)->Text : nullptr;
}

bool TzymStringWideStringHashList::TryGet(std::string_view key, std::u16string& text) const {
  const std::u16string* found = Find(key);
  if (found == nullptr) {
    // A miss also clears text, so leftover output never looks like a found value.
    text.clear();
    return false;
  }
  text = *found;
  return true;
}

const std::u16string& TzymStringWideStringHashList::Get(std::string_view key) const {
  // One shared empty string, so the reference returned for a missing key stays valid.
  static const std::u16string missing;
  const std::u16string* found = Find(key);
  if (found != nullptr) return *found;
  if (!SilentMissing) throw EzymNoSuchElementError("Value not found");
  return missing;
}

void TzymStringWideStringHashList::Put(std::string_view key, std::u16string_view text) {
  // An entry under the key keeps its place and gets the new value.
  const TLookupKey lookup(*this, key);
  bool added = false;
  // A single walk either finds the entry or links a new one whose value is still null.
  TValue*& place = FindOrAdd(lookup.Key(), added);
  if (!added) {
    // Assigning in place keeps the same value object, so a reference obtained from Get now reads
    // the new text.
    static_cast<TzymWideStringValueItem*>(place)->Text.assign(text);
    return;
  }
  try {
    // If building the value throws, the new entry would stay counted with a null value, so it is
    // unlinked before the error propagates; lookup is still alive to identify it.
    place = new TzymWideStringValueItem(std::u16string(text));
  } catch (...) {
    TValue* none = nullptr;
    Unlink(lookup.Key(), none);
    throw;
  }
}

void TzymStringWideStringHashList::Remove(std::string_view key, std::u16string& text) {
  // Cleared first, so a missing key leaves text empty.
  text.clear();
  TValue* value = nullptr;
  if (!TzymStringHashListBase::Remove(TLookupKey(*this, key).Key(), value)) return;
  // The text is moved out before the value object is deleted.
  text = std::move(static_cast<TzymWideStringValueItem*>(value)->Text);
  delete value;  // made by Put, so never anyone else's
}

void TzymStringWideStringHashList::Remove(std::string_view key) {
  std::u16string dropped;
  Remove(key, dropped);
}

}  // namespace zym
