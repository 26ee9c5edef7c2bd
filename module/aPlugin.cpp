/*
 * The plug-in module's handlers and the communicators they drive. Creation binds the core's hooks
 * to these members, and load makes the option object and applies it. A change of state makes a
 * communicator for each assigned data source and frees the rest. Port octets go to the
 * communicator of the record's data source, and port events reset those communicators.
 * FCommunicatorsLock is taken shared while a communicator is used and exclusive while the set
 * changes; ApplyConfig reloads the requests of every communicator from the settings.
 */
#include "module/aPlugin.h"

#include <cmath>

#include "base/zymFormat.h"
#include "classes/ClassRegistry.h"
#include "common/zymParamLst.h"
#include "dnp3/app/ObjectCaptions.h"
#include "dnp3/config/RequestLoader.h"
#include "localisation/TWtranslator.h"
#include "module/SerialPortDM.h"
#include "platform/AnsiText.h"
#include "plugins/zymPluginParams.h"

namespace zym {

namespace {
// The call types of a delivery of port octets.
constexpr uint8_t kCallTypePortData = 0x02;
constexpr char kFormResource[] = "TAPLUGIN";

// Used for event types and config lines, so "port-open" style case differences still match here.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  return AnsiLowerCase(a) == AnsiLowerCase(b);
}

TRequestOptions RequestOptionsOf(const TDataSourceCfg& options) {
  return TRequestOptions{options.lblParams_Caption, options.spMinInt_Value};
}
}  // namespace

// Built once through a function-local static, chained to TzymPlugin's info, so zymPluginCreate can
// be called on the object by name.
const TClassInfo& TaPlugin::StaticClassInfo() {
  static const TClassInfo info = [] {
    TClassInfo c("TaPlugin", &TzymPlugin::StaticClassInfo());
    c.AddMethod("zymPluginCreate", [](TObject& self, TObject* sender) {
      static_cast<TaPlugin&>(self).zymPluginCreate(sender);
    });
    return c;
  }();
  return info;
}

TaPlugin::TaPlugin(TPluginCallRec* rec, void* moduleHandle) : TzymPlugin(rec, moduleHandle) {
  Properties = new TzymStrHolder(this);
  Properties->SetName("Properties");
  ReadFormResource(kFormResource);
  DoCreate();
}

TaPlugin::~TaPlugin() {
  // Communicators and the option object go while the module is still whole:
  // their timers and loads refer to it.
  WriteGuard guard(FCommunicatorsLock);
  // The exclusive lock keeps deliveries and loads from using a communicator or the options while
  // they go; exchange leaves null behind, so later loads of FOptions see none.
  FreeCommunicators();
  delete FOptions.exchange(nullptr);
}

// ---- event handlers -----------------------------------------------------------

void TaPlugin::zymPluginCreate(TObject*) {
  ModuleVersion = 5.0f;
  Description = "DNP3";
  LogTitle = "DNP3";
  ModuleType = 0x03;
  InfoFlag = 1;
  using namespace std::placeholders;
  OnShowOptionsDialog = std::bind(&TaPlugin::zymPluginShowOptionsDialog, this, _1, _2, _3);
  OnEvent = std::bind(&TaPlugin::zymPluginEvent, this, _1, _2, _3, _4);
  OnLoad = std::bind(&TaPlugin::zymPluginLoad, this, _1, _2, _3);
  OnUnload = std::bind(&TaPlugin::zymPluginUnload, this, _1, _2, _3);
  OnSaveSettingsNow = std::bind(&TaPlugin::zymPluginSaveSettingsNow, this, _1);
  OnLoadSettingsNow = std::bind(&TaPlugin::zymPluginLoadSettingsNow, this, _1);
  OnChangeState = std::bind(&TaPlugin::zymPluginChangeState, this, _1, _2);
  OnProcessData = std::bind(&TaPlugin::zymPluginProcessData, this, _1, _2, _3);
  OnBeforeGetParserItems = std::bind(&TaPlugin::zymPluginBeforeGetParserItems, this, _1);
  FTexts = new TTextResources(this);
  TranslateComponent(FTexts);
  // Until zymPluginLoad clears it, zymPluginProcessData ignores every delivery.
  FUnloading = true;
  Translator->AddComponentProperty("Filter");
}

void TaPlugin::zymPluginLoad(TzymPlugin&, TPluginCallRec*, int32_t&) {
  {
    WriteGuard guard(FCommunicatorsLock);
    // Made only once; a later load keeps the existing option object.
    if (!FOptions) FOptions = new TDataSourceCfg(this);
  }
  // Cleared before ApplyConfig, so the reload is told the module is not unloading.
  FUnloading = false;
  ApplyConfig(*FOptions.load(), false);
}

