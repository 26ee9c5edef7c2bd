#pragma once
// What the end-to-end tests share: the built programs, request lists written
// for a test, the packets plughost prints, and the check that the library
// carries the DNP3 module.
#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"

namespace e2e {

struct TValueOut {
  std::string Name, Type, Value;  // Value as printed; strings without quotes
};

struct TPacketOut {
  std::vector<TValueOut> Values;
  std::string Received;
  // The first value of that name, or "<none>".
  std::string operator[](const std::string& name) const;
};

// The packets of plughost's JSON Lines output.
std::vector<TPacketOut> ParsePackets(const std::string& jsonl);

// A request element from its keys ("Enabled", "Address", "Memory", ...).
std::string Request(const std::map<std::string, std::string>& keys);
// A request list file holding these request elements.
std::string RequestFile(const std::string& name, const std::vector<std::string>& requests);

std::filesystem::path TempFolder();
// Writes a file of the test's folder; returns its path.
std::string WriteText(const std::string& name, const std::string& text);

// Skips a test that needs the plug-in to poll and decode when it cannot.
#define REQUIRE_MODULE()                                             \
  do {                                                               \
    if (!::e2e::ModuleMissing().empty()) GTEST_SKIP() << ::e2e::ModuleMissing(); \
  } while (0)

// An empty text when the library's module is the DNP3 module; otherwise why not.
std::string ModuleMissing();

TRun Plughost(const std::vector<std::string>& args, int limitSeconds = 60);

// The simulator on a free loopback port.
class TSimulator {
 public:
  explicit TSimulator(std::vector<std::string> args = {});
  std::string Endpoint() const;  // "127.0.0.1:PORT"
  std::string Stop() { return process_.Stop(); }
  const std::string& FirstLine() const { return process_.FirstLine(); }

 private:
  TBackground process_;
};

// A socket listening on a free loopback port with room for backlog
// connections that wait to be accepted; port is set to its port.
int ListenOnLoopback(int backlog, int& port);

// A loopback listener that answers no connect: its queue of connections is
// full (room for none, one connection waiting in it), so the kernel drops
// the SYN of a further connect and that connect waits. With serveFirst it
// first takes one connection, fills its queue and then closes that
// connection, so that the reconnect waits.
class TUnansweringPeer {
 public:
  explicit TUnansweringPeer(bool serveFirst = false);
  ~TUnansweringPeer();
  TUnansweringPeer(const TUnansweringPeer&) = delete;
  TUnansweringPeer& operator=(const TUnansweringPeer&) = delete;

  std::string Endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
  // Whether a connect to this peer waits for its answer now, after the
  // first connection was served (with serveFirst).
  bool ConnectWaiting() const;

 private:
  void Fill();

  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> served_{false};
  std::thread server_;
};

}  // namespace e2e
