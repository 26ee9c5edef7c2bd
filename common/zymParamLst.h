#pragma once
// The named-value list that carries every parameter, result and parsed packet.
//
// Items keep insertion order; names are looked up without regard to case (by
// the ANSI code page's own lower-casing) and may repeat (a look-up finds the
// first). A list may carry a table: the items of each row followed by a row
// marker item.
//
// Object layout. A host may hand us either a raw list object or an interface
// pointer and we tell them apart by the 32-bit word 16 bytes into the memory,
// so Signature must sit at offset 16 of every TzymParamsList on every target:
//   32-bit: vtable 0, items 4, count 8, capacity 12, Signature 16, Tag 20, ItemClass 24
//   64-bit: vtable 0, items 8, Signature 16, Tag 20, count 24, capacity 28, ItemClass 32
// The pointer sequence is therefore held in plain fields here rather than in a
// standard container, whose size and layout would move the signature.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Variant.h"

struct IzymParamsListItemA;

namespace zym {

constexpr uint32_t RowMarkerType = 0xFF01;
constexpr uint32_t ParamsListSignature = 0x0FDE2E4B;
constexpr const char* RowMarkerName = "$NEW_ROW$";

// True when the 32-bit word 16 bytes into the memory at p is the signature of
// a live list: how a raw list is told from an interface pointer.
bool IsParamsListObject(const void* p);

// Look-up key of a name: lower-cased by the ANSI code page, never trimmed.
std::string ParamsKeyOf(std::string_view name);
// The same into key, using the room it has; true when name is ASCII.
bool AssignParamsKey(std::string& key, std::string_view name);

class TzymParamsListItem {
 public:
  TzymParamsListItem(std::string_view name, const Variant& value);
  virtual ~TzymParamsListItem() = default;

  // Copies Name, Key, DataType and State; the value stays.
  virtual void Assign(const TzymParamsListItem& source);
  // Makes this item what the constructor makes of name and value, in the
  // room its texts already have; the name and key stay as they are when the
  // name is the same (an item reused for the same value of the next packet).
  void Reset(std::string_view name, const Variant& value);
  // Name or Key given on their own: the key is no longer known to be the
  // name's.
  void Rename(std::string name);
  void SetKey(std::string key);
  // True when Name is ASCII and Key is its lower case.
  bool HasPlainKey() const { return FPlainKey; }

  Variant GetValue() const { return FValue; }
  const Variant& Value() const { return FValue; }
  // Stores the OLE-compatible form: 8-bit text becomes wide text.
  void SetValue(const Variant& value);
  void SetValue(Variant&& value);
  bool IsRowMarker() const { return DataType == RowMarkerType; }

  // Change Name and Key through Reset, Rename or SetKey, which keep
  // HasPlainKey true.
  std::string Name;      // as the creator passed it, untrimmed
  std::string Key;       // ParamsKeyOf(Name) when created; copied, not derived, by Assign
  uint32_t DataType = 0;
  uint8_t State = 0;     // 2 for a stored value, 0 for Empty/Null from the constructor

 private:
  Variant FValue;
  bool FPlainKey = false;
};

// The item type a list instantiates in Add and Insert; descendants of the list
// set their own to have their own item class created.
using TzymParamsListItemClass = TzymParamsListItem* (*)(std::string_view name, const Variant& value);
TzymParamsListItem* NewParamsListItem(std::string_view name, const Variant& value);

class TzymParamsList {
 public:
  TzymParamsList();
  virtual ~TzymParamsList();
  TzymParamsList(const TzymParamsList&) = delete;
  TzymParamsList& operator=(const TzymParamsList&) = delete;

  int Count() const { return FCount; }
  uint32_t Signature() const { return FSignature; }
  int32_t Tag() const { return FTag; }
  void SetTag(int32_t tag) { FTag = tag; }
  TzymParamsListItemClass ItemClass() const { return FItemClass; }
  void SetItemClass(TzymParamsListItemClass itemClass) { FItemClass = itemClass; }

  // None for an index out of range.
  TzymParamsListItem* GetItem(int index) const;
  // Replaces the reference only; the caller takes over the old item.
  void SetItem(int index, TzymParamsListItem* item);

  // Start < 0 means 0; Stop < 0 or past the end means the last item; Stop -2
  // also ends the scan at the first row marker (the rest of the current row).
  int IndexOf(std::string_view name, int start = 0, int stop = -1) const;
  TzymParamsListItem* FindItem(std::string_view name, int start = 0, int stop = -1) const;
  Variant GetValue(std::string_view name, int start = 0, int stop = -1) const;  // Empty when absent
  Variant GetValueDef(std::string_view name, const Variant& def, int start = 0, int stop = -1) const;

  // None (and no change) when the name is blank; duplicates are accepted.
  TzymParamsListItem* Add(std::string_view name, const Variant& value);
  // The same, taking the value over rather than copying its text.
  TzymParamsListItem* Add(std::string_view name, Variant&& value);
  TzymParamsListItem* Insert(int index, std::string_view name, const Variant& value);
  void Delete(int index);
  virtual void Clear();
  // Changes only the value of the first item of that name; creates the item
  // (with Null first) when asked to.
  TzymParamsListItem* SetValue(std::string_view name, const Variant& value, bool createIfMissing);

  virtual TzymParamsListItem* AddItemCopy(const TzymParamsListItem* item);
  virtual TzymParamsListItem* AddItemFrom(IzymParamsListItemA* item);
  bool AddList(const TzymParamsList* source);
  bool AddListRange(const TzymParamsList* source, int start, int stop);
  // Moves the source's items behind this list's, with the result AddList
  // gives (items with a blank name are left out), and leaves the source
  // without items. Where a move could give another result (a list of
  // another kind, another item class, the list itself), copies as AddList.
  bool TakeList(TzymParamsList& source);

  // Index of the row marker ending the row that starts at Start, or of the
  // last item when no marker follows; false when Start is past the end.
  bool FindRowEnd(int start, int& index, bool& isMarker) const;
  void EndRow();
  void AddListAsRow(const TzymParamsList* source);

 protected:
  // The item Insert places: a new one of the item class. A list that keeps
  // the items it empties may hand one of those out instead.
  virtual TzymParamsListItem* MakeItem(std::string_view name, const Variant& value);
  // Appends every item, in order, to into, which owns them then; the list
  // is left empty.
  void DetachItems(std::vector<TzymParamsListItem*>& into);

 private:
  void CheckSignature() const;
  static void CheckSource(const TzymParamsList* source);
  void InsertItem(int index, TzymParamsListItem* item);
  void Grow();

  // Field order is the object layout described at the top of this file.
  TzymParamsListItem** FItems = nullptr;
#if UINTPTR_MAX == 0xFFFFFFFFu
  int32_t FCount = 0;
  int32_t FCapacity = 0;
#endif
  uint32_t FSignature = ParamsListSignature;
  int32_t FTag = 0;
#if UINTPTR_MAX != 0xFFFFFFFFu
  int32_t FCount = 0;
  int32_t FCapacity = 0;
#endif
  TzymParamsListItemClass FItemClass = &NewParamsListItem;

  friend struct ParamsListLayout;
};

// For parameters that must exist: "Parameter is not defined" otherwise.
Variant GetParamValue(const TzymParamsList& list, std::string_view name);
TzymParamsListItem* SetParamValue(TzymParamsList& list, std::string_view name, const Variant& value);

}  // namespace zym
