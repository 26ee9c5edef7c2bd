// plughost stopping while it polls many outstations as fast as they answer:
// by Ctrl-C, SIGTERM, SIGHUP, --duration and --count, fifty times. Each stop ends the
// program with exit code 0, whole lines on stdout and a bounded peak of
// memory; a signal ends it in well under the safety net's time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "EndToEnd.h"

namespace e2e {
namespace {

constexpr int kSources = 20;
constexpr int kStops = 50;
// Far above what plughost needs (some megabytes; some tens under a
// sanitizer's shadow memory), far below a queue that grows with the rate of
// packets.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long kRssBoundKb = 256 * 1024;
#else
constexpr long kRssBoundKb = 64 * 1024;
#endif
// A stop that takes longer than this failed, whatever the load of the
// machine: far above a stop's usual tenth of a second (seconds under a
// sanitizer on a busy machine), far below the safety net and the connect
// timeout that a stop must not wait for.
constexpr double kStopBoundSeconds = 20;

std::string FastPoll() {
  return RequestFile("fast.xml", {Request({{"Enabled", "1"},
                                           {"Address", "10"},
                                           {"Memory", "1E01"},
                                           {"Addr2", "1"},
                                           {"Start", "0"},
                                           {"End", "3"},
                                           {"MethodPoll", "1"},
                                           {"PollInterval", "0"},
                                           {"Timeout", "3000"}})});
}

std::string SourcesFor(const std::string& endpoint) {
  std::string text = "# one line per outstation connection\n";
  for (int i = 0; i < kSources; ++i) text += "meter-" + std::to_string(i) + " tcp=" + endpoint + "\n";
  return WriteText("stop-sources.txt", text);
}

// The answers of every data source together, from the closing counters
// (printed at --log-level info); -1 when they are not all there.
long AnswersOf(const std::string& err) {
  static const std::regex counters(R"(\): \d+ polls, (\d+) answers,)");
  long answers = 0;
  int lines = 0;
  for (std::sregex_iterator it(err.begin(), err.end(), counters), end; it != end; ++it, ++lines)
    answers += std::stol((*it)[1]);
  return lines == kSources ? answers : -1;
}

// Every line of the output is a whole packet.
void ExpectWholePackets(const std::string& out) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n') << "the last line is cut off";
  const auto lines = static_cast<size_t>(std::count(out.begin(), out.end(), '\n'));
  EXPECT_EQ(ParsePackets(out).size(), lines) << "a line that is not a packet";
}

TEST(Stopping, EveryWayOfStoppingEndsCleanlyAtFullRate) {
  REQUIRE_MODULE();
  TSimulator sim({"--outstations", std::to_string(kSources)});
  const std::vector<std::string> base = {"--sources", SourcesFor(sim.Endpoint()), "--config", FastPoll(),
                                         "--log-level", "warning"};
  struct TWay {
    const char* name;
    std::vector<std::string> more;
    int signal;
    uint64_t count;  // packets expected exactly, 0: any number
  };
  const TWay ways[] = {
      {"Ctrl-C", {}, SIGINT, 0},
      {"SIGTERM", {}, SIGTERM, 0},
      {"SIGHUP", {}, SIGHUP, 0},
      {"--duration", {"--duration", "1", "--log-level", "info"}, 0, 0},
      {"--count", {"--count", "500"}, 0, 500},
      {"--count with two loop threads", {"--count", "300", "--threads", "2"}, 0, 300},
  };
  for (int stop = 0; stop < kStops; ++stop) {
    const TWay& way = ways[stop % std::size(ways)];
    SCOPED_TRACE(std::string(way.name) + ", stop " + std::to_string(stop + 1));
    std::vector<std::string> args = base;
    args.insert(args.end(), way.more.begin(), way.more.end());
    args.insert(args.begin(), PLUGHOST_PATH);
    // A signal comes once some packets are out: plughost is then polling.
    const TRun run = way.signal ? RunAndSignal(args, way.signal, 64 * 1024, 60) : e2e::Run(args, 60);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    if (run.Out.empty() && !way.signal && !way.count) {
      // The duration counts from the opening of the ports: on a machine
      // busy with other work (a sanitizer's slower start) it may end before
      // the first answer, a clean stop with nothing to print.
      EXPECT_EQ(AnswersOf(run.Err), 0) << "answers that were never printed\n" << run.Err;
      EXPECT_EQ(run.Err.find("error:"), std::string::npos) << run.Err;
      continue;
    }
    ExpectWholePackets(run.Out);
    if (way.count) {
      EXPECT_EQ(ParsePackets(run.Out).size(), way.count);
    }
    if (way.signal) {
      EXPECT_LT(run.StopSeconds, kStopBoundSeconds);
    }
    EXPECT_GT(run.MaxRssKb, 0) << "the memory was never seen";
    EXPECT_LT(run.MaxRssKb, kRssBoundKb);
    EXPECT_EQ(run.Err.find("error:"), std::string::npos) << run.Err;
  }
}

// A TCP connect that the outstation never answers, at start-up and during a
// reconnect, with a connect timeout far beyond the stop: the stop comes
// first all the same.
TEST(Stopping, AConnectWaitingForItsAnswerDelaysNoStop) {
  REQUIRE_MODULE();
  const std::string config = FastPoll();
  struct TWay {
    const char* name;
    bool reconnect;  // the first connect is answered, the second waits
    int signal;
    std::vector<std::string> more;
  };
  const TWay ways[] = {
      {"Ctrl-C at start-up", false, SIGINT, {}},
      {"SIGTERM at start-up", false, SIGTERM, {}},
      {"--duration at start-up", false, 0, {"--duration", "0.5"}},
      {"Ctrl-C during a reconnect", true, SIGINT, {}},
      {"--duration during a reconnect", true, 0, {"--duration", "1.5"}},
  };
  for (const TWay& way : ways) {
    SCOPED_TRACE(way.name);
    TUnansweringPeer peer(way.reconnect);
    std::vector<std::string> args = {PLUGHOST_PATH, "--tcp", peer.Endpoint(), "--config", config,
                                     "--connect-timeout", "600"};
    args.insert(args.end(), way.more.begin(), way.more.end());
    const TRun run = way.signal ? RunAndSignalWhen(args, way.signal, [&](const TRun&) { return peer.ConnectWaiting(); }, 30)
                                : e2e::Run(args, 30);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    if (way.signal) {
      EXPECT_LT(run.StopSeconds, kStopBoundSeconds);
    }
    if (way.reconnect) {
      EXPECT_NE(run.Err.find("closed by the other side; reconnecting"), std::string::npos) << run.Err;
    }
    EXPECT_EQ(run.Err.find("error:"), std::string::npos) << run.Err;
  }
}

}  // namespace
}  // namespace e2e
