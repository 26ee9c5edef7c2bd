/*
 * Translates the text properties of a component tree, or a single text, from the entries of one or
 * more language files. A Translate call picks the language pair, drops tables left idle past the
 * release delay, loads the files when the pair changed, walks the objects and restarts a timer
 * that later frees the tables. Lookups go through TranslateIn, which lets OnPropertyTranslate
 * override the result and feeds the collection in the mode the files asked for; the collected
 * texts are written when the translator is destroyed. Shared state is read and changed under
 * Hold().
 */
#include "localisation/TWtranslator.h"

#include <filesystem>
#include <fstream>

#include "classes/Collection.h"
#include "classes/SameText.h"
#include "common/zymTimeout.h"
#include "common/zymTimerEx.h"
#include "localisation/StandardTranslators.h"
#include "localisation/TWtranslatorCustoms.h"
#include "localisation/TextLookup.h"
#include "platform/CodePage.h"
#include "platform/ini/IniFile.h"

namespace zym {
namespace {

// Tags with a meaning to the walk.
constexpr int32_t kTagSkipTree = 9999;       // neither it nor what it owns
constexpr int32_t kTagNotItself = 9998;      // what it owns only
constexpr int32_t kTagCustomOnly = 9997;     // only OnCustomTranslate
// A tag from 10000 to 10047 leaves properties out: tag minus 10000 is a sum of the flags below, so
// 10006 gives 6 and skips Caption (2) and Items (4); property names match case-insensitively.
constexpr int32_t kTagExclusionBase = 10000;  // + flags of properties left out
constexpr int32_t kTagExclusionLast = 10047;

struct Exclusion {
  const char* property;
  int flag;
};
constexpr Exclusion kExclusions[] = {{"hint", 1},  {"caption", 2}, {"items", 4},
                                     {"strings", 8}, {"text", 16},  {"pages", 32}};

int ExclusionFlags(const TObject* obj) {
  const auto* comp = DynamicCast<TComponent>(obj);
  if (comp == nullptr || comp->Tag() < kTagExclusionBase || comp->Tag() > kTagExclusionLast) return 0;
  return comp->Tag() - kTagExclusionBase;
}

bool IsExcluded(const std::string& property, int flags) {
  for (const Exclusion& e : kExclusions)
    if ((flags & e.flag) != 0 && SameText(property, e.property)) return true;
  return false;
}

// Properties of these kinds are read and written as wide text; every other kind except tkClass is
// passed over.
bool IsTextKind(TTypeKind kind) {
  switch (kind) {
    case tkChar: case tkString: case tkWChar: case tkLString: case tkWString: case tkVariant: return true;
    default: return false;
  }
}

std::vector<std::string> SplitFiles(std::string_view files) {
  std::vector<std::string> paths;
  while (!files.empty()) {
    const size_t bar = files.find('|');
    const std::string_view path = files.substr(0, bar);
    if (!path.empty()) paths.emplace_back(path);
    files.remove_prefix(bar == std::string_view::npos ? files.size() : bar + 1);
  }
  return paths;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// "[TClass]Name -> [TClass]Name..." from the outermost owner in, for a
// component; the class name for another object; then ".Property".
std::string ObjectPath(const TObject* obj, const TPropInfo* prop) {
  // For a component Ok of class TButton owned by Main of class TMain, the path is "[TMain]Main ->
  // [TButton]Ok.Caption".
  std::string path;
  if (const auto* comp = DynamicCast<TComponent>(obj)) {
    for (const TComponent* c = comp; c != nullptr; c = c->Owner())
      path = "[" + c->ClassName() + "]" + c->Name() + (path.empty() ? "" : " -> ") + path;
  } else if (obj != nullptr) {
    path = obj->ClassName();
  }
  if (prop != nullptr) path += "." + prop->Name();
  return path;
}

const std::vector<std::string>& DefaultComponentProperties() {
  static const std::vector<std::string> names = {"CAPTION", "HINT", "TEXT", "TITLE", "CAPTIONS"};
  return names;
}

}  // namespace

const TClassInfo& TWtransl::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TWtransl", &TComponent::StaticClassInfo(), [](TComponent* owner) { return new TWtransl(owner); });
    c.AddProperty("ComponentProperties", tkClass)
        .ObjectAccess(
            TStringList::StaticClassInfo(),
            [](const TObject& o) -> TObject* { return &const_cast<TWtransl&>(static_cast<const TWtransl&>(o)).componentProperties_; },
            [](TObject& o, TObject* v) {
              if (auto* names = DynamicCast<TStringList>(v)) static_cast<TWtransl&>(o).SetComponentProperties(*names);
            });
    c.AddProperty("LanguageFile", tkLString)
        .Access([](const TObject& o) { return Variant::FromAnsi(static_cast<const TWtransl&>(o).LanguageFile()); },
                [](TObject& o, const Variant& v) { static_cast<TWtransl&>(o).SetLanguageFile(v.ToAnsi()); });
    return c;
  }();
  return info;
}

