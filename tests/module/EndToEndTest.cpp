// The built plug-in library driven as a host drives it, through its exports
// and the public headers alone: the host's own lists, the platform's message
// loop and timers on a replaced tick, the send callback, and a scripted
// outstation that answers each READ it receives.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "PluginHost.h"
#include "tests/support/Environment.h"
#include "zymplatform.h"
#include "zymplugin.h"

using namespace host;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- the scripted outstation (address 2) ------------------------------------

uint16_t Crc(const uint8_t* data, size_t n) {
  uint16_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (crc >> 1) ^ 0xA6BC : crc >> 1;
  }
  return static_cast<uint16_t>(~crc);
}

void PutCrc(Bytes& out, size_t from) {
  const uint16_t crc = Crc(out.data() + from, out.size() - from);
  out.push_back(crc & 0xFF);
  out.push_back(crc >> 8);
}

Bytes Frame(uint8_t ctrl, uint16_t dest, uint16_t src, const Bytes& user) {
  Bytes out = {0x05, 0x64, static_cast<uint8_t>(user.size() + 5), ctrl, static_cast<uint8_t>(dest),
               static_cast<uint8_t>(dest >> 8), static_cast<uint8_t>(src), static_cast<uint8_t>(src >> 8)};
  PutCrc(out, 0);
  for (size_t i = 0; i < user.size(); i += 16) {
    const size_t start = out.size();
    out.insert(out.end(), user.begin() + i, user.begin() + std::min(user.size(), i + 16));
    PutCrc(out, start);
  }
  return out;
}

struct Outstation {
  std::deque<Bytes> answers;      // waiting for the host to deliver
  std::vector<std::string> reads; // ObjVars asked for, as hex
  std::vector<uint8_t> confirms;  // application control of each CONFIRM received
  std::atomic<int> sends{0};

  void Receive(const uint8_t* data, int32_t size) {
    ++sends;
    if (size < 15 || data[3] != 0xC4) return;  // link acknowledgements
    const uint8_t appControl = data[11];
    if (data[12] == 0x00) {
      confirms.push_back(appControl);
      return;
    }
    if (data[12] != 0x01) return;
    char objVar[8];
    std::snprintf(objVar, sizeof objVar, "%02X%02X", data[13], data[14]);
    reads.push_back(objVar);
    const uint8_t seq = appControl & 0x0F;
    Bytes user = {0xC0, static_cast<uint8_t>(0xE0 | seq), 0x81, 0x00, 0x00};
    if (std::string(objVar) == "1E01") {  // AI0 = 7, AI1 = -1; confirmation asked
      for (uint8_t b : {0x1E, 0x01, 0x00, 0x00, 0x01, 0x01, 0x07, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF})
        user.push_back(b);
    } else {  // 20.1: CNT0 = 4294967295
      user[1] = static_cast<uint8_t>(0xC0 | seq);
      for (uint8_t b : {0x14, 0x01, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}) user.push_back(b);
    }
    answers.push_back(Frame(0x44, 1, 2, user));
  }
} gOutstation;

std::atomic<uint64_t> gTick{5'000'000};
constexpr uint64_t kStepMs = 50;  // the queue timer's step
uint64_t ReadTick() { return gTick; }

}  // namespace

HOST_CALLBACK int32_t ZYMPLUGIN_CALL Quillbox_SendDataEx(uint32_t, uint32_t dataSourceId, int32_t, int32_t, int32_t,
                                                        const uint8_t* data, int32_t size) {
  if (dataSourceId == 7) gOutstation.Receive(data, size);
  return 0;
}

namespace {

void DispatchWaiting() {
  zymMSG msg;
  while (zymPeekMessage(&msg, 1)) zymDispatchMessage(&msg);
}

// One step of the queue's timer. On Windows that timer is the system's and
// fires on its real clock, while what falls due follows the test's tick: a
// step there lasts a step of the real clock as well, dispatching as it goes.
void Pump() {
#ifdef _WIN32
  const uint64_t end = GetTickCount64() + kStepMs;
  for (uint64_t now = GetTickCount64(); now < end; now = GetTickCount64()) {
    zymWaitMessage(static_cast<uint32_t>(end - now));
    DispatchWaiting();
  }
#endif
  DispatchWaiting();
}

class ModuleEndToEnd : public ::testing::Test {
 protected:
  ModuleEndToEnd() {
    zymSetTickSource(&ReadTick);
    const char* tmp = std::getenv("ZYM_TEST_TMP");
    folder_ = std::filesystem::path(tmp ? tmp : "/tmp") / "module-e2e";
    std::filesystem::create_directories(folder_);
    zymtest::SetEnv("ZYM_REGISTRY_DIR", folder_.string());
    ini_ = (folder_ / "dnp3.ini").string();
    zymPeekMessage(nullptr, 0);
  }
  ~ModuleEndToEnd() override { zymSetTickSource(nullptr); }

