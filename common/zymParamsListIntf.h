#pragma once
// Lists and items as the reference-counted interfaces of zymparams.h, so that
// a host built with other tools can read and fill them.
//
// TzymParamsListWrap exposes one list through IzymParamsListA and
// IzymParamsListW (two tables, one reference count). TzymParamsListItemWrap
// exposes one item through IzymParamsListItemW, whose table begins with the A
// methods, so one pointer serves both item interfaces. A fresh item wrapper is
// made for every hand-out; it borrows the item and never destroys it.
//
// No error leaves an interface method: HRESULT methods answer ZYM_E_UNEXPECTED,
// the others a neutral value.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/zymExceptions.h"
#include "common/zymParamLst.h"
#include "platform/Variant.h"
#include "zymparams.h"

namespace zym {

// A failing result code from an interface of another module.
ZYM_DECLARE_ERROR(EOleSysError, EzymError);
void OleCheck(int32_t hr);

// Holds one reference to an interface and releases it on every path.
template <class I>
class TIntfRef {
 public:
  TIntfRef() = default;
  explicit TIntfRef(I* adopted) : p_(adopted) {}
  TIntfRef(const TIntfRef&) = delete;
  TIntfRef& operator=(const TIntfRef&) = delete;
  TIntfRef(TIntfRef&& other) noexcept : p_(other.Detach()) {}
  TIntfRef& operator=(TIntfRef&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.Detach();
    }
    return *this;
  }
  ~TIntfRef() { Reset(); }
  I* Get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  I** Out() { Reset(); return &p_; }  // for methods that hand out a reference
  I* Detach() { I* p = p_; p_ = nullptr; return p; }
  void Reset() {
    if (p_ != nullptr) p_->lpVtbl->Release(p_);
    p_ = nullptr;
  }

 private:
  I* p_ = nullptr;
};

// Variants at the boundary. A zymVARIANT and a TVarData are the same bytes
// (the system's VARIANT on Windows).
static_assert(sizeof(zymVARIANT) == sizeof(TVarData), "one variant layout");
static_assert(offsetof(zymVARIANT, vt) == offsetof(TVarData, VType), "type code where the other has it");
static_assert(offsetof(zymVARIANT, u) == offsetof(TVarData, VInt64), "payload where the other has it");
// Takes over a variant handed out by an interface (the caller's copy).
Variant AdoptVariant(zymVARIANT& raw);
// A copy of value for the receiver, who clears it.
void HandOutVariant(const Variant& value, zymVARIANT* out);
// A view of value to pass into an interface method; it owns nothing.
zymVARIANT VariantView(const Variant& value);
// The inbound text rule: 0x100 with a payload is 8-bit text for the A flavour
// and UTF-16 for the W flavour; 0x102 with a payload is UTF-16 for both.
Variant InboundValue(const zymVARIANT* raw, bool wideFlavour);

// The value of an item interface of any module; a failing result raises.
Variant GetItemValue(IzymParamsListItemA* item);

class TzymParamsListItemWrap {
 public:
  // A new wrapper for item, with the one reference the receiver releases.
  static IzymParamsListItemW* HandOut(TzymParamsListItem* item);
  // The wrapper behind an item interface of ours; none for a foreign one.
  static TzymParamsListItemWrap* FromInterface(const void* intf);

  TzymParamsListItem* Item() const { return FItem; }
  uint32_t AddRef();
  uint32_t Release();

  // The interface key of a name: A-Z lower-cased only, as UTF-8.
  static std::string InterfaceKeyOf(const std::string& name);
  // The same into key, using the room it has.
  static void AssignInterfaceKey(std::string& key, const std::string& name);

 private:
  explicit TzymParamsListItemWrap(TzymParamsListItem* item);
  ~TzymParamsListItemWrap() = default;
  void RefreshNames();

  struct Methods;  // the interface methods
  friend struct Methods;

  IzymParamsListItemW FIntf;  // first: the interface pointer is the object's address
  std::u16string FNameW;
  std::string FNameA;
  std::string FKey;
  TzymParamsListItem* FItem;
  std::atomic<int32_t> FRefCount{0};
};

class TzymParamsListWrap {
 public:
  // Owns a new empty list.
  TzymParamsListWrap();
  // Wraps list; a borrowed list survives the wrapper. With no list, the
  // wrapper makes and owns an empty one.
  TzymParamsListWrap(TzymParamsList* list, bool borrowed);
  TzymParamsListWrap(const TzymParamsListWrap&) = delete;
  TzymParamsListWrap& operator=(const TzymParamsListWrap&) = delete;

  // The interfaces do not add a reference; a new wrapper has none until the
  // first AddRef.
  IzymParamsListA* IntfA() { return &FIntfA; }
  IzymParamsListW* IntfW() { return &FIntfW; }
  TzymParamsList* List() const { return FList; }
  bool Borrowed() const { return FBorrowed; }
  uint32_t AddRef();
  uint32_t Release();  // destroys the wrapper (and an owned list) at zero

  // The wrapper behind a list interface of ours (either flavour); none for
  // NULL or for an interface of another module.
  static TzymParamsListWrap* FromInterface(const void* intf);

 private:
  ~TzymParamsListWrap();

  struct Methods;
  friend struct Methods;
  friend struct TzymParamsListWrapLayout;

  IzymParamsListA FIntfA;  // first: the A pointer is the object's address
  IzymParamsListW FIntfW;
  // The raw-list check reads the word 16 bytes past the address it is
  // given. Given either of our interface pointers, it reads one of these
  // words: inside the object on 32- and 64-bit targets, and never the list
  // signature, so our own interfaces are never mistaken for raw lists.
  const uint32_t FNoSignature[4] = {0, 0, 0, 0};
  std::atomic<int32_t> FRefCount{0};
  bool FBorrowed;
  TzymParamsList* FList;
};

struct TzymParamsListWrapLayout {
  static constexpr size_t kCheckedAt = 16;  // where the list signature sits in a raw list
  static constexpr bool ReadsNoSignatureWord(size_t intfOffset) {
    constexpr size_t first = offsetof(TzymParamsListWrap, FNoSignature);
    return intfOffset + kCheckedAt >= first &&
           intfOffset + kCheckedAt + sizeof(uint32_t) <= first + sizeof(TzymParamsListWrap::FNoSignature);
  }
  // Compiled for both pointer widths (the 32-bit one by the layout test).
  static void Check() {
    static_assert(ReadsNoSignatureWord(offsetof(TzymParamsListWrap, FIntfA)) &&
                      ReadsNoSignatureWord(offsetof(TzymParamsListWrap, FIntfW)),
                  "the raw-list check of an interface pointer reads inside the wrapper");
  }
};

// A borrowed or owned wrapper's A interface with one reference for the caller.
IzymParamsListA* NewParamsListIntfA(TzymParamsList* list, bool borrowed);

// Copies items Start..Stop (Stop < 0: to the end) from one list interface to
// another, either of which may belong to another module, with each item's
// key text, type tag and state. A failing result ends the copy with
// EOleSysError; items already copied stay.
void CopyParams(IzymParamsListA* source, IzymParamsListA* destination, int start, int stop);
// What CopyParams does with our own list's interface as the source, every
// item, with the same calls on the destination: read from the list's items
// directly, without an item interface (nor its names) made for each.
void CopyListItems(const TzymParamsList& source, IzymParamsListA* destination);

}  // namespace zym
