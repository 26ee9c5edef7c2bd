// One data source used from several threads at once, as a host does: its
// queue timer ticks on the thread that made it, two host threads deliver
// frames, and another thread sends the port-open event.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ModuleFixture.h"
#include "dnp3/config/RequestConfig.h"
#include "tests/runtime/LoopThread.h"

namespace zym::test {
namespace {

// 30.1 points 0 and 1 from outstation 2 to master 1.
const Bytes kFrame = Hex(
    "05 64 19 44 01 00 02 00 6B A1 C0 C0 81 00 00 1E 01 00 00 01 01 00 00 00 00 01 14 8D 01 00 00 00 17 3D");

// Frees the communicator on the thread that owns its timer.
constexpr uint32_t kFreePort = 0x8001;
zymLRESULT OwnerProc(zymHWND, uint32_t message, zymWPARAM, zymLPARAM lParam, void*) {
  if (message == kFreePort) delete reinterpret_cast<TSerialPortDM*>(lParam);
  return 0;
}

class Concurrency : public ModuleFixture {};

TEST_F(Concurrency, DeliveriesTicksAndEventsTogether) {
  tick.StepOnEveryRead(1);  // the queue timer comes due while its thread pumps
  zymHWND ownerWindow = 0;
  LoopThread owner([&] {
    ownerWindow = zymCreateWindow(&OwnerProc, nullptr);
    auto* c = new TSerialPortDM(module.get(), 9, "shared", "shared port");
    // A polled request keeps the queue busy; a listening one takes every frame.
    c->SetRequests(ParseRequestConfig(
        ConfigXml({RequestXml("<Memory>1E01</Memory><MethodPoll>1</MethodPoll><PollInterval>5</PollInterval>"
                              "<Timeout>3</Timeout>"),
                   RequestXml("<Enabled>0</Enabled><Address>0</Address><Memory>1E01</Memory>")}),
        {}));
    c->UpdateQueueTimer();
    port = c;
  });
  constexpr int kFrames = 300;
  auto deliver = [&](TzymParamsList& rows) {
    TPluginCallRec call{};
    call.StructSize = sizeof call;
    call.Result.Kind = dkListObject;
    call.Result.Ptr = reinterpret_cast<uintptr_t>(&rows);
    for (int i = 0; i < kFrames; ++i) {
      port->ReceiveData(kFrame.data(), static_cast<int32_t>(kFrame.size()), &call);
      if (call.Data.Kind == dkBuffer) std::free(reinterpret_cast<void*>(call.Data.Ptr));
      call.Data = {};
    }
  };
  TzymParamsList rowsA, rowsB;
  std::thread a(deliver, std::ref(rowsA));
  std::thread b(deliver, std::ref(rowsB));
  for (int i = 0; i < 20; ++i) {
    int32_t result = 0;
    module->zymPluginEvent(*module, "PORT-OPEN", result, &rec);
    std::this_thread::yield();
  }
  // The queue sends a few requests meanwhile (a minute of the real clock at
  // most, so that a stuck queue fails the test).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (port->RequestCounter() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  a.join();
  b.join();
  auto countRows = [](const TzymParamsList& list) {
    int rows = 0;
    for (int i = 0; i < list.Count(); ++i) rows += list.GetItem(i)->IsRowMarker() ? 1 : 0;
    return rows;
  };
  // Every frame of either thread is decoded once, none is lost or doubled.
  EXPECT_EQ(countRows(rowsA), kFrames);
  EXPECT_EQ(countRows(rowsB), kFrames);
  EXPECT_GE(port->RequestCounter(), 3u) << "the queue ran meanwhile";
  zymSendMessageTimeout(ownerWindow, kFreePort, 0, reinterpret_cast<zymLPARAM>(port), ZYM_INFINITE, nullptr);
  port = nullptr;
  owner.Stop();
}

}  // namespace
}  // namespace zym::test
