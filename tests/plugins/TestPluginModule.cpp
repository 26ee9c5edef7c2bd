// A module that stands in for a protocol module in the core's tests. Its
// hooks make the core's calls visible through the public interface: they
// write log lines, answer test commands and turn "a;b;c" data into packets.
#include <atomic>
#include <cstring>
#include <thread>
#include <stdexcept>

#include "classes/Resources.h"
#include "plugins/zymParsedData.h"
#include "plugins/zymPluginCall.h"
#include "plugins/zymPluginModule.h"
#include "plugins/zymPluginParams.h"

namespace zym {
namespace {

// The octets of a kind-4 Data block, or the item TEXT of a Data list.
std::string DataText(const TPluginDataBlock& data) {
  if (data.Kind == dkBuffer && data.Ptr && data.Size > 0)
    return std::string(reinterpret_cast<const char*>(data.Ptr), data.Size);
  TIntfRef<IzymParamsListA> list = BlockListIntf(data);
  if (!list) return {};
  zymVARIANT raw{};
  OleCheck(list->lpVtbl->GetValue(list.Get(), "TEXT", 0, -1, &raw));
  return AdoptVariant(raw).ToAnsi();
}

// A delivery of "HOLD" stays inside the module while the host holds it.
std::atomic<bool> gHold{false};
std::atomic<bool> gHolding{false};

class TTestPlugin : public TzymPlugin {
 public:
  TTestPlugin(TPluginCallRec* rec, void* moduleHandle) : TzymPlugin(rec, moduleHandle) {
    if (rec && !IsAbsent(ReadParam(rec, "FAIL-CREATE"))) throw std::runtime_error("refused by the test");
    LogTitle = "TEST";
    Description = "Test module\r\nsecond line";
    ModuleType = 0x03;
    OnLoad = [](TzymPlugin& m, TPluginCallRec*, int32_t&) { m.AddLog(lkInfo, "loaded"); };
    OnUnload = [](TzymPlugin& m, TPluginCallRec*, int32_t&) { m.AddLog(lkInfo, "unloaded"); };
    OnSaveSettingsNow = [](TzymPlugin& m) { m.AddLog(lkInfo, "save [" + m.INIFile.Get() + "]"); };
    OnLoadSettingsNow = [](TzymPlugin& m) { m.AddLog(lkInfo, "reload [" + m.INIFile.Get() + "]"); };
    OnChangeState = [](TzymPlugin& m, uint8_t types) {
      if (types == 0x40) throw 0x40;  // a thrown value that is no std::exception
      m.AddLog(lkInfo, "state " + std::to_string(types));
    };
    OnEvent = [](TzymPlugin&, const std::string& type, int32_t& result, TPluginCallRec*) {
      if (type != "KEEP") result = 7;
    };
    OnCommand = &TTestPlugin::Command;
    OnProcessData = &TTestPlugin::Data;
    OnShowOptionsDialog = [](TzymPlugin&, TPluginCallRec* rec, bool& ok) {
      const Variant accept = ReadParam(rec, "ACCEPT");
      if (accept.IsText() && accept.ToAnsi() == "THROW") throw std::runtime_error("options failed");
      if (accept.IsText() && accept.ToAnsi() == "THROWINT") throw 1;
      ok = !IsAbsent(accept) && accept.ToInt32() == 1;
    };
  }

 private:
  static void Command(TzymPlugin& m, const std::string& command, int32_t& result, TPluginCallRec* rec) {
    if (command == "NEST") {
      WriteResult(rec, Variant::FromInt32(ExecutePluginCommand(rec)));
      result = 0;
    } else if (command == "SEND") {
      const uint8_t bytes[] = {'a', 'b', 'c'};
      result = m.SendData(m.ModuleIndex, 7, 0, bytes, sizeof bytes);
    } else if (command == "THROW") {
      throw std::runtime_error("command failed");
    } else if (command == "HOLD" || command == "RELEASE") {
      gHold = command == "HOLD";
      result = 0;
    } else if (command == "HOLDING") {
      result = gHolding ? 1 : 0;
    } else if (command == "SOURCES") {
      std::string ids;
      for (const auto& source : m.ConfigDataSources) ids += std::to_string(source->Id) + "=" + source->Name + ";";
      WriteResult(rec, Variant::FromAnsi(ids));
      result = 0;
    }
  }

  // "a;b;c" gives three packets, each with one value V and the segment as
  // its raw text; "THROW" raises, "THROWINT" throws an int, "NEG" answers -5,
  // "TYPES" 1 + the enabled types.
  static void Data(TzymPlugin& m, TPluginCallRec* rec, int32_t& result) {
    const std::string text = DataText(rec->Data);
    if (text == "THROW") throw std::runtime_error("bad data");
    if (text == "THROWINT") throw 2;
    if (text == "HOLD") {
      gHolding = true;
      while (gHold) std::this_thread::yield();
      gHolding = false;
      result = 1;
      return;
    }
    if (text == "NEG") {
      result = -5;
      return;
    }
    if (text == "TYPES") {  // read, as a protocol module's data path reads them
      result = 1 + m.EnabledTypes();
      return;
    }
    if (text == "FIVE") {
      result = 5;
      rec->Data.Ptr = 0;
      return;
    }
    TParsedDataList packet;
    size_t start = 0;
    int packets = 0;
    while (start <= text.size() && !text.empty()) {
      const size_t end = std::min(text.find(';', start), text.size());
      const std::string segment = text.substr(start, end - start);
      packet.Clear();
      packet.Add("V", Variant::FromAnsi(segment));
      packet.EndRow();
      packet.RawText = segment == "-" ? "" : segment;
      m.DeliverPacket(rec, packet, true);
      ++packets;
      start = end + 1;
    }
    result = packets;
  }
};

TzymPlugin* NewTestPlugin(TPluginCallRec* rec, void* moduleHandle) { return new TTestPlugin(rec, moduleHandle); }

const uint8_t kForm[] = "FORMBYTES";
const uint8_t kFormName[] = "tfrmoption";
const uint8_t kScript[] = "SCRIPT";
const uint8_t kOtherCode[] = "OC";

[[maybe_unused]] const bool registered = [] {
  SetPluginClass(&NewTestPlugin);
  RegisterResource("TFRMOPTION", kForm, sizeof kForm - 1);
  RegisterResource("FORM_NAME", kFormName, sizeof kFormName - 1);
  RegisterResource("FORM_DATA", kScript, sizeof kScript - 1);
  RegisterResource("OTHER_CODE", kOtherCode, sizeof kOtherCode - 1);
  return true;
}();

}  // namespace
}  // namespace zym