// The thread locale at creation is kept so that every load can return to it before a file sets its
// own.
TWtransl::TWtransl(TComponent* owner) : TComponent(owner), createdLocale_(GetThreadLocale()) {
  RegisterStandardCustomTranslators();
  for (const std::string& name : DefaultComponentProperties()) componentProperties_.Add(name);
}

// Collected texts are written once, here, for the language pair of the last Translate call.
TWtransl::~TWtransl() {
  FreeTimer(releaseTimer_);
  WriteCollectedTexts();
}

// ---- properties ------------------------------------------------------------------

std::string TWtransl::ComponentPropertiesText() const {
  auto hold = Hold();
  return componentProperties_.Text();
}

void TWtransl::SetComponentProperties(const TStringList& names) {
  auto hold = Hold();
  componentProperties_.Assign(&names);
}

void TWtransl::AddComponentProperty(std::string_view name) {
  auto hold = Hold();
  if (componentProperties_.IndexOf(name) < 0) componentProperties_.Add(name);
}

std::string TWtransl::LanguageFile() const {
  auto hold = Hold();
  return languageFile_;
}

void TWtransl::SetLanguageFile(std::string_view files) {
  auto hold = Hold();
  languageFile_ = files;
}

std::string TWtransl::CurrentLanguage() const {
  auto hold = Hold();
  return currentLanguage_;
}

void TWtransl::SetCurrentLanguage(std::string_view language) {
  auto hold = Hold();
  currentLanguage_ = language;
}

bool TWtransl::TablesLoaded() {
  auto hold = Hold();
  // An idle delay that has passed drops the tables here, so this can turn false before the timer
  // has ticked.
  ReleaseIfIdle();
  return tables_ != nullptr && tablesKeyValid_;
}

int32_t TWtransl::LoadedCount() const {
  auto hold = Hold();
  return count_;
}

TLanguageFileSettings TWtransl::Settings() const {
  auto hold = Hold();
  return settings_;
}

std::string TWtransl::LastSource() const {
  auto hold = Hold();
  return source_;
}

std::string TWtransl::LastTarget() const {
  auto hold = Hold();
  return target_;
}

std::set<std::string> TWtransl::CollectedTexts() const {
  auto hold = Hold();
  return collected_.Texts();
}

// ---- translation calls ------------------------------------------------------------

bool TWtransl::Translate(std::string_view target, TObject* obj, std::u16string* text, std::string_view source) {
  // Both are resolved before Hold(): an empty source means the current language, and an empty
  // target the Default of the first language file that declares languages.
  const std::string src = source.empty() ? CurrentLanguage() : std::string(source);
  const std::string tgt = target.empty() ? GetDefaultLanguage() : std::string(target);
  auto hold = Hold();
  source_ = src;
  target_ = tgt;
  // Tables idle past the delay are dropped first, so EnsureTables rereads the files.
  ReleaseIfIdle();
  EnsureTables(src, tgt);
  // The timer stays off while the walk runs, so no tick can release the tables in use.
  StopReleaseTimer();
  if (OnBeforeTranslate) OnBeforeTranslate(*this, tables_.get());
  // Nothing to do when no entries were loaded (count_ 0, or -1 when no file was read) and nothing
  // is collected; the pending release was cleared above, so the loaded tables stay.
  if (settings_.Collection == cmNone && count_ <= 0) return false;
  TranslateLoaded(obj, text, tgt);
  StartReleaseTimer();
  return true;
}

