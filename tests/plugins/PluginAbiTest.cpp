// The plug-in core driven through its eight exports, as a host of another
// make drives it: the library is loaded as the system loads libraries, parameters travel in the
// host's own list behind the public interfaces, windows and messages come
// from the shared platform runtime.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "PluginHost.h"
#include "zymplatform.h"

using namespace host;

namespace {

// What the plug-in last put on a port through the host.
struct SentData {
  // Filled in by Quillbox_SendDataEx on each call; a test sets it back to these defaults before a
  // send so that values left by an earlier case cannot pass.
  uint32_t moduleIndex = 0, dataSourceId = 0;
  // reserved and zero start at -1, so reading 0 after a send shows that the plug-in passed 0
  // rather than that nothing was written.
  int32_t reserved = -1, zero = -1, flags = 0;
  std::string bytes;
} gSent;

}  // namespace

// Takes the place of the host's send routine, which the plug-in finds in the host module; it
// records every argument in gSent and returns 42, so a test can see that the plug-in's SEND
// command hands the callback's own result back to the host.
HOST_CALLBACK int32_t ZYMPLUGIN_CALL Quillbox_SendDataEx(
    uint32_t moduleIndex, uint32_t dataSourceId, int32_t reserved, int32_t zero, int32_t flags,
    const uint8_t* data, int32_t size) {
  // Copies size bytes out of data at once, so the check does not depend on the plug-in's buffer
  // after the call.
  gSent = {moduleIndex, dataSourceId, reserved, zero, flags, std::string(reinterpret_cast<const char*>(data), size)};
  return 42;
}

namespace {

// One library for all tests, loaded on first use by a function-local static and kept until the
// process ends; PluginAbi::SetUp fails each test with the loader's error if it did not load.
Library& TestLib() {
  static Library lib(TEST_PLUGIN_PATH);
  return lib;
}

// The separator the module puts between packet texts when it appends them to the host's buffer.
const std::string kSep = ZYM_PACKET_SEPARATOR;

// Builds a host list from name and value pairs in order; a later pair of the same name replaces
// the earlier one, because List::Set adds or replaces.
List Params(std::initializer_list<std::pair<const char*, Value>> items) {
  List list;
  for (const auto& [name, value] : items) list.Set(name, value);
  return list;
}

// A host window on the calling thread that counts what it receives.
struct HostWindow {
  // One dispatched message: its number and wParam, kept in the order Proc received them.
  struct Received {
    uint32_t message;
    uintptr_t wParam;
  };
  std::vector<Received> received;
  zymHWND handle;

  // The window is created with this object as its user pointer, which Proc casts back; the object
  // must therefore stay at one address while the window exists.
  HostWindow() : handle(zymCreateWindow(&Proc, this)) {}
  ~HostWindow() { zymDestroyWindow(handle); }
  // Records every message it is given and answers 0; lParam is not kept.
  static zymLRESULT Proc(zymHWND, uint32_t message, zymWPARAM wParam, zymLPARAM, void* self) {
    static_cast<HostWindow*>(self)->received.push_back({message, wParam});
    return 0;
  }
  // Dispatches the messages already queued for this thread and returns once zymPeekMessage finds
  // none, so it never blocks.
  void Pump() {
    zymMSG msg;
    while (zymPeekMessage(&msg, 1)) zymDispatchMessage(&msg);
  }
  // Counts the received messages of one number, e.g. 2 for a window that got two
  // ZYM_WM_LOG_WAITING.
  int Count(uint32_t message) const {
    int n = 0;
    for (const Received& r : received) n += r.message == message;
    return n;
  }
};

// Base fixture: every test runs against the shared library, and SetUp stops the test when it is
// not loaded.
class PluginAbi : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TestLib().Loaded()) << TestLib().Error(); }
  Library& lib = TestLib();
};

// Creation refuses a record that already carries a handle; Free accepts only a live handle, and
// only once; a shutdown request is answered 0 for any handle, as often as it comes.
TEST_F(PluginAbi, InstancesAreCreatedAndFreedByHandle) {
  Call call;
  call.rec.PluginHandle = 1;
  EXPECT_EQ(lib.Create(&call.rec), -1);  // a record that already names an instance

  // The second argument reaches the plug-in as the module index (see gSent.moduleIndex being 9 for
  // Instance(lib, 9)).
  Instance a(lib, 1);
  ASSERT_TRUE(a.Created());
  Call free;
  // One past the real handle names no instance, so Free answers -1 and the instance stays.
  free.rec.PluginHandle = a.Handle() + 1;
  EXPECT_EQ(lib.Free(&free.rec), -1);
  free.rec.PluginHandle = a.Handle();
  EXPECT_EQ(lib.Free(&free.rec), 0);
  EXPECT_EQ(lib.Free(&free.rec), -1);
  // After Free the handle is gone, so a command through it is refused like one with an unknown
  // handle.
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD), -1);  // no such instance any more

  // The shutdown request travels as a control block in Data; its handle 12345 names no instance
  // and is not looked at.
  Call shutdown;
  shutdown.rec.Data.Kind = dkControl;
  shutdown.rec.Data.Ptr = ShutdownRequest;
  shutdown.rec.PluginHandle = 12345;
  EXPECT_EQ(lib.Free(&shutdown.rec), 0);
  EXPECT_EQ(lib.Free(&shutdown.rec), 0);
}

// FAIL-CREATE makes the instance's construction fail: Create answers -1 and leaves PluginHandle at
// 0, so no half-built instance gets a handle.
TEST_F(PluginAbi, FailedConstructionRegistersNothing) {
  Call call;
  call.params.Set("FAIL-CREATE", Value::Int(1));
  EXPECT_EQ(lib.Create(&call.rec), -1);
  // The unary plus hands EXPECT_EQ a copy of the field's value, since EXPECT_EQ takes its
  // arguments by reference.
  EXPECT_EQ(+call.rec.PluginHandle, 0u);
}

// Execute and ProcessData refuse a record whose StructSize is not the record's size, Execute also
// one without COMMAND or without Params; ModuleLoadCount stays 0, which shows that none of the
// LOADs reached the instance.
TEST_F(PluginAbi, RefusedRecordsLeaveTheInstanceAlone) {
  Instance a(lib, 1);
  Call call;
  a.Prepare(call);
  call.params.Set(ZYM_PARAM_COMMAND, Value::Text(ZYM_CMD_LOAD));
  call.rec.StructSize = 100;
  EXPECT_EQ(lib.Execute(&call.rec), -1);
  EXPECT_EQ(lib.ProcessData(&call.rec), -1);
  call.rec.StructSize = sizeof call.rec;
  call.params.Remove(ZYM_PARAM_COMMAND);
  EXPECT_EQ(lib.Execute(&call.rec), -1);
  call.rec.Params = nullptr;
  EXPECT_EQ(lib.Execute(&call.rec), -1);
  EXPECT_EQ(a.Param("ModuleLoadCount").AsInt(), 0);

  // Exports given handle 0 still answer in their own way: GetLogEx with 0 and a status result, the
  // two dialog exports with their NO_INSTANCE status.
  Call none;  // PluginHandle 0
  EXPECT_EQ(lib.GetLogEx(&none.rec), 0);
  EXPECT_EQ(none.rec.Result.Kind, dkStatus);
  lib.GetOptionsDialog(&none.rec);
  EXPECT_EQ(+none.rec.Result.Ptr, ZYM_GETOPT_NO_INSTANCE);
  lib.ShowOptionsDialog(&none.rec);
  EXPECT_EQ(+none.rec.Result.Ptr, ZYM_SHOWOPT_NO_INSTANCE);
  // needed starts at -1 so that 0 afterwards shows GetModuleInfo wrote it.
  int32_t needed = -1;
  EXPECT_EQ(lib.GetModuleInfo(&none.rec, nullptr, &needed), 0);
  EXPECT_EQ(needed, 0);
}

