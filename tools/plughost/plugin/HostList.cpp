/*
 * Gives the plug-in C-style vtables over host-owned lists and items. Each THostList and TItem
 * holds an interface struct whose lpVtbl points at kListVtbl or kItemVtbl, and the entries cast
 * the interface pointer back to the host object. TValue owns one variant: it copies string
 * payloads with the zymSys allocator and frees them when cleared, so strings handed out by the get
 * entries are fresh allocations. Clear keeps a list's TItem objects and Append reuses them, so an
 * item's interface pointer stays valid while its content is replaced.
 */
#include "plugin/HostList.h"

#include <cstring>

#include "output/TextScan.h"
#include "output/ValueText.h"
#include "platform/AnsiText.h"

namespace plughost {

namespace {

// Only A-Z are folded; every other octet is compared as it is.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void ClearVariant(zymVARIANT& v) {
  // Only a string payload needs freeing. The zeroing then leaves no payload pointer, so a second
  // clear frees nothing.
  if (v.vt == ZYM_VT_BSTR && v.u.bstrVal) zymSysFreeString(v.u.bstrVal);
  std::memset(&v, 0, sizeof v);
}

void CopyVariant(zymVARIANT& dst, const zymVARIANT& src) {
  // A bitwise copy, whose string pointer is then replaced by a new string of the same length, so
  // dst and src never share one. Whatever dst held before is overwritten, not freed.
  std::memcpy(&dst, &src, sizeof dst);
  if (src.vt == ZYM_VT_BSTR && src.u.bstrVal)
    dst.u.bstrVal = zymSysAllocStringLen(src.u.bstrVal, zymSysStringLen(src.u.bstrVal));
}

// These casts need the interface struct at the start of THostList and TItem.
THostList* List(IzymParamsListA* self) { return reinterpret_cast<THostList*>(self); }
TItem* Item(IzymParamsListItemA* self) { return reinterpret_cast<TItem*>(self); }
// Null stays null, so a lookup that finds nothing hands the plug-in a null item.
IzymParamsListItemA* ItemIntf(const TItem* item) { return item ? const_cast<IzymParamsListItemA*>(&item->Intf) : nullptr; }
// An empty key or name reaches the plug-in as a null pointer.
const char* NullIfEmpty(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
bool SameGuid(const zymGUID* a, const zymGUID& b) { return std::memcmp(a, &b, sizeof b) == 0; }

// The host owns its lists and their items: references are not counted.
uint32_t NoCount(void*) { return 1; }

// The entries must stay in the field order of IzymParamsListItemAVtbl.
const IzymParamsListItemAVtbl kItemVtbl = {
    [](IzymParamsListItemA* self, const zymGUID* iid, void** out) -> int32_t {
      *out = SameGuid(iid, IID_IzymParamsListItemA) ? self : nullptr;
      return *out ? ZYM_S_OK : ZYM_E_NOINTERFACE;
    },
    [](IzymParamsListItemA* self) { return NoCount(self); },
    [](IzymParamsListItemA* self) { return NoCount(self); },
    [](IzymParamsListItemA* self, const char* key) { Item(self)->SetKey(key); },
    [](IzymParamsListItemA* self, uint32_t type) { Item(self)->DataType = type; },
    [](IzymParamsListItemA* self, uint8_t state) { Item(self)->State = state; },
    [](IzymParamsListItemA* self) { return NullIfEmpty(Item(self)->Key()); },
    [](IzymParamsListItemA* self) { return Item(self)->DataType; },
    [](IzymParamsListItemA* self) { return Item(self)->State; },
    [](IzymParamsListItemA* self, const zymVARIANT* v) -> int32_t {
      Item(self)->Value.Assign(*v);
      return ZYM_S_OK;
    },
    [](IzymParamsListItemA* self, zymVARIANT* v) -> int32_t {
      // The plug-in receives a copy, with a string of its own.
      CopyVariant(*v, Item(self)->Value.Raw());
      return ZYM_S_OK;
    },
    [](IzymParamsListItemA* self, const char* name) { Item(self)->Rename(name); },
    [](IzymParamsListItemA* self) { return NullIfEmpty(Item(self)->Name); },
    [](IzymParamsListItemA* self) -> uint8_t { return Item(self)->IsRowMarker(); },
};

// Entries the host does not offer answer ZYM_E_UNEXPECTED.
int32_t NotOffered() { return ZYM_E_UNEXPECTED; }

const IzymParamsListAVtbl kListVtbl = {
    [](IzymParamsListA* self, const zymGUID* iid, void** out) -> int32_t {
      *out = SameGuid(iid, IID_IzymParamsListA) ? self : nullptr;
      return *out ? ZYM_S_OK : ZYM_E_NOINTERFACE;
    },
    [](IzymParamsListA* self) { return NoCount(self); },
    [](IzymParamsListA* self) { return NoCount(self); },
    [](IzymParamsListA* self) -> int32_t { return List(self)->Count(); },
    [](IzymParamsListA*) -> uint32_t { return 0; },
    [](IzymParamsListA*) -> int32_t { return 0; },
    [](IzymParamsListA*, int32_t) {},
    [](IzymParamsListA* self) { List(self)->Clear(); },
    [](IzymParamsListA*, int32_t) {},
    [](IzymParamsListA*, int32_t, int32_t*, uint8_t*) -> uint8_t { return 0; },
    [](IzymParamsListA* self) {
      // A marker is added only when the list does not already end in one, so repeated calls give
      // one marker, and an empty list gets one.
      const int n = List(self)->Count();
      if (n == 0 || !List(self)->At(n - 1).IsRowMarker()) {
        zymVARIANT null{};
        null.vt = ZYM_VT_NULL;
        List(self)->Append("$NEW_ROW$", &null)->DataType = ZYM_ROW_MARKER_TYPE;
      }
    },
    [](IzymParamsListA*, void*) {},
    [](IzymParamsListA* self, int32_t index, IzymParamsListItemA** item) -> int32_t {
      *item = index >= 0 && index < List(self)->Count() ? ItemIntf(&List(self)->At(index)) : nullptr;
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, const void*, uint8_t*) { return NotOffered(); },
    [](IzymParamsListA*, const void*, int32_t, int32_t, uint8_t*) { return NotOffered(); },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop, IzymParamsListItemA** item) -> int32_t {
      const int i = List(self)->IndexOf(name, start, stop);
      *item = i < 0 ? nullptr : ItemIntf(&List(self)->At(i));
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop, int32_t* index) -> int32_t {
      *index = List(self)->IndexOf(name, start, stop);
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop, zymVARIANT* value) -> int32_t {
      // The result is zeroed first, so a name that is not found returns a zeroed variant with
      // ZYM_S_OK.
      std::memset(value, 0, sizeof *value);
      const int i = List(self)->IndexOf(name, start, stop);
      if (i >= 0) CopyVariant(*value, List(self)->At(i).Value.Raw());
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* def, int32_t start, int32_t stop,
       zymVARIANT* value) -> int32_t {
      const int i = List(self)->IndexOf(name, start, stop);
      // def is read only when the name is not found, and then it is copied.
      CopyVariant(*value, i >= 0 ? List(self)->At(i).Value.Raw() : *def);
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* value, IzymParamsListItemA** item) -> int32_t {
      *item = ItemIntf(List(self)->Append(name, value));
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, int32_t, const char*, const zymVARIANT*, IzymParamsListItemA**) { return NotOffered(); },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* value, uint8_t create,
       IzymParamsListItemA** item) -> int32_t {
      // Searches the whole list, and the first match is the one updated.
      const int i = List(self)->IndexOf(name, 0, -1);
      TItem* target = i >= 0 ? const_cast<TItem*>(&List(self)->At(i)) : nullptr;
      // Only when create is nonzero is a missing name appended, first with no value, then
      // assigned.
      if (!target && create) target = List(self)->Append(name, nullptr);
      if (target) target->Value.Assign(*value);
      *item = ItemIntf(target);
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, IzymParamsListItemA*, IzymParamsListItemA**) { return NotOffered(); },
};

}  // namespace

