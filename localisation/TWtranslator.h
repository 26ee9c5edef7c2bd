#pragma once
// TWtransl: translates the user-visible texts of components at run time from
// language files. It walks a component and everything it owns, looks every
// translatable property up in the language tables and writes the
// translation back; classes it has no rule for are left to the registered
// custom translators. It can also collect the texts it did not find and
// write them, when destroyed, into a skeleton language file.
//
// One re-entrant lock guards everything here: a translation call holds it
// from loading the tables to the end of its walk, so calls from several
// threads follow one another. The tables are dropped 20 s after the last
// call that translated, on the shared tick, and read again on demand. The
// release timer (it ticks on the thread that made the first such call)
// drops them once they are due; a call, or a look at TablesLoaded, that
// finds them due drops them as well. So the delay is measured on the tick
// even where the system's timers keep the system's clock (on Windows,
// under a test's tick), and a host sees the same release either way.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Component.h"
#include "classes/StringList.h"
#include "localisation/CollectedTexts.h"
#include "localisation/LanguageFile.h"
#include "localisation/TWtranslLanguagesList.h"

namespace zym {

class TzymTimerEx;
class TWtransl;

using TTranslateNotify = std::function<void(TWtransl& sender, TWtranslLanguagesList* lng)>;
using TCustomTranslateNotify = std::function<void(TWtransl& sender, TObject* comp, TWtranslLanguagesList* lng)>;
using TBeforeTranslateComponentNotify =
    std::function<void(TWtransl& sender, TObject* comp, TWtranslLanguagesList* lng, bool& allow)>;
using TCustomObjectPropertyTranslateNotify =
    std::function<void(TWtransl& sender, const std::string& prop, TObject* obj, TWtranslLanguagesList* lng)>;
// obj and prop are null for a free text; newValue starts as the translation
// (the old value when none was found); clearing doDefault keeps the old value.
using TPropertyTranslateNotify =
    std::function<void(TWtransl& sender, TObject* obj, const TPropInfo* prop, const std::u16string& oldValue,
                       std::u16string& newValue, bool found, bool& doDefault)>;

class TWtransl : public TComponent {
 public:
  static constexpr uint32_t kReleaseDelayMs = 20000;
  static constexpr uintmax_t kMaxFileSize = 64u << 20;  // a larger file is not read

  explicit TWtransl(TComponent* owner);
  ~TWtransl() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // ---- properties (safe from any thread) ----------------------------------
  // Names of the properties translated on every component, one per line.
  std::string ComponentPropertiesText() const;
  void SetComponentProperties(const TStringList& names);  // copies the names
  // Adds a name unless it is there already (compared ignoring case).
  void AddComponentProperty(std::string_view name);
  // One path, or several separated by "|", read in that order.
  std::string LanguageFile() const;
  void SetLanguageFile(std::string_view files);
  // The source language of calls that name none.
  std::string CurrentLanguage() const;
  void SetCurrentLanguage(std::string_view language);

  // ---- events: set them before translation calls start ---------------------
  TPropertyTranslateNotify OnPropertyTranslate;
  TCustomTranslateNotify OnCustomTranslate;
  TTranslateNotify OnBeforeTranslate;
  TTranslateNotify OnAfterTranslate;
  TCustomObjectPropertyTranslateNotify OnCustomObjectPropertyTranslate;
  TBeforeTranslateComponentNotify OnBeforeTranslateComponent;

  // ---- translation -------------------------------------------------------------
  // Translates obj with everything it owns, or else *text, or with neither
  // makes target the current language. Source empty: the current language;
  // target empty: GetDefaultLanguage. True when translation ran.
  bool Translate(std::string_view target, TObject* obj, std::u16string* text, std::string_view source = {});
  // The translation of one text that belongs to no object.
  std::u16string TranslateText(const std::u16string& text, TWtranslLanguagesList* lng);
  // Looks text up, reports it through OnPropertyTranslate and collects it;
  // replaces it and returns true when the handler left DoDefault set and
  // the text changed. For custom translators.
  bool TranslateString(TObject* obj, const TPropInfo* prop, std::u16string& text);

  // The "Default" language of the first language file that declares
  // languages ("$ID = Name" in "[Languages]"), each appended to languages as
  // "ID,Name"; of the last existing file when none declares one; empty when
  // no file exists.
  std::string GetDefaultLanguage(std::vector<std::string>* languages = nullptr) const;

  // Holds the translator's lock: fields that go with the translation state
  // of the caller can be kept consistent with it.
  std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(lock_); }

  // ---- state, for diagnostics ---------------------------------------------------
  // False once the tables are due for release (which drops them).
  bool TablesLoaded();
  int32_t LoadedCount() const;  // -1: no file could be read
  TLanguageFileSettings Settings() const;
  std::string LastSource() const;
  std::string LastTarget() const;
  std::set<std::string> CollectedTexts() const;

 private:
  void EnsureTables(const std::string& source, const std::string& target);
  int32_t LoadLanguageFile(const std::string& source, const std::string& target);
  bool ReadOneFile(const std::string& path, const std::string& source, const std::string& target);
  void TranslateLoaded(TObject* obj, std::u16string* text, const std::string& target);
  void WalkComponents(TComponent& owner);
  void TranslateOneComponent(TObject* obj);
  void ApplyBiDiMode(TObject* obj) const;
  void TranslateProperty(TObject* obj, const std::string& name);
  void TranslateLines(TObject* obj, const TPropInfo* prop, TStringList& lines);
  bool TranslateIn(const TWtranslLanguagesList* lng, TObject* obj, const TPropInfo* prop, std::u16string& text);
  void Collect(std::u16string_view text, bool found, const std::string& matchedKey, TObject* obj,
               const TPropInfo* prop);
  void StopReleaseTimer();
  void StartReleaseTimer();
  void ReleaseTables();
  // Drops the tables when kReleaseDelayMs have passed on the tick since the
  // last call that translated.
  void ReleaseIfIdle();
  void WriteCollectedTexts();

  mutable std::recursive_mutex lock_;
  TStringList componentProperties_;
  std::string languageFile_ = "app.lng";
  std::string currentLanguage_;
  std::string source_, target_;
  std::unique_ptr<TWtranslLanguagesList> tables_;
  bool tablesKeyValid_ = false;  // the tables were loaded for the pair below
  std::string tablesSource_, tablesTarget_;
  int32_t count_ = 0;
  TLanguageFileSettings settings_;
  const uint32_t createdLocale_;
  TCollectedTexts collected_;
  TzymTimerEx* releaseTimer_ = nullptr;
  bool releasePending_ = false;  // the tables wait for release since lastUse_
  uint64_t lastUse_ = 0;         // tick of the last call that translated
};

}  // namespace zym
