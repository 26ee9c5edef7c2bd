/*
 * Host-side parameter lists for tests, built on standard containers and exposed to a plug-in
 * through the IzymParamsListA and item vtables. Value owns one zymVARIANT and deep-copies its BSTR
 * on copy, assignment and construction from a raw variant, freeing it on destruction. List keeps
 * each Item behind a unique_ptr, so an item's interface pointer stays valid as the list grows,
 * until the item is removed. The vtable lambdas turn plug-in calls into List's IndexOf, Append and
 * At, matching names without regard to case through Lower, while reference counts stay constant.
 */
#include "HostParamsList.h"

#include <cstring>

namespace host {

namespace {
// Lowercases ASCII letters only; other bytes are unchanged.
std::string Lower(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

// Frees a non-null BSTR, then leaves an all-zero variant.
void Clear(zymVARIANT& v) {
  if (v.vt == ZYM_VT_BSTR && v.u.bstrVal) zymSysFreeString(v.u.bstrVal);
  std::memset(&v, 0, sizeof v);
}

// Overwrites dst without freeing what it held, so callers whose dst owns a string clear it first,
// as operator= does.
void CopyInto(zymVARIANT& dst, const zymVARIANT& src) {
  std::memcpy(&dst, &src, sizeof dst);
  if (src.vt == ZYM_VT_BSTR && src.u.bstrVal)
    dst.u.bstrVal = zymSysAllocStringLen(src.u.bstrVal, zymSysStringLen(src.u.bstrVal));
}

// These casts assume the interface is the first member of List and of Item.
List* Self(IzymParamsListA* self) { return reinterpret_cast<List*>(self); }
Item* SelfItem(IzymParamsListItemA* self) { return reinterpret_cast<Item*>(self); }

int32_t QueryList(IzymParamsListA* self, const zymGUID* iid, void** out) {
  *out = std::memcmp(iid, &IID_IzymParamsListA, sizeof *iid) == 0 ? self : nullptr;
  return *out ? ZYM_S_OK : ZYM_E_NOINTERFACE;
}
uint32_t RefList(IzymParamsListA*) { return 1; }  // the host owns its lists
// Answer for AddList, AddListRange, Insert and AddItem, which host lists do not support.
int32_t Unsupported() { return ZYM_E_UNEXPECTED; }

// Capture-free lambdas convert to plain function pointers; their order must match the slots of
// IzymParamsListItemAVtbl.
const IzymParamsListItemAVtbl kItemVtbl = {
    [](IzymParamsListItemA* self, const zymGUID* iid, void** out) -> int32_t {
      *out = std::memcmp(iid, &IID_IzymParamsListItemA, sizeof *iid) == 0 ? self : nullptr;
      return *out ? ZYM_S_OK : ZYM_E_NOINTERFACE;
    },
    [](IzymParamsListItemA*) -> uint32_t { return 1; },  // items live in their list
    [](IzymParamsListItemA*) -> uint32_t { return 1; },
    [](IzymParamsListItemA* self, const char* key) { SelfItem(self)->key = key ? key : ""; },
    [](IzymParamsListItemA* self, uint32_t t) { SelfItem(self)->dataType = t; },
    [](IzymParamsListItemA* self, uint8_t s) { SelfItem(self)->state = s; },
    [](IzymParamsListItemA* self) -> const char* {
      // An empty key is reported as a null pointer rather than empty text; GetName does the same.
      return SelfItem(self)->key.empty() ? nullptr : SelfItem(self)->key.c_str();
    },
    [](IzymParamsListItemA* self) -> uint32_t { return SelfItem(self)->dataType; },
    [](IzymParamsListItemA* self) -> uint8_t { return SelfItem(self)->state; },
    [](IzymParamsListItemA* self, const zymVARIANT* v) -> int32_t {
      // Value's assignment frees the old string before taking the new copy.
      SelfItem(self)->value = Value::Copy(*v);
      return ZYM_S_OK;
    },
    [](IzymParamsListItemA* self, zymVARIANT* v) -> int32_t {
      // The caller gets an independent copy and owns its string.
      CopyInto(*v, SelfItem(self)->value.Raw());
      return ZYM_S_OK;
    },
    [](IzymParamsListItemA* self, const char* name) { SelfItem(self)->name = name ? name : ""; },
    [](IzymParamsListItemA* self) -> const char* {
      return SelfItem(self)->name.empty() ? nullptr : SelfItem(self)->name.c_str();
    },
    [](IzymParamsListItemA* self) -> uint8_t { return SelfItem(self)->dataType == ZYM_ROW_MARKER_TYPE; },
};

const IzymParamsListAVtbl kListVtbl = {
    QueryList,
    RefList,
    RefList,
    [](IzymParamsListA* self) -> int32_t { return Self(self)->Count(); },
    [](IzymParamsListA*) -> uint32_t { return 0; },
    [](IzymParamsListA*) -> int32_t { return 0; },
    [](IzymParamsListA*, int32_t) {},
    [](IzymParamsListA* self) { Self(self)->Clear(); },
    [](IzymParamsListA*, int32_t) {},
    [](IzymParamsListA*, int32_t, int32_t*, uint8_t*) -> uint8_t { return 0; },
    [](IzymParamsListA*) {},
    [](IzymParamsListA*, void*) {},
    [](IzymParamsListA* self, int32_t index, IzymParamsListItemA** item) -> int32_t {
      *item = index >= 0 && index < Self(self)->Count()
                  ? const_cast<IzymParamsListItemA*>(&Self(self)->At(index).intf)
                  : nullptr;
      // An out-of-range index gives a null item but still returns ZYM_S_OK.
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, const void*, uint8_t*) -> int32_t { return Unsupported(); },
    [](IzymParamsListA*, const void*, int32_t, int32_t, uint8_t*) -> int32_t { return Unsupported(); },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop,
       IzymParamsListItemA** item) -> int32_t {
      // Searches only within start and stop, as IndexOf applies them.
      const int i = Self(self)->IndexOf(name, start, stop);
      *item = i < 0 ? nullptr : const_cast<IzymParamsListItemA*>(&Self(self)->At(i).intf);
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop, int32_t* index) -> int32_t {
      *index = Self(self)->IndexOf(name, start, stop);
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, int32_t start, int32_t stop, zymVARIANT* value) -> int32_t {
      // The output is zeroed first, so an absent name yields an empty variant.
      std::memset(value, 0, sizeof *value);
      const int i = Self(self)->IndexOf(name, start, stop);
      if (i >= 0) CopyInto(*value, Self(self)->At(i).value.Raw());
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* def, int32_t start, int32_t stop,
       zymVARIANT* value) -> int32_t {
      const int i = Self(self)->IndexOf(name, start, stop);
      // The default is deep-copied when the name is absent.
      CopyInto(*value, i >= 0 ? Self(self)->At(i).value.Raw() : *def);
      return ZYM_S_OK;
    },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* value, IzymParamsListItemA** item) -> int32_t {
      // Append refuses a null or empty name, which gives a null item while still returning
      // ZYM_S_OK.
      Item* added = Self(self)->Append(name, value);
      *item = added ? &added->intf : nullptr;
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, int32_t, const char*, const zymVARIANT*, IzymParamsListItemA**) -> int32_t {
      return Unsupported();
    },
    [](IzymParamsListA* self, const char* name, const zymVARIANT* value, uint8_t create,
       IzymParamsListItemA** item) -> int32_t {
      *item = nullptr;
      // The whole list is searched. A new item is appended without a value and then assigned, so
      // the value is copied once.
      const int i = Self(self)->IndexOf(name);
      Item* target = i >= 0 ? const_cast<Item*>(&Self(self)->At(i)) : nullptr;
      if (!target && create) target = Self(self)->Append(name, nullptr);
      // A missing name without create leaves the item null and still succeeds.
      if (!target) return ZYM_S_OK;
      target->value = Value::Copy(*value);
      *item = &target->intf;
      return ZYM_S_OK;
    },
    [](IzymParamsListA*, IzymParamsListItemA*, IzymParamsListItemA**) -> int32_t { return Unsupported(); },
};
}  // namespace

