/*
 * Exposes lists and items to other modules through C-style function tables, converts variants at
 * that boundary, and copies items between list interfaces. Each Methods struct holds static
 * functions placed into constant tables; a method finds its wrapper from the interface pointer,
 * does the work on the wrapped list or item, and passes any raised error to Guarded or Quiet.
 * Values coming in pass through InboundValue, and values going out are copied by HandOutVariant
 * into an out-argument ClearOut has already zeroed. An item wrapper keeps 8-bit, wide and key
 * copies of the item's name, so the text pointers it returns stay valid until the next rename or
 * the last Release.
 */
#include "common/zymParamsListIntf.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"

namespace zym {
namespace {

// A null iid matches nothing, so QueryInterface answers ZYM_E_NOINTERFACE for it.
bool SameGuid(const zymGUID* a, const zymGUID& b) {
  return a != nullptr && std::memcmp(a, &b, sizeof b) == 0;
}

// The text must end in a zero char16_t; a null pointer gives an empty view.
std::u16string_view WideText(const void* p) {
  return p ? std::u16string_view(static_cast<const char16_t*>(p)) : std::u16string_view();
}

// A null pointer gives empty text; the callers turn a missing name into a blank one.
std::string_view AnsiText(const char* p) { return p ? std::string_view(p) : std::string_view(); }
std::string AnsiFromWide(const char16_t* p) { return WideToAnsi(WideText(p)); }

// Runs the work of an HRESULT method: nothing raised inside leaves it.
template <class F>
int32_t Guarded(F&& work) noexcept {
  // Anything thrown, EzymError or not, becomes ZYM_E_UNEXPECTED. An out-argument assigned only
  // after the work succeeds keeps the zero that ClearOut wrote.
  try {
    work();
    return ZYM_S_OK;
  } catch (...) {
    return ZYM_E_UNEXPECTED;
  }
}

// Runs the work of a method without a result code.
template <class F>
void Quiet(F&& work) noexcept {
  // A failure in these methods is dropped, and whatever state the work reached stays.
  try {
    work();
  } catch (...) {
  }
}

// Out-arguments are cleared before anything else; a missing one is a failure.
template <class T>
bool ClearOut(T* out) {
  if (out == nullptr) return false;
  // Zero bytes make an out pointer null and give an out variant type code 0, so a failed call
  // never leaves the caller's earlier contents behind.
  std::memset(out, 0, sizeof *out);
  return true;
}

}  // namespace

void OleCheck(int32_t hr) {
  // Only negative codes fail, so zero and positive success codes pass. The code is printed as
  // eight hex digits of its unsigned form: -1 gives "FFFFFFFF".
  if (hr < 0) throw EOleSysError(Format("Interface call failed (%.8X)", static_cast<uint32_t>(hr)));
}

// ---- Variants at the boundary ----------------------------------------------------

Variant AdoptVariant(zymVARIANT& raw) {
  Variant v;
  // The byte copy moves ownership of any payload into v. Zeroing raw afterwards means a later
  // clear of raw frees nothing a second time.
  std::memcpy(&v.Raw(), &raw, sizeof raw);
  std::memset(&raw, 0, sizeof raw);
  return v;
}

void HandOutVariant(const Variant& value, zymVARIANT* out) {
  // The copy is detached, so out owns its own payload and the caller's value is untouched; out
  // must not be null.
  Variant copy = value;
  TVarData raw = copy.Detach();
  std::memcpy(out, &raw, sizeof raw);
}

zymVARIANT VariantView(const Variant& value) {
  zymVARIANT view;
  // A bitwise alias of value. It is valid only while value lives unchanged, and its receiver must
  // not clear it.
  std::memcpy(&view, &value.Raw(), sizeof view);
  return view;
}

Variant InboundValue(const zymVARIANT* raw, bool wideFlavour) {
  if (raw == nullptr) return Variant();
  // The payload pointer is read for any type but used only for the two text types checked next.
  const void* text = raw->u.ptr;
  // A text type with a null payload is not treated as text; it falls through to the raw copy
  // below.
  if (raw->vt == ZYM_VT_STRING && text != nullptr)
    return wideFlavour ? Variant::FromWide(WideText(text)) : Variant::FromAnsi(static_cast<const char*>(text));
  if (raw->vt == ZYM_VT_USTRING && text != nullptr) return Variant::FromWide(WideText(text));
  TVarData data;
  std::memcpy(&data, raw, sizeof data);
  return Variant(data);
}

Variant GetItemValue(IzymParamsListItemA* item) {
  // The interface hands out its own copy, which AdoptVariant takes over, so this function does not
  // clear it afterwards.
  zymVARIANT raw{};
  OleCheck(item->lpVtbl->GetValue(item, &raw));
  return AdoptVariant(raw);
}

// ---- TzymParamsListItemWrap --------------------------------------------------------

struct TzymParamsListItemWrap::Methods {
  using Self = IzymParamsListItemW;
  // Valid because FIntf is the wrapper's first member, so the interface address is the object's
  // address.
  static TzymParamsListItemWrap* W(Self* self) { return reinterpret_cast<TzymParamsListItemWrap*>(self); }
  // The item is borrowed: the wrapper does not own it and never destroys it.
  static TzymParamsListItem* I(Self* self) { return W(self)->FItem; }

