#pragma once
// The custom translator that hands text-resource components their own
// translation step.
#include "localisation/TWtranslatorCustoms.h"

namespace zym {

class TWtranslatorCustomTextResources : public TWtranslatorCustom {
 public:
  using TWtranslatorCustom::TWtranslatorCustom;
  bool Translate(TWtransl& translator, TObject* obj, TWtranslLanguagesList* lng, const TPropInfo* prop,
                 TObject* value) override;
};

}  // namespace zym