  void WriteOptions(const std::string& config) {
    std::ofstream(ini_) << "[Common]\nParser config=" << config << "\nMin interval=0\nLocal address=1\n";
  }
  // One host delivery of the octets to data source 7; the packets land in result.
  int32_t Deliver(Instance& p, Library& lib, const Bytes& octets, List& result, std::string& raw) {
    Call call;
    p.Prepare(call, 0x02);
    call.rec.DataSourceId = 7;
    ParamsRef resultRef{};
    resultRef.ref = result.Intf();
    call.rec.Result.Kind = dkListIntf;
    call.rec.Result.Ptr = reinterpret_cast<uintptr_t>(&resultRef);
    void* buffer = NewBuffer(std::string(octets.begin(), octets.end()));
    call.rec.Data.Kind = dkBuffer;
    call.rec.Data.Size = static_cast<int32_t>(octets.size());
    call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(buffer);
    const int32_t rc = lib.ProcessData(&call.rec);
    if (call.rec.Data.Kind == dkBuffer && call.rec.Data.Ptr) {
      raw.append(reinterpret_cast<const char*>(call.rec.Data.Ptr), call.rec.Data.Size);
      FreeBuffer(reinterpret_cast<void*>(call.rec.Data.Ptr));
    } else {
      FreeBuffer(buffer);
    }
    return rc;
  }

  std::filesystem::path folder_;
  std::string ini_;
};

TEST_F(ModuleEndToEnd, PolledAndOnceRequestsAreAnsweredDecodedAndConfirmed) {
  WriteOptions(
      "<MODBUSRTUQUERY>"
      "<Request><Memory>1E01</Memory><Address>2</Address><MethodPoll>1</MethodPoll><PollInterval>1</PollInterval>"
      "<PollUnits>S</PollUnits><Timeout>0</Timeout></Request>"
      "<Request><Memory>1401</Memory><Address>2</Address><Timeout>0</Timeout></Request>"
      "</MODBUSRTUQUERY>");
  Library lib(DNP3_PLUGIN_PATH);
  ASSERT_TRUE(lib.Loaded()) << lib.Error();
  Instance p(lib, 1);
  ASSERT_TRUE(p.Created());
  List load;
  load.Set(ZYM_PARAM_HANDLE, Value::Int64(reinterpret_cast<intptr_t>(ProgramHandle())));
  load.Set(ZYM_PARAM_INI_FILE, Value::Text(ini_));
  ASSERT_EQ(p.Command(ZYM_CMD_LOAD, load), 0);
  List state;
  state.Set(ZYM_PARAM_DATA_SOURCES_IN_CFG, Value::Text("7;port;the port"));
  state.Set(ZYM_PARAM_RESULT, Value::Int(1));
  ASSERT_EQ(p.Command(ZYM_CMD_SET_STATE, state, nullptr, 0x03), 0);

  List result;
  std::string raw;
  // Time goes on in steps of the queue timer; the host delivers each answer.
  auto run = [&](int steps) {
    for (int step = 0; step < steps; ++step) {
      gTick += kStepMs;
      Pump();
      while (!gOutstation.answers.empty()) {
        const Bytes answer = gOutstation.answers.front();
        gOutstation.answers.pop_front();
        EXPECT_EQ(Deliver(p, lib, answer, result, raw), 0);
      }
    }
  };
  run(50);
  // 30.1 once a second, the once request 20.1 once, in between.
  ASSERT_GE(gOutstation.reads.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(gOutstation.reads.begin(), gOutstation.reads.begin() + 4),
            (std::vector<std::string>{"1E01", "1401", "1E01", "1E01"}));
  EXPECT_EQ(std::count(gOutstation.reads.begin(), gOutstation.reads.end(), "1401"), 1);
  // Every 30.1 answer asked for a confirmation and got it, with its sequence.
  EXPECT_EQ(gOutstation.confirms.size(), gOutstation.reads.size() - 1);
  for (uint8_t control : gOutstation.confirms) EXPECT_EQ(control & 0xF0, 0xC0);

  EXPECT_EQ(result.Get("AI0").AsInt(), 7);
  EXPECT_EQ(result.Get("AI1").AsInt(), -1) << "analog inputs are signed";
  EXPECT_EQ(result.Get("CNT0").AsInt(), 4294967295LL);
  EXPECT_EQ(result.Get("TARGET_ADDRESS").AsInt(), 2);
  EXPECT_EQ(result.Get("DATA_SOURCE_NAME").AsText(), "port");
  EXPECT_FALSE(raw.empty());
  EXPECT_EQ(p.Log().find("Invalid"), std::string::npos) << p.Log();

  // The port opens again: the once request goes out again.
  List event;
  event.Set(ZYM_PARAM_EVENT_TYPE, Value::Text("PORT-OPEN"));
  EXPECT_EQ(p.Command(ZYM_CMD_EVENT, event), 0);
  const size_t before = std::count(gOutstation.reads.begin(), gOutstation.reads.end(), "1401");
  run(10);
  EXPECT_EQ(std::count(gOutstation.reads.begin(), gOutstation.reads.end(), "1401"), static_cast<long>(before + 1));
  EXPECT_EQ(p.Command(ZYM_CMD_UNLOAD), 0);
}

}  // namespace
