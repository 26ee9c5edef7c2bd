/*
 * Implements an ordered list of named parameters. Each item holds a name, a lower-cased key, a
 * value kept in OLE-compatible form, and DataType and State codes. The list owns its items through
 * a growable array of pointers: Insert, the Add methods and the copy methods make items through
 * the FItemClass factory (AddItemFrom builds them directly), and InsertItem links them in.
 * Look-ups compare keys linearly and can stop at a row marker, which EndRow appends to close a
 * row. A signature word at a fixed offset lets a raw pointer be tested before it is used as a
 * list.
 */
#include "common/zymParamLst.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "base/zymExceptions.h"
#include "base/zymFormat.h"
#include "common/zymParamsListIntf.h"
#include "platform/AnsiText.h"

namespace zym {

// The signature test of the boundary reads offset 16 of the object; a class
// with virtual methods is not standard-layout, so offsetof is only
// conditionally supported there, but both compilers we build with give the
// real offset.
struct ParamsListLayout {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  // Adding or moving a field ahead of FSignature fails the build here, instead of making
  // IsParamsListObject read the wrong bytes.
  static_assert(offsetof(TzymParamsList, FSignature) == 16, "Signature 16 bytes into a raw list");
#pragma GCC diagnostic pop
};

namespace {

bool IsBlank(std::string_view name) {
  // Control characters and spaces count as blank. So does an empty name, because all_of is true on
  // an empty range; Insert refuses all such names.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
}

}  // namespace

bool IsParamsListObject(const void* p) {
  if (p == nullptr) return false;
  uint32_t word;
  // memcpy reads the word without assuming alignment or the object's type; a null pointer is
  // refused before the read.
  std::memcpy(&word, static_cast<const char*>(p) + 16, sizeof word);
  return word == ParamsListSignature;
}

std::string ParamsKeyOf(std::string_view name) { return AnsiLowerCase(name); }

bool AssignParamsKey(std::string& key, std::string_view name) {
  // The result tells whether the key came from the ASCII path. Items keep it as FPlainKey, and
  // Reset then reuses Key when the name is unchanged.
  if (IsAscii(name)) {
    AssignAsciiLowerCase(key, name);
    return true;
  }
  key.assign(name);
  // Through a plain pointer, as AnsiLowerCase does.
  char* const first = key.data();
  std::transform(first, first + key.size(), first, AnsiLowerChar);
  return false;
}

// ---- TzymParamsListItem ----------------------------------------------------

TzymParamsListItem::TzymParamsListItem(std::string_view name, const Variant& value)
    : Name(name) {
  FPlainKey = AssignParamsKey(Key, name);
  SetValue(value);
  State = FValue.Type() >= varSmallint ? 2 : 0;
}

// Copies the identity and the codes but not the value; AddItemCopy passes the value when it
// creates the copy.
void TzymParamsListItem::Assign(const TzymParamsListItem& source) {
  Name = source.Name;
  Key = source.Key;
  FPlainKey = source.FPlainKey;
  DataType = source.DataType;
  State = source.State;
}

void TzymParamsListItem::Reset(std::string_view name, const Variant& value) {
  // The key is rebuilt unless it was plain and the name is the same, which skips lowering again
  // for an item reused under its old name.
  if (!FPlainKey || Name != name) {
    Name.assign(name);
    FPlainKey = AssignParamsKey(Key, name);
  }
  // Unlike the constructor, Reset also clears DataType, so a reused item loses any DataType it
  // had.
  DataType = 0;
  SetValue(value);
  State = FValue.Type() >= varSmallint ? 2 : 0;
}

void TzymParamsListItem::Rename(std::string name) {
  // Key is left as it was, so the item is still found under its old key. Clearing FPlainKey makes
  // the next Reset rebuild Key from the name.
  Name = std::move(name);
  FPlainKey = false;
}

void TzymParamsListItem::SetKey(std::string key) {
  // The key set here may differ from the name; because FPlainKey is cleared, the next Reset
  // replaces it with the key of its name.
  Key = std::move(key);
  FPlainKey = false;
}

void TzymParamsListItem::SetValue(const Variant& value) {
  if (value.IsOleCompatible()) {
    FValue = value;
  } else {
    FValue = value.OleCompatible();
  }
}

void TzymParamsListItem::SetValue(Variant&& value) {
  // Only a value that needs no conversion is moved; any other is converted from the argument,
  // which is left as it was.
  if (value.IsOleCompatible()) {
    FValue = std::move(value);
  } else {
    FValue = value.OleCompatible();
  }
}

TzymParamsListItem* NewParamsListItem(std::string_view name, const Variant& value) {
  return new TzymParamsListItem(name, value);
}

// ---- TzymParamsList: storage -------------------------------------------------

TzymParamsList::TzymParamsList() = default;

TzymParamsList::~TzymParamsList() {
  FSignature = 0;
  TzymParamsList::Clear();
  delete[] FItems;
}

void TzymParamsList::Grow() {
  // Capacity goes from 0 to 8 and then doubles (16, 32, and so on). The new array is filled before
  // the old one is freed, so a failed allocation leaves the list as it was.
  const int capacity = FCapacity < 8 ? 8 : FCapacity * 2;
  auto** items = new TzymParamsListItem*[capacity];
  std::copy(FItems, FItems + FCount, items);
  delete[] FItems;
  FItems = items;
  FCapacity = capacity;
}

void TzymParamsList::InsertItem(int index, TzymParamsListItem* item) {
  // InsertItem takes ownership: if growing fails the item is deleted, so a caller never still
  // holds it after a failed call. The index is not checked here; Insert checks it, and the other
  // callers append at FCount.
  if (FCount == FCapacity) {
    try {
      Grow();
    } catch (...) {
      delete item;
      throw;
    }
  }
  // Example: with FCount 3 and index 1, the pointers at 1 and 2 move up to 2 and 3, freeing slot
  // 1.
  std::memmove(FItems + index + 1, FItems + index, sizeof(*FItems) * static_cast<size_t>(FCount - index));
  FItems[index] = item;
  ++FCount;
}

TzymParamsListItem* TzymParamsList::GetItem(int index) const {
  // Out-of-range indexes, including the -1 of a failed IndexOf, give null.
  return index >= 0 && index < FCount ? FItems[index] : nullptr;
}

void TzymParamsList::SetItem(int index, TzymParamsListItem* item) {
  ZYM_ASSERT(index >= 0 && index < FCount);
  FItems[index] = item;
}

void TzymParamsList::Delete(int index) {
  // Indexes at or past the end are ignored without error.
  if (index >= FCount) return;
  TzymParamsListItem* item = GetItem(index);
  SetItem(index, nullptr);  // a negative index fails here, before anything changes
  delete item;
  // The tail slides down by one; deleting index 0 of 3 moves two pointers.
  std::memmove(FItems + index, FItems + index + 1, sizeof(*FItems) * static_cast<size_t>(FCount - index - 1));
  --FCount;
}

void TzymParamsList::DetachItems(std::vector<TzymParamsListItem*>& into) {
  // Ownership moves to into: the slots are nulled and the count reset, but no item is deleted and
  // the array keeps its capacity.
  into.insert(into.end(), FItems, FItems + FCount);
  std::fill(FItems, FItems + FCount, nullptr);
  FCount = 0;
}

TzymParamsListItem* TzymParamsList::MakeItem(std::string_view name, const Variant& value) {
  return FItemClass(name, value);
}

void TzymParamsList::Clear() {
  // Items are deleted, but the array is kept at its capacity for reuse.
  for (int i = 0; i < FCount; ++i) {
    delete FItems[i];
    FItems[i] = nullptr;
  }
  FCount = 0;
}

// ---- TzymParamsList: look-up -------------------------------------------------

void TzymParamsList::CheckSignature() const { ZYM_ASSERT(FSignature == ParamsListSignature); }

int TzymParamsList::IndexOf(std::string_view name, int start, int stop) const {
  CheckSignature();
  if (FCount == 0) return -1;
  // The name is lowered with ParamsKeyOf and compared exactly with each stored Key.
  const std::string key = ParamsKeyOf(name);
  const int first = std::max(start, 0);
  // A negative start counts from 0. A negative stop, or one past the end, searches to the last
  // item; stop -2 also ends the search at the first row marker, after that marker's own key is
  // compared. Example: for a, b, marker, c, the index of c from 0 is 3 with stop -1 and -1 with
  // stop -2.
  const int last = stop < 0 || stop >= FCount ? FCount - 1 : stop;
  for (int i = first; i <= last; ++i) {
    if (FItems[i]->Key == key) return i;
    if (stop == -2 && FItems[i]->IsRowMarker()) break;
  }
  return -1;
}

TzymParamsListItem* TzymParamsList::FindItem(std::string_view name, int start, int stop) const {
  // An empty list returns here before IndexOf, so its signature is not checked.
  if (FCount == 0) return nullptr;
  return GetItem(IndexOf(name, start, stop));
}

Variant TzymParamsList::GetValue(std::string_view name, int start, int stop) const {
  const TzymParamsListItem* item = FindItem(name, start, stop);
  // A missing name gives an empty Variant, not an error.
  return item ? item->GetValue() : Variant();
}

Variant TzymParamsList::GetValueDef(std::string_view name, const Variant& def, int start, int stop) const {
  const TzymParamsListItem* item = FindItem(name, start, stop);
  return item ? item->GetValue() : def;
}

// ---- TzymParamsList: changes -------------------------------------------------

TzymParamsListItem* TzymParamsList::Add(std::string_view name, const Variant& value) {
  return Insert(FCount, name, value);
}

TzymParamsListItem* TzymParamsList::Add(std::string_view name, Variant&& value) {
  // The item is made empty, then given the value.
  TzymParamsListItem* item = Insert(FCount, name, Variant());
  // A blank name adds nothing and returns null, and value is then not moved from.
  if (item != nullptr) item->SetValue(std::move(value));
  return item;
}

TzymParamsListItem* TzymParamsList::Insert(int index, std::string_view name, const Variant& value) {
  // A blank name is refused with null before the index is checked, so that case never throws.
  if (IsBlank(name)) return nullptr;
  // index may equal FCount, which appends.
  if (index < 0 || index > FCount) throw EListError(Format("List index out of bounds (%d)", index));
  // Only text needs a new form; any other value is handed on as it is.
  TzymParamsListItem* item = value.IsOleCompatible() ? MakeItem(name, value) : MakeItem(name, value.OleCompatible());
  // This overrides the state the item's constructor chose, so every item made by Insert has State
  // 2, even one whose value type is below varSmallint.
  item->State = 2;
  InsertItem(index, item);
  return item;
}

TzymParamsListItem* TzymParamsList::SetValue(std::string_view name, const Variant& value,
                                             bool createIfMissing) {
  // The whole list is searched, row markers included. With createIfMissing, a missing name is
  // appended as Null and then given value; a blank name still yields null.
  TzymParamsListItem* item = FindItem(name, 0, -1);
  if (item == nullptr && createIfMissing) item = Add(name, Variant::Null());
  if (item != nullptr) item->SetValue(value);
  return item;
}

TzymParamsListItem* TzymParamsList::AddItemCopy(const TzymParamsListItem* item) {
  if (item == nullptr) return nullptr;
  // Add makes the item through FItemClass with the source's name and value. Assign then copies the
  // key, the codes and FPlainKey, so a key set with SetKey travels with the copy.
  TzymParamsListItem* copy = Add(item->Name, item->Value());
  // An item with a blank name (made through an interface) is not copied.
  if (copy != nullptr) copy->Assign(*item);
  return copy;
}

TzymParamsListItem* TzymParamsList::AddItemFrom(IzymParamsListItemA* item) {
  // Null strings from the interface are read as empty. Unlike Insert, a blank name is accepted
  // here, and the item is made as a plain TzymParamsListItem whatever FItemClass is.
  const char* name = item->lpVtbl->GetName(item);
  Variant value = GetItemValue(item);
  auto* created = new TzymParamsListItem(name ? name : "", value);
  // The interface's key is UTF-8; keys in the list are in the ANSI code page.
  const char* key = item->lpVtbl->GetKey(item);
  created->SetKey(Utf8ToAnsi(key ? key : ""));
  // DataType and State come from the interface and replace whatever the constructor derived from
  // the value.
  created->DataType = item->lpVtbl->GetDataType(item);
  created->State = item->lpVtbl->GetState(item);
  // Appended directly, so InsertItem deletes created if the array cannot grow.
  InsertItem(FCount, created);
  return created;
}

void TzymParamsList::CheckSource(const TzymParamsList* source) {
  ZYM_ASSERT(source->FSignature == ParamsListSignature);
}

bool TzymParamsList::AddList(const TzymParamsList* source) {
  if (source == nullptr) return false;
  CheckSource(source);
  // The count is taken once: a list copied into itself grows while it is copied.
  const int count = source->FCount;
  // A null or empty source gives false. True means the copy ran, even when blank-named items
  // produced no copy.
  if (count == 0) return false;
  for (int i = 0; i < count; ++i) AddItemCopy(source->FItems[i]);
  return true;
}

bool TzymParamsList::TakeList(TzymParamsList& source) {
  CheckSource(&source);
  // A descendant may copy items in its own way, and items of another class
  // would change their class by moving.
  const bool plain = typeid(*this) == typeid(TzymParamsList) && FItemClass == &NewParamsListItem &&
                     source.FItemClass == &NewParamsListItem && &source != this;
  // When the fast path does not apply, items are copied and the source keeps all of its own.
  if (!plain) return AddList(&source);
  const int count = source.FCount;
  // An empty source returns false untouched. Otherwise room for every item is made first: capacity
  // 8 with 5 used and 20 to take grows to 16, then 32. Items copied below also take one slot each,
  // so nothing grows inside the loop.
  if (count == 0) return false;
  while (FCapacity - FCount < count) Grow();
  for (int i = 0; i < count; ++i) {
    // Each source slot is nulled as its item is taken, so the two lists never own the same item.
    TzymParamsListItem* item = std::exchange(source.FItems[i], nullptr);
    if (typeid(*item) == typeid(TzymParamsListItem) && !IsBlank(item->Name)) {
      FItems[FCount++] = item;
      continue;
    }
    // Made elsewhere, or not copied by AddList: as AddList does it.
    std::unique_ptr<TzymParamsListItem> odd(item);
    try {
      // The copy is made through this list's factory, and odd deletes the original when the block
      // ends; a blank-named item yields no copy and is simply deleted.
      AddItemCopy(item);
    } catch (...) {
      // The source keeps what was not taken yet.
      std::move(source.FItems + i + 1, source.FItems + count, source.FItems);
      // Item i is deleted by odd during unwinding, and items already moved stay in this list.
      source.FCount = count - i - 1;
      throw;
    }
  }
  // Every source slot is already null, so only the count needs resetting.
  source.FCount = 0;
  return true;
}

bool TzymParamsList::AddListRange(const TzymParamsList* source, int start, int stop) {
  if (source == nullptr) return false;
  CheckSource(source);
  if (source->FCount == 0) return false;
  const int first = std::max(start, 0);
  // A start below 0 is read as 0, and a stop outside 0..FCount-1 runs to the end: start 2 and stop
  // 10 over five items copy items 2 to 4.
  const int last = stop >= 0 && stop <= source->FCount - 1 ? stop : source->FCount - 1;
  for (int i = first; i <= last; ++i) AddItemCopy(source->FItems[i]);
  return true;
}

// ---- TzymParamsList: rows ----------------------------------------------------

bool TzymParamsList::FindRowEnd(int start, int& index, bool& isMarker) const {
  // Finds the end of the row that begins at start: the first row marker at or after start, or the
  // last item when no marker follows, with isMarker telling which. For a, marker, b, start 0 gives
  // 1 (a marker) and start 2 gives 2 (not a marker); a start at or past the end gives false.
  for (int i = std::max(start, 0); i < FCount; ++i) {
    const bool marker = FItems[i]->IsRowMarker();
    if (marker || i == FCount - 1) {
      index = i;
      isMarker = marker;
      return true;
    }
  }
  return false;
}

void TzymParamsList::EndRow() {
  // A list whose last item is already a marker is left alone, so markers never double; an empty
  // list does get one.
  if (FCount > 0 && FItems[FCount - 1]->IsRowMarker()) return;
  TzymParamsListItem* marker = Add(RowMarkerName, Variant::Null());
  // The marker is an ordinary item with a Null value. Its DataType is set after Add, which leaves
  // it at 0.
  marker->DataType = RowMarkerType;
}

void TzymParamsList::AddListAsRow(const TzymParamsList* source) {
  AddList(source);
  // The marker closes the copied row unless the source closed it already.
  const TzymParamsListItem* last = source ? source->GetItem(source->FCount - 1) : nullptr;
  // A null or empty source still gets a marker, so every call ends with a closed row.
  if (last == nullptr || !last->IsRowMarker()) EndRow();
}

// ---- Parameters that must exist ----------------------------------------------

Variant GetParamValue(const TzymParamsList& list, std::string_view name) {
  // Unlike GetValue, a missing name fails through ZYM_FAIL instead of giving an empty value; the
  // whole list is searched.
  const TzymParamsListItem* item = list.FindItem(name, 0, -1);
  if (item == nullptr) ZYM_FAIL("Parameter is not defined");
  return item->GetValue();
}

TzymParamsListItem* SetParamValue(TzymParamsList& list, std::string_view name, const Variant& value) {
  // Never creates the parameter, unlike TzymParamsList::SetValue with createIfMissing.
  TzymParamsListItem* item = list.FindItem(name, 0, -1);
  if (item == nullptr) ZYM_FAIL("Parameter is not defined");
  item->SetValue(value);
  return item;
}

}  // namespace zym
