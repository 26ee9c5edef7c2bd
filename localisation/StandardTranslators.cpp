/*
 * Registers the string-list and text-resource custom translators; call_once makes repeated or
 * concurrent calls from each translator's constructor register them a single time.
 */
#include "localisation/StandardTranslators.h"

#include <mutex>

#include "classes/WideStringList.h"
#include "localisation/CustomTextResources.h"
#include "localisation/TWtranslatorCustomsTextResources.h"

namespace zym {

void RegisterStandardCustomTranslators() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterCustomTranslator<TWtranslatorCustomTntStrings>(TWideStringList::StaticClassInfo(), "");
    RegisterCustomTranslator<TWtranslatorCustomTextResources>(TCustomTextResources::StaticClassInfo(), "*");
  });
}

}  // namespace zym