void TWtransl::EnsureTables(const std::string& source, const std::string& target) {
  if (!tables_) {
    tables_ = std::make_unique<TWtranslLanguagesList>();
    tablesKeyValid_ = false;
  }
  // Tables are reloaded only when the pair differs from the loaded one or after a release: two
  // en-to-de calls read the files once, a following en-to-fr call reads them again.
  if (tablesKeyValid_ && source == tablesSource_ && target == tablesTarget_) return;
  count_ = LoadLanguageFile(source, target);
  tablesSource_ = source;
  tablesTarget_ = target;
  tablesKeyValid_ = true;
}

void TWtransl::TranslateLoaded(TObject* obj, std::u16string* text, const std::string& target) {
  if (obj != nullptr) {
    auto* comp = DynamicCast<TComponent>(obj);
    // A tag of 9998 skips the object itself but still walks what it owns; an object that is not a
    // component is translated but has nothing to walk.
    if (comp == nullptr || comp->Tag() != kTagNotItself) TranslateOneComponent(obj);
    if (comp != nullptr) WalkComponents(*comp);
  } else if (text != nullptr) {
    *text = TranslateText(*text, tables_.get());
  } else {
    // With neither an object nor a text, the call only records the target as the current language.
    currentLanguage_ = target;
  }
  if (OnAfterTranslate) OnAfterTranslate(*this, tables_.get());
}

std::u16string TWtransl::TranslateText(const std::u16string& text, TWtranslLanguagesList* lng) {
  auto hold = Hold();
  std::u16string result = text;
  // A null lng falls back to the loaded tables, which may be null too; then the text only goes to
  // the handler and the collection.
  TranslateIn(lng != nullptr ? lng : tables_.get(), nullptr, nullptr, result);
  return result;
}

bool TWtransl::TranslateString(TObject* obj, const TPropInfo* prop, std::u16string& text) {
  auto hold = Hold();
  return TranslateIn(tables_.get(), obj, prop, text);
}

bool TWtransl::TranslateIn(const TWtranslLanguagesList* lng, TObject* obj, const TPropInfo* prop,
                           std::u16string& text) {
  TLookupResult hit;
  if (lng != nullptr) hit = LookupText(*lng, text);
  else hit.Text = text;
  bool doDefault = true;
  // The handler sees the original text and may replace the proposed one or veto it through
  // doDefault; collection always uses the original text.
  if (OnPropertyTranslate) OnPropertyTranslate(*this, obj, prop, text, hit.Text, hit.Found, doDefault);
  if (settings_.Collection != cmNone) Collect(text, hit.Found, hit.MatchedKey, obj, prop);
  // True only when the text really changed, so callers write a property back only then.
  if (!doDefault || hit.Text == text) return false;
  text = std::move(hit.Text);
  return true;
}

void TWtransl::Collect(std::u16string_view text, bool found, const std::string& matchedKey, TObject* obj,
                       const TPropInfo* prop) {
  // The collected form is the escaped text with its marks after TrimControls; the path lambda runs
  // only in the with-path mode.
  const TEscapedText escaped = EscapeText(TrimControls(text));
  collected_.Collect(settings_.Collection, escaped.WithMarks, found, matchedKey,
                     [&] { return ObjectPath(obj, prop); });
}

// ---- the walk ------------------------------------------------------------------------

void TWtransl::WalkComponents(TComponent& owner) {
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    TComponent* comp = owner.Components(i);
    // Tag 9999 or a name starting "__" skips the component and everything it owns.
    if (comp->Tag() == kTagSkipTree || comp->Name().starts_with("__")) continue;
    // Tag 9997 leaves the component to OnCustomTranslate only; with no handler it stays
    // untranslated, but what it owns is still walked.
    if (comp->Tag() == kTagCustomOnly) {
      if (OnCustomTranslate) OnCustomTranslate(*this, comp, tables_.get());
    } else if (comp->Tag() != kTagNotItself) {
      TranslateOneComponent(comp);
    }
    // A name with a single leading "_" has itself translated but its owned components not walked.
    if (!comp->Name().starts_with("_") && comp->ComponentCount() > 0) WalkComponents(*comp);
  }
}