// Execute may use the record but must hand back CallFlags and the Params reference unchanged.
TEST_F(PluginAbi, CallRecordIsGivenBackAsItCame) {
  Instance a(lib, 1);
  Call call;
  a.Prepare(call);
  call.rec.CallFlags = 0x05;
  call.params.Set(ZYM_PARAM_COMMAND, Value::Text("EVENTS-SUPPORT"));
  void* params = call.rec.Params;
  EXPECT_EQ(lib.Execute(&call.rec), 0);
  EXPECT_EQ(call.rec.CallFlags, 0x05);
  EXPECT_EQ(+call.rec.Params, params);
}

// Only the first LOAD and the last UNLOAD call the module's hooks. Trace: LOAD, LOAD, UNLOAD
// leaves the count at 1 and TerminateNow false; the next UNLOAD reaches 0 and sets TerminateNow; a
// third UNLOAD keeps the count at 0 and logs nothing.
TEST_F(PluginAbi, LoadAndUnloadAreCounted) {
  Instance a(lib, 1);
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD), 0);
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD), 0);
  EXPECT_EQ(a.Command(ZYM_CMD_UNLOAD), 0);
  EXPECT_EQ(a.Param("ModuleLoadCount").AsInt(), 1);
  EXPECT_EQ(a.Param("TerminateNow").AsInt(), 0);
  EXPECT_EQ(a.Command(ZYM_CMD_UNLOAD), 0);
  EXPECT_EQ(a.Param("TerminateNow").AsInt(), -1);  // VARIANT_BOOL true
  EXPECT_EQ(a.Command(ZYM_CMD_UNLOAD), 0);
  EXPECT_EQ(a.Param("ModuleLoadCount").AsInt(), 0);
  EXPECT_EQ(a.Log(), "\x03TEST. loaded\r\n\x03TEST. unloaded\r\n");  // one load hook, one unload hook
}

// IsTemporaryLoad as the cases trace it: an instance created without a params list is temporary,
// one created with a list is temporary only if TEMPORARY_LOAD was true, and a TEMPORARY_LOAD in
// the asking command overrides either, e.g. {false, -1, 0} answers 0 and {true, -1, 1} answers -1.
TEST_F(PluginAbi, TemporaryInstances) {
  struct Case {
    bool withParams;
    int temporaryLoad;         // at creation; -1: absent
    int commandTemporaryLoad;  // in the command that asks; -1: absent
    int64_t expected;
  } cases[] = {{false, -1, -1, -1}, {true, -1, -1, 0}, {true, 0, -1, 0}, {true, 1, -1, -1},
               {false, -1, 0, 0},   {true, -1, 1, -1}};
  // A boolean variant written through Raw(): true is -1 and false 0, the form the module answers
  // in (compare TerminateNow).
  auto boolValue = [](int flag) {
    Value v;
    v.Raw().vt = ZYM_VT_BOOL;
    v.Raw().u.boolVal = flag ? -1 : 0;
    return v;
  };
  for (const Case& c : cases) {
    Call call;
    if (c.temporaryLoad >= 0) call.params.Set(ZYM_PARAM_TEMPORARY_LOAD, boolValue(c.temporaryLoad));
    // Create is called with no params list at all, not with an empty one.
    if (!c.withParams) call.rec.Params = nullptr;
    ASSERT_EQ(lib.Create(&call.rec), 0);
    Call get;
    get.rec.PluginHandle = call.rec.PluginHandle;
    if (c.commandTemporaryLoad >= 0)
      get.params.Set(ZYM_PARAM_TEMPORARY_LOAD, boolValue(c.commandTemporaryLoad));
    get.params.Set(ZYM_PARAM_COMMAND, Value::Text(ZYM_CMD_GET_MODULE_PARAMETER));
    get.params.Set(ZYM_PARAM_PARAM, Value::Text("IsTemporaryLoad"));
    // An empty RESULT item is the slot the module writes its answer into; the ITEMS case in
    // CommandResults shows that a command without one is refused.
    get.params.Set(ZYM_PARAM_RESULT, Value());
    EXPECT_EQ(lib.Execute(&get.rec), 0);
    EXPECT_EQ(get.params.Get(ZYM_PARAM_RESULT).AsInt(), c.expected)
        << c.withParams << c.temporaryLoad << c.commandTemporaryLoad;
    EXPECT_EQ(lib.Free(&call.rec), 0);
  }
}

// Either way of naming the host, the program module's HANDLE or its APPLICATION-NAME path, lets
// LOAD find Quillbox_SendDataEx; before LOAD, SEND has no host and answers -1.
TEST_F(PluginAbi, HostCallbacksAreFoundInTheHostModule) {
  const std::string exe = ProgramPath();
  ASSERT_FALSE(exe.empty());
  struct Case {
    const char* how;
    List params;
  } cases[] = {
      {"HANDLE", Params({{ZYM_PARAM_HANDLE, Value::Int64(reinterpret_cast<intptr_t>(ProgramHandle()))}})},
      {"APPLICATION-NAME", Params({{ZYM_PARAM_APPLICATION_NAME, Value::Text(exe)}})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.how);
    Instance a(lib, 9);
    Value sent;
    // The third argument receives the command's result value.
    EXPECT_EQ(a.Command("SEND", List(), &sent), -1);  // no host yet
    EXPECT_EQ(a.Command(ZYM_CMD_LOAD, c.params), 0);
    // Cleared before SEND so that values from the previous case cannot satisfy the checks below.
    gSent = {};
    EXPECT_EQ(a.Command("SEND"), 42);
    // The module index given to Instance reaches the callback; the other values are what the test
    // module's SEND passes.
    EXPECT_EQ(gSent.moduleIndex, 9u);
    EXPECT_EQ(gSent.dataSourceId, 7u);
    EXPECT_EQ(gSent.reserved, 0);
    EXPECT_EQ(gSent.zero, 0);
    EXPECT_EQ(gSent.flags, 0x81);
    EXPECT_EQ(gSent.bytes, "abc");
  }
}

// A HANDLE that names no loaded module would reach the loader unchecked:
// it is refused with a warning, and the host is found by its name or not at all.
TEST_F(PluginAbi, HandleOfNoLoadedModuleIsIgnored) {
  // Two handles that name no loaded module: an arbitrary small number and the address of ordinary
  // readable heap memory; each combined with and without APPLICATION-NAME.
  const std::string exe = ProgramPath();
  ASSERT_FALSE(exe.empty());
  // 4096 readable bytes that are no module image, so a check that only probes whether the address
  // can be read would not refuse it.
  std::vector<char> notAModule(4096, 0x5A);
  const intptr_t handles[] = {0x1234, reinterpret_cast<intptr_t>(notAModule.data())};
  for (const intptr_t handle : handles) {
    for (const bool byName : {false, true}) {
      SCOPED_TRACE(byName ? "with APPLICATION-NAME" : "HANDLE alone");
      Instance a(lib, 9);
      List params = Params({{ZYM_PARAM_HANDLE, Value::Int64(handle)}});
      if (byName) params.Set(ZYM_PARAM_APPLICATION_NAME, Value::Text(exe));
      EXPECT_EQ(a.Command(ZYM_CMD_LOAD, params), 0);
      // rfind with position 0 tests that the log starts with the warning line for the HANDLE.
      EXPECT_EQ(a.Log().rfind("\x02TEST. HANDLE ", 0), 0u);
      // With the name the host is found anyway and SEND returns the callback's 42; with the HANDLE
      // alone there is no host and SEND answers -1.
      EXPECT_EQ(a.Command("SEND"), byName ? 42 : -1);
    }
  }
}

