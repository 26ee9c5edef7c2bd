#pragma once
// Custom translators: objects that translate what the translator's own rules
// cannot. A component-level translator (with a name) translates whole
// components of its class; a property-level one (no name) translates the
// objects held by properties. They live in one process-wide list, filled
// once when the library starts and searched in registration order.
#include <memory>
#include <string>
#include <string_view>

#include "classes/Persistent.h"

namespace zym {

class TWtransl;
class TWtranslLanguagesList;

// Holds a list's change notifications for the length of a batch of changes.
template <class TList>
class TUpdateBatch {
 public:
  explicit TUpdateBatch(TList& list) : list_(list) { list_.BeginUpdate(); }
  ~TUpdateBatch() { list_.EndUpdate(); }
  TUpdateBatch(const TUpdateBatch&) = delete;
  TUpdateBatch& operator=(const TUpdateBatch&) = delete;

 private:
  TList& list_;
};

class TWtranslatorCustom {
 public:
  TWtranslatorCustom(const TClassInfo& servedClass, std::string_view name);
  virtual ~TWtranslatorCustom() = default;
  TWtranslatorCustom(const TWtranslatorCustom&) = delete;
  TWtranslatorCustom& operator=(const TWtranslatorCustom&) = delete;

  const TClassInfo& ServedClass() const { return class_; }
  const std::string& Name() const { return name_; }  // lower case
  bool ComponentLevel() const { return !name_.empty(); }

  // Translates obj: a component (component level), or the object value of
  // obj's property prop (property level). False when it did nothing.
  virtual bool Translate(TWtransl& translator, TObject* obj, TWtranslLanguagesList* lng, const TPropInfo* prop,
                         TObject* value);

 private:
  const TClassInfo& class_;
  std::string name_;
};

// Appends a translator for servedClass under name (empty for property level).
void RegisterCustomTranslator(std::unique_ptr<TWtranslatorCustom> translator);
template <class T>
void RegisterCustomTranslator(const TClassInfo& servedClass, std::string_view name) {
  RegisterCustomTranslator(std::make_unique<T>(servedClass, name));
}

// The first registered translator of the level asked for whose class obj's
// class is or inherits from; null when there is none.
TWtranslatorCustom* FindCustomTranslator(const TObject& obj, bool componentLevel);

// Lines of a Unicode string list: each line is looked up, reported and
// collected like a text property, and replaced when it changed.
class TWtranslatorCustomTntStrings : public TWtranslatorCustom {
 public:
  using TWtranslatorCustom::TWtranslatorCustom;
  bool Translate(TWtransl& translator, TObject* obj, TWtranslLanguagesList* lng, const TPropInfo* prop,
                 TObject* value) override;
};

}  // namespace zym
