#pragma once
// plughost's own named-value list behind the list and item interfaces of
// zymparams.h: the parameters of every call, and the Result list into which
// the plug-in copies its parsed packets. Built on the public headers; text
// goes between UTF-8 and UTF-16 with the platform's own conversions.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zymparams.h"

namespace plughost {

// A variant the host owns; text is a BSTR from the shared allocator.
class TValue {
 public:
  TValue() = default;
  TValue(const TValue& other);
  TValue& operator=(const TValue& other);
  ~TValue();
  static TValue Copy(const zymVARIANT& v);
  static TValue Text(const std::string& utf8);
  static TValue Int(int64_t i);
  // A copy of v in place of the value held (its text storage is new only
  // when v is text).
  void Assign(const zymVARIANT& v);
  void Reset();  // Empty

  const zymVARIANT& Raw() const { return v_; }

 private:
  zymVARIANT v_{};
};

struct TItem {
  IzymParamsListItemA Intf;  // first: an item interface is the item's address
  std::string Name;
  uint32_t DataType = 0;
  uint8_t State = 0;
  TValue Value;

  bool IsRowMarker() const { return DataType == ZYM_ROW_MARKER_TYPE; }
  // The look-up key: as given, or else the name as it was added, lower-cased
  // when first asked for (the plug-in gives every item its key).
  const std::string& Key() const;
  void SetKey(const char* key);
  void Rename(const char* name);
  void Added(std::string_view name);

 private:
  mutable std::string key_;
  mutable bool keyKnown_ = false;
};

class THostList {
 public:
  THostList();
  THostList(const THostList&) = delete;
  THostList& operator=(const THostList&) = delete;

  IzymParamsListA* Intf() { return &intf_; }

  void Set(const std::string& name, const TValue& value);  // adds or replaces
  const TItem* Find(const std::string& name) const;
  int Count() const { return count_; }
  const TItem& At(int i) const { return *items_[i]; }
  TItem* Append(const char* name, const zymVARIANT* value);
  // Empties the list. The items stay allocated, with the room of their
  // names, for the next Appends: a list filled and emptied again and again
  // (the Result list of every delivery) stops allocating once it has held
  // its largest packet.
  void Clear();
  int IndexOf(const char* name, int start, int stop) const;

 private:
  IzymParamsListA intf_;
  std::vector<std::unique_ptr<TItem>> items_;  // the first count_ are in the list
  int count_ = 0;
};

// A list reference as the call record's Params and a kind-9 block expect it:
// the interface pointer first, in more than 20 readable bytes.
struct TListRef {
  IzymParamsListA* Ref = nullptr;
  uint8_t Spare[24] = {};
};

// UTF-8 of a BSTR's UTF-16 text.
std::string BstrToUtf8(const zymBSTR text);
// Whether two names are the same but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

}  // namespace plughost
