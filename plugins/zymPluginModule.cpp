/*
 * Implements the life of a TzymPlugin: construction reads the call's temporary-load flag and the
 * library's version and file name, sets English default messages and translates them when a
 * language file exists. DoLoad and DoUnload are counted so that only the first load and the last
 * unload act; load reads the host parameters and resolves host callbacks in the parent module,
 * unload stops data processing and detaches from the host. Log lines queue in LogLines and each
 * addition notifies the host window. The factory CreatePluginInstance uses is held atomically and
 * defaults to a plain TzymPlugin.
 */
#include "plugins/zymPluginModule.h"

#include <cstdio>

#include "base/zymFormat.h"
#include "common/zymThreadObjects.h"
#include "common/zymVersionInfo.h"
#include "localisation/TWtranslator.h"
#include "platform/CrashReporter.h"
#include "platform/Modules.h"
#include "plugins/zymFormsStub.h"
#include "plugins/zymHostNotify.h"
#include "plugins/zymPluginParams.h"
#include "zymplatform.h"

namespace zym {

namespace {
constexpr int32_t LogMaxLines = 51200;

// File name of the library that holds this code (or of ModuleHandle).
std::string LibraryFileName(void* moduleHandle) {
  // A null handle means the module that contains this function, that is this library.
  ModuleHandle module = moduleHandle ? moduleHandle : ModuleOfAddress(reinterpret_cast<const void*>(&LibraryFileName));
  return GetModuleFileName(module);
}

// Either separator counts: /opt/x/libz.so gives folder /opt/x/ and name libz.so; a name with no
// separator gives an empty folder.
void SplitModuleFileName(const std::string& fileName, std::string& folder, std::string& name) {
  const size_t sep = fileName.find_last_of("/\\");
  folder = sep == std::string::npos ? std::string() : fileName.substr(0, sep + 1);
  name = sep == std::string::npos ? fileName : fileName.substr(sep + 1);
}

// POSIX has no debugger output channel of its own; the process's error
// output serves.
void DebugOutput(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }
}  // namespace

const TClassInfo& TzymPlugin::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TzymPlugin", &TDataModule::StaticClassInfo());
    // The module's messages are published so that the translator finds them.
    struct Msg {
      const char* name;
      TLockedText TzymPlugin::*field;
    };
    for (const Msg& m : {Msg{"MsgNoData", &TzymPlugin::MsgNoData},
                         Msg{"MsgWriteComplete", &TzymPlugin::MsgWriteComplete},
                         Msg{"MsgWriteCompleteError", &TzymPlugin::MsgWriteCompleteError}}) {
      // Copied out of the loop element so each lambda captures its own pointer to member; the
      // property reads and writes that field through TLockedText with ANSI conversion.
      auto field = m.field;
      c.AddProperty(m.name, tkLString)
          .Access([field](const TObject& o) { return Variant::FromAnsi((static_cast<const TzymPlugin&>(o).*field).Get()); },
                  [field](TObject& o, const Variant& v) { (static_cast<TzymPlugin&>(o).*field).Set(v.ToAnsi()); });
    }
    return c;
  }();
  return info;
}

TzymPlugin::TzymPlugin(TPluginCallRec* rec, void* moduleHandle)
    : TDataModule(nullptr), Translator(std::make_unique<TWtransl>(nullptr)), LogLines(LogMaxLines) {
  ModuleDllHandle = moduleHandle;
  if (rec) {
    // A record without Params marks a temporary load unless the TEMPORARY-LOAD parameter says
    // otherwise.
    IsTemporaryLoad = rec->Params == nullptr;
    ReadTemporaryLoad(rec);
  }
  const std::string fileName = LibraryFileName(moduleHandle);
  try {
    const TzymVersionInfo version(fileName);
    if (version.Valid()) DisplayFullVersion = version.FullVersion();
  } catch (...) {
  }
  // English defaults are set before SetupLanguage and TranslateModule so that translation can
  // replace them.
  MsgNoData = "No data for processing";
  MsgWriteComplete = "Data have been processed successfully";
  MsgWriteCompleteError = "Data have been processed with errors";
  SplitModuleFileName(fileName, ModulePath, ModuleName);
  SetupLanguage();
  AddDataModule(this);
  if (!Translator->LanguageFile().empty()) try {
      TranslateModule();
    } catch (...) {
      // A module whose texts could not be translated works in English.
    }
}

