/*
 * Keeps UTF-16 lines in a vector and reports changes through OnChange. Inside a BeginUpdate batch,
 * Changed only records that a change happened, and EndUpdate fires once when the outermost batch
 * closes.
 */
#include "classes/WideStringList.h"

#include "classes/ClassesErrors.h"

namespace zym {

const TClassInfo& TWideStringList::StaticClassInfo() {
  static const TClassInfo info("TWideStringList", &TPersistent::StaticClassInfo());
  return info;
}

void TWideStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::u16string& TWideStringList::Strings(int index) const {
  CheckIndex(index);
  return lines_[static_cast<size_t>(index)];
}

void TWideStringList::Put(int index, std::u16string_view text) {
  CheckIndex(index);
  lines_[static_cast<size_t>(index)] = text;
  Changed();
}

int TWideStringList::Add(std::u16string_view text) {
  lines_.emplace_back(text);
  Changed();
  return Count() - 1;
}

void TWideStringList::Clear() {
  // Changed runs even when the list was already empty.
  lines_.clear();
  Changed();
}

void TWideStringList::EndUpdate() {
  // An unbalanced EndUpdate is ignored, and a batch without changes fires nothing. The flag is
  // reset before the handler runs.
  if (updateCount_ == 0 || --updateCount_ > 0 || !changedInUpdate_) return;
  changedInUpdate_ = false;
  if (OnChange) OnChange(this);
}

void TWideStringList::Changed() {
  if (updateCount_ > 0) {
    changedInUpdate_ = true;
    return;
  }
  if (OnChange) OnChange(this);
}

}  // namespace zym
