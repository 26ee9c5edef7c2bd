#pragma once
// Collections: a persistent list of items of one class, streamed as a
// property value of its own kind (vaCollection).
#include <functional>
#include <memory>
#include <vector>

#include "classes/Persistent.h"

namespace zym {

class TCollection;

class TCollectionItem : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  TCollection* Collection() const { return collection_; }
  int Index() const;

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
};

class TCollection : public TPersistent {
 public:
  using ItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;
  explicit TCollection(ItemFactory makeItem) : makeItem_(std::move(makeItem)) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;  // EListError when out of bounds
  TCollectionItem* Add();
  void Delete(int index);
  void Clear() { items_.clear(); }
  int IndexOf(const TCollectionItem* item) const;

  // Copies the items of another collection: as many new items, each
  // assigned from its counterpart.
  void Assign(const TPersistent* source) override;

 private:
  ItemFactory makeItem_;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
};

}  // namespace zym
