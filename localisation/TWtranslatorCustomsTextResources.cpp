/*
 * Hands a text-resource component, found by dynamic cast, its own Translate with the translator
 * and tables; any other object gets false.
 */
#include "localisation/TWtranslatorCustomsTextResources.h"

#include "localisation/CustomTextResources.h"

namespace zym {

bool TWtranslatorCustomTextResources::Translate(TWtransl& translator, TObject* obj, TWtranslLanguagesList* lng,
                                                const TPropInfo*, TObject*) {
  auto* texts = DynamicCast<TCustomTextResources>(obj);
  if (texts == nullptr) return false;
  texts->Translate(translator, lng);
  return true;
}

}  // namespace zym