void TWtransl::TranslateOneComponent(TObject* obj) {
  bool allow = true;
  // The handler can veto the whole component, including its BiDi mode and custom translators.
  if (OnBeforeTranslateComponent) OnBeforeTranslateComponent(*this, obj, tables_.get(), allow);
  if (!allow) return;
  ApplyBiDiMode(obj);
  const int excluded = ExclusionFlags(obj);
  // Properties go in list order; then a custom translator registered for the class runs, then
  // OnCustomTranslate, so the handler sees the properties already translated.
  for (int i = 0; i < componentProperties_.Count(); ++i) {
    const std::string name = componentProperties_[i];
    if (IsExcluded(name, excluded)) continue;
    try {
      TranslateProperty(obj, name);
    } catch (...) {
      // One property that cannot be translated leaves the others alone.
    }
  }
  if (TWtranslatorCustom* custom = FindCustomTranslator(*obj, true))
    custom->Translate(*this, obj, tables_.get(), nullptr, nullptr);
  if (OnCustomTranslate) OnCustomTranslate(*this, obj, tables_.get());
}

void TWtransl::ApplyBiDiMode(TObject* obj) const {
  // BiDiMode 0 leaves objects alone; 1 to 3 are written as integers to a property named BiDiMode
  // where there is one, and a refused value is ignored.
  if (settings_.BiDiMode == 0) return;
  const TPropInfo* prop = obj->FindProperty("BiDiMode");
  if (prop == nullptr) return;
  try {
    prop->SetValue(*obj, Variant::FromInt32(settings_.BiDiMode));
  } catch (...) {
  }
}

void TWtransl::TranslateProperty(TObject* obj, const std::string& name) {
  const TPropInfo* prop = obj->FindProperty(name);
  if (prop == nullptr) return;
  if (IsTextKind(prop->Kind())) {
    std::u16string value = prop->GetValue(*obj).ToWide();
    if (TranslateString(obj, prop, value)) prop->SetValue(*obj, Variant::FromWide(value));
    return;
  }
  if (prop->Kind() != tkClass) return;
  TObject* value = prop->GetObject(*obj);
  if (value == nullptr) return;
  // Each collection item is translated as a component, string lists line by line, and other
  // objects by a property-level custom translator or else the OnCustomObjectPropertyTranslate
  // handler.
  if (auto* items = DynamicCast<TCollection>(value)) {
    for (int i = 0; i < items->Count(); ++i) TranslateOneComponent(items->Items(i));
  } else if (auto* lines = DynamicCast<TStringList>(value)) {
    TranslateLines(obj, prop, *lines);
  } else if (TWtranslatorCustom* custom = FindCustomTranslator(*value, false)) {
    custom->Translate(*this, obj, tables_.get(), prop, value);
  } else if (OnCustomObjectPropertyTranslate) {
    OnCustomObjectPropertyTranslate(*this, name, value, tables_.get());
  }
}

void TWtransl::TranslateLines(TObject* obj, const TPropInfo* prop, TStringList& lines) {
  TUpdateBatch<TStringList> batch(lines);
  for (int i = 0; i < lines.Count(); ++i) {
    std::u16string line = AnsiToWide(lines[i]);
    if (TranslateString(obj, prop, line)) lines.Put(i, WideToAnsi(line));
  }
}

// ---- language files ------------------------------------------------------------------

int32_t TWtransl::LoadLanguageFile(const std::string& source, const std::string& target) {
  // Decoding, BiDi and locale settings start fresh for each load, but Collection and Output keep
  // what earlier loads set.
  tables_->Clear();
  settings_.Utf8 = false;
  settings_.CodePage = 0;
  settings_.BiDiMode = 0;
  settings_.Locale = 0;
  // The creation locale comes back first, so a pair whose files name no locale does not keep one
  // from an earlier pair.
  SetThreadLocale(createdLocale_);
  bool anyRead = false;
  for (const std::string& path : SplitFiles(languageFile_)) {
    if (!IsFile(path)) continue;
    // Files are read in list order and a later entry replaces an earlier one with the same key; a
    // missing path is skipped, while a file that cannot be read stops the list there.
    if (!ReadOneFile(path, source, target)) break;
    anyRead = true;
  }
  return anyRead ? tables_->Count() : -1;
}

