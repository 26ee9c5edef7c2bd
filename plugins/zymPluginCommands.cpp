// The command dispatcher of TzymPlugin and the commands the core handles.
#include <exception>

#include "base/zymExceptions.h"
#include "platform/CrashReporter.h"
#include "plugins/zymDataSourceLine.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"
#include "plugins/zymPluginText.h"

namespace zym {

int32_t TzymPlugin::ExecuteCommand(const std::string& command, TPluginCallRec* rec) {
  int32_t result = -2;
  try {
    // The lock is recursive, so a command started from within a command on the same thread gets
    // past it; the depth count below then refuses that command.
    std::lock_guard<std::recursive_mutex> lock(CommandLock);
    struct DepthGuard {
      std::atomic<int32_t>& depth;
      ~DepthGuard() { --depth; }
    } depth{CommandDepth};
    // The guard decrements on every exit, this throw included, so the count returns to zero; a
    // nested call answers -3 through the catch below.
    if (++CommandDepth != 1) ZYM_FAIL("Nested plugin commands are not allowed");
    if (command == ZYM_CMD_LOAD) ApplyHostLanguage(rec);
    ReadCommonParams(rec);
    result = DispatchCommand(command, rec);
  } catch (...) {
    // Whatever was thrown, a std::exception or not, is reported and logged.
    result = -3;
    ReportCurrentError();
    const std::string stack = CurrentErrorStackText();
    if (!stack.empty()) AddLog(lkError, stack);
  }
  return result;
}

void TzymPlugin::ReadCommonParams(TPluginCallRec* rec) {
  const Variant window = ReadParam(rec, ZYM_PARAM_MSG_PROC_HANDLE);
  if (!IsAbsent(window)) MsgProcHandle = static_cast<uintptr_t>(window.ToInt64());
  const Variant ownerForm = ReadParam(rec, ZYM_PARAM_OWNER_FORM);
  if (!IsAbsent(ownerForm)) OwnerForm = static_cast<uintptr_t>(ownerForm.ToInt64());
}

int32_t TzymPlugin::DispatchCommand(const std::string& command, TPluginCallRec* rec) {
  // Commands whose errors are logged with a context word.
  auto logged = [&](const std::string& context, auto&& run) -> int32_t {
    try {
      return run();
    } catch (...) {
      LogException(context, CurrentErrorMessage());
      return -3;
    }
  };

  if (command == ZYM_CMD_LOAD)
    return logged("LOAD", [&] {
      DoLoad(rec);
      return 0;
    });
  if (command == ZYM_CMD_UNLOAD) {
    DoUnload(rec);
    return 0;
  }
  if (command == ZYM_CMD_EVENT) {
    const Variant eventType = ReadParam(rec, ZYM_PARAM_EVENT_TYPE);
    // Without an event type the answer is -1 and no hook runs; without an OnEvent hook the answer
    // is 0.
    if (IsAbsent(eventType)) return -1;
    return logged("EVENT", [&] {
      if (!OnEvent) return 0;
      int32_t result = -1;
      OnEvent(*this, eventType.ToAnsi(), result, rec);
      return result;
    });
  }
  if (command == ZYM_CMD_SET_ITEMS) {
    const Variant items = ReadParam(rec, ZYM_PARAM_ITEMS);
    // A value that is not text is refused with -1 before the items change.
    if (!items.IsText()) return -1;
    SetParserItems(items.ToAnsi(), true);
    if (OnItemsChanged) OnItemsChanged(*this);
    return 0;
  }
  if (command == ZYM_CMD_SET_STATE) return CommandSetState(rec);
  if (command == ZYM_CMD_ITEMS) {
    // The result parameter is checked first, so with nowhere to write the answer, neither the hook
    // nor the rebuild of the text happens.
    if (!HasParam(rec, ZYM_PARAM_RESULT)) return -1;
    if (OnBeforeGetParserItems) OnBeforeGetParserItems(*this);
    ParserItemsText = GetParserItemsText();
    WriteResult(rec, Variant::FromAnsi(ParserItemsText));
    return 0;
  }
  if (command == ZYM_CMD_EVENTS_SUPPORT) {
    WriteResult(rec, Variant::FromAnsi(EventsSupported));
    return 0;
  }
  if (command == ZYM_CMD_GET_MODULE_PARAMETER || command == ZYM_CMD_SET_MODULE_PARAMETER) {
    const Variant param = ReadParam(rec, ZYM_PARAM_PARAM);
    if (IsAbsent(param)) return -2;
    if (command == ZYM_CMD_GET_MODULE_PARAMETER) {
      WriteResult(rec, GetModuleParameter(param.ToAnsi()));
    } else {
      Variant value = ReadParam(rec, ZYM_PARAM_VALUE);
      // A missing value is passed on as Null rather than refused.
      if (IsAbsent(value)) value = Variant::Null();
      WriteResult(rec, Variant::FromBool(SetModuleParameter(param.ToAnsi(), value)));
    }
    return 0;
  }
  if (command == ZYM_CMD_SAVE_SETTINGS_NOW) return CommandSettingsNow(rec, false);
  if (command == ZYM_CMD_LOAD_SETTINGS_NOW) return CommandSettingsNow(rec, true);
  // Every other command goes to OnCommand, which starts from -2 and may change it; without the
  // hook the answer is -2.
  return logged(command, [&] {
    if (!OnCommand) return -2;
    int32_t result = -2;
    OnCommand(*this, command, result, rec);
    return result;
  });
}

void TzymPlugin::ReadDataSources(const std::string& text, int32_t& result) {
  // The list is emptied first, so each SETSTATE that carries sources replaces all of them; lines
  // that parse to nothing are skipped.
  ConfigDataSources.clear();
  for (const std::string& line : SplitLines(text)) {
    try {
      const std::optional<TDataSourceLine> parsed = ParseDataSourceLine(line);
      if (!parsed) continue;
      auto source = std::make_unique<TConfigDataSource>();
      source->ConfigLine = line;
      source->Id = parsed->Id;
      source->Name = parsed->Name;
      source->FullName = parsed->FullName;
      ConfigDataSources.push_back(std::move(source));
    } catch (...) {
      result = -3;
      LogException("SETSTATE", CurrentErrorMessage());
    }
  }
}

int32_t TzymPlugin::CommandSetState(TPluginCallRec* rec) {
  int32_t result = -1;
  const Variant sources = ReadParam(rec, ZYM_PARAM_DATA_SOURCES_IN_CFG);
  if (!IsAbsent(sources)) ReadDataSources(sources.ToAnsi(), result);
  const Variant loadFor = ReadParam(rec, ZYM_PARAM_DATA_SOURCE_LOAD);
  if (!IsAbsent(loadFor)) DataSourceLoadFor = loadFor.ToAnsi();
  const Variant enable = ReadParam(rec, ZYM_PARAM_RESULT);
  // Without the enable value the answer is what reading the data sources left: -1, or -3 after a
  // failed line.
  if (IsAbsent(enable)) return result;
  const bool on = enable.ToInt32() == 1;
  for (int i = 0; i < 8; ++i)
    if (rec->CallTypes & (1u << i)) ModuleEnabled[i] = on;
  if (OnChangeState) OnChangeState(*this, rec->CallTypes);
  return 0;
}

int32_t TzymPlugin::CommandSettingsNow(TPluginCallRec* rec, bool load) {
  const std::string saved = INIFile.Get();
  struct Restore {
    TLockedText& field;
    const std::string& value;
    // Runs on every return and puts the INI file name back to what it was before the command.
    ~Restore() { field = value; }
  } restore{INIFile, saved};
  INIFile = ReadTextParam(rec, ZYM_PARAM_INI_FILE);
  if (load) {
    if (OnLoadSettingsNow) OnLoadSettingsNow(*this);
    // For a load the name is restored right after the hook, so the save hook that may follow sees
    // the original file.
    INIFile = saved;
  }
  const Variant noSave = ReadParam(rec, ZYM_PARAM_NO_SAVE);
  if (OnSaveSettingsNow && (IsAbsent(noSave) || noSave.ToInt32() == 0)) OnSaveSettingsNow(*this);
  // The answer is always -2, whether or not a hook ran.
  return -2;
}

}  // namespace zym
