#pragma once
// TzymPlugin: the plug-in module, one per plug-in instance of the host. It
// carries everything a protocol module needs from the host side (identity,
// host parameters, load counting, enable flags, data sources, parser items,
// custom commands and parameters, the log queue, host callbacks) and calls a
// descendant only through its hooks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/zymLockedValue.h"
#include "platform/RWLock.h"
#include "config/zymPluginSettings.h"
#include "platform/Variant.h"
#include "classes/DataModule.h"
#include "plugins/zymLogData.h"
#include "plugins/zymParserItems.h"
#include "plugins/zymPluginCustomCmd.h"
#include "zymplugin.h"

namespace zym {

class TzymThreadParamsList;
class TThreadStringList;
class TParsedDataList;
class TWtransl;

enum TLogKind : int { lkError = 0, lkWarning = 1, lkInfo = 2 };

// One data source of the host's configuration ("id;name;long name").
struct TConfigDataSource {
  std::string ConfigLine;
  int32_t Id = -1;
  std::string Name;
  std::string FullName;
};

class TzymPlugin : public TDataModule {
 public:
  // Rec may be null; ModuleHandle is the library to report (null: this one).
  TzymPlugin(TPluginCallRec* rec, void* moduleHandle);
  ~TzymPlugin() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // ---- hooks, called only when set, with the module as Sender ------------
  using TNotifyHook = std::function<void(TzymPlugin& sender)>;
  using TRecResultHook = std::function<void(TzymPlugin& sender, TPluginCallRec* rec, int32_t& result)>;
  std::function<void(TzymPlugin& sender, TPluginCallRec* rec, bool& ok)> OnShowOptionsDialog;
  std::function<void(TzymPlugin& sender, TPluginCallRec* rec, std::string& extra, std::string& formName)>
      OnGetOptionsDialog;
  std::function<void(TzymPlugin& sender, const std::string& command, int32_t& result, TPluginCallRec* rec)>
      OnCommand;
  TRecResultHook OnLoad;
  TRecResultHook OnUnload;
  TNotifyHook OnSaveSettingsNow;
  TNotifyHook OnLoadSettingsNow;
  TNotifyHook OnBeforeGetParserItems;
  TNotifyHook OnItemsChanged;
  std::function<void(TzymPlugin& sender, uint8_t callTypes)> OnChangeState;
  TRecResultHook OnProcessData;
  std::function<void(TzymPlugin& sender, const std::string& eventType, int32_t& result, TPluginCallRec* rec)>
      OnEvent;
  TNotifyHook OnLanguageChanged;

  // ---- life cycle ---------------------------------------------------------
  void DoLoad(TPluginCallRec* rec);
  void DoUnload(TPluginCallRec* rec);
  // ---- translation (a module without language files translates nothing) ----
  // Before LOAD and the options hook: a LANGUAGE equal to Language makes the
  // module translate itself again and calls OnLanguageChanged.
  void ApplyHostLanguage(TPluginCallRec* rec);
  // Translates component (and what it owns) from English into Language.
  void TranslateComponent(TComponent* component);
  // Translates the module itself, once until ApplyHostLanguage asks again.
  void TranslateModule();

  // TEMPORARY-LOAD, when the call carries it, says whether the host made
  // this instance only for a short task; a value that cannot be read is
  // ignored.
  void ReadTemporaryLoad(TPluginCallRec* rec);

  bool LockModule();
  void UnlockModule();

  // Puts Size bytes on a data source's port through the host; -1 when the
  // host offers no send callback.
  int32_t SendData(uint32_t index, uint32_t dataSourceId, int32_t reserved, const uint8_t* data,
                   int32_t size);

  uint8_t EnabledTypes() const;
  bool IsTypeEnabled(int type) const;

  // ---- commands ---------------------------------------------------------------
  int32_t ExecuteCommand(const std::string& command, TPluginCallRec* rec);

  // ---- parser items and module parameters -------------------------------------
  int AddParserItem(const std::string& name, const std::string& description, const std::string& extra,
                    int8_t dataTypeIndex);
  void AddStandardParserItems(bool withClientId);
  void ClearParserItems();
  std::string GetParserItemsText() const;
  void SetParserItems(const std::string& text, bool replace);

  Variant GetModuleParameter(const std::string& name);
  bool SetModuleParameter(const std::string& name, const Variant& value);
  std::string GetAppDataPath() const;
  std::string GetModuleDataPath(const std::string& folder, std::string& configId, bool createFolders);

  // ---- data path, options, log -------------------------------------------------
  int32_t ProcessDataCall(TPluginCallRec* rec);
  // Hands the packet's values to the Result block's list and its raw text to
  // the Data block. The packet's items may be moved out: clear it before
  // using it again. True when the packet reached the host: the call
  // carries a Result list.
  bool DeliverPacket(TPluginCallRec* rec, TParsedDataList& packet, bool append);
  void GetOptionsDialogCall(TPluginCallRec* rec);
  void ShowOptionsDialogCall(TPluginCallRec* rec);

  void AddLog(TLogKind kind, const std::string& text, bool mark = false);
  // Logs an error caught with a context word ("{LOAD} message").
  void LogException(const std::string& context, const std::string& message);
  // Tells the host window that log lines are waiting (message 0x711).
  void NotifyLogWaiting();

