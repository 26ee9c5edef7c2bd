/*
 * Implements a list of text lines, each paired with an object pointer, kept in items_ in insertion
 * order or in sorted order. Mutating methods check indices and, where order matters, sortedness,
 * then bracket the change with Changing and Changed; these fire OnChanging and OnChange only
 * outside an update block. Batch operations wrap their steps in BeginUpdate and EndUpdate, so
 * handlers see one pair. Sorting, binary search, IndexOf and name look-ups all compare through
 * CompareStrings, so CaseSensitive governs each of them. With OwnsObjects set, Delete, Clear and
 * the destructor delete the objects.
 */
#include "classes/StringList.h"

#include <algorithm>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "classes/ClassRegistry.h"
#include "classes/ClassesErrors.h"
#include "classes/Filer.h"
#include "classes/StreamReader.h"
#include "classes/StreamWriter.h"

namespace zym {

// A function-local static, built on the first call. It publishes no properties of its own.
const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info("TStringList", &TPersistent::StaticClassInfo());
  return info;
}

// The handlers are dropped before the owned objects are deleted. The loop deletes them directly,
// so no notification is fired while the list is torn down.
TStringList::~TStringList() {
  OnChange = {};
  OnChanging = {};
  if (ownsObjects_)
    for (auto& item : items_) delete item.object;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError(Format("List index out of bounds (%d)", index));
}

void TStringList::RequireUnsorted() const {
  if (sorted_) throw EStringListError("Operation not allowed on sorted list");
}

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

// The line is only replaced in place; its object stays attached.
void TStringList::Put(int index, std::string_view text) {
  RequireUnsorted();
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].text = std::string(text);
  Changed();
}

TObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].object = object;
  Changed();
}

int TStringList::AddObject(std::string_view text, TObject* object) {
  int index = Count();
  // On a sorted list, Find also sets index to the insertion point when the text is absent, so the
  // new line lands in order. With dupAccept, an equal line is inserted before the first existing
  // equal one. An unsorted list appends at Count.
  if (sorted_ && Find(text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, text, object);
  return index;
}

void TStringList::InsertObject(int index, std::string_view text, TObject* object) {
  RequireUnsorted();
  // Unlike CheckIndex, this accepts index == Count, which appends.
  if (index < 0 || index > Count()) throw EStringListError(Format("List index out of bounds (%d)", index));
  InsertItem(index, text, object);
}

void TStringList::InsertItem(int index, std::string_view text, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{std::string(text), object});
  Changed();
}

void TStringList::ReleaseObject(TObject* object) {
  if (ownsObjects_) delete object;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  TObject* object = items_[static_cast<size_t>(index)].object;
  // The item is erased before its object is released, so the object's destructor no longer finds
  // itself in the list.
  items_.erase(items_.begin() + index);
  ReleaseObject(object);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Swapping first leaves the list already empty while the owned objects are being deleted.
  old.swap(items_);
  for (auto& item : old) ReleaseObject(item.object);
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  RequireUnsorted();
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Changed();
}

// Example: [A,B,C] with Move(0,2) erases A to give [B,C], then inserts it at 2 to give [B,C,A].
// Changing and Changed run inside the update block, so the base versions stay silent, and the
// outer pair fires at EndUpdate.
void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  RequireUnsorted();
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  BeginUpdate();
  Item item = items_[static_cast<size_t>(curIndex)];
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(item));
  Changing();
  Changed();
  EndUpdate();
}

void TStringList::AddStrings(const TStringList& other) {
  // Adding a list to itself would grow items_ while iterating over it, so that case is a no-op.
  // Each line goes through AddObject, so a sorted target sorts the lines and applies its
  // Duplicates policy.
  if (&other == this) return;
  BeginUpdate();
  for (const auto& item : other.items_) AddObject(item.text, item.object);
  EndUpdate();
}

int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  // The result is normalised to -1, 0 or 1. Without case sensitivity both sides are lowered with
  // AnsiLowerCase first, so "Abc" and "aBC" give 0.
  if (caseSensitive_) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  const std::string la = AnsiLowerCase(a), lb = AnsiLowerCase(b);
  return la.compare(lb) < 0 ? -1 : (la == lb ? 0 : 1);
}

int TStringList::IndexOf(std::string_view text) const {
  // With dupIgnore or dupError, Find stops at the first equal line it probes, which need not be
  // the lowest equal index.
  if (sorted_) {
    int index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[static_cast<size_t>(i)].text, text) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)].object == object) return i;
  return -1;
}