// Expected return codes: -2 where the module leaves a command unhandled, -1 where a required
// parameter is missing or has the wrong type, and the module's own value (7) where it handles the
// command.
TEST_F(PluginAbi, CommandResults) {
  Instance a(lib, 1);
  // LOAD's log line is read off first, so the final check sees only what these commands logged.
  a.Command(ZYM_CMD_LOAD);
  a.Log();
  struct Case {
    const char* command;
    List params;
    int32_t rc;
  } cases[] = {
      {"load", List(), -2},  // commands match exactly; the module leaves it unhandled
      {"NO-SUCH", List(), -2},
      {ZYM_CMD_EVENT, List(), -1},
      {ZYM_CMD_EVENT, Params({{ZYM_PARAM_EVENT_TYPE, Value::Text("KEEP")}}), -1},
      {ZYM_CMD_EVENT, Params({{ZYM_PARAM_EVENT_TYPE, Value::Text("X")}}), 7},
      {ZYM_CMD_SET_ITEMS, List(), -1},
      {ZYM_CMD_SET_ITEMS, Params({{ZYM_PARAM_ITEMS, Value::Int(3)}}), -1},
      {ZYM_CMD_ITEMS, List(), -1},  // no item RESULT
      {ZYM_CMD_GET_MODULE_PARAMETER, List(), -2},
      {ZYM_CMD_GET_MODULE_PARAMETER, Params({{ZYM_PARAM_PARAM, Value::Text("LogTitle")}}), 0},
      {ZYM_CMD_SET_MODULE_PARAMETER, List(), -2},
      {ZYM_CMD_SET_STATE, List(), -1},
  };
  // Each case runs against the same loaded instance, in table order.
  for (const Case& c : cases) EXPECT_EQ(a.Command(c.command, c.params), c.rc) << c.command;
  EXPECT_EQ(a.Log(), "");  // none of these is logged
}

// An exception from a command turns into -3 and an error line; a nested command that fails is
// refused alone while its outer command completes.
TEST_F(PluginAbi, ErrorsInCommandsAreCaughtAndLogged) {
  Instance a(lib, 1);
  a.Command(ZYM_CMD_LOAD);
  a.Log();
  // The first error line names the failing command in braces.
  EXPECT_EQ(a.Command("THROW"), -3);
  EXPECT_EQ(a.Log().rfind("\x01TEST. {THROW} command failed\r\n", 0), 0u);

  Value inner;
  EXPECT_EQ(a.Command("NEST", List(), &inner), 0);  // the outer command completes
  // NEST returns the inner command's code as its result value: the inner call failed with -3 while
  // the outer answered 0.
  EXPECT_EQ(inner.AsInt(), -3);
  EXPECT_EQ(a.Log().rfind("\x01TEST. ", 0), 0u);  // the call stack of the refused command
  // Would fail if the failed inner call had left its nesting depth or the command lock taken.
  EXPECT_EQ(a.Command("EVENTS-SUPPORT"), 0);  // depth and lock were given back

  // A thrown value that is no std::exception is caught and logged as well.
  EXPECT_EQ(a.Command(ZYM_CMD_SET_STATE, Params({{ZYM_PARAM_RESULT, Value::Int(1)}}), nullptr, 0x40), -3);
  EXPECT_EQ(a.Log().rfind("\x01TEST. #", 0), 0u);  // the call stack of the failed command
}

// The settings commands answer -2, but the logged save and reload lines show what ran.
// SAVE_SETTINGS_NOW logs the given INI file or an empty name; the expected log has the
// LOAD_SETTINGS_NOW with NO_SAVE set preceded by a save of the module's own main.ini, and the one
// without it not.
TEST_F(PluginAbi, SettingsCommands) {
  Instance a(lib, 1);
  a.Command(ZYM_CMD_LOAD, Params({{ZYM_PARAM_INI_FILE, Value::Text("main.ini")}}));
  a.Log();
  EXPECT_EQ(a.Command(ZYM_CMD_SAVE_SETTINGS_NOW, Params({{ZYM_PARAM_INI_FILE, Value::Text("x.ini")}})), -2);
  EXPECT_EQ(a.Command(ZYM_CMD_SAVE_SETTINGS_NOW), -2);
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD_SETTINGS_NOW, Params({{ZYM_PARAM_INI_FILE, Value::Text("y.ini")}})), -2);
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD_SETTINGS_NOW,
                      Params({{ZYM_PARAM_INI_FILE, Value::Text("z.ini")}, {ZYM_PARAM_NO_SAVE, Value::Int(1)}})),
            -2);
  EXPECT_EQ(a.Log(),
            "\x03TEST. save [x.ini]\r\n\x03TEST. save []\r\n\x03TEST. reload [y.ini]\r\n"
            "\x03TEST. save [main.ini]\r\n\x03TEST. reload [z.ini]\r\n");
  // The INI files named in these commands do not replace the one given at LOAD.
  EXPECT_EQ(a.Param("INIFile").AsText(), "main.ini");

  // The last UNLOAD saves only when its INI file differs from the module's.
  a.Command(ZYM_CMD_UNLOAD, Params({{ZYM_PARAM_INI_FILE, Value::Text("main.ini")}}));
  EXPECT_EQ(a.Log(), "\x03TEST. unloaded\r\n");
  // Reloaded with main.ini and unloaded without an INI file: the empty name differs from main.ini,
  // so a save with an empty name comes before the unload hook.
  a.Command(ZYM_CMD_LOAD, Params({{ZYM_PARAM_INI_FILE, Value::Text("main.ini")}}));
  a.Command(ZYM_CMD_UNLOAD);
  EXPECT_EQ(a.Log(), "\x03TEST. loaded\r\n\x03TEST. save []\r\n\x03TEST. unloaded\r\n");
}

// SET_STATE with RESULT 1 sets the given call types in ModuleEnabled and RESULT 0 clears them:
// 0x03 then 0x80 give 0x83, and clearing 0x03 leaves 0x80.
TEST_F(PluginAbi, SetStateSwitchesTypesAndReadsDataSources) {
  Instance a(lib, 1);
  a.Command(ZYM_CMD_LOAD);
  const List on = Params({{ZYM_PARAM_RESULT, Value::Int(1)}});
  EXPECT_EQ(a.Command(ZYM_CMD_SET_STATE, on, nullptr, 0x03), 0);
  EXPECT_EQ(a.Command(ZYM_CMD_SET_STATE, on, nullptr, 0x80), 0);
  EXPECT_EQ(a.Param("ModuleEnabled").AsInt(), 0x83);
  EXPECT_EQ(a.Command(ZYM_CMD_SET_STATE, Params({{ZYM_PARAM_RESULT, Value::Int(0)}}), nullptr, 0x03), 0);
  EXPECT_EQ(a.Param("ModuleEnabled").AsInt(), 0x80);

  // The sources text is split into lines of id;name;description with each field trimmed; the line
  // whose id is not a number is dropped, so only 3=Line remains.
  EXPECT_EQ(a.Command(ZYM_CMD_SET_STATE,
                      Params({{ZYM_PARAM_DATA_SOURCES_IN_CFG, Value::Text(" 3 ; Line ; Long line \r\nx;bad;line\r\n")},
                              {ZYM_PARAM_DATA_SOURCE_LOAD, Value::Text("3;Line")}})),
            -1);  // no RESULT: the data sources are still taken
  Value sources;
  a.Command("SOURCES", List(), &sources);
  EXPECT_EQ(sources.AsText(), "3=Line;");
  EXPECT_EQ(a.Param("DataSourceLoadFor").AsText(), "3;Line");
  // The module's state hook logs the call types it was given; the first SET_STATE above passed
  // 0x03.
  EXPECT_NE(a.Log().find("state 3"), std::string::npos);
}