void TaPlugin::zymPluginUnload(TzymPlugin&, TPluginCallRec*, int32_t&) {
  // Set first, so deliveries stop before the requests are reloaded with the unloading state and no
  // options.
  FUnloading = true;
  {
    ReadGuard guard(FCommunicatorsLock);
    std::vector<IRequestListOwner*> owners;
    for (TSerialPortDM* c : Communicators()) owners.push_back(c);
    ReloadAllRequests(TRequestModuleState{true, false}, nullptr, owners, {});
  }
  WriteGuard guard(FCommunicatorsLock);
  delete FOptions.exchange(nullptr);
}

void TaPlugin::zymPluginChangeState(TzymPlugin&, uint8_t) {
  {
    WriteGuard guard(FCommunicatorsLock);
    // Starts as every communicator; each one still wanted is taken out, and what is left is freed
    // at the end.
    std::vector<TSerialPortDM*> removal = Communicators();
    // With no type enabled no source is kept, so every communicator is freed.
    if (EnabledTypes() != 0) {
      for (const auto& source : ConfigDataSources) {
        // When DataSourceLoadFor is set, only the source whose config line matches it (ignoring
        // case) keeps or gets a communicator.
        if (!DataSourceLoadFor.empty() && !SameTextIgnoringCase(source->ConfigLine, DataSourceLoadFor)) continue;
        TSerialPortDM* existing = FindCommunicator(source->Id);
        if (existing)
          std::erase(removal, existing);
        else
          new TSerialPortDM(this, source->Id, source->Name, source->FullName);
      }
    }
    FreeComponents(std::vector<TComponent*>(removal.begin(), removal.end()));
  }
  // Applied after the exclusive lock is released; ApplyConfig takes the shared lock itself and
  // then updates the timers.
  if (TDataSourceCfg* options = FOptions) ApplyConfig(*options, true);
}

void TaPlugin::zymPluginBeforeGetParserItems(TzymPlugin&) {
  // Rebuilt on each call: standard items, the address and memory items, then one item per request
  // object name.
  ClearParserItems();
  AddStandardParserItems(false);
  AddParserItem("SOURCE_ADDRESS", "Source address", "", 8);
  AddParserItem("TARGET_ADDRESS", "Target address", "", 8);
  AddParserItem("MEMORY", "Memory", "", 0);
  AddParserItem("MEMORY_ADDRESS", "Memory address", "", 8);
  TRequestList requests;
  if (const TDataSourceCfg* cfg = FOptions) {
    const TRequestOptions options = RequestOptionsOf(*cfg);
    LoadRequests(&options, requests, {});
  }
  std::vector<std::string> announced;
  // The names of a request's object, and of each further object it reads.
  auto announce = [&](const TRequestParameters& object) {
    for (const std::string& name : object.Names) {
      // Names are kept apart case-insensitively across all requests: with "AI1" and then "ai1",
      // only "AI1" is announced.
      const std::string key = AnsiLowerCase(name);
      if (std::find(announced.begin(), announced.end(), key) != announced.end()) continue;
      announced.push_back(key);
      const std::string caption = MemoryTypeCaption(object.Obj.MemoryType, *FTexts);
      AddParserItem(name, caption + " (" + name + ")", "0", 8);
    }
  };
  for (const auto& request : requests) {
    announce(request->Params);
    for (const TRequestParameters& more : request->Params.MoreObjects) announce(more);
  }
}

void TaPlugin::zymPluginProcessData(TzymPlugin&, TPluginCallRec* rec, int32_t& result) {
  // Stays -1 on an early return only when there is no option object; after a delivery, even one
  // that threw, the result is 0.
  result = FOptions ? 0 : -1;
  if (FUnloading || !(rec->CallTypes & kCallTypePortData) || !DecodeEnabled()) return;
  try {
    ReadGuard guard(FCommunicatorsLock);
    TSerialPortDM* communicator = FindCommunicator(static_cast<int32_t>(rec->DataSourceId));
    if (!communicator) return;
    const TPluginDataBlock& data = rec->Data;
    // A block that is not a non-empty buffer still reaches ReceiveData as null and 0, so its idle
    // check and buffer trim run without new octets.
    const bool octets = data.Kind == dkBuffer && data.Ptr != 0 && data.Size > 0;
    communicator->ReceiveData(octets ? reinterpret_cast<const uint8_t*>(data.Ptr) : nullptr,
                              octets ? data.Size : 0, rec);
  } catch (...) {
  }
  result = 0;
}

void TaPlugin::zymPluginEvent(TzymPlugin&, const std::string& eventType, int32_t& result, TPluginCallRec* rec) {
  // GetMemoryTypeList is answered even with the queue off; any other event, known or not, gives 0
  // only while the queue may run.
  result = -1;
  if (SameTextIgnoringCase(eventType, "GetMemoryTypeList")) {
    WriteResult(rec, Variant::FromAnsi(BuildMemoryTypeList(*FTexts)));
    result = 0;
  } else if (QueueEnabled()) {
    result = 0;
    if (eventType == "PORT-OPEN" || eventType == "PORT-CLOSED") {
      // Whatever the old connection left goes; an opened port restarts
      // the queue as well.
      const bool opened = eventType == "PORT-OPEN";
      ReadGuard guard(FCommunicatorsLock);
      // A closed port only drops line state; an opened one also resets the requests and restarts
      // the queue timer.
      for (TSerialPortDM* c : CommunicatorsOfPort(rec)) {
        c->ResetLine();
        if (!opened) continue;
        c->RequestReset();
        c->UpdateQueueTimer();
      }
    } else if (eventType == "TIME-SYNC") {
      // Time synchronisation on demand, for the outstations that have it on.
      ReadGuard guard(FCommunicatorsLock);
      for (TSerialPortDM* c : Communicators()) c->SyncTimeNow();
    }
  }
}

