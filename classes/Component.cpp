/*
 * Implements the ownership tree of components: a constructor inserts itself into its owner, and
 * the owner deletes what it owns. Removals are broadcast through Notification to the owner's other
 * components and to components linked by FreeNotification. Those links are kept in both directions
 * so either side can drop them. Names are checked as identifiers and for case-insensitive
 * uniqueness among one owner's components.
 */
#include "classes/Component.h"

#include <algorithm>

#include "base/zymFormat.h"
#include "classes/ClassRegistry.h"
#include "classes/ClassesErrors.h"
#include "classes/Filer.h"
#include "classes/SameText.h"
#include "classes/StreamReader.h"
#include "classes/StreamWriter.h"

namespace zym {

const TClassInfo& TComponent::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TComponent", &TPersistent::StaticClassInfo(),
                 [](TComponent* owner) { return new TComponent(owner); });
    // The name travels in the object header, not as a property value.
    c.AddProperty("Name", tkLString)
        .Access([](const TObject& o) { return Variant::FromAnsi(static_cast<const TComponent&>(o).Name()); },
                [](TObject& o, const Variant& v) { static_cast<TComponent&>(o).SetName(v.ToAnsi()); })
        .NotStored();
    c.AddProperty("Tag", tkInteger)
        .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TComponent&>(o).Tag()); },
                [](TObject& o, const Variant& v) { static_cast<TComponent&>(o).SetTag(v.ToInt32()); })
        .Default(0);
    return c;
  }();
  return info;
}
// Registers TComponent by name while the program's static objects are initialized, so form streams
// can create it.
[[maybe_unused]] static const bool registered = (RegisterClass(TComponent::StaticClassInfo()), true);

TComponent::TComponent(TComponent* owner) {
  if (owner) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  state_ |= csDestroying;
  // Walks a copy because RemoveFreeNotification erases from this very list.
  for (TComponent* other : std::vector<TComponent*>(freeNotifies_)) {
    other->RemoveFreeNotification(this);
    other->Notification(this, TOperation::opRemove);
  }
  freeNotifies_.clear();
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    // Marked destroying and detached before delete, so the child's destructor finds no owner and
    // does not call back into RemoveComponent, which has already told the remaining siblings
    // through Notification.
    last->state_ |= csDestroying;
    RemoveComponent(last);
    delete last;
  }
}

void TComponent::FreeComponents(const std::vector<TComponent*>& going) {
  // A sorted copy lets each owned component be tested in logarithmic time, so removing k of n
  // costs about n log k rather than n times k.
  std::vector<TComponent*> sorted(going);
  std::sort(sorted.begin(), sorted.end());
  auto isGoing = [&](TComponent* c) { return std::binary_search(sorted.begin(), sorted.end(), c); };
  std::erase_if(components_, isGoing);
  for (TComponent* c : going) {
    ZYM_ASSERT(c->owner_ == this);
    c->state_ |= csDestroying;
    // Clearing the owner keeps each destructor from searching this list again.
    c->owner_ = nullptr;
  }
  // Only after every one has left the list, so the Notification walk reaches just the components
  // that stay.
  for (TComponent* c : going) Notification(c, TOperation::opRemove);
  for (TComponent* c : going) delete c;
}

bool IsValidIdent(std::string_view name) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // Empty is valid, so a component may stay unnamed; only ASCII letters, digits and "_" pass.
  if (name.empty()) return true;
  if (!alpha(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void TComponent::ValidateRename(std::string_view name) const {
  if (!IsValidIdent(name))
    throw EComponentError(Format("'%.*s' is not a valid component name", static_cast<int>(name.size()), name.data()));
  // An empty name is never compared, so any number of unnamed components may share an owner.
  if (owner_ && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    if (other && other != this)
      throw EComponentError(Format("A component named %.*s already exists", static_cast<int>(name.size()), name.data()));
  }
}

void TComponent::SetName(std::string_view name) {
  // This comparison is case-sensitive, so a change of case only still goes through ValidateRename,
  // where finding this component itself is allowed.
  if (name == name_) return;
  ValidateRename(name);
  name_ = std::string(name);
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw EListError(Format("List index out of bounds (%d)", index));
  return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto it = std::find(owner_->components_.begin(), owner_->components_.end(), this);
  return static_cast<int>(it - owner_->components_.begin());
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, name)) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
  ZYM_ASSERT(component != nullptr && component != this);
  if (component->owner_ == this) return;
  // Validated before the old owner lets go, so a name clash in the new owner leaves the component
  // where it was.
  component->ValidateRenameIn(this);
  if (component->owner_) component->owner_->RemoveComponent(component);
  components_.push_back(component);
  component->owner_ = this;
  Notification(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find(components_.begin(), components_.end(), component);
  if (it == components_.end()) return;
  // Notified while the component is still listed; the base Notification skips the component itself
  // when forwarding.
  Notification(component, TOperation::opRemove);
  components_.erase(std::find(components_.begin(), components_.end(), component));
  component->owner_ = nullptr;
}

void TComponent::ValidateRenameIn(const TComponent* newOwner) const {
  TComponent* other = newOwner->FindComponent(name_);
  if (other && other != this)
    throw EComponentError(Format("A component named %s already exists", name_.c_str()));
}

// Links both ways without duplicates, so whichever of the two is destroyed first tells the other
// and drops the link; null and self are ignored.
void TComponent::FreeNotification(TComponent* component) {
  if (!component || component == this) return;
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end())
    freeNotifies_.push_back(component);
  if (std::find(component->freeNotifies_.begin(), component->freeNotifies_.end(), this) ==
      component->freeNotifies_.end())
    component->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  std::erase(freeNotifies_, component);
  if (component) std::erase(component->freeNotifies_, this);
}

// Insertions are ignored here; a removal drops any link to the departing component and is passed
// to every owned component except that one.
void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation != TOperation::opRemove) return;
  if (!freeNotifies_.empty()) RemoveFreeNotification(component);
  // Owned components may refer to a sibling that is going away. By index,
  // without a copy of the list, which would make freeing n components
  // cost n copies of n: a notification that takes components out of the
  // list at most makes the walk pass over one.
  for (size_t i = 0; i < components_.size(); ++i)
    if (TComponent* c = components_[i]; c != component) c->Notification(component, operation);
}

void TComponent::SetLoading(bool on) { state_ = on ? (state_ | csLoading) : (state_ & ~csLoading); }
void TComponent::SetReading(bool on) { state_ = on ? (state_ | csReading) : (state_ & ~csReading); }

void TComponent::Loaded() { SetLoading(false); }

// Left and Top are written together whenever either is nonzero, e.g. a position of (0, 40) writes
// Left 0 and Top 40.
void TComponent::DefineProperties(TFiler& filer) {
  // Non-visual components keep their design position as Left and Top.
  filer.DefineProperty(
      "Left", [this](TReader& r) { designLeft_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designLeft_); }, designLeft_ != 0 || designTop_ != 0);
  filer.DefineProperty(
      "Top", [this](TReader& r) { designTop_ = r.ReadInteger(); },
      [this](TWriter& w) { w.WriteInteger(designTop_); }, designLeft_ != 0 || designTop_ != 0);
}

}  // namespace zym