  static int32_t ZYMPARAMS_CALL QueryInterface(Self* self, const zymGUID* iid, void** out) {
    if (!ClearOut(out)) return ZYM_E_NOINTERFACE;
    if (!SameGuid(iid, IID_IzymParamsListItemA) && !SameGuid(iid, IID_IzymParamsListItemW))
      return ZYM_E_NOINTERFACE;
    // Both item IIDs give back the same pointer, since the W table starts with the A methods; the
    // reference added here is the caller's to release.
    W(self)->AddRef();
    *out = self;
    return ZYM_S_OK;
  }
  static uint32_t ZYMPARAMS_CALL AddRef(Self* self) { return W(self)->AddRef(); }
  static uint32_t ZYMPARAMS_CALL Release(Self* self) { return W(self)->Release(); }

  static void ZYMPARAMS_CALL SetKey(Self* self, const char* key) {
    // This changes only the wrapper's key text, not the item's Key, so look-ups in the list are
    // unaffected. The next rename through this wrapper replaces it with a derived key.
    Quiet([&] { W(self)->FKey = AnsiText(key); });
  }
  // Type and state go straight to the item, so the list sees them at once.
  static void ZYMPARAMS_CALL SetDataType(Self* self, uint32_t dataType) { I(self)->DataType = dataType; }
  static void ZYMPARAMS_CALL SetState(Self* self, uint8_t state) { I(self)->State = state; }
  static const char* ZYMPARAMS_CALL GetKey(Self* self) {
    // An empty key is reported as null, not as "".
    return W(self)->FKey.empty() ? nullptr : W(self)->FKey.c_str();
  }
  static uint32_t ZYMPARAMS_CALL GetDataType(Self* self) { return I(self)->DataType; }
  static uint8_t ZYMPARAMS_CALL GetState(Self* self) { return I(self)->State; }

  static int32_t StoreValue(Self* self, const zymVARIANT* value, bool wide) {
    // The wide flag picks how a string payload of type 0x100 is read; the item then stores the
    // value in its OLE-compatible form.
    return Guarded([&] { I(self)->SetValue(InboundValue(value, wide)); });
  }
  static int32_t ZYMPARAMS_CALL SetValue(Self* self, const zymVARIANT* value) { return StoreValue(self, value, false); }
  static int32_t ZYMPARAMS_CALL SetValueW(Self* self, const zymVARIANT* value) { return StoreValue(self, value, true); }
  static int32_t ZYMPARAMS_CALL GetValue(Self* self, zymVARIANT* value) {
    if (!ClearOut(value)) return ZYM_E_UNEXPECTED;
    // The receiver owns the copy placed in value and must clear it.
    return Guarded([&] { HandOutVariant(I(self)->Value(), value); });
  }

