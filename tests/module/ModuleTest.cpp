// The module's handlers: identity, the communicators that follow the host's
// data sources, the configuration load and its errors, parser items, events
// and the routing of deliveries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ModuleFixture.h"
#include "common/zymParamsListIntf.h"
#include "plugins/zymParserItems.h"
#include "tests/support/Environment.h"

namespace zym::test {
namespace {

// One polled request for memory 1E01 that names T1 and T2. Each communicator configured with it
// holds exactly one request, which the request-count checks below rely on.
const std::string kRequest =
    RequestXml("<Memory>1E01</Memory><Names>T1, T2</Names><MethodPoll>1</MethodPoll>");

// Each test starts from a loaded module. Configure and ChangeState drive the configuration and the
// data-source handlers in the order the host would.
class Module : public ModuleFixture {
 protected:
  Module() {
    // ZYM_TEST_TMP wins when set; otherwise the system temp folder is used. The folder is created
    // before ZYM_REGISTRY_DIR points at it.
    const char* tmp = std::getenv("ZYM_TEST_TMP");
    const std::filesystem::path folder =
        std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path()) / "module-registry";
    std::filesystem::create_directories(folder);
    zymtest::SetEnv("ZYM_REGISTRY_DIR", folder.string());
    // Set before zymPluginLoad so the load call already sees this registry path. The load's result
    // is not checked.
    module->ModuleRegistryPath = "Software\\ModuleTest";
    int32_t result = 0;
    module->zymPluginLoad(*module, nullptr, result);
  }
  // Goes through the option object, so it only works between load and unload, while Options() is
  // not null.
  void Configure(const std::string& xml) {
    module->Options()->lblParams_Caption = xml;
    // Stores the XML as the caption and applies it with the true flag.
    module->ApplyConfig(*module->Options(), true);
  }
  // SET-STATE with these "id;name;full name" lines and enable flags.
  void ChangeState(const std::vector<std::string>& lines, bool enabled) {
    // The list is rebuilt from scratch, so each call describes the host's whole set of data
    // sources. std::stoi reads the leading digits as the id, so "3;a;A" gives 3.
    module->ConfigDataSources.clear();
    for (const std::string& line : lines) {
      auto source = std::make_unique<TConfigDataSource>();
      source->ConfigLine = line;
      source->Id = std::stoi(line);
      module->ConfigDataSources.push_back(std::move(source));
    }
    // Every enable flag gets the same value before the change-state handler runs with 0xFF.
    for (auto& flag : module->ModuleEnabled) flag = enabled;
    module->zymPluginChangeState(*module, 0xFF);
  }
  // Only TSerialPortDM components count. They are listed in component order, so the expected
  // vectors check order as well as membership.
  std::vector<int32_t> Ids() {
    std::vector<int32_t> ids;
    for (int i = 0; i < module->ComponentCount(); ++i)
      if (auto* c = dynamic_cast<TSerialPortDM*>(module->Components(i))) ids.push_back(c->DataSourceId());
    return ids;
  }
};

TEST_F(Module, CreationSetsIdentityAndHooks) {
  EXPECT_EQ(module->Description, "DNP3");
  EXPECT_EQ(module->LogTitle, "DNP3");
  EXPECT_FLOAT_EQ(module->ModuleVersion, 5.0f);
  EXPECT_EQ(module->ModuleType, 0x03);
  EXPECT_TRUE(module->OnProcessData && module->OnEvent && module->OnChangeState && module->OnLoad &&
              module->OnUnload && module->OnSaveSettingsNow && module->OnLoadSettingsNow &&
              module->OnShowOptionsDialog && module->OnBeforeGetParserItems);
  // A tag of 9999 on the properties object is part of the identity this test expects.
  EXPECT_EQ(module->Properties->Tag(), 9999);
}

TEST_F(Module, CommunicatorsFollowTheDataSources) {
  Configure(ConfigXml({kRequest}));
  ChangeState({"3;a;A", "5;b;B"}, true);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{3, 5}));
  TSerialPortDM* kept = module->FindCommunicator(5);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->RequestCount(), 1);
  // A tick sends the polled request, so the counter goes from 0 to 1. The next step shows it
  // survives a state change.
  kept->QueueTick();
  EXPECT_EQ(kept->RequestCounter(), 1u);

  // Source 3 disappears and 6 appears. Source 5 must keep the same object, not get a new one.
  ChangeState({"5;b;B", "6;c;C"}, true);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(module->FindCommunicator(5), kept) << "a kept data source keeps its communicator";
  EXPECT_EQ(kept->RequestCounter(), 1u) << "and its request counter";
  EXPECT_EQ(kept->RequestCount(), 1) << "its requests are loaded again";

  // "6;C;C" differs from the host's "6;c;C" only in letter case. It still selects that line, so
  // only 6 keeps a communicator.
  module->DataSourceLoadFor = "6;C;C";
  ChangeState({"5;b;B", "6;c;C"}, true);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{6})) << "only the line asked for, in any letter case";
  // Cleared so later state changes are not limited to one line.
  module->DataSourceLoadFor.clear();

  ChangeState({"5;b;B"}, false);
  EXPECT_TRUE(Ids().empty()) << "all flags off frees every communicator";
}

