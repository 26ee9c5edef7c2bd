#pragma once
// The test host's own parameter list, behind the list and item interfaces of
// zymparams.h, written as a host of another make would write it: from the
// public headers only, none of the plug-in's classes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zymparams.h"

namespace host {

// A variant the host owns (text as a BSTR from the shared allocator).
class Value {
 public:
  Value() = default;
  Value(const Value& other);
  Value& operator=(const Value& other);
  ~Value();
  static Value Copy(const zymVARIANT& v);
  static Value Text(const std::string& ascii);
  static Value Int(int32_t i);
  static Value Int64(int64_t i);
  static Value Null();

  zymVARIANT& Raw() { return v_; }
  const zymVARIANT& Raw() const { return v_; }
  uint16_t Type() const { return v_.vt; }
  std::string AsText() const;  // for text; empty otherwise
  int64_t AsInt() const;       // for the integer types

 private:
  zymVARIANT v_{};
};

struct Item {
  IzymParamsListItemA intf;  // first: the interface pointer is the item's address
  std::string name;
  std::string key;
  uint32_t dataType = 0;
  uint8_t state = 0;
  Value value;
};

class List {
 public:
  List();
  // The reference the host puts into a call record.
  IzymParamsListA* Intf() { return &intf_; }

  void Set(const std::string& name, const Value& value);  // adds or replaces
  Value Get(const std::string& name) const;               // Empty when absent
  bool Has(const std::string& name) const;
  void Remove(const std::string& name);
  int Count() const { return static_cast<int>(items_.size()); }
  const Item& At(int i) const { return *items_[i]; }
  void Clear() { items_.clear(); }

  int IndexOf(const char* name, int start = 0, int stop = -1) const;
  Item* Append(const char* name, const zymVARIANT* value);

 private:
  IzymParamsListA intf_;
  std::vector<std::unique_ptr<Item>> items_;
  int32_t tag_ = 0;
};

// A reference to a list interface in the form the call record's Params
// expects: the reference first, in a block of more than 20 readable bytes.
struct ParamsRef {
  IzymParamsListA* ref;
  uint8_t spare[24];
};

}  // namespace host
