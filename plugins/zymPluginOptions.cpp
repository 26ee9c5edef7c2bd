// The options-dialog handshake of TzymPlugin: the form and script the host
// runs, and the acceptance that makes every instance with the same settings
// reload them.
#include <cstring>

#include "base/zymExceptions.h"
#include "platform/AnsiText.h"
#include "classes/Resources.h"
#include "plugins/zymHostNotify.h"
#include "plugins/zymOptionsAnswer.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginInstances.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"
#include "zymplatform.h"

namespace zym {

namespace {
// An empty name or a missing resource gives an empty text; the resource's bytes are taken as they
// are.
std::string ResourceText(const std::string& name) {
  if (name.empty()) return {};
  const auto data = FindResource(name);
  return data ? std::string(reinterpret_cast<const char*>(data->data()), data->size()) : std::string();
}

// ASCII letters only; other bytes pass unchanged.
std::string UpperCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The zero-terminated name in the host's buffer, never read past Size.
std::string RequestedFormName(const TPluginDataBlock& data) {
  const auto* p = reinterpret_cast<const char*>(data.Ptr);
  // strnlen stops at Size, so a buffer with no terminator gives all Size bytes.
  if (!p || data.Size <= 0) return {};
  return std::string(p, strnlen(p, static_cast<size_t>(data.Size)));
}

void SetStatus(TPluginDataBlock& block, uint32_t status) { block.Ptr = status; }
}  // namespace

void TzymPlugin::GetOptionsDialogCall(TPluginCallRec* rec) {
  std::string formName = RequestedFormName(rec->Data);
  std::string form, extra, script;
  // Resources answer when the host names a form or no hook is set: SETUP gives form SETUP and
  // script SETUP_CODE; with no name, FORM_DATA is the script and the uppercased text of FORM_NAME
  // names the form.
  if (!OnGetOptionsDialog || !formName.empty()) {
    if (!formName.empty()) {
      formName = UpperCase(formName);
      form = ResourceText(formName);
      script = ResourceText(formName + "_CODE");
    } else {
      script = ResourceText("FORM_DATA");
      form = ResourceText(UpperCase(ResourceText("FORM_NAME")));
    }
  } else {
    // Otherwise the hook supplies extra text and may name a form; giving neither answers NOTHING.
    OnGetOptionsDialog(*this, rec, extra, formName);
    if (extra.empty() && formName.empty()) return SetStatus(rec->Result, ZYM_GETOPT_NOTHING);
    if (!formName.empty()) {
      formName = UpperCase(formName);
      form = ResourceText(formName);
      script = ResourceText(formName + "_CODE");
    }
  }
  const size_t total = form.size() + extra.size() + script.size();
  if (total == 0) return SetStatus(rec->Result, ZYM_GETOPT_NOTHING);
  // For a buffer too small or absent, Result.Size reports the texts' total plus
  // OptionsAnswerHeaderSize: 100 form and 50 script bytes need 150 plus the header.
  if (rec->Data.Size < 0 || total + OptionsAnswerHeaderSize > static_cast<size_t>(rec->Data.Size) ||
      rec->Data.Ptr == 0) {
    rec->Result.Size = static_cast<int32_t>(total + OptionsAnswerHeaderSize);
    return SetStatus(rec->Result, ZYM_GETOPT_TOO_SMALL);
  }
  const std::string answer = BuildOptionsAnswer(form, extra, script);
  std::memcpy(reinterpret_cast<void*>(rec->Data.Ptr), answer.data(), answer.size());
  rec->Result.Kind = dkByteCount;
  rec->Result.Size = 0;
  rec->Result.Ptr = answer.size();
}

void TzymPlugin::ShowOptionsDialogCall(TPluginCallRec* rec) {
  // Checked before the lock, so a module without the hook answers at once; OptionsLock then lets
  // one dialog at a time use the Options fields.
  if (!OnShowOptionsDialog) return SetStatus(rec->Result, ZYM_SHOWOPT_NO_HANDLER);
  const std::lock_guard<std::mutex> dialog(OptionsLock);
  TPluginCall call(rec);
  // UNFINISHED stays the answer if anything before the hook throws.
  SetStatus(rec->Result, ZYM_SHOWOPT_UNFINISHED);
  if (CallParams(rec)) {
    INIFile = ReadTextParam(rec, ZYM_PARAM_INI_FILE);
    ApplyHostLanguage(rec);
    const Variant ownerForm = ReadParam(rec, ZYM_PARAM_OWNER_FORM);
    if (!IsAbsent(ownerForm)) OwnerForm = static_cast<uintptr_t>(ownerForm.ToInt64());
  }
  TIntfRef<IzymParamsListA> input = BlockListIntf(rec->Data);
  // Declared after input, so its destructor clears the Options fields on every exit before the
  // interface reference is released.
  struct Active {
    TzymPlugin& m;
    ~Active() {
      m.OptionsActive = false;
      m.OptionsInput = nullptr;
      m.OptionsCallTypes = 0;
    }
  } active{*this};
  OptionsActive = true;
  OptionsCallTypes = rec->CallTypes;
  OptionsInput = input.Get();

  bool ok = false;
  try {
    OnShowOptionsDialog(*this, rec, ok);
  } catch (...) {
    AddLog(lkError, CurrentErrorMessage() + " {SHOWOPTIONS}");
  }
  SetStatus(rec->Result, ok ? ZYM_SHOWOPT_ACCEPTED : ZYM_SHOWOPT_REFUSED);
  if (ok) ReloadSettingsEverywhere();
}

// Reloads every instance with this module's ModuleRegistryPath and a load hook, this one included:
// on its owner thread directly, elsewhere by a message to that instance's host window. Runs under
// the registry's shared lock; one failing instance does not stop the rest.
void TzymPlugin::ReloadSettingsEverywhere() {
  const uint32_t thread = zymGetCurrentThreadId();
  const std::string path = ModuleRegistryPath;
  ForEachPluginInstance([&](TzymPlugin& p) {
    if (p.ModuleRegistryPath != path || !p.OnLoadSettingsNow) return;
    try {
      if (p.OwnerThreadId == thread)
        p.OnLoadSettingsNow(p);
      else
        NotifyHostWindow(p.MsgProcHandle, ZYM_WM_RELOAD_SETTINGS, p.ModuleIndex);
    } catch (...) {
    }
  });
}

}  // namespace zym