  static void Rename(Self* self, std::string name) {
    // Renaming the item drops its plain-key mark. The wrapper's cached names and key are then
    // refreshed, so they follow the new name.
    I(self)->Rename(std::move(name));
    W(self)->RefreshNames();
  }
  static void ZYMPARAMS_CALL SetName(Self* self, const char* name) {
    Quiet([&] { Rename(self, std::string(AnsiText(name))); });
  }
  static void ZYMPARAMS_CALL SetNameW(Self* self, const char16_t* name) {
    // The wide name is converted to the ANSI code page before it reaches the item.
    Quiet([&] { Rename(self, AnsiFromWide(name)); });
  }
  static const char* ZYMPARAMS_CALL GetName(Self* self) {
    // Points into the wrapper's cache, valid until the next rename or the last Release; an empty
    // name gives null.
    return W(self)->FNameA.empty() ? nullptr : W(self)->FNameA.c_str();
  }
  static const char16_t* ZYMPARAMS_CALL GetNameW(Self* self) {
    return W(self)->FNameW.empty() ? nullptr : W(self)->FNameW.c_str();
  }
  // Answers 1 only for an item whose DataType is RowMarkerType.
  static uint8_t ZYMPARAMS_CALL IsRowMarker(Self* self) { return I(self)->IsRowMarker() ? 1 : 0; }