// SET_ITEMS takes lines of description|name|type|extra: a line with no '|' is dropped, the type
// name is written in a fixed case, missing fields come back empty, and the last line has no line
// break.
TEST_F(PluginAbi, ParserItemsAndModuleParameters) {
  Instance a(lib, 1);
  a.Command(ZYM_CMD_LOAD, Params({{ZYM_PARAM_INI_SECTION_PREFIX, Value::Text("{ Station : Line2 }")},
                                  {ZYM_PARAM_REGISTRY_PATH, Value::Text("\\Software\\Maker\\Logger\\Plugins")}}));
  EXPECT_EQ(a.Command(ZYM_CMD_SET_ITEMS,
                      Params({{ZYM_PARAM_ITEMS, Value::Text("First|A1|float|x\r\nlonely\r\nSecond|B2\r\n")}})),
            0);
  Value items;
  EXPECT_EQ(a.Command(ZYM_CMD_ITEMS, List(), &items), 0);
  EXPECT_EQ(items.AsText(), "First|A1|Float|x\r\nSecond|B2||");

  // Fixed keys match in any case ("modulecONFIGid"), but the indexed parser keys only as written;
  // an index past the count or not a number gives a null variant, as does an unknown key.
  struct Case {
    const char* key;
    Value expected;
  } cases[] = {
      {"ParserItemsCount", Value::Int(2)},
      {"ParserItemName000", Value::Text("A1")},
      {"ParserItemDesc001", Value::Text("Second")},
      {"parseritemname000", Value()},
      {"ParserItemName002", Value()},
      {"ParserItemNameX", Value()},
      {"modulecONFIGid", Value::Text("Line2")},
      {"Description", Value::Text("Test module\r\nsecond line")},
      {"NoSuchKey", Value()},
  };
  // Type, text and integer are all compared, so a null and an empty text, or a text and a number,
  // are told apart.
  for (const Case& c : cases) {
    const Value got = a.Param(c.key);
    EXPECT_EQ(got.Type(), c.expected.Type()) << c.key;
    EXPECT_EQ(got.AsText(), c.expected.AsText()) << c.key;
    EXPECT_EQ(got.AsInt(), c.expected.AsInt()) << c.key;
  }
  // The type numbers the module reports for an item with a type name and for one without.
  EXPECT_EQ(a.Param("ParserItemType000").AsInt(), 5);
  EXPECT_EQ(a.Param("ParserItemType001").AsInt(), 17);

#ifndef _WIN32  // on Windows the all-users folder is the system's ProgramData
  // On other systems the first folder of XDG_DATA_DIRS is the base of the data paths; the variable
  // stays set for the rest of the process.
  setenv("XDG_DATA_DIRS", "/srv/shared:/usr/share", 1);
  EXPECT_EQ(a.Param("AppDataPath").AsText(), "/srv/shared/Logger/");
  // The module's path adds the configuration id taken from the section prefix and the
  // description's first line.
  EXPECT_EQ(a.Param("ModuleDataPath").AsText(), "/srv/shared/Logger/Line2/Test module/");
#endif
}

// SET_MODULE_PARAMETER answers -1 when it takes a value and 0 when it refuses it. A custom is
// reached as Custom followed by its name, with or without a separator, or by its index, so Custom0
// and CustomA name the same entry; an unknown name or an index past the count gives null.
TEST_F(PluginAbi, CustomParameters) {
  Instance a(lib, 1);
  auto set = [&](const char* key, Value v) {
    Value ok;
    a.Command(ZYM_CMD_SET_MODULE_PARAMETER, Params({{ZYM_PARAM_PARAM, Value::Text(key)}, {ZYM_PARAM_VALUE, v}}),
              &ok);
    return ok.AsInt();
  };
  EXPECT_EQ(set("Custom_A", Value::Int(1)), -1);
  EXPECT_EQ(set("Custom:B", Value::Int(2)), -1);
  EXPECT_EQ(a.Param("CustomCOUNT").AsInt(), 2);
  EXPECT_EQ(a.Param("Custom1").AsInt(), 2);
  EXPECT_EQ(a.Param("Custom A").AsInt(), 1);
  EXPECT_EQ(a.Param("CustomZ").Type(), ZYM_VT_NULL);
  EXPECT_EQ(a.Param("Custom7").Type(), ZYM_VT_NULL);
  EXPECT_EQ(set("Custom0", Value::Int(5)), -1);
  EXPECT_EQ(a.Param("CustomA").AsInt(), 5);
  // An empty value for CustomCOUNT removes all custom entries.
  EXPECT_EQ(set("CustomCOUNT", Value()), -1);
  EXPECT_EQ(a.Param("CustomCOUNT").AsInt(), 0);
  EXPECT_EQ(set("NoSuchKey", Value::Int(1)), 0);
  // ModuleType takes only a number, and keeps 5 of 0x105.
  EXPECT_EQ(set("ModuleType", Value::Text("abc")), 0);
  EXPECT_EQ(set("ModuleType", Value::Int(0x105)), -1);
  EXPECT_EQ(a.Param("ModuleType").AsInt(), 5);
}

// A null info block reports the full size: the fixed header plus the description bytes. A block no
// larger than the header gets the fixed fields and answer 0; a larger one also gets the texts,
// placed right behind the header, and answer 1.
TEST_F(PluginAbi, ModuleInfoSizes) {
  Instance a(lib, 1);
  Call call;
  a.Prepare(call);
  const int32_t header = sizeof(TPluginModuleInfo);
  const int32_t full = header + static_cast<int32_t>(strlen("Test module\r\nsecond line"));
  int32_t needed = 0;
  EXPECT_EQ(lib.GetModuleInfo(&call.rec, nullptr, &needed), 0);
  EXPECT_EQ(needed, full);

  std::vector<uint8_t> buffer(256, 0);
  TPluginModuleInfo* info = reinterpret_cast<TPluginModuleInfo*>(buffer.data());
  info->StructSize = header;
  EXPECT_EQ(lib.GetModuleInfo(&call.rec, info, &needed), 0);
  EXPECT_EQ(+info->ModuleTypes, 3u);
  EXPECT_EQ(+info->InterfaceVersion, 4u);
  info->StructSize = static_cast<uint32_t>(buffer.size());
  EXPECT_EQ(lib.GetModuleInfo(&call.rec, info, &needed), 1);
  EXPECT_EQ(+info->Description, reinterpret_cast<const char*>(buffer.data() + header));
  EXPECT_EQ(+info->DescriptionLength, static_cast<uint32_t>(full - header));
  // Without custom commands no commands text is given.
  EXPECT_EQ(+info->Commands, nullptr);

  // Custom commands follow the description, as UTF-8.
  Value ok;
  a.Command(ZYM_CMD_SET_MODULE_PARAMETER,
            Params({{ZYM_PARAM_PARAM, Value::Text("CustomCommands")}, {ZYM_PARAM_VALUE, Value::Text("Go|Go on|G|1|0")}}),
            &ok);
  EXPECT_EQ(ok.AsInt(), -1);
  EXPECT_EQ(lib.GetModuleInfo(&call.rec, info, &needed), 1);
  // 16 more bytes: the 14 bytes of the custom command line plus the \r\n the module adds, which
  // CustomCommands also reads back.
  EXPECT_EQ(needed, full + 16);
  EXPECT_EQ(+info->Commands, +info->Description + (full - header));
  EXPECT_EQ(std::string(info->Commands, +info->CommandsLength), "Go|Go on|G|1|0\r\n");
  EXPECT_EQ(a.Param("CustomCommands").AsText(), "Go|Go on|G|1|0\r\n");
}

