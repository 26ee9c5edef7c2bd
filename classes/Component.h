#pragma once
// Components: named objects that own other components. A component destroys
// what it owns; an owned component is found by name without regard to case.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Persistent.h"

namespace zym {


// Bits of TComponent::ComponentState.
enum TComponentStateBit : uint32_t {
  csLoading = 1u << 0,     // being read from a form stream (Loaded not yet called)
  csReading = 1u << 1,     // its properties are being read right now
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
};

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  const std::string& Name() const { return name_; }
  // EComponentError when the name is not an identifier or another component
  // of the same owner already has it (compared ignoring case).
  void SetName(std::string_view name);

  int32_t Tag() const { return tag_; }
  void SetTag(int32_t tag) { tag_ = tag; }

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;  // EListError when out of bounds
  int ComponentIndex() const;                // position in the owner's list, -1 without owner
  TComponent* FindComponent(std::string_view name) const;  // ignoring case; null when absent

  void InsertComponent(TComponent* component);  // takes ownership from its previous owner
  void RemoveComponent(TComponent* component);  // gives up ownership (the caller then owns it)
  // Destroys what this component owns, the last inserted first. The base
  // destructor does it after a descendant's members are gone, so a
  // descendant whose owned components use its members while they are
  // destroyed (to log, to lock) calls this first in its own destructor.
  void DestroyComponents();

  uint32_t ComponentState() const { return state_; }
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  bool IsDestroying() const { return (state_ & csDestroying) != 0; }

  // Design position of a non-visual component (the streamed Left and Top).
  int32_t DesignLeft() const { return designLeft_; }
  int32_t DesignTop() const { return designTop_; }
  void SetDesignPosition(int32_t left, int32_t top) { designLeft_ = left; designTop_ = top; }

  // Frees owned components together, as the owner's own destruction frees
  // all of them: they leave the list at once, the components that stay are
  // told of each, and the freed ones are not told of one another. Freeing n
  // of many components one by one would tell each of all the others.
  void FreeComponents(const std::vector<TComponent*>& going);

  // A component that refers to another asks to be told of its destruction.
  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Form streaming.
  void SetLoading(bool on);
  void SetReading(bool on);
  virtual void Loaded();  // after the whole form was read
  void DefineProperties(TFiler& filer) override;

 protected:
  // Called when an owned component is inserted or removed, and on every
  // component that asked for FreeNotification when the other is destroyed.
  virtual void Notification(TComponent* component, TOperation operation);

 private:
  void ValidateRename(std::string_view name) const;
  void ValidateRenameIn(const TComponent* newOwner) const;

  std::string name_;
  int32_t tag_ = 0;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  uint32_t state_ = 0;
  int32_t designLeft_ = 0;
  int32_t designTop_ = 0;
};

// True for the names a component may carry: empty, or a letter or "_"
// followed by letters, digits and "_".
bool IsValidIdent(std::string_view name);

}  // namespace zym
