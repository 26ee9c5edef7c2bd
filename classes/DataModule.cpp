/*
 * Describes the streamed shape of a data module: OldCreateOrder, OnCreate and OnDestroy as
 * published properties, design size and offsets as defined properties, and the two events fired on
 * request.
 */
#include "classes/DataModule.h"

#include "classes/ClassRegistry.h"
#include "classes/Filer.h"
#include "classes/FormReader.h"
#include "classes/Resources.h"
#include "classes/StreamReader.h"
#include "classes/StreamWriter.h"

namespace zym {

const TClassInfo& TDataModule::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TDataModule", &TComponent::StaticClassInfo());
    // Stored as an enumeration of the Boolean identifiers and mapped to 0 or 1 on access.
    c.AddProperty("OldCreateOrder", tkEnumeration)
        .Enumeration(BooleanIdentifiers())
        .Access([](const TObject& o) { return Variant::FromInt32(static_cast<const TDataModule&>(o).OldCreateOrder); },
                [](TObject& o, const Variant& v) { static_cast<TDataModule&>(o).OldCreateOrder = v.ToInt32() != 0; })
        .Default(0);
    c.AddProperty("OnCreate", tkMethod)
        .MethodAccess([](const TObject& o) { return static_cast<const TDataModule&>(o).OnCreate; },
                      [](TObject& o, const TNotifyEvent& e) { static_cast<TDataModule&>(o).OnCreate = e; });
    c.AddProperty("OnDestroy", tkMethod)
        .MethodAccess([](const TObject& o) { return static_cast<const TDataModule&>(o).OnDestroy; },
                      [](TObject& o, const TNotifyEvent& e) { static_cast<TDataModule&>(o).OnDestroy = e; });
    return c;
  }();
  return info;
}

void TDataModule::ReadFormResource(std::string_view resourceName) {
  ReadRootComponent(LoadResource(resourceName), *this);
}

void TDataModule::DoCreate() {
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy() {
  // The handler is moved out and the event cleared before the call, so a second DoDestroy does
  // nothing.
  TNotifyEvent handler = std::move(OnDestroy);
  OnDestroy = {};
  if (handler) handler(this);
}

void TDataModule::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  // Each read procedure writes straight through a reference to the member it was given.
  auto integer = [&filer](const char* name, int32_t& field, bool hasData) {
    filer.DefineProperty(
        name, [&field](TReader& r) { field = r.ReadInteger(); }, [&field](TWriter& w) { w.WriteInteger(field); },
        hasData);
  };
  // Height and Width are always written; the offsets only when nonzero.
  integer("Height", DesignHeight, true);
  integer("HorizontalOffset", HorizontalOffset, HorizontalOffset != 0);
  integer("VerticalOffset", VerticalOffset, VerticalOffset != 0);
  integer("Width", DesignWidth, true);
  // PixelsPerInch is never written, but it is still read when a stream holds it.
  integer("PixelsPerInch", PixelsPerInch, false);
}

}  // namespace zym