Value::Value(const Value& other) { CopyInto(v_, other.v_); }
Value& Value::operator=(const Value& other) {
  // Without this guard, Clear would free the string before it was copied from itself.
  if (this != &other) {
    Clear(v_);
    CopyInto(v_, other.v_);
  }
  return *this;
}
Value::~Value() { Clear(v_); }

Value Value::Copy(const zymVARIANT& v) {
  Value r;
  CopyInto(r.v_, v);
  return r;
}

// Bytes are widened one by one with no code-page conversion, so only ASCII round-trips.
Value Value::Text(const std::string& ascii) {
  std::vector<zymWideChar> wide(ascii.begin(), ascii.end());
  Value r;
  r.v_.vt = ZYM_VT_BSTR;
  r.v_.u.bstrVal = zymSysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
  return r;
}

Value Value::Int(int32_t i) {
  Value r;
  r.v_.vt = ZYM_VT_I4;
  r.v_.u.lVal = i;
  return r;
}

Value Value::Int64(int64_t i) {
  Value r;
  r.v_.vt = ZYM_VT_I8;
  r.v_.u.llVal = i;
  return r;
}

Value Value::Null() {
  Value r;
  r.v_.vt = ZYM_VT_NULL;
  return r;
}

// Non-text values and a null BSTR give an empty string; each wide character is reduced to its low
// byte.
std::string Value::AsText() const {
  if (v_.vt != ZYM_VT_BSTR || !v_.u.bstrVal) return {};
  std::string r;
  for (uint32_t i = 0; i < zymSysStringLen(v_.u.bstrVal); ++i) r += static_cast<char>(v_.u.bstrVal[i]);
  return r;
}

