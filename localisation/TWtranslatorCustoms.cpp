/*
 * Keeps one process-wide list of custom translators behind a mutex: registering appends, and the
 * search returns the first entry of the asked level whose class the object inherits from. The base
 * translator returns false, and the Unicode string-list one passes each line through the
 * translator's TranslateString.
 */
#include "localisation/TWtranslatorCustoms.h"

#include <mutex>
#include <vector>

#include "classes/WideStringList.h"
#include "localisation/TWtranslator.h"
#include "platform/AnsiText.h"

namespace zym {
namespace {

struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<TWtranslatorCustom>> translators;
};

// A function-local static is built on first use, so registrations made while the library starts
// find it, whatever the order of static initialisation.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

TWtranslatorCustom::TWtranslatorCustom(const TClassInfo& servedClass, std::string_view name)
    : class_(servedClass), name_(AnsiLowerCase(name)) {}

bool TWtranslatorCustom::Translate(TWtransl&, TObject*, TWtranslLanguagesList*, const TPropInfo*, TObject*) {
  return false;
}

void RegisterCustomTranslator(std::unique_ptr<TWtranslatorCustom> translator) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  r.translators.push_back(std::move(translator));
}

// Entries stay until the library unloads, so a found one may be used after
// the lock is left.
TWtranslatorCustom* FindCustomTranslator(const TObject& obj, bool componentLevel) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  for (const auto& t : r.translators)
    if (t->ComponentLevel() == componentLevel && obj.InheritsFrom(t->ServedClass())) return t.get();
  return nullptr;
}

bool TWtranslatorCustomTntStrings::Translate(TWtransl& translator, TObject* obj, TWtranslLanguagesList*,
                                             const TPropInfo* prop, TObject* value) {
  auto* lines = DynamicCast<TWideStringList>(value);
  if (lines == nullptr) return false;
  // Change notifications stay held until the loop ends, when the batch is destroyed on return.
  TUpdateBatch<TWideStringList> batch(*lines);
  for (int i = 0; i < lines->Count(); ++i) {
    std::u16string line = lines->Strings(i);
    if (translator.TranslateString(obj, prop, line)) lines->Put(i, line);
  }
  return true;
}

}  // namespace zym