// Owned parts (communicators, timers) go first, while the log and the
// module lock they may use in their destructors are still whole.
TzymPlugin::~TzymPlugin() {
  DestroyComponents();
  // Set only after the components are gone, so their destructors can still log; from here AddLog
  // does nothing.
  destroying_ = true;
  RemoveDataModule(this);
  ParserItemsText.clear();
  ParserItems.clear();
  ConfigDataSources.clear();
  DataSourceLoadFor.clear();
  Translator.reset();
}

void TzymPlugin::ReadTemporaryLoad(TPluginCallRec* rec) {
  try {
    const Variant temporary = ReadParam(rec, ZYM_PARAM_TEMPORARY_LOAD);
    if (!IsAbsent(temporary)) IsTemporaryLoad = temporary.ToBool();
  } catch (...) {
  }
}

TzymThreadParamsList& TzymPlugin::CustomParams() {
  // The mutex only guards creation; the returned reference stays valid until the module is
  // destroyed.
  std::lock_guard<std::mutex> guard(lazyLock_);
  if (!customParams_) customParams_ = std::make_unique<TzymThreadParamsList>();
  return *customParams_;
}

TThreadStringList& TzymPlugin::ModuleConfigList() {
  std::lock_guard<std::mutex> guard(lazyLock_);
  if (!moduleConfigList_) moduleConfigList_ = std::make_unique<TThreadStringList>();
  return *moduleConfigList_;
}

void TzymPlugin::DoLoad(TPluginCallRec* rec) {
  // Only the first of nested loads acts: a count going from 0 to 1 reads the parameters, from 1 to
  // 2 returns at once.
  if (++ModuleLoadCount > 1) return;
  // The loading thread becomes the owner; ReloadSettingsEverywhere calls the reload hook directly
  // only on this thread.
  OwnerThreadId = zymGetCurrentThreadId();
  OptionsActive = false;
  ModuleIndex = rec->ModuleIndex;
  ModuleRegistryPath = ReadTextParam(rec, ZYM_PARAM_REGISTRY_PATH);
  INISectionPrefix = ReadTextParam(rec, ZYM_PARAM_INI_SECTION_PREFIX);
  const Variant handle = ReadParam(rec, ZYM_PARAM_HANDLE);
  if (!IsAbsent(handle)) {
    const auto value = static_cast<uintptr_t>(handle.ToInt64());
    // Any other value would reach the loader unchecked when the callbacks are looked up.
    if (IsLoadedModule(reinterpret_cast<void*>(value)))
      ParentApp = reinterpret_cast<void*>(value);
    else
      AddLog(lkWarning, Format("HANDLE %llX is no loaded module's handle; it is ignored",
                               static_cast<unsigned long long>(value)));
  }
  ApplicationFullName = ReadTextParam(rec, ZYM_PARAM_APPLICATION_NAME);
  // Without a valid HANDLE, the parent module is looked up by the application's name.
  if (!ParentApp && !ApplicationFullName.empty()) ParentApp = GetLoadedModule(ApplicationFullName);
  ModuleLoadForConfig = 0;
  // Capability bit 0x04 makes LOAD read CONFIG-ID; otherwise ModuleLoadForConfig stays 0.
  if (Capabilities & 0x04) {
    const Variant configId = ReadParam(rec, ZYM_PARAM_CONFIG_ID);
    if (!IsAbsent(configId)) ModuleLoadForConfig = static_cast<uint32_t>(configId.ToInt64());
  }
  INIFile = ReadTextParam(rec, ZYM_PARAM_INI_FILE);
  if (ParentApp) FindHostCallbacks();
  // Cleared so that ProcessData calls are accepted again after an earlier unload.
  TerminateNow = false;
  if (LogLines.Count() > 0) NotifyLogWaiting();
  if (OnLoad) {
    int32_t result = 0;
    OnLoad(*this, rec, result);
  }
}

