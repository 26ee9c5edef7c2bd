// The watch over quiet links, driven by a fake tick: each case is a script
// of calls and the transcript of what they reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dnp3/link/LinkKeepAlive.h"
#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

// The operations a script can apply to the watch.
enum class TOp { Track, Heard, Due, Reset };

struct TStep {
  // Tick in milliseconds at which the step is applied.
  uint64_t At;
  TOp Op;
  uint16_t Address = 0;    // Track, Heard
  uint32_t TimeoutMs = 0;  // Track
};

// Tracks a link with a 5000 ms timeout unless another is given.
TStep Track(uint64_t at, uint16_t address, uint32_t timeoutMs = 5000) { return {at, TOp::Track, address, timeoutMs}; }
TStep Heard(uint64_t at, uint16_t address) { return {at, TOp::Heard, address}; }
TStep Due(uint64_t at) { return {at, TOp::Due}; }
TStep Reset(uint64_t at) { return {at, TOp::Reset}; }

// Due returns UINT64_MAX when nothing is scheduled.
std::string NextText(uint64_t next) { return next == UINT64_MAX ? "never" : std::to_string(next); }

// One line per Due (its actions and next tick) and per Heard that ends a
// silence; Heard that ends none, Track and Reset add nothing.
std::string Transcript(uint32_t periodMs, const std::vector<TStep>& steps) {
  // Each transcript starts from a fresh watch.
  TLinkKeepAlive watch;
  // The same vector is handed to every Due and printed whole after each call.
  std::vector<TKeepAliveAction> actions;
  std::string transcript;
  for (const TStep& s : steps) {
    const std::string at = std::to_string(s.At) + ":";
    switch (s.Op) {
      case TOp::Track: watch.Track(s.Address, s.TimeoutMs, s.At); break;
      case TOp::Reset: watch.Reset(s.At); break;
      case TOp::Heard:
        // Heard yields a value only when the frame ends a reported silence; the value is the time
        // since the link's last frame.
        if (const auto silence = watch.Heard(s.Address, s.At))
          transcript += at + " back " + std::to_string(s.Address) + " after " + std::to_string(*silence) + "\n";
        break;
      case TOp::Due: {
        const uint64_t next = watch.Due(s.At, periodMs, actions);
        transcript += at;
        for (const TKeepAliveAction& a : actions) {
          if (a.Act == TKeepAliveAct::AskLinkStatus)
            transcript += " ask " + std::to_string(a.Address);
          else
            transcript += " silent " + std::to_string(a.Address) + " " + std::to_string(a.WaitedMs);
        }
        transcript += " next " + NextText(next) + "\n";
        break;
      }
    }
  }
  return transcript;
}