bool TWtransl::ReadOneFile(const std::string& path, const std::string& source, const std::string& target) {
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxFileSize) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::string text(static_cast<size_t>(size), '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (file.bad()) return false;
  text.resize(static_cast<size_t>(file.gcount()));
  ReadLanguageText(text, source, target, settings_, [this](std::string_view key, std::u16string_view translation) {
    tables_->Add(key, translation);
    // In unused mode each loaded key starts out as unused.
    if (settings_.Collection == cmUnused) collected_.AddKey(std::string(key));
  });
  // The locale is applied after each file, so the last file in the list that names one wins.
  if (settings_.Locale > 0) SetThreadLocale(settings_.Locale);
  return true;
}

std::string TWtransl::GetDefaultLanguage(std::vector<std::string>* languages) const {
  std::string result;
  for (const std::string& path : SplitFiles(LanguageFile())) {
    if (!IsFile(path)) continue;
    // Each file starts from an empty result; the loop stops at the first file with a "$name"
    // entry, so the result is that file's Default, or the Default of the last existing file when
    // none declares languages.
    result.clear();
    bool declares = false;
    try {
      const IniFile ini(path);
      result = ini.ReadString("Languages", "Default", "");
      for (const std::string& key : ini.ReadSectionKeys("Languages")) {
        if (!key.starts_with("$")) continue;
        const std::string name = ini.ReadString("Languages", key, "");
        if (name.empty()) continue;
        // A key "$de" with the value "#2" adds "de,#2"; only the file the loop stops at adds
        // pairs.
        if (languages != nullptr) languages->push_back(key.substr(1) + "," + name);
        declares = true;
      }
    } catch (...) {
      // A file the INI reader refuses declares nothing.
    }
    if (declares) break;
  }
  return result;
}

// ---- release timer and collected texts -----------------------------------------------

void TWtransl::StopReleaseTimer() {
  // With the flag cleared, ReleaseIfIdle does nothing until the next StartReleaseTimer.
  releasePending_ = false;
  if (releaseTimer_ != nullptr) releaseTimer_->SetEnabled(false);
}

// The timer is made by the first call that translated and ticks on its
// thread; a timer that cannot be had leaves the release to the next call.
// A tick that comes before the delay has passed on the shared tick (the
// system's timers may keep another clock) leaves the timer running.
void TWtransl::StartReleaseTimer() {
  releasePending_ = true;
  lastUse_ = GetTick64();
  try {
    if (releaseTimer_ == nullptr) {
      releaseTimer_ = new TzymTimerEx(nullptr);
      releaseTimer_->SetEnabled(false);
      releaseTimer_->SetInterval(kReleaseDelayMs);
      releaseTimer_->SetOnTimer(TNotifyEvent([this](TObject*) {
        auto hold = Hold();
        ReleaseIfIdle();
      }));
    }
    releaseTimer_->SetEnabled(false);
    releaseTimer_->SetEnabled(true);
  } catch (...) {
  }
}

// Tables go only when a release is pending and kReleaseDelayMs has passed on the tick since the
// last translation.
void TWtransl::ReleaseIfIdle() {
  if (releasePending_ && GetTick64() - lastUse_ >= kReleaseDelayMs) ReleaseTables();
}

void TWtransl::ReleaseTables() {
  auto hold = Hold();
  StopReleaseTimer();
  tables_.reset();
  tablesKeyValid_ = false;
  count_ = 0;
}

// Collected texts go beside the last language file of the list.
void TWtransl::WriteCollectedTexts() {
  const TCollectionMode mode = settings_.Collection;
  // Only these three modes collect texts; cmAll and cmNone write nothing.
  if (mode != cmUntranslated && mode != cmUnused && mode != cmUntranslatedWithPath) return;
  if (collected_.Empty()) return;
  const std::vector<std::string> paths = SplitFiles(languageFile_);
  if (paths.empty()) return;
  // Example: for "a.lng|b.lng" the texts go to "b.lng.new", or "b.lng.unused" in unused mode.
  collected_.Write(paths.back(), mode, settings_.Output, source_, target_);
}

}  // namespace zym
