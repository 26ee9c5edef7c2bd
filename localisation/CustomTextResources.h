#pragma once
// Text-resource components: they hold the messages and labels that code
// (not forms) shows or logs, so that these are translated like component
// properties. A descendant gives each of its text fields the built-in
// English text and registers the fields once; the first translation call
// aimed at the component translates them all, and later calls leave them.
#include <atomic>
#include <string>
#include <vector>

#include "classes/Component.h"

namespace zym {

class TWtransl;
class TWtranslLanguagesList;

class TCustomTextResources : public TComponent {
 public:
  // Walking translators pass over this tag, so the texts are translated only
  // when the component itself is the target of a translation call.
  static constexpr int32_t kTag = 9997;

  explicit TCustomTextResources(TComponent* owner);
  ~TCustomTextResources() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // Translates every registered text, the first time only. A text whose
  // translation fails keeps its English form.
  virtual void Translate(TWtransl& translator, TWtranslLanguagesList* lng);
  bool Translated() const { return translated_.load(std::memory_order_acquire); }

 protected:
  // The fields to translate, in a fixed order, all at once; a null entry is
  // skipped. The fields belong to the descendant and must outlive this list.
  void RegisterTexts(std::vector<std::string*> fields);

 private:
  std::atomic<bool> translated_{false};
  std::vector<std::string*> texts_;
};

}  // namespace zym
