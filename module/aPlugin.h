#pragma once
// TaPlugin: the DNP3 module, the plug-in module every instance of this
// library creates. It fills the core's hooks with DNP3 behaviour: its option
// object, one communicator per assigned data source, the parser items, the
// memory type list for the options form, the port-open event and the routing
// of received octets to their communicator.
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/DataSourceCfg.h"
#include "config/zymStrHolder.h"
#include "dnp3/app/TextResources.h"
#include "platform/RWLock.h"
#include "plugins/zymPluginModule.h"

namespace zym {

class TSerialPortDM;

class TaPlugin : public TzymPlugin {
 public:
  TaPlugin(TPluginCallRec* rec, void* moduleHandle);
  ~TaPlugin() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  // ---- event handlers ---------------------------------------------------------
  void zymPluginCreate(TObject* sender);
  void zymPluginLoad(TzymPlugin& sender, TPluginCallRec* rec, int32_t& result);
  void zymPluginUnload(TzymPlugin& sender, TPluginCallRec* rec, int32_t& result);
  void zymPluginChangeState(TzymPlugin& sender, uint8_t callTypes);
  void zymPluginBeforeGetParserItems(TzymPlugin& sender);
  void zymPluginProcessData(TzymPlugin& sender, TPluginCallRec* rec, int32_t& result);
  void zymPluginEvent(TzymPlugin& sender, const std::string& eventType, int32_t& result, TPluginCallRec* rec);
  void zymPluginShowOptionsDialog(TzymPlugin& sender, TPluginCallRec* rec, bool& ok);
  void zymPluginSaveSettingsNow(TzymPlugin& sender);
  void zymPluginLoadSettingsNow(TzymPlugin& sender);

  // ---- operations -----------------------------------------------------------------
  // Loads the option object from the settings and every communicator's
  // requests from it; configuration errors become an error line.
  void ApplyConfig(TDataSourceCfg& options, bool updateTimers);
  // The communicator of a data source, or none. Only while the caller holds
  // the communicators' lock (CommunicatorsLock) does it stay alive.
  TSerialPortDM* FindCommunicator(int32_t dataSourceId) const;
  void UpdateAllQueueTimers();

  // ---- what the communicators read ------------------------------------------------
  // ModuleEnabled flag 0: the request queues may run.
  bool QueueEnabled() const { return IsTypeEnabled(0); }
  // ModuleEnabled flag 1: received octets are decoded.
  bool DecodeEnabled() const { return IsTypeEnabled(1); }
  // The "Source address" option: the own link address (0: none).
  uint16_t OwnLinkAddress() const;
  // The same with its fraction cut off, for SOURCE_ADDRESS.
  int64_t OwnAddressOption() const;
  // The module's texts, translated once when the module was made.
  const TTextResources& Texts() const { return *FTexts; }

  TzymStrHolder* Properties = nullptr;
  TDataSourceCfg* Options() const { return FOptions.load(); }
  bool Unloading() const { return FUnloading; }
  RWLock& CommunicatorsLock() { return FCommunicatorsLock; }
  // A communicator made or freed: the index that finds it by its data source.
  void AddCommunicator(TSerialPortDM* communicator);
  void RemoveCommunicator(TSerialPortDM* communicator);

 private:
  std::vector<TSerialPortDM*> Communicators() const;
  // The communicator of the data source a port event names, or every one.
  std::vector<TSerialPortDM*> CommunicatorsOfPort(const TPluginCallRec* rec) const;
  void FreeCommunicators();

  TTextResources* FTexts = nullptr;  // owned by the module, made by zymPluginCreate
  // Read by deliveries on any thread; made and freed under the command lock.
  std::atomic<TDataSourceCfg*> FOptions{nullptr};
  std::atomic<bool> FUnloading{true};
  std::atomic<double> FOwnAddress{1.0};
  // Guards the set of communicators: shared while a delivery or a load uses
  // one, exclusive while one is created or freed.
  RWLock FCommunicatorsLock;
  // The communicators of each data source, the last made last (the one
  // found); under FCommunicatorsLock.
  std::unordered_map<int32_t, std::vector<TSerialPortDM*>> FCommunicatorsOf;
};

}  // namespace zym
