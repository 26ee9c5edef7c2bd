#pragma once
// An ordered list of UTF-16 text lines: the Unicode string list that texts
// beyond the 8-bit code page are kept in. Changes can be batched; the
// outermost EndUpdate of a batch fires one OnChange.
#include <string>
#include <string_view>
#include <vector>

#include "classes/Persistent.h"

namespace zym {

class TWideStringList : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int Count() const { return static_cast<int>(lines_.size()); }
  const std::u16string& Strings(int index) const;  // EStringListError when out of bounds
  void Put(int index, std::u16string_view text);
  int Add(std::u16string_view text);
  void Clear();

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  TNotifyEvent OnChange;

 private:
  void CheckIndex(int index) const;
  void Changed();

  std::vector<std::u16string> lines_;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
};

}  // namespace zym
