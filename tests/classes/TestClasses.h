#pragma once
// Small component classes that publish one property of every kind the form
// streams carry, shared by the class library's tests.
#include <string>

#include "classes/Collection.h"
#include "classes/Component.h"
#include "classes/DataModule.h"
#include "classes/StringList.h"

namespace zym::test {

class TTestItem : public TCollectionItem {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  void Assign(const TPersistent* source) override;

  std::string Caption;
  int32_t Width = 0;
  TComponent* Buddy = nullptr;
};

// Every property kind a form may hold.
class TGadget : public TComponent {
 public:
  explicit TGadget(TComponent* owner) : TComponent(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  void DefineProperties(TFiler& filer) override;

  int32_t Count = 0;
  int64_t Big = 0;
  double Ratio = 0;
  std::string Caption;
  std::u16string Hint;
  int32_t Align = 0;        // enumeration alNone, alTop, alClient
  bool Enabled = true;      // default True
  int64_t Options = 0;      // set of opA, opB, opC
  Variant Extra;
  TStringList Lines;
  TComponent* Buddy = nullptr;
  TCollection Items{[] { return std::make_unique<TTestItem>(); }};
  TNotifyEvent OnClick;
  std::vector<uint8_t> Blob;  // streamed through DefineBinaryProperty
  int32_t ReadOnlyValue = 7;
  int loadedCalls = 0;

  void Loaded() override {
    TComponent::Loaded();
    ++loadedCalls;
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == Buddy) Buddy = nullptr;
  }
};

// A root with a published method that forms may bind events to.
class TTestModule : public TDataModule {
 public:
  explicit TTestModule(TComponent* owner) : TDataModule(owner) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int clicks = 0;
  TObject* lastSender = nullptr;
};

}  // namespace zym::test