// Reports success without showing anything.
void TaPlugin::zymPluginShowOptionsDialog(TzymPlugin&, TPluginCallRec*, bool& ok) { ok = true; }

void TaPlugin::zymPluginSaveSettingsNow(TzymPlugin&) {
  if (TDataSourceCfg* options = FOptions) SaveSettings(&Properties->Strings(), options);
}

void TaPlugin::zymPluginLoadSettingsNow(TzymPlugin&) {
  if (TDataSourceCfg* options = FOptions) ApplyConfig(*options, true);
}

// ---- operations -------------------------------------------------------------------

void TaPlugin::ApplyConfig(TDataSourceCfg& options, bool updateTimers) {
  // The settings go into the option object first, so the own address read next is the loaded one.
  LoadSettings(&Properties->Strings(), &options);
  FOwnAddress = options.spLocalAddress_Value;
  ReadGuard guard(FCommunicatorsLock);
  try {
    std::vector<IRequestListOwner*> owners;
    for (TSerialPortDM* c : Communicators()) owners.push_back(c);
    const TRequestOptions requestOptions = RequestOptionsOf(options);
    // Requests count as active when either the queue or decoding is enabled.
    const TRequestModuleState state{FUnloading, IsTypeEnabled(0) || IsTypeEnabled(1)};
    ReloadAllRequests(state, &requestOptions, owners,
                      [this](const std::string& message) { AddLog(lkError, message); });
  } catch (const std::exception& e) {
    AddLog(lkError, Format(FTexts->FormatText(TTextId::ItemsFormationError), e.what()));
  }
  if (updateTimers) UpdateAllQueueTimers();
}

TSerialPortDM* TaPlugin::FindCommunicator(int32_t dataSourceId) const {
  const auto it = FCommunicatorsOf.find(dataSourceId);
  // The last communicator made for the id wins. back() never meets an empty list, because
  // RemoveCommunicator erases a list once it empties.
  return it == FCommunicatorsOf.end() ? nullptr : it->second.back();
}

void TaPlugin::AddCommunicator(TSerialPortDM* communicator) {
  WriteGuard guard(FCommunicatorsLock);
  FCommunicatorsOf[communicator->DataSourceId()].push_back(communicator);
}

void TaPlugin::RemoveCommunicator(TSerialPortDM* communicator) {
  WriteGuard guard(FCommunicatorsLock);
  const auto it = FCommunicatorsOf.find(communicator->DataSourceId());
  if (it == FCommunicatorsOf.end()) return;
  std::erase(it->second, communicator);
  if (it->second.empty()) FCommunicatorsOf.erase(it);
}

void TaPlugin::UpdateAllQueueTimers() {
  ReadGuard guard(FCommunicatorsLock);
  for (TSerialPortDM* c : Communicators()) c->UpdateQueueTimer();
}

uint16_t TaPlugin::OwnLinkAddress() const { return LinkAddressFromOption(FOwnAddress.load()); }

int64_t TaPlugin::OwnAddressOption() const {
  const double value = FOwnAddress.load();
  // NaN, infinities and magnitudes of at least 9.2e18, which would not fit int64, give 0.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
  // Truncated toward zero: 3.9 gives 3, -3.7 gives -3.
  return static_cast<int64_t>(std::trunc(value));
}

std::vector<TSerialPortDM*> TaPlugin::CommunicatorsOfPort(const TPluginCallRec* rec) const {
  const Variant named = rec ? ReadParam(rec, ZYM_PARAM_DATA_SOURCE_ID) : Variant();
  // Without a record or a data source id, the event concerns every communicator; a named id with
  // no communicator gives an empty list.
  if (IsAbsent(named)) return Communicators();
  TSerialPortDM* c = FindCommunicator(named.ToInt32());
  return c ? std::vector<TSerialPortDM*>{c} : std::vector<TSerialPortDM*>{};
}

std::vector<TSerialPortDM*> TaPlugin::Communicators() const {
  std::vector<TSerialPortDM*> list;
  // Gathered from the module's components by their dynamic type, not from FCommunicatorsOf.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* c = dynamic_cast<TSerialPortDM*>(Components(i))) list.push_back(c);
  return list;
}

void TaPlugin::FreeCommunicators() {
  const std::vector<TSerialPortDM*> all = Communicators();
  FreeComponents(std::vector<TComponent*>(all.begin(), all.end()));
}

}  // namespace zym