// Each callback is looked up by name in the parent module; a missing one stays null, which
// SendData checks for the send callback.
void TzymPlugin::FindHostCallbacks() {
  HostSendNotify = GetModuleSymbol(ParentApp, ZYM_HOST_SEND_NOTIFY);
  HostSendDataEx = reinterpret_cast<TQuillboxSendDataEx>(GetModuleSymbol(ParentApp, ZYM_HOST_SEND_DATA_EX));
  HostDataSourceData = GetModuleSymbol(ParentApp, ZYM_HOST_DATA_SOURCE_DATA);
  HostDataSourceState = GetModuleSymbol(ParentApp, ZYM_HOST_DATA_SOURCE_STATE);
  HostManageDynForm = GetModuleSymbol(ParentApp, ZYM_HOST_MANAGE_DYN_FORM);
}

void TzymPlugin::DoUnload(TPluginCallRec* rec) {
  // Mirror of DoLoad: 2 becomes 1 and returns, 1 becomes 0 and unloads, and an unload with nothing
  // loaded is clamped back to 0.
  const int32_t count = --ModuleLoadCount;
  if (count < 0) {
    ModuleLoadCount = 0;
    return;
  }
  if (count > 0) return;
  // Set before anything else so that new ProcessData calls are refused, and every call type is
  // disabled.
  TerminateNow = true;
  for (auto& enabled : ModuleEnabled) enabled = false;
  const std::string iniFile = ReadTextParam(rec, ZYM_PARAM_INI_FILE);
  // When the host names another INI file, it is stored and the save hook runs so settings go to
  // that file; hook exceptions are dropped.
  if (iniFile != INIFile.Get()) {
    INIFile = iniFile;
    if (OnSaveSettingsNow) try {
        OnSaveSettingsNow(*this);
      } catch (...) {
      }
  }
  if (OnUnload) try {
      int32_t result = 0;
      OnUnload(*this, rec, result);
    } catch (...) {
    }
  OptionsActive = false;
  ParentApp = nullptr;
  MsgProcHandle = 0;
}

bool TzymPlugin::LockModule() {
  ModuleLock.LockWrite();
  return true;
}

void TzymPlugin::UnlockModule() { ModuleLock.UnlockWrite(); }

int32_t TzymPlugin::SendData(uint32_t index, uint32_t dataSourceId, int32_t reserved, const uint8_t* data,
                             int32_t size) {
  // Returns the host callback's own result; -1 only when it is missing.
  if (!HostSendDataEx) return -1;
  return HostSendDataEx(index, dataSourceId, reserved, 0, 0x81, data, size);
}

uint8_t TzymPlugin::EnabledTypes() const {
  // Bit i mirrors ModuleEnabled[i]: types 0 and 3 enabled give 0x09.
  uint8_t bits = 0;
  for (int i = 0; i < 8; ++i)
    if (ModuleEnabled[i]) bits |= static_cast<uint8_t>(1u << i);
  return bits;
}

bool TzymPlugin::IsTypeEnabled(int type) const { return type >= 0 && type < 8 && ModuleEnabled[type]; }

void TzymPlugin::AddLog(TLogKind kind, const std::string& text, bool mark) {
  // Logging never throws into the caller: once destroying, or on any failure, the line is dropped.
  if (destroying_) return;
  try {
    LogLines.Add(BuildLogLine(kind, LogTitle.Get(), text, mark));
    NotifyLogWaiting();
  } catch (...) {
  }
}

void TzymPlugin::NotifyLogWaiting() { NotifyHostWindow(MsgProcHandle, ZYM_WM_LOG_WAITING, ModuleIndex); }

void TzymPlugin::LogException(const std::string& context, const std::string& message) {
  std::string text = message;
  // A context becomes a prefix such as {PROCESS} before the message; the debug output also gets
  // the current error's stack text.
  if (!context.empty()) text = "{" + context + "} " + text;
  AddLog(lkError, text);
  DebugOutput(text + ": " + CurrentErrorStackText());
}

namespace {
TzymPlugin* NewTzymPlugin(TPluginCallRec* rec, void* moduleHandle) { return new TzymPlugin(rec, moduleHandle); }
std::atomic<TPluginFactory> gPluginClass{&NewTzymPlugin};
}  // namespace

// A null factory restores the default, so PluginClass never returns null.
void SetPluginClass(TPluginFactory factory) { gPluginClass = factory ? factory : &NewTzymPlugin; }
TPluginFactory PluginClass() { return gPluginClass; }

}  // namespace zym