// The buffer starts with the form name being asked for. The answer is a 24-byte header followed by
// the form bytes and then the script; a buffer too small for the whole answer gets a status
// carrying the needed size instead.
TEST_F(PluginAbi, OptionsDialogAnswer) {
  Instance a(lib, 1);
  struct Case {
    const char* name;
    int32_t bufferSize;
    uint32_t status;          // when not written
    std::string expectForm, expectScript;
  } cases[] = {
      {"", 30, ZYM_GETOPT_TOO_SMALL, "", ""},
      {"", 100, 0, "FORMBYTES", "SCRIPT"},
      {"tfrmoption", 100, 0, "FORMBYTES", ""},
      {"other", 100, 0, "", "OC"},
      {"nothing", 100, ZYM_GETOPT_NOTHING, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call call;
    a.Prepare(call);
    std::vector<uint8_t> buffer(c.bufferSize, 0);
    // The name is copied without its terminator; the zeroed buffer ends it, and "" leaves the
    // whole buffer zero.
    std::memcpy(buffer.data(), c.name, strlen(c.name));
    call.rec.Data.Kind = dkBuffer;
    call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer.data());
    call.rec.Data.Size = c.bufferSize;
    lib.GetOptionsDialog(&call.rec);
    if (c.status != 0) {
      EXPECT_EQ(call.rec.Result.Kind, dkStatus);
      EXPECT_EQ(+call.rec.Result.Ptr, c.status);
      if (c.status == ZYM_GETOPT_TOO_SMALL) {
        // Needed size of the full answer: 24 header bytes, 9 of FORMBYTES and 6 of SCRIPT, which
        // 30 bytes cannot hold.
        EXPECT_EQ(+call.rec.Result.Size, 24 + 9 + 6);
      }
      continue;
    }
    ASSERT_EQ(call.rec.Result.Kind, dkByteCount);
    TPluginOptionsAnswer h;
    std::memcpy(&h, buffer.data(), sizeof h);
    // The byte count written: header, form and script together.
    EXPECT_EQ(+call.rec.Result.Ptr, 24 + c.expectForm.size() + c.expectScript.size());
    EXPECT_EQ(h.FormOffset, 24u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[h.FormOffset]), h.FormLength), c.expectForm);
    EXPECT_EQ(h.ScriptOffset, 24u + h.FormLength);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&buffer[h.ScriptOffset]), h.ScriptLength), c.expectScript);
  }
}

// Accepting the options reloads the accepting instance at once and asks every other instance of
// the same registry path to reload through its host window. Refusals, thrown errors included,
// reload nothing, and an instance of another path is left alone.
TEST_F(PluginAbi, OptionsAcceptanceReloadsEveryInstanceOfThePath) {
  const List load = Params({{ZYM_PARAM_REGISTRY_PATH, Value::Text("\\Software\\Maker\\Logger")}});
  Instance first(lib, 1), other(lib, 2), elsewhere(lib, 3);
  HostWindow window;
  first.Command(ZYM_CMD_LOAD, load);
  elsewhere.Command(ZYM_CMD_LOAD, Params({{ZYM_PARAM_REGISTRY_PATH, Value::Text("\\Software\\Other")}}));

  // The second instance is loaded by a thread of its own, which runs its
  // message loop until told to quit.
  std::atomic<uint32_t> otherThread{0};
  std::vector<HostWindow::Received> otherReceived;
  std::atomic<bool> loaded{false};
  // The window is created on this thread, so messages posted to it are dispatched only by this
  // thread's loop below; its handle goes to LOAD as the message window.
  std::thread t([&] {
    HostWindow own;
    List params = Params({{ZYM_PARAM_REGISTRY_PATH, Value::Text("\\Software\\Maker\\Logger")},
                          {ZYM_PARAM_MSG_PROC_HANDLE, Value::Int64(static_cast<int64_t>(own.handle))}});
    other.Command(ZYM_CMD_LOAD, params);
    other.Log();
    otherThread = zymGetCurrentThreadId();
    // Set last, so the main thread sees otherThread and a log already read once it leaves its
    // wait.
    loaded = true;
    zymMSG msg;
    while (zymGetMessage(&msg)) zymDispatchMessage(&msg);
    // Copied before the window is destroyed; the main thread reads it after join.
    otherReceived = own.received;
  });
  while (!loaded) std::this_thread::yield();
  first.Log();

  struct Case {
    const char* accept;
    uint32_t status;
  } cases[] = {{"0", ZYM_SHOWOPT_REFUSED},
               {"THROW", ZYM_SHOWOPT_REFUSED},
               {"THROWINT", ZYM_SHOWOPT_REFUSED},
               {"1", ZYM_SHOWOPT_ACCEPTED}};
  for (const Case& c : cases) {
    Call call;
    first.Prepare(call);
    // Cases starting with THROW go as text, the others as a number parsed from the string.
    const bool text = std::string(c.accept).rfind("THROW", 0) == 0;
    call.params.Set("ACCEPT", text ? Value::Text(c.accept) : Value::Int(atoi(c.accept)));
    lib.ShowOptionsDialog(&call.rec);
    EXPECT_EQ(call.rec.Result.Kind, dkStatus);
    EXPECT_EQ(+call.rec.Result.Ptr, c.status) << c.accept;
  }
  // Ends the thread's message loop once all cases have run; any reload message posted earlier has
  // been dispatched by then.
  zymPostThreadMessage(otherThread, ZYM_WM_QUIT, 0, 0);
  t.join();

  EXPECT_EQ(first.Log(),
            "\x01TEST. options failed {SHOWOPTIONS}\r\n\x01TEST. Unknown error {SHOWOPTIONS}\r\n"
            "\x03TEST. reload []\r\n");
  EXPECT_EQ(elsewhere.Log(), "\x03TEST. loaded\r\n");  // another settings path: not reloaded
  std::vector<uintptr_t> reloads;
  for (const HostWindow::Received& r : otherReceived)
    if (r.message == ZYM_WM_RELOAD_SETTINGS) reloads.push_back(r.wParam);
  // Exactly one reload request, with the other instance's module index 2 as wParam.
  EXPECT_EQ(reloads, std::vector<uintptr_t>{2u});
  EXPECT_EQ(other.Log(), "");  // its reload runs only on its own thread, when its host asks
}