// Read from the transcripts: a link is asked once a full period has passed since its last frame or
// since Track. The next tick after asking is the ask plus the link's timeout. With no frame by
// then, the silence is reported with the time waited, and the next ask comes a period after the
// last one. After a report, later asks schedule no timeout tick.
TEST(LinkKeepAlive, AsksQuietLinksAndReportsEachSilenceOnce) {
  // In the separate-links case, 20 is asked at 90000 and reported at 92000. The next tick, 121000,
  // is the earlier of 10's 61000+60000 and 20's 150000. Frames from 20 then resume at 93000, which
  // is 63000 after its Track at 30000.
  struct Case {
    const char* what;
    // With a 1000 ms period and a 5000 ms timeout, the silence found at 6000 is more than a period
    // after the ask at 1000. So it is reported and asked at once, and the next tick is 7000.
    uint32_t periodMs;
    std::vector<TStep> steps;
    // After Reset at 100000 the next ask falls at 160000. The frame at 130000 reports nothing and
    // moves it to 190000.
    const char* transcript;
  } cases[] = {
      {"a frame starts the period afresh", 60000,
       {Track(0, 10), Heard(30000, 10), Due(60000), Due(90000)},
       "60000: next 90000\n"
       "90000: ask 10 next 95000\n"},
      {"one request a period; an answer keeps the link quiet", 60000,
       {Track(0, 10), Due(60000), Due(61000), Heard(62000, 10), Due(65000), Due(122000)},
       "60000: ask 10 next 65000\n"
       "61000: next 65000\n"
       "65000: next 122000\n"
       "122000: ask 10 next 127000\n"},
      {"no answer: silent once, asked again each period without a second report", 60000,
       {Track(0, 10), Due(60000), Due(65000), Due(70000), Due(125000), Due(130000), Due(185000)},
       "60000: ask 10 next 65000\n"
       "65000: silent 10 5000 next 120000\n"
       "70000: next 120000\n"
       "125000: ask 10 next 185000\n"
       "130000: next 185000\n"
       "185000: ask 10 next 245000\n"},
      {"the first frame after a silence is reported back once; an answer to a request is not", 60000,
       {Track(0, 10), Due(60000), Due(65000), Heard(130000, 10), Heard(131000, 10), Due(190000), Due(195000),
        Heard(196000, 10)},
       "60000: ask 10 next 65000\n"
       "65000: silent 10 5000 next 120000\n"
       "130000: back 10 after 130000\n"
       "190000: next 191000\n"
       "195000: ask 10 next 200000\n"},
      {"period off: nothing, however long the silence", kKeepAliveOff,
       {Track(0, 10), Due(60000), Due(10000000), Heard(10000001, 10)},
       "60000: next never\n"
       "10000000: next never\n"},
      {"an address nobody tracks is never asked nor reported", 60000,
       {Heard(1000, 7), Due(60000)},
       "60000: next never\n"},
      {"outstations are watched each on its own, with its own timeout", 60000,
       {Track(0, 10), Track(30000, 20, 2000), Due(60000), Heard(61000, 10), Due(65000), Due(90000), Due(92000),
        Heard(93000, 20)},
       "60000: ask 10 next 65000\n"
       "65000: next 90000\n"
       "90000: ask 20 next 92000\n"
       "92000: silent 20 2000 next 121000\n"
       "93000: back 20 after 63000\n"},
      {"a reopened port starts every link afresh and closes no silence", 60000,
       {Track(0, 10), Due(60000), Due(65000), Reset(100000), Due(120000), Heard(130000, 10), Due(160000)},
       "60000: ask 10 next 65000\n"
       "65000: silent 10 5000 next 120000\n"
       "120000: next 160000\n"
       "160000: next 190000\n"},
      {"a timeout no shorter than the period: reported, then asked again at once", 1000,
       {Track(0, 10, 5000), Due(1000), Due(6000), Due(7000)},
       "1000: ask 10 next 6000\n"
       "6000: silent 10 5000 ask 10 next 7000\n"
       "7000: ask 10 next 8000\n"},
      {"an answer to a long wait brings the next request forward", 1000,
       {Track(0, 10, 5000), Due(1000), Heard(1100, 10), Due(2100)},
       "1000: ask 10 next 6000\n"
       "2100: ask 10 next 7100\n"},
      {"tracking a known address keeps its state, with the new timeout", 60000,
       {Track(0, 10), Due(60000), Track(61000, 10, 1000), Due(61000)},
       "60000: ask 10 next 65000\n"
       "61000: silent 10 1000 next 120000\n"},
  };
  // The case's description is printed when its transcript differs.
  for (const Case& c : cases) EXPECT_EQ(Transcript(c.periodMs, c.steps), c.transcript) << c.what;
}

TEST(LinkKeepAlive, TheRequestAndTheLines) {
  // HexText gives spaced upper-case hex. The request goes to 10 from 1 with control 0xC9.
  EXPECT_EQ(test::HexText(RequestLinkStatusFrame(10, 1)), "05 64 05 C9 0A 00 01 00 FE DA");
  EXPECT_EQ(SilentText(10, 5000), "Link to 10 silent: no LINK STATUS within 5000 ms");
  // The silence is a 64-bit count of milliseconds and is printed in full.
  EXPECT_EQ(BackText(65535, 5000000000), "Link to 65535 back after 5000000000 ms of silence");
}

}  // namespace
}  // namespace zym