// Example with ["a","b","b","c"] searching "b": mid=1 compares equal. Without dupAccept, lo
// becomes 1 and hi becomes 0, so the loop ends with index 1. With dupAccept, it probes mid=0, "a"
// is less, lo becomes 1, and the result is the same.
bool TStringList::Find(std::string_view text, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With duplicates accepted the first equal line is the answer.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

std::string TStringList::Text() const {
  std::string out;
  for (const auto& item : items_) {
    out += item.text;
    out += "\r\n";
  }
  return out;
}

// The old lines are cleared inside the update, so handlers get one pair for the whole replacement.
// LF followed by CR counts as two breaks: "a\n\rb" gives "a", "", "b".
void TStringList::SetText(std::string_view text) {
  BeginUpdate();
  Clear();
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    Add(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
  EndUpdate();
}

std::string TStringList::Names(int index) const {
  const std::string& line = Strings(index);
  // Only the first '=' splits, so "Key=a=b" has the name "Key". A line without '=' has an empty
  // name.
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

int TStringList::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<size_t>(i)].text;
    const size_t eq = line.find('=');
    // Lines without '=' are skipped. Names compare through CompareStrings, so they follow
    // CaseSensitive.
    if (eq != std::string::npos && CompareStrings(std::string_view(line).substr(0, eq), name) == 0) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  const int i = IndexOfName(name);
  if (i < 0) return {};
  const std::string& line = items_[static_cast<size_t>(i)].text;
  // IndexOfName only returns lines containing '=', so find never yields npos here; for "Key=a=b"
  // the value is "a=b".
  return line.substr(line.find('=') + 1);
}

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  // Sorting happens before the flag is set, and only when turning sorting on. Turning it off keeps
  // the current order.
  if (sorted) Sort();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool on) {
  if (on == caseSensitive_) return;
  caseSensitive_ = on;
  // The order depends on the comparison, so a sorted list is re-sorted under the new rule.
  if (sorted_) Sort();
}

void TStringList::SetCapacity(int capacity) {
  if (capacity < Count() || capacity > kMaxListSize)
    throw EStringListError(Format("List capacity out of bounds (%d)", capacity));
  capacity_ = capacity;
  constexpr int kReserveAtOnce = 4096;
  // Example: capacity 100000 with Count 10 reserves 4106 items, while Capacity() still reports
  // 100000.
  items_.reserve(static_cast<size_t>(std::min(capacity, Count() + kReserveAtOnce)));
}

void TStringList::Sort() {
  Changing();
  // A stable sort keeps lines that compare equal in their previous relative order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
  Changed();
}

void TStringList::BeginUpdate() {
  // Changing is fired before the count is raised, because Changing stays silent once updateCount_
  // is above zero.
  if (updateCount_ == 0) Changing();
  ++updateCount_;
}

void TStringList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored. Changed fires after the count reaches
  // zero, for the same reason.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TStringList::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TStringList::Assign(const TPersistent* source) {
  if (const auto* other = DynamicCast<TStringList>(source)) {
    // Clearing itself first would lose the source lines.
    if (other == this) return;
    BeginUpdate();
    Clear();
    // Object pointers are copied along with the text.
    AddStrings(*other);
    EndUpdate();
    return;
  }
  TPersistent::Assign(source);
}

void TStringList::AssignTo(TPersistent& dest) const {
  // When the destination is a string list, the copy is delegated to its Assign.
  if (auto* list = DynamicCast<TStringList>(&dest)) {
    list->Assign(this);
    return;
  }
  TPersistent::AssignTo(dest);
}

void TStringList::DefineProperties(TFiler& filer) {
  filer.DefineProperty(
      "Strings",
      [this](TReader& r) {
        BeginUpdate();
        Clear();
        // Only the text of each line is stored; objects are neither written nor read back. Reading
        // replaces the whole list under one update.
        r.ReadListBegin();
        while (!r.EndOfList()) Add(r.ReadString());
        r.ReadListEnd();
        EndUpdate();
      },
      [this](TWriter& w) {
        w.WriteListBegin();
        // WriteString picks vaString or vaLString from each line's length.
        for (const auto& item : items_) w.WriteString(item.text);
        w.WriteListEnd();
      },
      !items_.empty());
}

}  // namespace zym