TValue::TValue(const TValue& other) { CopyVariant(v_, other.v_); }
TValue& TValue::operator=(const TValue& other) {
  // Without the self test, clearing would free the string before it is copied from itself.
  if (this != &other) {
    ClearVariant(v_);
    CopyVariant(v_, other.v_);
  }
  return *this;
}
TValue::~TValue() { ClearVariant(v_); }

void TValue::Assign(const zymVARIANT& v) {
  // Assigning the value's own variant would otherwise free its string before the copy.
  if (&v == &v_) return;
  ClearVariant(v_);
  CopyVariant(v_, v);
}

void TValue::Reset() { ClearVariant(v_); }

TValue TValue::Copy(const zymVARIANT& v) {
  TValue r;
  CopyVariant(r.v_, v);
  return r;
}

TValue TValue::Text(const std::string& utf8) {
  // The UTF-8 text becomes UTF-16 in a new string that the value owns.
  const std::u16string wide = zym::Utf8ToWide(utf8);
  TValue r;
  r.v_.vt = ZYM_VT_BSTR;
  r.v_.u.bstrVal =
      zymSysAllocStringLen(reinterpret_cast<const zymWideChar*>(wide.data()), static_cast<uint32_t>(wide.size()));
  return r;
}

TValue TValue::Int(int64_t i) {
  TValue r;
  // Integers are always stored as I8.
  r.v_.vt = ZYM_VT_I8;
  r.v_.u.llVal = i;
  return r;
}