// A module without an options hook answers ShowOptionsDialog with NO_HANDLER.
TEST_F(PluginAbi, ModuleWithoutOptionsHook) {
  Library plain(PLAIN_PLUGIN_PATH);
  ASSERT_TRUE(plain.Loaded()) << plain.Error();
  Instance p(plain, 1);
  p.Command(ZYM_CMD_LOAD);
  Call call;
  p.Prepare(call);
  call.params.Set("ACCEPT", Value::Int(1));
  plain.ShowOptionsDialog(&call.rec);
  EXPECT_EQ(+call.rec.Result.Ptr, ZYM_SHOWOPT_NO_HANDLER);
  EXPECT_EQ(+call.rec.Result.Size, 4);
}

// Name, folder and version come from the library file itself: the name is the path after its
// folder, and only the second library carries a four-part version.
TEST_F(PluginAbi, IdentityComesFromTheLibraryFile) {
  struct Case {
    Library* lib;
    std::string path;
    bool versioned;
  } cases[] = {{&lib, TEST_PLUGIN_PATH, false}, {new Library(DNP3_PLUGIN_PATH), DNP3_PLUGIN_PATH, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Instance p(*c.lib, 1);
    // The folder as the loader names it (a drive letter and '\\' under wine).
    const std::string folder = FolderOf(c.lib->FileName());
#ifndef _WIN32
    EXPECT_EQ(folder, FolderOf(c.path));
#endif
    // FolderOf(c.path) gives the path's folder including its trailing separator, so the rest is
    // the file name.
    EXPECT_EQ(p.Param("ModuleName").AsText(), c.path.substr(FolderOf(c.path).size()));
    EXPECT_EQ(p.Param("ModulePath").AsText(), folder);
    const std::string version = p.Param("DisplayFullVersion").AsText();
    if (c.versioned)
      EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    else
      EXPECT_EQ(version, "");
  }
  // The second library was allocated above; every Instance made from it was destroyed at the end
  // of its loop pass.
  delete cases[1].lib;
}

// Equal consecutive log lines fold into one with a count: three state 1 lines become "state 1 x3".
// The host window is told, with the module index in wParam, that lines are waiting.
TEST_F(PluginAbi, LogIsFoldedAndAnnounced) {
  Instance a(lib, 4);
  HostWindow window;
  a.Command(ZYM_CMD_LOAD, Params({{ZYM_PARAM_MSG_PROC_HANDLE, Value::Int64(static_cast<int64_t>(window.handle))}}));
  const List on = Params({{ZYM_PARAM_RESULT, Value::Int(1)}});
  for (int i = 0; i < 3; ++i) a.Command(ZYM_CMD_SET_STATE, on, nullptr, 1);
  a.Command(ZYM_CMD_SET_STATE, on, nullptr, 2);
  window.Pump();
  EXPECT_GE(window.Count(ZYM_WM_LOG_WAITING), 1);
  EXPECT_EQ(window.received.back().wParam, 4u);

  const std::string text = "\x03TEST. loaded\r\n\x03TEST. state 1 x3\r\n\x03TEST. state 2\r\n";
  Call call;
  a.Prepare(call);
  std::vector<char> buffer(text.size());
  call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer.data());
  // One byte short of the pending text: GetLogEx writes nothing, answers 0, keeps the lines and
  // reports the size it needs.
  call.rec.Data.Size = static_cast<int32_t>(text.size() - 1);
  EXPECT_EQ(lib.GetLogEx(&call.rec), 0);  // one byte short: the lines stay
  EXPECT_EQ(call.rec.Result.Kind, dkStatus);
  EXPECT_EQ(+call.rec.Result.Ptr, text.size());
  call.rec.Data.Size = static_cast<int32_t>(text.size());
  // With room for all of it the text is copied and its length returned; the next call finds
  // nothing left.
  EXPECT_EQ(lib.GetLogEx(&call.rec), static_cast<int32_t>(text.size()));
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), text);
  EXPECT_EQ(lib.GetLogEx(&call.rec), 0);

  a.Command(ZYM_CMD_SET_STATE, on, nullptr, 2);
  call.rec.Data.Size = 0;
  // A zero-size buffer takes nothing but drops the pending lines, so Log afterwards finds none.
  EXPECT_EQ(lib.GetLogEx(&call.rec), 0);  // a zero-size buffer discards
  EXPECT_EQ(a.Log(), "");
}

// ProcessData with a kind-4 buffer or a one-item list holding TEXT.
struct DataCall {
  Call call;
  List input, result;
  ParamsRef inputRef{}, resultRef{};
  void* buffer = nullptr;

  // Prepared for the given call types with data source 5; Result points to a ParamsRef holding the
  // host's own result list, the form the record expects.
  DataCall(Instance& a, uint8_t callTypes) {
    a.Prepare(call, callTypes);
    call.rec.DataSourceId = 5;
    call.params.Set("X", Value::Int(0));
    resultRef.ref = result.Intf();
    call.rec.Result.Kind = dkListIntf;
    call.rec.Result.Ptr = reinterpret_cast<uintptr_t>(&resultRef);
  }
  // The host frees what the Data block holds after the call: its own buffer,
  // or the one the plug-in grew or placed there.
  ~DataCall() {
    // The plug-in may have replaced or grown the buffer in Data, so the host frees whatever Data
    // holds after the call, and its own buffer only when Data no longer holds one.
    if (call.rec.Data.Kind == dkBuffer && call.rec.Data.Ptr)
      FreeBuffer(reinterpret_cast<void*>(call.rec.Data.Ptr));
    else
      FreeBuffer(buffer);
  }
  // The buffer comes from NewBuffer; Size counts only the octets, no terminator.
  void Buffer(const std::string& octets) {
    buffer = NewBuffer(octets);
    call.rec.Data.Kind = dkBuffer;
    call.rec.Data.Size = static_cast<int32_t>(octets.size());
    call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer);
  }
  // Without text the input list stays empty, which is not the same as no list.
  void ListInput(const char* text) {
    if (text) input.Set("TEXT", Value::Text(text));
    inputRef.ref = input.Intf();
    call.rec.Data.Kind = dkListIntf;
    call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(&inputRef);
  }
  // Empty when the plug-in cleared the Data block or left something other than a buffer in it.
  std::string DataText() const {
    if (call.rec.Data.Kind != dkBuffer || !call.rec.Data.Ptr) return {};
    return std::string(reinterpret_cast<const char*>(call.rec.Data.Ptr), call.rec.Data.Size);
  }
};


// Each data test gets instance 6, already loaded and with its load line read, so a log check sees
// only the test's own lines.
class PluginData : public PluginAbi {
 protected:
  void SetUp() override {
    PluginAbi::SetUp();
    a.Command(ZYM_CMD_LOAD);
    a.Log();
  }
  // Constructed with the fixture, before SetUp loads it.
  Instance a{lib, 6};
};

TEST_F(PluginData, PacketsComeBackAsRowsAndJoinedTexts) {
  DataCall d(a, 0x02);
  d.ListInput("a;b;c");
  d.call.rec.Result.Count = 10;
  // "a;b;c" gives three packets. Data is replaced by their texts joined with the separator, and
  // the packet count is added to the host's count: 10 + 3 = 13.
  EXPECT_EQ(lib.ProcessData(&d.call.rec), 3);
  EXPECT_EQ(d.DataText(), "a" + kSep + "b" + kSep + "c");
  EXPECT_EQ(+d.call.rec.Result.Count, 13);
  EXPECT_EQ(d.call.rec.Result.Kind, dkListIntf);  // the host's list stays where it was
  // Two items per packet: the value V with state 2, then a row marker.
  ASSERT_EQ(d.result.Count(), 6);
  const char* values[] = {"a", "b", "c"};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(d.result.At(2 * row).name, "V");
    EXPECT_EQ(d.result.At(2 * row).value.AsText(), values[row]);
    EXPECT_EQ(d.result.At(2 * row).state, 2);
    EXPECT_EQ(d.result.At(2 * row + 1).dataType, ZYM_ROW_MARKER_TYPE);
  }
}