  static const IzymParamsListItemWVtbl kVtbl;
};

// The W table begins with the A methods, so it serves both item interfaces.
const IzymParamsListItemWVtbl TzymParamsListItemWrap::Methods::kVtbl = {
    QueryInterface, AddRef,   Release, SetKey,  SetDataType, SetState, GetKey,   GetDataType, GetState,
    SetValue,       GetValue, SetName, GetName, IsRowMarker, SetNameW, GetNameW, SetValueW,   GetValue};

// Names are copied here once. A later rename done through the list rather than this wrapper is not
// reflected.
TzymParamsListItemWrap::TzymParamsListItemWrap(TzymParamsListItem* item) : FIntf{&Methods::kVtbl}, FItem(item) {
  RefreshNames();
}

IzymParamsListItemW* TzymParamsListItemWrap::HandOut(TzymParamsListItem* item) {
  // Each call makes a new wrapper, so two hand-outs of one item are two objects. The AddRef below
  // takes the count from 0 to the caller's 1.
  auto* wrap = new TzymParamsListItemWrap(item);
  wrap->AddRef();
  return &wrap->FIntf;
}

TzymParamsListItemWrap* TzymParamsListItemWrap::FromInterface(const void* intf) {
  // Our item interfaces are recognised by their table address; intf must point at least at one
  // readable pointer.
  if (intf == nullptr || *static_cast<const void* const*>(intf) != &Methods::kVtbl) return nullptr;
  return reinterpret_cast<TzymParamsListItemWrap*>(const_cast<void*>(intf));
}

uint32_t TzymParamsListItemWrap::AddRef() { return static_cast<uint32_t>(++FRefCount); }

uint32_t TzymParamsListItemWrap::Release() {
  // The decrement is atomic, so only one of two releasing threads sees zero; the return value
  // comes from the local copy, never from freed memory.
  const int32_t count = --FRefCount;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

std::string TzymParamsListItemWrap::InterfaceKeyOf(const std::string& name) {
  std::string key;
  AssignInterfaceKey(key, name);
  return key;
}

void TzymParamsListItemWrap::AssignInterfaceKey(std::string& key, const std::string& name) {
  // Only A-Z are lowered here, unlike the list's code-page lowering: "Name" gives "name". Any
  // non-ASCII byte stays as it is, and the whole key is then converted from the ANSI code page to
  // UTF-8.
  AssignAsciiLowerCase(key, name);
  // UTF-8 of ASCII is the text itself.
  if (!IsAscii(key)) key = AnsiToUtf8(key);
}

void TzymParamsListItemWrap::RefreshNames() {
  // The 8-bit name is the item's own; the wide name and the key are derived from it.
  FNameA = FItem->Name;
  FNameW = AnsiToWide(FNameA);
  FKey = InterfaceKeyOf(FNameA);
}

// ---- TzymParamsListWrap ------------------------------------------------------------

namespace {

// What tells the two list flavours apart: how names arrive, what a source
// list argument is, and how a source item is read.
struct FlavourA {
  using Self = IzymParamsListA;
  using Item = IzymParamsListItemA;
  using Char = char;
  using Source = const void*;
  static constexpr bool kWide = false;
  static std::string Name(const char* name) { return std::string(AnsiText(name)); }
  // The A flavour's source list argument is a raw TzymParamsList pointer, not an interface.
  static const TzymParamsList* SourceList(const void* raw) {
    // Memory that is no live list is refused before it is used as one.
    ZYM_ASSERT(raw == nullptr || IsParamsListObject(raw));
    return static_cast<const TzymParamsList*>(raw);
  }
  // A source returning a null name gives a blank one.
  static std::string SourceName(Item* item) { return std::string(AnsiText(item->lpVtbl->GetName(item))); }
  static Variant SourceValue(Item* item) { return GetItemValue(item); }
};

struct FlavourW {
  using Self = IzymParamsListW;
  using Item = IzymParamsListItemW;
  using Char = char16_t;
  using Source = void*;
  static constexpr bool kWide = true;
  static std::string Name(const char16_t* name) { return AnsiFromWide(name); }
  // The W flavour's source is a list interface. Only a wrapper of ours, of either flavour, yields
  // a list; a foreign or null one yields none.
  static const TzymParamsList* SourceList(void* intf) {
    TzymParamsListWrap* wrap = TzymParamsListWrap::FromInterface(intf);
    return wrap ? wrap->List() : nullptr;
  }
  static std::string SourceName(Item* item) { return AnsiFromWide(item->lpVtbl->GetNameW(item)); }
  static Variant SourceValue(Item* item) {
    // The value is read through the W slot, and the copy handed out is adopted.
    zymVARIANT raw{};
    OleCheck(item->lpVtbl->GetValueW(item, &raw));
    return AdoptVariant(raw);
  }
};

template <class F>
typename F::Item* ItemOut(TzymParamsListItem* item) {
  // A null item (not found, index out of range, blank name) gives a null out pointer with S_OK.
  // The W pointer is cast to either item type, since its table begins with the A slots.
  return item ? reinterpret_cast<typename F::Item*>(TzymParamsListItemWrap::HandOut(item)) : nullptr;
}

}  // namespace

struct TzymParamsListWrap::Methods {
  static TzymParamsListWrap* Wrap(IzymParamsListA* self) { return reinterpret_cast<TzymParamsListWrap*>(self); }
  static TzymParamsListWrap* Wrap(IzymParamsListW* self) {
    // The W interface is not the first member, so its offset is taken off to reach the wrapper.
    return reinterpret_cast<TzymParamsListWrap*>(reinterpret_cast<char*>(self) - offsetof(TzymParamsListWrap, FIntfW));
  }
  template <class S>
  static TzymParamsList* L(S* self) { return Wrap(self)->FList; }

  // IUnknown and the slots both flavours share.
  template <class S>
  static int32_t ZYMPARAMS_CALL QueryInterface(S* self, const zymGUID* iid, void** out) {
    if (!ClearOut(out)) return ZYM_E_NOINTERFACE;
    TzymParamsListWrap* wrap = Wrap(self);
    void* intf = SameGuid(iid, IID_IzymParamsListA)   ? static_cast<void*>(&wrap->FIntfA)
                 : SameGuid(iid, IID_IzymParamsListW) ? static_cast<void*>(&wrap->FIntfW)
                                                      : nullptr;
    if (intf == nullptr) return ZYM_E_NOINTERFACE;
    // Either flavour adds to the wrapper's one count, so every hand-out is released the same way.
    wrap->AddRef();
    *out = intf;
    return ZYM_S_OK;
  }
  template <class S>
  static uint32_t ZYMPARAMS_CALL AddRef(S* self) { return Wrap(self)->AddRef(); }
  template <class S>
  static uint32_t ZYMPARAMS_CALL Release(S* self) { return Wrap(self)->Release(); }
  template <class S>
  static int32_t ZYMPARAMS_CALL GetCount(S* self) { return L(self)->Count(); }
  template <class S>
  static uint32_t ZYMPARAMS_CALL GetSignature(S* self) { return L(self)->Signature(); }
  template <class S>
  static int32_t ZYMPARAMS_CALL GetTag(S* self) { return L(self)->Tag(); }
  template <class S>
  static void ZYMPARAMS_CALL SetTag(S* self, int32_t tag) { L(self)->SetTag(tag); }
  template <class S>
  static void ZYMPARAMS_CALL Clear(S* self) { Quiet([&] { L(self)->Clear(); }); }
  template <class S>
  static void ZYMPARAMS_CALL Delete(S* self, int32_t index) { Quiet([&] { L(self)->Delete(index); }); }
  template <class S>
  static uint8_t ZYMPARAMS_CALL FindRowEnd(S* self, int32_t start, int32_t* index, uint8_t* isMarker) {
    int found = 0;
    bool marker = false;
    // Past the end, 0 is answered and the out-arguments stay as the caller left them; either out
    // pointer may be null.
    if (!L(self)->FindRowEnd(start, found, marker)) return 0;
    if (index != nullptr) *index = found;
    if (isMarker != nullptr) *isMarker = marker ? 1 : 0;
    return 1;
  }
  template <class S>
  static void ZYMPARAMS_CALL EndRow(S* self) { Quiet([&] { L(self)->EndRow(); }); }
  template <class S>
  static void ZYMPARAMS_CALL AddListAsRow(S* self, void* sourceList) {
    Quiet([&] {
      // A list of another module cannot be read as ours: it is left alone.
      TzymParamsListWrap* source = FromInterface(sourceList);
      // A null source is passed on as null. A foreign non-null one matches neither case, so the
      // call does nothing.
      if (sourceList == nullptr || source != nullptr) L(self)->AddListAsRow(source ? source->FList : nullptr);
    });
  }

  // Slots 12-22.
  template <class F>
  static int32_t ZYMPARAMS_CALL GetItem(typename F::Self* self, int32_t index, typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    // An index out of range is no error: S_OK with a null item.
    return Guarded([&] { *item = ItemOut<F>(L(self)->GetItem(index)); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL AddList(typename F::Self* self, typename F::Source source, uint8_t* added) {
    if (!ClearOut(added)) return ZYM_E_UNEXPECTED;
    // The added flag is 1 or 0 as the list's AddList answers.
    return Guarded([&] { *added = L(self)->AddList(F::SourceList(source)) ? 1 : 0; });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL AddListRange(typename F::Self* self, typename F::Source source, int32_t start,
                                             int32_t stop, uint8_t* added) {
    if (!ClearOut(added)) return ZYM_E_UNEXPECTED;
    return Guarded([&] { *added = L(self)->AddListRange(F::SourceList(source), start, stop) ? 1 : 0; });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL FindItem(typename F::Self* self, const typename F::Char* name, int32_t start,
                                         int32_t stop, typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    // The name is converted to the ANSI code page before the case-insensitive look-up.
    return Guarded([&] { *item = ItemOut<F>(L(self)->FindItem(F::Name(name), start, stop)); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL IndexOf(typename F::Self* self, const typename F::Char* name, int32_t start,
                                        int32_t stop, int32_t* index) {
    if (!ClearOut(index)) return ZYM_E_UNEXPECTED;
    return Guarded([&] { *index = L(self)->IndexOf(F::Name(name), start, stop); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL GetValue(typename F::Self* self, const typename F::Char* name, int32_t start,
                                         int32_t stop, zymVARIANT* value) {
    if (!ClearOut(value)) return ZYM_E_UNEXPECTED;
    return Guarded([&] { HandOutVariant(L(self)->GetValue(F::Name(name), start, stop), value); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL GetValueDef(typename F::Self* self, const typename F::Char* name,
                                            const zymVARIANT* def, int32_t start, int32_t stop, zymVARIANT* value) {
    if (!ClearOut(value)) return ZYM_E_UNEXPECTED;
    return Guarded([&] {
      TVarData raw{};
      // A null default leaves raw all zero.
      if (def != nullptr) std::memcpy(&raw, def, sizeof raw);
      // Put in the same OLE-compatible form that item values are stored in, so a default is handed
      // out like a stored value.
      const Variant fallback = Variant(raw).OleCompatible();
      HandOutVariant(L(self)->GetValueDef(F::Name(name), fallback, start, stop), value);
    });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL Add(typename F::Self* self, const typename F::Char* name, const zymVARIANT* value,
                                    typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    // A blank name makes the list add nothing and return none, so the caller gets S_OK and a null
    // item.
    return Guarded([&] { *item = ItemOut<F>(L(self)->Add(F::Name(name), InboundValue(value, F::kWide))); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL Insert(typename F::Self* self, int32_t index, const typename F::Char* name,
                                       const zymVARIANT* value, typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    return Guarded([&] { *item = ItemOut<F>(L(self)->Insert(index, F::Name(name), InboundValue(value, F::kWide))); });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL SetValue(typename F::Self* self, const typename F::Char* name,
                                         const zymVARIANT* value, uint8_t createIfMissing, typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    return Guarded([&] {
      *item = ItemOut<F>(L(self)->SetValue(F::Name(name), InboundValue(value, F::kWide), createIfMissing != 0));
    });
  }
  template <class F>
  static int32_t ZYMPARAMS_CALL AddItem(typename F::Self* self, typename F::Item* source, typename F::Item** item) {
    if (!ClearOut(item)) return ZYM_E_UNEXPECTED;
    return Guarded([&] {
      // Raised rather than returned, so Guarded answers ZYM_E_UNEXPECTED.
      if (source == nullptr) throw EzymError("No item to add");
      const std::string name = F::SourceName(source);
      // Only the name and value of the source are taken; its key, type tag and state are not
      // copied.
      const Variant value = F::SourceValue(source);
      *item = ItemOut<F>(L(self)->Add(name, value));
    });
  }

  template <class F, class Vtbl>
  static constexpr Vtbl Table() {
    using S = typename F::Self;
    // The order must follow the slots of the table type. The shared slots are instantiated on the
    // interface type, the rest on the flavour.
    return {QueryInterface<S>, AddRef<S>,         Release<S>,       GetCount<S>,   GetSignature<S>, GetTag<S>,
            SetTag<S>,         Clear<S>,          Delete<S>,        FindRowEnd<S>, EndRow<S>,       AddListAsRow<S>,
            GetItem<F>,        AddList<F>,        AddListRange<F>,  FindItem<F>,   IndexOf<F>,      GetValue<F>,
            GetValueDef<F>,    Add<F>,            Insert<F>,        SetValue<F>,   AddItem<F>};
  }
  static const IzymParamsListAVtbl kVtblA;
  static const IzymParamsListWVtbl kVtblW;
};

// FromInterface recognises our list interfaces by the addresses of these two tables.
const IzymParamsListAVtbl TzymParamsListWrap::Methods::kVtblA = Table<FlavourA, IzymParamsListAVtbl>();
const IzymParamsListWVtbl TzymParamsListWrap::Methods::kVtblW = Table<FlavourW, IzymParamsListWVtbl>();

TzymParamsListWrap::TzymParamsListWrap() : TzymParamsListWrap(nullptr, false) {}

// The borrowed flag counts only when a list is given; with no list a new one is made and owned.
// The count starts at 0.
TzymParamsListWrap::TzymParamsListWrap(TzymParamsList* list, bool borrowed)
    : FIntfA{&Methods::kVtblA},
      FIntfW{&Methods::kVtblW},
      FBorrowed(list != nullptr && borrowed),
      FList(list != nullptr ? list : new TzymParamsList) {}

TzymParamsListWrap::~TzymParamsListWrap() {
  // A borrowed list is left for its owner.
  if (!FBorrowed) delete FList;
}

uint32_t TzymParamsListWrap::AddRef() { return static_cast<uint32_t>(++FRefCount); }

uint32_t TzymParamsListWrap::Release() {
  const int32_t count = --FRefCount;
  if (count == 0) delete this;
  return static_cast<uint32_t>(count);
}

TzymParamsListWrap* TzymParamsListWrap::FromInterface(const void* intf) {
  if (intf == nullptr) return nullptr;
  const void* vtbl = *static_cast<const void* const*>(intf);
  // Either table address leads back to the one wrapper, the W pointer through its offset.
  if (vtbl == &Methods::kVtblA) return Methods::Wrap(static_cast<IzymParamsListA*>(const_cast<void*>(intf)));
  if (vtbl == &Methods::kVtblW) return Methods::Wrap(static_cast<IzymParamsListW*>(const_cast<void*>(intf)));
  return nullptr;
}

IzymParamsListA* NewParamsListIntfA(TzymParamsList* list, bool borrowed) {
  auto* wrap = new TzymParamsListWrap(list, borrowed);
  // The count goes from 0 to 1, and that reference belongs to the caller.
  wrap->AddRef();
  return wrap->IntfA();
}

// ---- CopyParams --------------------------------------------------------------------

namespace {

void CopyItem(IzymParamsListItemA* from, IzymParamsListA* destination) {
  // The source's value is adopted, then lent to the destination as a view, which the destination
  // copies.
  Variant value = GetItemValue(from);
  const zymVARIANT view = VariantView(value);
  TIntfRef<IzymParamsListItemA> added;
  // The source's name pointer is passed as it is. A destination that refuses it (a blank name for
  // our lists) returns no item, and this item is skipped.
  OleCheck(destination->lpVtbl->Add(destination, from->lpVtbl->GetName(from), &view, added.Out()));
  if (!added) return;
  // The key text is copied, not derived, so the destination keeps the source's key even where it
  // differs from the name.
  added->lpVtbl->SetKey(added.Get(), from->lpVtbl->GetKey(from));
  added->lpVtbl->SetDataType(added.Get(), from->lpVtbl->GetDataType(from));
  added->lpVtbl->SetState(added.Get(), from->lpVtbl->GetState(from));
}

}  // namespace

void CopyListItems(const TzymParamsList& source, IzymParamsListA* destination) {
  if (destination == nullptr) return;
  // Reused across items so that a key needing conversion reuses one buffer.
  std::string key;  // one buffer for every item's key
  const int count = source.Count();
  for (int i = 0; i < count; ++i) {
    const TzymParamsListItem* item = source.GetItem(i);
    // The destination copies the value: it is lent, not handed out.
    const zymVARIANT view = VariantView(item->Value());
    TIntfRef<IzymParamsListItemA> added;
    // An empty name is passed as null, which the destination may refuse by returning no item; such
    // an item is skipped.
    OleCheck(destination->lpVtbl->Add(destination, item->Name.empty() ? nullptr : item->Name.c_str(), &view,
                                      added.Out()));
    if (!added) continue;
    // The interface's key of an ASCII name is the list's own.
    const std::string* itemKey = &item->Key;
    // A plain key (ASCII name, Key its lower case) already equals the interface key. Any other
    // name gets the A-Z-only, UTF-8 key that the source interface's GetKey would return.
    if (!item->HasPlainKey()) {
      TzymParamsListItemWrap::AssignInterfaceKey(key, item->Name);
      itemKey = &key;
    }
    added->lpVtbl->SetKey(added.Get(), itemKey->empty() ? nullptr : itemKey->c_str());
    added->lpVtbl->SetDataType(added.Get(), item->DataType);
    added->lpVtbl->SetState(added.Get(), item->State);
  }
}

void CopyParams(IzymParamsListA* source, IzymParamsListA* destination, int start, int stop) {
  if (source == nullptr || destination == nullptr) return;
  // An empty source gives stop -1, so nothing is copied. Start is not clamped.
  if (stop < 0) stop = source->lpVtbl->GetCount(source) - 1;
  for (int i = start; i <= stop; ++i) {
    TIntfRef<IzymParamsListItemA> item;
    // A failing result raises here; items copied so far stay in the destination.
    OleCheck(source->lpVtbl->GetItem(source, i, item.Out()));
    // A gap (an index the source does not have) is skipped, not dereferenced.
    if (item) CopyItem(item.Get(), destination);
  }
}

}  // namespace zym