std::string BstrToUtf8(const zymBSTR text) {
  std::string out;
  AppendText(out, text);
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

const std::string& TItem::Key() const {
  // The key is computed once from Name, lower-cased, and cached until Added marks it unknown.
  if (!keyKnown_) AssignLowerAscii(key_, Name);
  keyKnown_ = true;
  return key_;
}

void TItem::SetKey(const char* key) {
  // A key set by the plug-in replaces the derived one until Append reuses the item.
  key_ = key ? key : "";
  keyKnown_ = true;
}

void TItem::Rename(const char* name) {
  // Computing the key before renaming fixes it to the old name: "AI7" renamed "X" keeps the key
  // "ai7".
  Key();  // the key stays the one of the name it was added with
  Name = name ? name : "";
}

void TItem::Added(std::string_view name) {
  Name.assign(name);
  // A reused item's cached key no longer applies.
  keyKnown_ = false;
}

THostList::THostList() { intf_.lpVtbl = &kListVtbl; }

int THostList::IndexOf(const char* name, int start, int stop) const {
  if (!name) return -1;
  const std::string_view wanted(name);
  // stop is inclusive. A negative stop, or one past the end, means the last item, and a negative
  // start means 0. Example: stop -1 in five items gives last 4.
  const int last = stop < 0 || stop >= Count() ? Count() - 1 : stop;
  // Linear scan; the first match wins.
  for (int i = start < 0 ? 0 : start; i <= last; ++i)
    if (SameName(items_[i]->Name, wanted)) return i;
  return -1;
}

TItem* THostList::Append(const char* name, const zymVARIANT* value) {
  if (!name || !*name) return nullptr;
  // A TItem is allocated only when every existing one is in use; otherwise the one at count_ is
  // reused with its string room. unique_ptr keeps item addresses fixed while items_ grows.
  if (count_ == static_cast<int>(items_.size())) {
    items_.push_back(std::make_unique<TItem>());
    items_.back()->Intf.lpVtbl = &kItemVtbl;
  }
  TItem* item = items_[count_++].get();
  // Every field is reset, since a reused item carries its old data.
  item->Added(name);
  item->DataType = 0;
  item->State = 0;
  if (value)
    item->Value.Assign(*value);
  else
    item->Value.Reset();
  return item;
}

void THostList::Clear() {
  // Text values go back to the allocator now; names keep their room.
  for (int i = 0; i < count_; ++i) items_[i]->Value.Reset();
  count_ = 0;
}

void THostList::Set(const std::string& name, const TValue& value) {
  const int i = IndexOf(name.c_str(), 0, -1);
  // The first match gets the value; otherwise it is appended, except that an empty name appends
  // nothing.
  if (i >= 0)
    items_[i]->Value = value;
  else
    Append(name.c_str(), &value.Raw());
}

const TItem* THostList::Find(const std::string& name) const {
  // Same case-insensitive search as IndexOf; the first match wins.
  const int i = IndexOf(name.c_str(), 0, -1);
  return i >= 0 ? items_[i].get() : nullptr;
}

}  // namespace plughost
