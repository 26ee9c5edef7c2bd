#pragma once
// A data module: a component container whose design-time contents come from
// a stored form resource. The most derived constructor reads the resource
// (ReadFormResource) and then fires the creation event (DoCreate), because
// only there is the object's whole class known; likewise its destructor
// fires the destruction event (DoDestroy).
#include <string_view>

#include "classes/Component.h"

namespace zym {

class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* owner) : TComponent(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // Reads the named resource of this library into this module. EResNotFound
  // when it is missing, EReadError when it is malformed.
  void ReadFormResource(std::string_view resourceName);
  void DoCreate();   // fires OnCreate with this module as Sender
  // Fires OnDestroy; the most derived destructor calls it first, while the
  // handler's object is still whole.
  void DoDestroy();

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  bool OldCreateOrder = false;

  // Design size and offsets, streamed only to keep the form's design data.
  int32_t DesignHeight = 150;
  int32_t DesignWidth = 215;
  int32_t HorizontalOffset = 0;
  int32_t VerticalOffset = 0;
  int32_t PixelsPerInch = 96;

  void DefineProperties(TFiler& filer) override;
};

}  // namespace zym
