// The eight functions a host calls. Each resolves the instance, converts the
// call's lists and hands the work to the module; no error leaves here.
#include <chrono>
#include <thread>

#include "base/zymExceptions.h"
#include "platform/AnsiText.h"
#include "plugins/zymModuleInfo.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginInstances.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"
#include "zymplatform.h"

using namespace zym;

namespace {
// The longest a ProcessData call waits for a call still inside an unloading
// module, and a free for the calls inside the instance.
constexpr uint64_t kUnloadWaitMs = 30000;

// Accepts only a record whose StructSize matches this build's TPluginCallRec and that carries a
// Params list; the command and data exports read parameters from it.
bool WellFormed(const TPluginCallRec* rec) {
  return rec && rec->StructSize == sizeof(TPluginCallRec) && rec->Params != nullptr;
}

// Drains every waiting message of this thread; a quit message is posted again so that the thread's
// own loop still sees it, and pumping stops there.
void PumpMessages() {
  zymMSG msg;
  while (zymPeekMessage(&msg, 1)) {
    if (msg.message == ZYM_WM_QUIT) {
      zymPostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    zymDispatchMessage(&msg);
  }
}

// Waits on the shared tick, letting this thread's messages through, until
// Done or timeoutMs have passed; false on the time-out.
template <class Done>
bool WaitOnTick(Done done, uint64_t timeoutMs) {
  if (done()) return true;
  const uint64_t start = zymGetTick64();
  while (!done()) {
    // Unsigned tick difference: with start at 1000 and timeoutMs 30000, the wait gives up once the
    // tick reaches 31000.
    if (zymGetTick64() - start >= timeoutMs) return false;
    // Exceptions from dispatched handlers are dropped so that the wait goes on.
    try {
      PumpMessages();
    } catch (...) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits while another data call is still inside a module that is being unloaded.
bool WaitWhileUnloading(TzymPlugin& instance) {
  // Finished when no other ProcessData call is inside or when the module is not terminating, so it
  // only waits while an unload has set TerminateNow with data calls still at work.
  return WaitOnTick([&] { return instance.DataCallsInside == 0 || !instance.TerminateNow; }, kUnloadWaitMs);
}

// Builds through the factory set by SetPluginClass; a null module handle makes the instance report
// this library, and any exception becomes null.
TzymPlugin* NewInstance(TPluginCallRec* rec) {
  try {
    return PluginClass()(rec, nullptr);
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

extern "C" {

ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL CreatePluginInstance(TPluginCallRec* rec) {
  try {
    // A record that already carries a handle is refused, as is a call after the registry has gone
    // at unload.
    if (!rec || rec->PluginHandle != 0) return -1;
    TPluginCall call(rec);
    if (!PluginRegistryExists()) return -1;
    TzymPlugin* instance = NewInstance(rec);
    if (!instance) return -1;
    // Must be set before registering, because look-ups find an instance by ModulePluginHandle.
    instance->ModulePluginHandle = reinterpret_cast<uintptr_t>(instance);
    // Unregistered, nothing else holds the instance, so it is deleted here and the host's handle
    // stays 0.
    if (!RegisterPluginInstance(instance)) {
      delete instance;
      return -1;
    }
    rec->PluginHandle = instance->ModulePluginHandle;
    return 0;
  } catch (...) {
    return -1;
  }
}

ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL FreePluginInstance(TPluginCallRec* rec) {
  try {
    if (!rec) return -1;
    // A control block carrying ShutdownRequest runs the shutdown callbacks and frees no instance.
    if (rec->Data.Kind == dkControl && rec->Data.Ptr == ShutdownRequest) {
      RunShutdownCallbacks();
      return 0;
    }
    // Once out of the registry the handle is no longer found, so a second free of it returns -1.
    TzymPlugin* instance = UnregisterPluginInstance(rec->PluginHandle);
    if (!instance) return -1;
    // No call can enter any more; those inside are given time to leave. When
    // they do not leave in time, the last of them deletes the instance.
    WaitOnTick([&] { return CallsInside(*instance) == 0; }, kUnloadWaitMs);
    // Gives up the registry's hold; if calls are still inside after the wait, the last
    // TInstanceHold to leave deletes the instance.
    ReleasePluginInstance(instance);
    return 0;
  } catch (...) {
    return -1;
  }
}

ZYMPLUGIN_EXPORT uint8_t ZYMPLUGIN_CALL GetModuleInfo(TPluginCallRec* rec, void* info, int32_t* needed) {
  // Size and the answer stay 0 when there is no instance or anything throws; needed is written on
  // every path when given.
  int32_t size = 0;
  bool done = false;
  try {
    const TInstanceHold instance(rec ? rec->PluginHandle : 0);
    if (instance) {
      TModuleInfoContent content;
      content.ModuleType = instance->ModuleType;
      content.Capabilities = instance->Capabilities;
      content.ModuleVersion = instance->ModuleVersion;
      content.InfoFlag = instance->InfoFlag;
      content.Description = AnsiToUtf8(instance->Description.Get());
      content.Commands = AnsiToUtf8(instance->CustomCommands.Text());
      done = WriteModuleInfo(info, content, size);
    }
  } catch (...) {
    done = false;
  }
  if (needed) *needed = size;
  return done ? 1 : 0;
}

ZYMPLUGIN_EXPORT void ZYMPLUGIN_CALL GetOptionsDialog(TPluginCallRec* rec) {
  if (!rec) return;
  // The no-instance status is set first, so an unknown handle or an exception leaves it as the
  // answer.
  rec->Result.Kind = dkStatus;
  rec->Result.Size = 0;
  rec->Result.Ptr = ZYM_GETOPT_NO_INSTANCE;
  try {
    if (const TInstanceHold instance(rec->PluginHandle); instance) instance->GetOptionsDialogCall(rec);
  } catch (...) {
  }
}

ZYMPLUGIN_EXPORT void ZYMPLUGIN_CALL ShowOptionsDialog(TPluginCallRec* rec) {
  if (!rec) return;
  rec->Result.Kind = dkStatus;
  rec->Result.Size = 4;
  rec->Result.Ptr = ZYM_SHOWOPT_NO_INSTANCE;
  try {
    if (const TInstanceHold instance(rec->PluginHandle); instance) instance->ShowOptionsDialogCall(rec);
  } catch (...) {
  }
}

ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL ExecutePluginCommand(TPluginCallRec* rec) {
  if (!WellFormed(rec)) return -1;
  const TInstanceHold instance(rec->PluginHandle);
  if (!instance) return -1;
  std::string command;
  try {
    TPluginCall call(rec);
    instance->ReadTemporaryLoad(rec);
    // A failure while reading the command is logged under CMD? and returns -3; an empty command
    // returns -1 without a log line.
    try {
      command = ReadTextParam(rec, ZYM_PARAM_COMMAND);
      if (command.empty()) return -1;
    } catch (...) {
      instance->LogException(command.empty() ? "CMD?" : command, CurrentErrorMessage());
      return -3;
    }
    return instance->ExecuteCommand(command, rec);
  } catch (...) {
    if (instance) instance->LogException(command.empty() ? "CMD?" : command, CurrentErrorMessage());
    return -3;
  }
}

ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL ProcessData(TPluginCallRec* rec) {
  if (!WellFormed(rec)) return -1;
  const TInstanceHold instance(rec->PluginHandle);
  if (!instance) return -1;
  // Order matters: wait out an unload in progress, refuse when terminating or when the library is
  // unloading, and only then count this call so that other callers' waits see it.
  if (!WaitWhileUnloading(*instance.get())) return -1;
  if (instance->TerminateNow || !PluginRegistryExists()) return -1;
  ++instance->DataCallsInside;
  int32_t result;
  // Exceptions are logged under PROCESS and become -3, so the counter is always decremented below.
  try {
    result = instance->ProcessDataCall(rec);
  } catch (...) {
    instance->LogException("PROCESS", CurrentErrorMessage());
    result = -3;
  }
  --instance->DataCallsInside;
  return result;
}

ZYMPLUGIN_EXPORT int32_t ZYMPLUGIN_CALL GetLogEx(TPluginCallRec* rec) {
  if (!rec) return 0;
  // Result.Ptr stays 0 unless a fetch happens, so an unknown handle or an exception answers 0
  // copied with a total of 0.
  rec->Result.Ptr = 0;
  rec->Result.Kind = dkStatus;
  try {
    const TInstanceHold instance(rec->PluginHandle);
    if (!instance) return 0;
    int32_t total = 0;
    // Fetch copies into the host's Data buffer, at most Data.Size bytes, and reports a total; the
    // return is the copied count and Result.Ptr carries the total.
    const int32_t copied =
        instance->LogLines.Fetch(reinterpret_cast<uint8_t*>(rec->Data.Ptr), rec->Data.Size, total);
    rec->Result.Ptr = static_cast<uint32_t>(total);
    return copied;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