// Integer types are widened to int64 and boolVal is returned as stored; text is not parsed, and
// other types give 0.
int64_t Value::AsInt() const {
  switch (v_.vt) {
    case ZYM_VT_I2: return v_.u.iVal;
    case ZYM_VT_I4: return v_.u.lVal;
    case ZYM_VT_I1: return v_.u.cVal;
    case ZYM_VT_UI1: return v_.u.bVal;
    case ZYM_VT_UI2: return v_.u.uiVal;
    case ZYM_VT_UI4: return v_.u.ulVal;
    case ZYM_VT_I8: return v_.u.llVal;
    case ZYM_VT_BOOL: return v_.u.boolVal;
    default: return 0;
  }
}

List::List() { intf_.lpVtbl = &kListVtbl; }

int List::IndexOf(const char* name, int start, int stop) const {
  if (!name) return -1;
  const std::string key = Lower(name);
  // A negative stop, or one past the end, means the last item: with 5 items, stop -1 or 9 both
  // search through index 4. A negative start becomes 0.
  const int last = stop < 0 || stop >= Count() ? Count() - 1 : stop;
  for (int i = start < 0 ? 0 : start; i <= last; ++i)
    if (Lower(items_[i]->name) == key) return i;
  return -1;
}

Item* List::Append(const char* name, const zymVARIANT* value) {
  if (!name || !*name) return nullptr;
  auto item = std::make_unique<Item>();
  item->intf.lpVtbl = &kItemVtbl;
  item->name = name;
  // The lowered name is what GetKey reports.
  item->key = Lower(name);
  if (value) item->value = Value::Copy(*value);
  items_.push_back(std::move(item));
  return items_.back().get();
}

// An existing item's value is replaced; otherwise a copy is appended under the given name.
void List::Set(const std::string& name, const Value& value) {
  const int i = IndexOf(name.c_str());
  if (i >= 0)
    items_[i]->value = value;
  else
    Append(name.c_str(), &value.Raw());
}

Value List::Get(const std::string& name) const {
  const int i = IndexOf(name.c_str());
  // A missing name gives a default-constructed Value.
  return i >= 0 ? items_[i]->value : Value();
}

bool List::Has(const std::string& name) const { return IndexOf(name.c_str()) >= 0; }

void List::Remove(const std::string& name) {
  const int i = IndexOf(name.c_str());
  // Erasing destroys the item, so any interface pointer handed out for it becomes invalid.
  if (i >= 0) items_.erase(items_.begin() + i);
}

}  // namespace host