// The joined texts are appended to the host's buffer, each after a separator, e.g. "x;y" becomes
// "x;y", sep, "x", sep, "y"; a buffer already ending in the separator gets no second one, and a
// packet with empty text adds nothing but is still counted.
TEST_F(PluginData, TextIsAppendedToTheHostBuffer) {
  struct Case {
    std::string octets, expected;
    int32_t rc;
  } cases[] = {
      {"x;y", "x;y" + kSep + "x" + kSep + "y", 2},
      {"p" + kSep, "p" + kSep + "p" + kSep, 1},      // no second separator
      {"-;q", "-;q" + kSep + "q", 2},                  // an empty packet text still counts
  };
  for (const Case& c : cases) {
    DataCall d(a, 0x02);
    d.Buffer(c.octets);
    EXPECT_EQ(lib.ProcessData(&d.call.rec), c.rc) << c.octets;
    EXPECT_EQ(d.DataText(), c.expected);
    EXPECT_EQ(+d.call.rec.Result.Count, c.rc);
  }
}

// The cases show that call type 0x08 asks for a completion line, successful or failed; a module
// error becomes -3 with its message before the failure text, and a positive answer without
// delivered data becomes 0. Only the completion case keeps its Data.
TEST_F(PluginData, CallTypesAndCompletionLines) {
  const std::string complete = "\x03TEST. Data have been processed successfully\r\n";
  const std::string failed = "\x02TEST. Data have been processed with errors\r\n";
  struct Case {
    const char* name;
    uint8_t callTypes;
    const char* listText;  // list input; nullptr: an empty list
    int32_t rc;
    bool dataCleared;
    std::string log;
  } cases[] = {
      {"no call types", 0x00, "a", 0, true, ""},
      {"empty list, data required", 0x04, nullptr, 0, true, "\x02TEST. No data for processing\r\n"},
      {"empty list kept", 0x05, nullptr, 0, true, complete},
      {"completion reported", 0x08, "a", 1, false, complete},
      {"no completion line", 0x02, "NEG", -5, true, ""},
      {"failure reported", 0x08, "NEG", -5, true, failed},
      {"positive without data", 0x02, "FIVE", 0, true, ""},
      {"hook raises", 0x02, "THROW", -3, true, "\x02TEST. bad data: Data have been processed with errors\r\n"},
      {"hook throws no std::exception", 0x02, "THROWINT", -3, true,
       "\x02TEST. Unknown error: Data have been processed with errors\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataCall d(a, c.callTypes);
    d.ListInput(c.listText);
    EXPECT_EQ(lib.ProcessData(&d.call.rec), c.rc);
    // A Data pointer of 0 means the core cleared the Data block after the call.
    EXPECT_EQ(+d.call.rec.Data.Ptr == 0, c.dataCleared);
    EXPECT_EQ(a.Log(), c.log);
  }
}

// Kind-1 and kind-8 blocks are lists only when Ptr holds a raw list: other
// memory is never read as one, and without a list nothing is delivered.
TEST_F(PluginData, ListBlocksWithoutAListAreNoLists) {
  std::vector<uint8_t> notAList(64, 0);  // no list signature 16 bytes in
  const uintptr_t memory = reinterpret_cast<uintptr_t>(notAList.data());
  // Both list kinds, first as Data and then as Result.
  for (const uint8_t kind : {dkList, dkListObject}) {
    SCOPED_TRACE(kind);
    DataCall input(a, 0x04);  // as Data: no list to read, not an empty list
    input.Buffer(std::string(24, '\0'));
    input.call.rec.Data.Kind = kind;
    // Data of a list kind without a list is neither read nor taken for an empty list, so the call
    // completes instead of logging "No data".
    EXPECT_EQ(lib.ProcessData(&input.call.rec), 0);
    EXPECT_EQ(a.Log(), "\x03TEST. Data have been processed successfully\r\n");  // not "No data"

    // Once with no pointer, once with ordinary memory.
    for (const uintptr_t ptr : {uintptr_t{0}, memory}) {
      DataCall output(a, 0x02);  // as Result: the packets have nowhere to go
      output.Buffer("a;b");
      output.call.rec.Result.Kind = kind;
      output.call.rec.Result.Ptr = ptr;
      output.call.rec.Result.Count = 10;
      // The module still counts its two packets, but Result keeps its count, kind and pointer, and
      // the memory is not written.
      EXPECT_EQ(lib.ProcessData(&output.call.rec), 2);  // what the module answers
      EXPECT_EQ(+output.call.rec.Result.Count, 10);
      EXPECT_EQ(output.call.rec.Result.Kind, kind);
      EXPECT_EQ(+output.call.rec.Result.Ptr, ptr);
      EXPECT_EQ(std::count(notAList.begin(), notAList.end(), 0), 64);
    }
  }
}

// For a module without a data hook, call type 0x20 moves the Data block into Result unchanged,
// byte for byte, and clears Data.
TEST_F(PluginData, ResultCopiesDataWhenTheModuleHasNoDataHook) {
  Library plain(PLAIN_PLUGIN_PATH);
  ASSERT_TRUE(plain.Loaded()) << plain.Error();
  Instance p(plain, 1);
  p.Command(ZYM_CMD_LOAD);
  DataCall d(p, 0x20);
  d.Buffer("raw");
  const TPluginDataBlock passed = d.call.rec.Data;
  EXPECT_EQ(plain.ProcessData(&d.call.rec), 0);
  EXPECT_EQ(std::memcmp(&d.call.rec.Result, &passed, sizeof passed), 0);
  EXPECT_EQ(+d.call.rec.Data.Ptr, 0u);
}

// After the last UNLOAD no data is taken, and the host's buffer comes back as it went in.
TEST_F(PluginData, RefusedAfterTheLastUnload) {
  a.Command(ZYM_CMD_UNLOAD);
  DataCall d(a, 0x02);
  d.Buffer("a");
  EXPECT_EQ(lib.ProcessData(&d.call.rec), -1);
  EXPECT_EQ(d.DataText(), "a");
}

// The tick the platform runtime reads while a test has replaced its source.
std::atomic<uint64_t> gFakeTick{1000};
// Tick source for the runtime while installed; the test moves it forward by hand.
uint64_t FakeTick() { return gFakeTick; }

// HOLD makes the module's next "HOLD" delivery wait inside the instance until RELEASE, and HOLDING
// answers 1 while one waits. After UNLOAD a new delivery waits for the held call, gives up once
// 30000 ticks have passed on the fake clock, and answers -1.
TEST_F(PluginData, UnloadWaitsForACallInsideTheModuleAtMostThirtySeconds) {
  a.Command("HOLD");
  std::atomic<int32_t> heldResult{0};
  std::thread held([&] {
    DataCall d(a, 0x02);
    d.Buffer("HOLD");
    heldResult = lib.ProcessData(&d.call.rec);
  });
  while (a.Command("HOLDING") != 1) std::this_thread::yield();
  a.Command(ZYM_CMD_UNLOAD);

  zymSetTickSource(&FakeTick);
  std::atomic<bool> done{false};
  std::atomic<int32_t> lateResult{0};
  std::thread late([&] {
    DataCall d(a, 0x02);
    d.Buffer("a");
    lateResult = lib.ProcessData(&d.call.rec);
    done = true;
  });
  const uint64_t start = gFakeTick;
  while (!done) {
    // Ticks advance only here, so the wait's end depends on this loop and not on real time.
    gFakeTick += 100;  // the waiting call gives up once 30 s have passed on the tick
    std::this_thread::yield();
  }
  late.join();
  EXPECT_EQ(lateResult, -1);
  // Shows the waiting call did not give up before 30000 ticks.
  EXPECT_GE(gFakeTick - start, 30000u);
  EXPECT_EQ(a.Command("HOLDING"), 1);  // the first call is still inside

  a.Command("RELEASE");
  held.join();
  // The real tick source comes back once no call can still be waiting on the fake one.
  zymSetTickSource(nullptr);
  EXPECT_EQ(heldResult, 1);
}

// The tick, counting its reads so that a test sees a wait begin.
std::atomic<int> gTickReads{0};
// Counts its reads, so the first read shows that a wait has begun.
uint64_t CountingTick() {
  ++gTickReads;
  return gFakeTick;
}

// Holds a "HOLD" delivery inside instance A, told apart through another
// instance, since A may be gone from the registry meanwhile.
struct HeldCall {
  // The held call runs with call types 0x0A, so after the hold the module is used again to log its
  // completion line.
  HeldCall(Library& lib, Instance& a, Instance& other) : other(other) {
    other.Command("HOLD");
    thread = std::thread([&] {
      DataCall d(a, 0x0A);  // with a completion line: the module is used after the hold
      d.Buffer("HOLD");
      result = lib.ProcessData(&d.call.rec);
    });
    while (other.Command("HOLDING") != 1) std::this_thread::yield();
  }
  // Must be called before the object goes: destroying a std::thread that was not joined ends the
  // program.
  int32_t Release() {
    other.Command("RELEASE");
    thread.join();
    return result;
  }
  Instance& other;
  std::atomic<int32_t> result{0};
  std::thread thread;
};

// Free waits for the call held inside the instance; meanwhile new calls to it are refused, and
// Free answers 0 once the held call has been released.
TEST_F(PluginData, FreeWaitsForTheCallsInsideTheInstance) {
  Instance other(lib, 2);
  HeldCall held(lib, a, other);
  gTickReads = 0;
  zymSetTickSource(&CountingTick);
  std::atomic<bool> freed{false};
  std::thread freeing([&] {
    Call f;
    f.rec.PluginHandle = a.Handle();
    EXPECT_EQ(lib.Free(&f.rec), 0);
    freed = true;
  });
  while (!freed && gTickReads == 0) std::this_thread::yield();
  EXPECT_FALSE(freed);  // waiting, with the call still inside
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD), -1);  // while no new call gets in
  EXPECT_EQ(held.Release(), 1);
  freeing.join();
  zymSetTickSource(nullptr);
  EXPECT_TRUE(freed);
}