  // ---- fields -------------------------------------------------------------------
  // Its lock also guards Language and Translated.
  std::unique_ptr<TWtransl> Translator;
  RWLock ModuleLock;
  std::recursive_mutex CommandLock;
  std::atomic<int32_t> CommandDepth{0};
  uintptr_t ModulePluginHandle = 0;
  void* ModuleDllHandle = nullptr;
  std::atomic<int32_t> ModuleLoadCount{0};
  uint32_t ModuleIndex = 0;
  std::string ParserItemsText;
  // Texts that exports without the command lock and every logging thread
  // read while commands write them.
  TLockedText Description;
  TLockedText LogTitle;
  uint8_t ModuleType = 0;
  uint8_t Capabilities = 0;  // bit 2: read CONFIG-ID on LOAD
  uint8_t InfoFlag = 1;
  std::string ModulePath;    // folder of the library, with a trailing separator
  std::string ModuleName;    // file name of the library
  uint32_t ModuleLoadForConfig = 0;
  std::string ApplicationFullName;
  std::string DisplayFullVersion;
  TParserItemList ParserItems;
  TzymPluginCustomCmdList CustomCommands;
  TLogDataList LogLines;
  std::atomic<bool> TerminateNow{false};
  std::vector<std::unique_ptr<TConfigDataSource>> ConfigDataSources;
  std::string DataSourceLoadFor;
  TLockedText MsgNoData;
  TLockedText MsgWriteComplete;
  TLockedText MsgWriteCompleteError;
  float ModuleVersion = 4.0f;
  // One settings-store pass over this module's settings place (registry
  // roots and path, INI file and section prefix), with SettingsBusy set
  // meanwhile. iniFile, when not empty, stands in for INIFile. Store errors
  // reach the caller after SettingsBusy is cleared.
  bool ProcessSettings(int mode, TStringList* items, TWregHandler* handler, const std::string& iniFile,
                       TWregRoot root);
  bool LoadSettings(TStringList* items, TWregRoot root, const std::string& iniFile = {});
  bool SaveSettings(TStringList* items, TWregRoot root, const std::string& iniFile = {});

  TLockedText INIFile;  // also written by ShowOptionsDialog
  uint8_t ModuleRegistryRoot1 = 2;  // HKEY_LOCAL_MACHINE
  uint8_t ModuleRegistryRoot2 = 1;  // HKEY_CURRENT_USER
  std::string ModuleRegistryPath;
  std::string INISectionPrefix;
  std::atomic<bool> ModuleEnabled[8] = {};  // read by the data path
  std::string EventsSupported;
  std::atomic<bool> IsTemporaryLoad{false};  // also set outside the command lock
  std::atomic<bool> SettingsBusy{false};
  std::atomic<uintptr_t> OwnerForm{0};  // also written by ShowOptionsDialog
  std::atomic<uintptr_t> MsgProcHandle{0};  // read by every thread that logs
  void* ParentApp = nullptr;
  bool SubscribedForData = false;
  // One for the registry (or the free that took the instance out of it) and
  // one per export call inside; see plugins/zymPluginInstances.h.
  std::atomic<int32_t> ExportHolds{1};
  std::atomic<int32_t> DataCallsInside{0};  // ProcessData calls at work
  bool Translated = false;
  std::atomic<bool> OptionsActive{false};
  std::mutex OptionsLock;  // one options dialog at a time: it owns the Options fields
  uint8_t OptionsCallTypes = 0;
  IzymParamsListA* OptionsInput = nullptr;
  uint32_t OwnerThreadId = 0;
  std::string Language = "EN";
  void* HostSendNotify = nullptr;
  TQuillboxSendDataEx HostSendDataEx = nullptr;
  void* HostDataSourceData = nullptr;
  void* HostDataSourceState = nullptr;
  void* HostManageDynForm = nullptr;

  // Made on first use.
  TzymThreadParamsList& CustomParams();
  // Configuration names by id: each line a name, its object the id (as an
  // integer in the object slot). Descendants fill it; the core reads it for
  // the module's data folder.
  TThreadStringList& ModuleConfigList();

 private:
  void SetupLanguage();
  void ReadCommonParams(TPluginCallRec* rec);
  void FindHostCallbacks();
  int32_t CommandSetState(TPluginCallRec* rec);
  int32_t CommandSettingsNow(TPluginCallRec* rec, bool load);
  int32_t DispatchCommand(const std::string& command, TPluginCallRec* rec);
  void ReadDataSources(const std::string& text, int32_t& result);
  Variant GetCustomParam(const std::string& key);
  bool SetCustomParam(const std::string& key, const Variant& value);
  Variant GetParserItemParam(const std::string& key) const;
  std::string ModuleFolderName();
  void ReloadSettingsEverywhere();

  std::unique_ptr<TzymThreadParamsList> customParams_;
  std::unique_ptr<TThreadStringList> moduleConfigList_;
  std::mutex lazyLock_;
  std::atomic<bool> destroying_{false};
};

// The class that CreatePluginInstance instantiates.
using TPluginFactory = TzymPlugin* (*)(TPluginCallRec* rec, void* moduleHandle);
void SetPluginClass(TPluginFactory factory);
TPluginFactory PluginClass();

}  // namespace zym
