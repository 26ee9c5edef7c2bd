// The module's translation operations: where its language files are, and
// when the module and its components are translated.
#include <filesystem>

#include "localisation/TWtranslator.h"
#include "platform/Modules.h"
#include "plugins/zymModuleLanguage.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"

namespace zym {

void TzymPlugin::SetupLanguage() {
  const std::string moduleFile = ModuleLanguageFile(ModulePath, ModuleName);
  Translator->SetLanguageFile(ModuleLanguageFiles(FolderOf(GetModuleFileName(nullptr)), moduleFile));
  Translator->SetCurrentLanguage("EN");
  Language = "EN";
  std::error_code ec;
  if (std::filesystem::is_regular_file(moduleFile, ec)) Language = Translator->GetDefaultLanguage();
  else Translator->SetLanguageFile("");
  for (const char* name : {"MsgNoData", "MsgWriteComplete", "MsgWriteCompleteError"})
    Translator->AddComponentProperty(name);
}

void TzymPlugin::TranslateComponent(TComponent* component) {
  if (!Translator) return;
  auto hold = Translator->Hold();
  if (Language.empty()) Language = "NONE";
  Translator->Translate(Language, component, nullptr, "EN");
}

void TzymPlugin::TranslateModule() {
  if (!Translator) return;
  auto hold = Translator->Hold();
  if (Translated || Language.empty()) return;
  struct MarkTranslated {
    bool& translated;
    ~MarkTranslated() { translated = true; }  // also when translation failed
  } mark{Translated};
  TranslateComponent(this);
}

// A LANGUAGE that differs from Language changes nothing: the module keeps
// the language its own files chose.
void TzymPlugin::ApplyHostLanguage(TPluginCallRec* rec) {
  if (!Translator) return;
  const Variant language = ReadParam(rec, ZYM_PARAM_LANGUAGE);
  if (IsAbsent(language)) return;
  const std::string code = language.ToAnsi();
  {
    auto hold = Translator->Hold();
    if (Language.empty() || code != Language) return;
    Translated = false;
    TranslateModule();
  }
  if (OnLanguageChanged) try {
      OnLanguageChanged(*this);
    } catch (const std::exception& e) {
      LogException("TRANSL", e.what());
    } catch (...) {
      LogException("TRANSL", "Unknown error");
    }
  auto hold = Translator->Hold();
  Language = code;
}

}  // namespace zym