TEST_F(Module, MalformedConfigurationIsLogged) {
  // The communicator must exist before the bad XML is applied, so that its request list can be
  // seen to end up empty.
  ChangeState({"3;a;A"}, true);
  // The unclosed tags make item formation fail, which the log must report.
  Configure("<MODBUSRTUQUERY><Request>");
  EXPECT_NE(LogText().find("Error on items formation ("), std::string::npos) << LogText();
  EXPECT_EQ(module->FindCommunicator(3)->RequestCount(), 0);
}

TEST_F(Module, UnloadEmptiesTheRequestLists) {
  Configure(ConfigXml({kRequest}));
  ChangeState({"3;a;A"}, true);
  int32_t result = 0;
  module->zymPluginUnload(*module, nullptr, result);
  // Communicator 3 is still found after unload; only its requests are gone.
  EXPECT_EQ(module->FindCommunicator(3)->RequestCount(), 0);
  EXPECT_EQ(module->Options(), nullptr);
  EXPECT_TRUE(module->Unloading());
}

// The last eight parser items are four fixed names followed by the configured names. The
// configured names are upper-cased and kept once each in first-seen order. t1 and t2 repeat
// earlier names and are dropped, while PUMP comes from the nested Object.
TEST_F(Module, ParserItemsNameEachConfiguredNameOnce) {
  Configure(ConfigXml({kRequest, RequestXml("<Memory>1E01</Memory><Names>t1, T3</Names>"
                                             "<Object><Memory>0101</Memory><Names>PUMP, t2</Names></Object>")}));
  module->zymPluginBeforeGetParserItems(*module);
  std::vector<std::string> names, descriptions;
  for (const TParserItem& item : module->ParserItems) {
    names.push_back(item.Name);
    descriptions.push_back(item.Description);
  }
  const std::vector<std::string> tail(names.end() - 8, names.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"SOURCE_ADDRESS", "TARGET_ADDRESS", "MEMORY", "MEMORY_ADDRESS", "T1",
                                            "T2", "T3", "PUMP"}))
      << "a further object's names too";
  // names.size()-4 is T1, the first configured name.
  EXPECT_EQ(descriptions[names.size() - 4], "Analog Inputs (T1)");
  EXPECT_EQ(descriptions[names.size() - 1], "Discrete Inputs (PUMP)");
}

// Only the upper-case PORT-OPEN with the queue flag on both returns 0 and resets the line, which
// re-sends the once request. With the flag off, either name returns -1.
TEST_F(Module, Events) {
  struct Case {
    const char* name;
    bool queueFlag;
    int32_t result;
    bool resets;
  } cases[] = {
      {"PORT-OPEN", true, 0, true},
      {"port-open", true, 0, false},
      {"PORT-OPEN", false, -1, false},
      {"Other", true, 0, false},
      {"Other", false, -1, false},
  };
  Configure(ConfigXml({RequestXml("<Memory>1E01</Memory><Timeout>0</Timeout>")}));
  ChangeState({"3;a;A"}, true);
  TSerialPortDM& c = *module->FindCommunicator(3);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + (k.queueFlag ? " queue on" : " queue off"));
    module->ModuleEnabled[0] = true;
    // The tick and the 2000 ms wait let the once request or a reset from the case before finish.
    // TakeReads then leaves nothing over.
    c.QueueTick();  // the once request goes out or the reset happens
    TickAfter(2000, &c);
    TakeReads();
    // The flag under test is in force only for the event call.
    module->ModuleEnabled[0] = k.queueFlag;
    int32_t result = 7;
    module->zymPluginEvent(*module, k.name, result, &rec);
    EXPECT_EQ(result, k.result);
    // The flag is turned back on so the two ticks can run: the first does the reset, the second
    // sends the request.
    module->ModuleEnabled[0] = true;
    TickAfter(50, &c);
    TickAfter(50, &c);
    EXPECT_EQ(TakeReads().size(), k.resets ? 1u : 0u);
  }
}

