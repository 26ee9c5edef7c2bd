/*
 * Holds pointers to a descendant's text fields and, on the first translation call, replaces each
 * one in place with its translation through the translator, converting between ANSI and wide text.
 */
#include "localisation/CustomTextResources.h"

#include "localisation/TWtranslator.h"
#include "platform/AnsiText.h"

namespace zym {

const TClassInfo& TCustomTextResources::StaticClassInfo() {
  static const TClassInfo info("TCustomTextResources", &TComponent::StaticClassInfo());
  return info;
}

TCustomTextResources::TCustomTextResources(TComponent* owner) : TComponent(owner) { SetTag(kTag); }

TCustomTextResources::~TCustomTextResources() { texts_.clear(); }

void TCustomTextResources::RegisterTexts(std::vector<std::string*> fields) { texts_ = std::move(fields); }

void TCustomTextResources::Translate(TWtransl& translator, TWtranslLanguagesList* lng) {
  // The flag is set before any text is done, so a second call, even a concurrent one, returns at
  // once.
  if (translated_.exchange(true, std::memory_order_acq_rel)) return;
  for (std::string* text : texts_) {
    if (text == nullptr) continue;
    try {
      *text = WideToAnsi(translator.TranslateText(AnsiToWide(*text), lng));
    } catch (...) {
      // This text keeps its English form; the others are still translated.
    }
  }
}

}  // namespace zym
