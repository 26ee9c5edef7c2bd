// Module parameters of TzymPlugin (GET-/SET-MODULE-PARAMETER), the host's
// Custom parameters, parser items and the module's data paths.
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/zymThreadObjects.h"
#include "localisation/TWtranslator.h"
#include "platform/AnsiText.h"
#include "classes/StringList.h"
#include "plugins/zymModulePaths.h"
#include "plugins/zymPluginModule.h"

namespace zym {

namespace {
// Handles and addresses are address-sized; on a 64-bit target they leave as
// 64-bit integers.
Variant HandleValue(uintptr_t handle) {
  // On a 32-bit target the handle goes out as an unsigned 32-bit value; otherwise it is
  // reinterpreted as a signed 64-bit value.
  if constexpr (sizeof(uintptr_t) == 4) return Variant::FromUInt32(static_cast<uint32_t>(handle));
  return Variant::FromInt64(static_cast<int64_t>(handle));
}
Variant HandleValue(const void* handle) { return HandleValue(reinterpret_cast<uintptr_t>(handle)); }

// True when the host process was started with the argument "/TESTTRANSL".
bool HostHasTestTranslArgument() {
  // The Linux proc file holds the arguments, each ended by a NUL byte.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  // Start sits on the NUL before each argument; the loop compares the bytes up to the next NUL
  // against the flag, exactly and with case.
  size_t start = all.find('\0');  // skip the program name
  while (start != std::string::npos && start + 1 < all.size()) {
    const size_t end = all.find('\0', start + 1);
    if (all.compare(start + 1, end - start - 1, "/TESTTRANSL") == 0) return true;
    start = end;
  }
  return false;
}

// Everything up to the first CR or LF; the whole text when it has neither.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// Decimal digits only, or -1.
int DecimalIndex(const std::string& text) {
  // "007" gives 7, while "-1", "+1" or "1a" give -1.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(text);
}

using Getter = Variant (*)(TzymPlugin&);
struct GetterEntry {
  const char* key;
  Getter get;
};

// GetModuleParameter matches these names case-insensitively in table order; each lambda reads the
// current member value on every call.
const GetterEntry kGetters[] = {
    {"LogTitle", [](TzymPlugin& m) { return Variant::FromAnsi(m.LogTitle.Get()); }},
    {"Description", [](TzymPlugin& m) { return Variant::FromAnsi(m.Description.Get()); }},
    {"EventsSupported", [](TzymPlugin& m) { return Variant::FromAnsi(m.EventsSupported); }},
    {"CustomCommands", [](TzymPlugin& m) { return Variant::FromAnsi(m.CustomCommands.Text()); }},
    {"TranslatorComponentProperties",
     [](TzymPlugin& m) { return Variant::FromAnsi(m.Translator ? m.Translator->ComponentPropertiesText() : ""); }},
    {"ModuleType", [](TzymPlugin& m) { return Variant::FromUInt32(m.ModuleType); }},
    {"ModuleEnabled", [](TzymPlugin& m) { return Variant::FromUInt32(m.EnabledTypes()); }},
    {"ModuleDllHandle", [](TzymPlugin& m) { return HandleValue(m.ModuleDllHandle); }},
    {"ModuleLoadCount", [](TzymPlugin& m) { return Variant::FromInt32(m.ModuleLoadCount); }},
    {"ModuleIndex", [](TzymPlugin& m) { return Variant::FromUInt32(m.ModuleIndex); }},
    {"ModulePluginHandle", [](TzymPlugin& m) { return HandleValue(m.ModulePluginHandle); }},
    {"ModulePath", [](TzymPlugin& m) { return Variant::FromAnsi(m.ModulePath); }},
    {"ModuleDataPath",
     [](TzymPlugin& m) {
       // The data path without a folder and without creating anything; the config id it reports is
       // dropped.
       std::string configId;
       return Variant::FromAnsi(m.GetModuleDataPath("", configId, false));
     }},
    {"AppDataPath", [](TzymPlugin& m) { return Variant::FromAnsi(m.GetAppDataPath()); }},
    {"ModuleName", [](TzymPlugin& m) { return Variant::FromAnsi(m.ModuleName); }},
    {"ModuleLoadForConfig", [](TzymPlugin& m) { return Variant::FromUInt32(m.ModuleLoadForConfig); }},
    {"ModuleConfigId", [](TzymPlugin& m) { return Variant::FromAnsi(ConfigIdFromPrefix(m.INISectionPrefix)); }},
    {"ApplicationFullName", [](TzymPlugin& m) { return Variant::FromAnsi(m.ApplicationFullName); }},
    {"INIFile", [](TzymPlugin& m) { return Variant::FromAnsi(m.INIFile.Get()); }},
    {"ModuleRegistryRoot1", [](TzymPlugin& m) { return Variant::FromUInt8(m.ModuleRegistryRoot1); }},
    {"ModuleRegistryRoot2", [](TzymPlugin& m) { return Variant::FromUInt8(m.ModuleRegistryRoot2); }},
    {"ModuleRegistryPath", [](TzymPlugin& m) { return Variant::FromAnsi(m.ModuleRegistryPath); }},
    {"INISectionPrefix", [](TzymPlugin& m) { return Variant::FromAnsi(m.INISectionPrefix); }},
    {"DisplayFullVersion", [](TzymPlugin& m) { return Variant::FromAnsi(m.DisplayFullVersion); }},
    {"ParserItems", [](TzymPlugin& m) { return Variant::FromAnsi(m.GetParserItemsText()); }},
    {"ParserItemsCount",
     [](TzymPlugin& m) { return Variant::FromInt32(static_cast<int32_t>(m.ParserItems.size())); }},
    {"DataSourceLoadFor", [](TzymPlugin& m) { return Variant::FromAnsi(m.DataSourceLoadFor); }},
    {"TerminateNow", [](TzymPlugin& m) { return Variant::FromBool(m.TerminateNow); }},
    {"IsTemporaryLoad", [](TzymPlugin& m) { return Variant::FromBool(m.IsTemporaryLoad); }},
    {"ParentApp", [](TzymPlugin& m) { return HandleValue(m.ParentApp); }},
    {"OWNER-FORM", [](TzymPlugin& m) { return HandleValue(m.OwnerForm); }},
    {"TESTTRANSL", [](TzymPlugin&) { return Variant::FromBool(HostHasTestTranslArgument()); }},
};

bool SameKey(const std::string& a, const char* b) { return AnsiLowerCase(a) == AnsiLowerCase(b); }

// The name part of a Custom key ("Custom" + optional " ", ":" or "_" + name);
// false when Key is no Custom key.
bool CustomName(const std::string& key, std::string& name) {
  // The "Custom" prefix is compared with case, unlike the table keys, and needs at least one
  // character after it: "Custom" alone is no Custom key.
  if (key.size() <= 6 || key.compare(0, 6, "Custom") != 0) return false;
  name = key.substr(6);
  // Only one separator is dropped: "Custom:Port" gives "Port", "Custom::Port" gives ":Port".
  if (name[0] == ' ' || name[0] == ':' || name[0] == '_') name.erase(0, 1);
  return true;
}

// An index when the name is a decimal number of at most two digits, else -1.
int CustomIndex(const std::string& name) { return name.size() < 3 ? DecimalIndex(name) : -1; }

// Runs Fn on the Custom parameters under their shared or exclusive lock,
// released on every path.
template <class Fn>
auto WithCustomParams(TzymThreadParamsList& params, bool write, Fn fn) {
  // The guard below releases the same kind of lock that was taken, also when Fn throws.
  TzymParamsList* list = write ? params.LockWrite() : params.LockRead();
  struct Unlock {
    TzymThreadParamsList& params;
    bool write;
    ~Unlock() { write ? params.UnlockWrite() : params.UnlockRead(); }
  } unlock{params, write};
  return fn(*list);
}

// Names separated by ";" or "|", each added to the translator's list.
void AddTranslatorProperties(TzymPlugin& m, std::string_view names) {
  // Without a translator the names are dropped.
  if (!m.Translator) return;
  while (!names.empty()) {
    const size_t sep = names.find_first_of(";|");
    // "A; B|C;;" adds A, B and C: bytes up to a blank are trimmed from both ends and empty names
    // are skipped.
    std::string_view name = names.substr(0, sep);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
    if (!name.empty()) m.Translator->AddComponentProperty(name);
    // The last name has no separator after it, so the remainder goes whole and the loop ends.
    names.remove_prefix(sep == std::string_view::npos ? names.size() : sep + 1);
  }
}

}  // namespace

// ---- parser items ---------------------------------------------------------------

int TzymPlugin::AddParserItem(const std::string& name, const std::string& description, const std::string& extra,
                              int8_t dataTypeIndex) {
  // Returns the new item's index, its position in ParserItems.
  ParserItems.push_back({name, description, dataTypeIndex, extra});
  return static_cast<int>(ParserItems.size()) - 1;
}

void TzymPlugin::AddStandardParserItems(bool withClientId) {
  const TParserItemList& standard = StandardParserItems();
  // Without the client id the last standard item is left out; all others are copied in order.
  ParserItems.insert(ParserItems.end(), standard.begin(), standard.end() - (withClientId ? 0 : 1));
}

void TzymPlugin::ClearParserItems() { ParserItems.clear(); }

std::string TzymPlugin::GetParserItemsText() const { return ParserItemsToText(ParserItems); }

void TzymPlugin::SetParserItems(const std::string& text, bool replace) {
  // Replace swaps the whole list; otherwise the parsed items follow the existing ones.
  TParserItemList items = ParseParserItems(text);
  if (replace)
    ParserItems = std::move(items);
  else
    ParserItems.insert(ParserItems.end(), items.begin(), items.end());
}

Variant TzymPlugin::GetParserItemParam(const std::string& key) const {
  // "ParserItemName12" splits into the 14-character kind and up to three digits after it, giving
  // index 12.
  const std::string kind = key.substr(0, 14);
  const int index = DecimalIndex(key.size() > 14 ? key.substr(14, 3) : std::string());
  // A missing, non-decimal or out-of-range index gives an empty Variant.
  if (index < 0 || static_cast<size_t>(index) >= ParserItems.size()) return Variant();
  const TParserItem& item = ParserItems[index];
  if (kind == "ParserItemName") return Variant::FromAnsi(item.Name);
  if (kind == "ParserItemDesc") return Variant::FromAnsi(item.Description);
  // Any other kind, that is ParserItemType as called from GetModuleParameter, gives the data type
  // index.
  return Variant::FromInt8(item.DataTypeIndex);
}

// ---- module parameters -------------------------------------------------------------

Variant TzymPlugin::GetModuleParameter(const std::string& name) {
  // The getter table goes first and ignores case; parser item prefixes are then checked with case,
  // and Custom keys last.
  for (const GetterEntry& entry : kGetters)
    if (SameKey(name, entry.key)) return entry.get(*this);
  // A name shorter than 14 characters keeps its whole text here and so matches no prefix.
  const std::string prefix = name.substr(0, 14);
  if (prefix == "ParserItemName" || prefix == "ParserItemDesc" || prefix == "ParserItemType")
    return GetParserItemParam(name);
  std::string custom;
  if (CustomName(name, custom)) return GetCustomParam(custom);
  // An unknown name gives an empty Variant, not an error.
  return Variant();
}

bool TzymPlugin::SetModuleParameter(const std::string& name, const Variant& value) {
  // Custom commands are appended to, while parser items replace the whole list; names not listed
  // here fall through to Custom keys.
  if (SameKey(name, "LogTitle")) LogTitle = value.ToAnsi();
  else if (SameKey(name, "Description")) Description = value.ToAnsi();
  else if (SameKey(name, "EventsSupported")) EventsSupported = value.ToAnsi();
  else if (SameKey(name, "CustomCommands")) CustomCommands.AppendFromText(value.ToAnsi());
  else if (SameKey(name, "ParserItems")) SetParserItems(value.ToAnsi(), true);
  else if (SameKey(name, "ModuleType")) {
    // An empty value resets the type to 0; otherwise only the low byte is kept, 0x1203 giving 3,
    // and a value that will not convert makes the call fail.
    if (value.IsEmptyOrNull()) {
      ModuleType = 0;
    } else {
      try {
        ModuleType = static_cast<uint8_t>(value.ToInt32() & 0xFF);
      } catch (...) {
        return false;
      }
    }
  } else if (SameKey(name, "OWNER-FORM")) OwnerForm = value.IsEmptyOrNull() ? 0 : static_cast<uintptr_t>(value.ToInt64());
  else if (SameKey(name, "SUBSCRIBE-FOR-DATA")) SubscribedForData = value.ToBool();
  else if (SameKey(name, "TranslatorComponentProperties")) AddTranslatorProperties(*this, value.ToAnsi());
  else {
    std::string custom;
    // A name that is neither listed nor a Custom key is refused with false.
    if (!CustomName(name, custom)) return false;
    return SetCustomParam(custom, value);
  }
  return true;
}

Variant TzymPlugin::GetCustomParam(const std::string& name) {
  return WithCustomParams(CustomParams(), false, [&](TzymParamsList& list) {
    // "COUNT" is compared with case and before the index, so it always gives the number of
    // entries.
    const int index = CustomIndex(name);
    if (name == "COUNT") return Variant::FromInt32(list.Count());
    // An index of one or two digits reads by position, Null past the end; any other name reads by
    // name, Null when absent.
    if (index >= 0) return index < list.Count() ? list.GetItem(index)->GetValue() : Variant::Null();
    return list.IndexOf(name) >= 0 ? list.GetValue(name) : Variant::Null();
  });
}

bool TzymPlugin::SetCustomParam(const std::string& name, const Variant& value) {
  return WithCustomParams(CustomParams(), true, [&](TzymParamsList& list) {
    const int index = CustomIndex(name);
    // Setting "COUNT" clears the list whatever the value; an index past the end is ignored yet
    // still reported as success.
    if (name == "COUNT")
      list.Clear();
    else if (index >= 0 && index < list.Count())
      list.GetItem(index)->SetValue(value);
    else if (index < 0)
      list.SetValue(name, value, true);
    // Always true: no branch here refuses a value.
    return true;
  });
}

// ---- paths ---------------------------------------------------------------------------

std::string TzymPlugin::GetAppDataPath() const { return AppDataPath(ModuleRegistryPath, ModulePath); }

std::string TzymPlugin::ModuleFolderName() {
  TThreadStringList& configs = ModuleConfigList();
  // The read lock covers only the lookup and is released before the fallbacks.
  const TStringList* lines = configs.LockRead();
  // The config list is searched by its object slot, compared with ModuleLoadForConfig cast to a
  // pointer.
  const int index = lines->IndexOfObject(reinterpret_cast<const TObject*>(uintptr_t{ModuleLoadForConfig}));
  std::string name = index >= 0 ? MakeFileName(lines->Strings(index), '-') : std::string();
  configs.UnlockRead();
  // Fallback order: the config's name, then the first line of the description, then the module
  // name.
  if (!name.empty()) return name;
  name = MakeFileName(FirstLine(Description.Get()), '-');
  if (!name.empty()) return name;
  const size_t dot = ModuleName.find_last_of('.');
  // "Dnp3.SO" gives "dnp3"; a name without a dot is lowercased whole.
  return AnsiLowerCase(ModuleName.substr(0, dot));
}

std::string TzymPlugin::GetModuleDataPath(const std::string& folder, std::string& configId, bool createFolders) {
  // ConfigId is filled on every call, whether or not folders are created.
  configId = ConfigIdFromPrefix(INISectionPrefix);
  const std::string path = ModuleDataPath(GetAppDataPath(), folder, configId, ModuleFolderName());
  // Folders are created only on request, and the returned path is the same either way.
  if (createFolders) ForceDirectories(path);
  return path;
}

}  // namespace zym