// A host that says whose port opened or closed resets that data source's
// line alone; without a name every data source's.
TEST_F(Module, PortEventsResetTheLineOfTheDataSourceTheyName) {
  // Source 9 is unknown: the event returns 0 but touches neither line. PORT-CLOSED clears buffers
  // without restarting a queue.
  struct Case {
    const char* event;
    int named;  // 0: none
    bool cleared3, cleared4;
    bool restarts;  // the queue of a data source it concerns
  } cases[] = {
      {"PORT-CLOSED", 3, true, false, false},
      {"PORT-OPEN", 4, false, true, true},
      {"PORT-OPEN", 9, false, false, false},
      {"PORT-CLOSED", 0, true, true, false},
      {"PORT-OPEN", 0, true, true, true},
  };
  Configure(ConfigXml({RequestXml("<Memory>1E01</Memory><Timeout>0</Timeout>")}));
  ChangeState({"3;a;A", "4;b;B"}, true);
  TSerialPortDM* sources[] = {module->FindCommunicator(3), module->FindCommunicator(4)};
  // The first 13 octets of a frame, which stay buffered until the rest comes.
  const Bytes partial = Hex("05 64 19 44 01 00 02 00 6B A1 C0 C0 81");
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.event) + " " + std::to_string(k.named));
    int32_t buffered[2];
    for (int i = 0; i < 2; ++i) {
      // Lets any reset from the case before finish first, so the partial frame is not cleared by
      // it.
      TickAfter(2000, sources[i]);  // any reset of the case before is done
      Deliver(partial, sources[i]);
      buffered[i] = sources[i]->BufferedOctets();
    }
    TakeReads();
    TzymParamsList params;
    // With named at 0 the list has no data-source id, which makes the event concern every source.
    if (k.named) params.Add(ZYM_PARAM_DATA_SOURCE_ID, Variant::FromInt32(k.named));
    TIntfRef<IzymParamsListA> intf(NewParamsListIntfA(&params, true));
    // Only the first of the four parameter slots is filled.
    IzymParamsListA* ref[4] = {intf.Get()};
    TPluginCallRec call{};
    call.Params = ref;
    int32_t result = -1;
    module->zymPluginEvent(*module, k.event, result, &call);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sources[0]->BufferedOctets(), k.cleared3 ? 0 : buffered[0]);
    EXPECT_EQ(sources[1]->BufferedOctets(), k.cleared4 ? 0 : buffered[1]);
    size_t restarted = 0;
    for (TSerialPortDM* c : sources) {
      TickAfter(50, c);
      TickAfter(50, c);
      restarted += TakeReads().size();
    }
    // A named event concerns one line if it cleared one and none otherwise; an unnamed one
    // concerns both. For PORT-OPEN to 4 this gives 1, so exactly one read must come back.
    const size_t concerned = k.named ? (k.cleared3 || k.cleared4 ? 1 : 0) : 2;
    EXPECT_EQ(restarted, k.restarts ? concerned : 0u);
  }
}

TEST_F(Module, MemoryTypeListIsAnsweredInAnyLetterCase) {
  TzymParamsList params;
  // RESULT is added beforehand so the handler has a slot to fill. The mixed-case event name tests
  // matching in any letter case.
  params.Add("RESULT", Variant());
  TIntfRef<IzymParamsListA> intf(NewParamsListIntfA(&params, true));
  IzymParamsListA* ref[4] = {intf.Get()};
  TPluginCallRec call{};
  call.Params = ref;
  int32_t result = -1;
  module->zymPluginEvent(*module, "getMEMORYtypelist", result, &call);
  EXPECT_EQ(result, 0);
  EXPECT_NE(params.GetValue("RESULT").ToAnsi().find("==1E01"), std::string::npos);
}

TEST_F(Module, DeliveriesReachOnlyTheirCommunicator) {
  Configure(ConfigXml({kRequest}));
  ChangeState({"3;a;A"}, true);
  // The first 20 octets of a frame: kept until the rest comes.
  const Bytes octets = Hex("05 64 19 44 01 00 02 00 6B A1 C0 C0 81 00 00 1E 01 00 00 01");
  rec.CallTypes = 0x02;
  rec.Data.Kind = dkBuffer;
  rec.Data.Ptr = reinterpret_cast<uintptr_t>(octets.data());
  rec.Data.Size = static_cast<int32_t>(octets.size());
  struct Case {
    const char* what;
    uint32_t id;
    uint8_t callTypes;
    int32_t buffered;
  } cases[] = {{"its data source", 3, 0x02, 20}, {"another data source", 4, 0x02, 20}, {"not port data", 3, 0x04, 20}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    rec.DataSourceId = k.id;
    rec.CallTypes = k.callTypes;
    int32_t result = 7;
    module->zymPluginProcessData(*module, &rec, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(module->FindCommunicator(3)->BufferedOctets(), k.buffered);
  }
  // The data is cleared before unload. After unload the handler returns -1, as the option object
  // is gone.
  rec.Data = {};
  int32_t result = 0;
  module->zymPluginUnload(*module, nullptr, result);
  module->zymPluginProcessData(*module, &rec, result);
  EXPECT_EQ(result, -1) << "without the option object";
}

}  // namespace
}  // namespace zym::test
