/*
 * Keeps a collection's items as owned objects made by its factory, each holding a back-pointer so
 * it can report its own position; Assign rebuilds the item list from another collection.
 */
#include "classes/Collection.h"

#include "base/zymExceptions.h"
#include "base/zymFormat.h"

namespace zym {

const TClassInfo& TCollectionItem::StaticClassInfo() {
  static const TClassInfo info("TCollectionItem", &TPersistent::StaticClassInfo());
  return info;
}

int TCollectionItem::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

const TClassInfo& TCollection::StaticClassInfo() {
  static const TClassInfo info("TCollection", &TPersistent::StaticClassInfo());
  return info;
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", index));
  return items_[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add() {
  items_.push_back(makeItem_());
  items_.back()->collection_ = this;
  return items_.back().get();
}

void TCollection::Delete(int index) {
  // Called only for its bounds check, so an out-of-range index throws EListError before erase
  // touches the vector.
  Items(index);
  items_.erase(items_.begin() + index);
}

int TCollection::IndexOf(const TCollectionItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TCollection::Assign(const TPersistent* source) {
  const auto* other = DynamicCast<TCollection>(source);
  if (!other) return TPersistent::Assign(source);
  // Self-assignment returns early because Clear would destroy the very items being copied from.
  if (other == this) return;
  Clear();
  for (const auto& item : other->items_) Add()->Assign(item.get());
}

}  // namespace zym