// After 30000 ticks Free gives up and answers 0; the instance takes no more calls, and the held
// call still ends on a whole instance, answering 1.
TEST_F(PluginData, AFreeThatGivesUpLeavesTheInstanceToTheLastCallInside) {
  Instance other(lib, 2);
  HeldCall held(lib, a, other);
  zymSetTickSource(&FakeTick);
  std::atomic<bool> freed{false};
  std::thread freeing([&] {
    Call f;
    f.rec.PluginHandle = a.Handle();
    EXPECT_EQ(lib.Free(&f.rec), 0);
    freed = true;
  });
  const uint64_t start = gFakeTick;
  while (!freed) {
    gFakeTick += 100;
    std::this_thread::yield();
  }
  freeing.join();
  zymSetTickSource(nullptr);
  EXPECT_GE(gFakeTick - start, 30000u);
  EXPECT_EQ(a.Command(ZYM_CMD_LOAD), -1);
  EXPECT_EQ(held.Release(), 1);  // finished on a whole instance, which it then deleted
}

// Every export at once from several host threads; commands write the texts
// and flags that exports without the command lock read.
TEST_F(PluginData, SeveralHostThreadsAtOnce) {
  // (t + i) % kKinds makes every thread cycle through all eight kinds, with the four threads on
  // different kinds in each round.
  constexpr int kThreads = 4, kRounds = 120, kKinds = 8;
  auto setParam = [&](const char* key, const char* value) {
    return a.Command(ZYM_CMD_SET_MODULE_PARAMETER,
                     Params({{ZYM_PARAM_PARAM, Value::Text(key)}, {ZYM_PARAM_VALUE, Value::Text(value)}}));
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        switch ((t + i) % kKinds) {
          case 0: {
            DataCall d(a, 0x0A);  // logs a completion line under the log title
            d.Buffer(i % 2 ? "m;n" : "TYPES");
            const int32_t rc = lib.ProcessData(&d.call.rec);
            // Odd rounds: "m;n" must give 2 packets and 4 result items, two per packet; even
            // rounds: "TYPES" must give at least 1.
            if (i % 2 ? rc != 2 || d.result.Count() != 4 : rc < 1) ++wrong;
            break;
          }
          case 1:
            a.Log();
            break;
          case 2:
            if (a.Command(ZYM_CMD_SET_STATE, Params({{ZYM_PARAM_RESULT, Value::Int(i % 2)}}), nullptr, 1) != 0)
              ++wrong;
            break;
          case 3:
            // Both descriptions start with "Test module", the prefix case 5 checks while they
            // change under it.
            setParam("Description", i % 2 ? "Test module\r\nsecond line" : "Test module, other text");
            setParam("LogTitle", i % 2 ? "TEST" : "TEST TITLE LONGER THAN A SHORT TEXT");
            break;
          case 4:
            setParam("CustomCommands", "Go|Go on|G|1|0");
            break;
          case 5: {
            Call call;
            a.Prepare(call);
            std::vector<uint8_t> buffer(4096);
            auto* info = reinterpret_cast<TPluginModuleInfo*>(buffer.data());
            info->StructSize = static_cast<uint32_t>(buffer.size());
            int32_t needed = 0;
            if (lib.GetModuleInfo(&call.rec, info, &needed) != 1 ||
                std::string(info->Description, +info->DescriptionLength).rfind("Test module", 0) != 0)
              ++wrong;
            break;
          }
          case 6:
            a.Command(ZYM_CMD_SAVE_SETTINGS_NOW,
                      Params({{ZYM_PARAM_INI_FILE, Value::Text(i % 2 ? "/tmp/zym-a.ini" : "/tmp/zym-b.ini")}}));
            break;
          default: {
            Call call;
            a.Prepare(call);
            call.params.Set(ZYM_PARAM_INI_FILE, Value::Text(i % 2 ? "/tmp/zym-c.ini" : "/tmp/zym-d.ini"));
            call.params.Set("ACCEPT", Value::Int(0));
            lib.ShowOptionsDialog(&call.rec);
            // ACCEPT 0 must be refused even while other threads save settings and change
            // parameters.
            if (+call.rec.Result.Ptr != ZYM_SHOWOPT_REFUSED) ++wrong;
          }
        }
      }
    });
  for (std::thread& t : threads) t.join();
  // Each thread counts its wrong answers into one shared atomic; all must be right.
  EXPECT_EQ(wrong, 0);
}

}  // namespace
