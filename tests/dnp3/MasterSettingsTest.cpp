// The master's own settings in the request file, and the octets of the
// requests it sends on its own.
#include <gtest/gtest.h>

#include "dnp3/config/RequestConfig.h"
#include "dnp3/master/MasterRequests.h"
#include "dnp3/master/MasterSettings.h"
#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

// Puts the master's elements into a root that also holds one request, so each case can be read
// both as settings and as a request file.
std::string File(const std::string& master) {
  return "<MODBUSRTUQUERY>" + master + "<Request><Memory>1E01</Memory></Request></MODBUSRTUQUERY>";
}

TEST(MasterSettings, ReadFromTheRequestFile) {
  // Each expected value changes only the fields its case sets; every other field keeps its
  // default.
  TMasterSettings all;
  all.ClearRestart = true;
  all.TimeSync = TTimeSync::NonLan;
  all.EventsOnIin = true;
  all.Integrity = true;
  // The list "1, 2,3" sets one bit per class, bit n for class n: 0x02 | 0x04 | 0x08 = 0x0E. Class
  // 2 alone gives 0x04 below.
  all.UnsolicitedClasses = 0x0E;
  // KeepAlive is written in seconds and kept in milliseconds: 30 becomes 30000, and the longest,
  // 86400, becomes 86400000.
  all.KeepAliveMs = 30000;
  TMasterSettings quietLinksUnasked;
  quietLinksUnasked.KeepAliveMs = kKeepAliveOff;
  TMasterSettings dailyKeepAlive;
  dailyKeepAlive.KeepAliveMs = 86400000;
  TMasterSettings lan;
  lan.TimeSync = TTimeSync::Lan;
  TMasterSettings restartOnly;
  restartOnly.ClearRestart = true;
  TMasterSettings classTwo;
  classTwo.UnsolicitedClasses = 0x04;
  struct Case {
    const char* what;
    std::string file;
    TMasterSettings expected;
    const char* warning;  // a part of the warning, or "" for none
  } cases[] = {
      {"no element: all off", File(""), {}, ""},
      {"everything on",
       File("<Master><ClearRestart>1</ClearRestart><TimeSync>non-LAN</TimeSync><EventsOnIin>1</EventsOnIin>"
            "<Integrity>1</Integrity><UnsolicitedClasses>1, 2,3</UnsolicitedClasses><KeepAlive>30</KeepAlive>"
            "</Master>"),
       all, ""},
      {"keep-alive off", File("<Master><KeepAlive> 0 </KeepAlive></Master>"), quietLinksUnasked, ""},
      {"the longest keep-alive", File("<Master><KeepAlive>86400</KeepAlive></Master>"), dailyKeepAlive, ""},
      {"an empty keep-alive keeps its default", File("<Master><KeepAlive/></Master>"), {}, ""},
      {"a keep-alive with a unit", File("<Master><KeepAlive>60s</KeepAlive></Master>"), {},
       "KeepAlive \"60s\" is not a number of seconds from 0 (off) to 86400; it stays at 60"},
      {"a keep-alive below none", File("<Master><KeepAlive>-1</KeepAlive></Master>"), {}, "it stays at 60"},
      {"a keep-alive beyond a day", File("<Master><KeepAlive>86401</KeepAlive></Master>"), {}, "it stays at 60"},
      {"words in any case, blanks around them", File("<master><timesync> lan </timesync></master>"), lan, ""},
      {"one class", File("<Master><UnsolicitedClasses>2</UnsolicitedClasses></Master>"), classTwo, ""},
      {"check boxes as the options form writes them",
       File("<Master><ClearRestart check=\"2\"/><EventsOnIin check=\"0\"/></Master>"), restartOnly, ""},
      {"a switch that is no 0 or 1", File("<Master><ClearRestart>yes</ClearRestart></Master>"), {},
       "ClearRestart \"yes\" is not 0 or 1"},
      {"an unknown time sync", File("<Master><TimeSync>GPS</TimeSync></Master>"), {}, "off, non-LAN or LAN"},
      {"a class that does not exist", File("<Master><UnsolicitedClasses>1,4</UnsolicitedClasses></Master>"), {},
       "none or a list of 1, 2, 3"},
      {"a long bad value is cut", File("<Master><TimeSync>" + std::string(5000, 'x') + "</TimeSync></Master>"), {},
       "xxx...\" is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string logged;
    // Warnings reach the callback line by line; joining them lets one search find the expected
    // part wherever it falls.
    const TMasterSettings read = ParseMasterSettings(c.file, [&](const std::string& line) { logged += line; });
    EXPECT_EQ(read, c.expected);
    // When a warning is expected, the whole log must stay under 200 characters; the 5000-character
    // value meets this only by being echoed cut, as "xxx...". A rejected value leaves its field at
    // the default, so these cases expect {}.
    if (*c.warning) {
      EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
      EXPECT_LT(logged.size(), 200u);
    } else {
      EXPECT_EQ(logged, "");
    }
    // With no reporter, the same text read as a request file must still give only its one request,
    // so the Master element is never taken for one.
    EXPECT_EQ(ParseRequestConfig(c.file, {}).size(), 1u) << "the element is no request";
  }
}

// What Any says decides whether the queue gets duty requests at all: the
// keep-alive, on by default and no request of the queue, must not switch
// them on, nor its absence off.
TEST(MasterSettings, TheKeepAliveIsNoDuty) {
  TMasterSettings plain;
  // 60000 is the 60 seconds that the KeepAlive warnings say a bad value stays at.
  EXPECT_EQ(plain.KeepAliveMs, 60000u) << "on by default, a request file of an earlier version included";
  // Any ignores KeepAliveMs, whether on or off; a single duty such as Integrity is enough to make
  // it true.
  EXPECT_FALSE(plain.Any());
  plain.KeepAliveMs = kKeepAliveOff;
  EXPECT_FALSE(plain.Any());
  plain.Integrity = true;
  EXPECT_TRUE(plain.Any());
}

// The expected octets begin with the function code and carry no application control octet, as the
// one-octet delay measure shows. Class masks use bit n for class n, and class n is read as object
// 3C with variation n + 1 and qualifier 06; the integrity read appends 3C 01 after the event
// classes.
TEST(MasterRequests, Octets) {
  struct Case {
    const char* what;
    std::vector<uint8_t> apdu;
    const char* octets;
  } cases[] = {
      {"clear the restart bit", ClearRestartApdu(), "02 50 01 00 07 07 00"},
      {"integrity poll", ClassReadApdu(kAllEventClasses, true), "01 3C 02 06 3C 03 06 3C 04 06 3C 01 06"},
      {"class 3 events", ClassReadApdu(0x08, false), "01 3C 04 06"},
      {"unsolicited off", UnsolicitedApdu(false, kAllEventClasses), "15 3C 02 06 3C 03 06 3C 04 06"},
      {"unsolicited on for class 1", UnsolicitedApdu(true, 0x02), "14 3C 02 06"},
      {"delay measure", DelayMeasureApdu(), "17"},
      {"record current time", RecordCurrentTimeApdu(), "18"},
      {"write the time", WriteTimeApdu(false, 0x0123456789AB), "02 32 01 07 01 AB 89 67 45 23 01"},
      {"write the recorded time", WriteTimeApdu(true, 1), "02 32 03 07 01 01 00 00 00 00 00"},
  };
  // WriteTimeApdu sends the 48-bit time low octet first, so 0x0123456789AB goes out as AB 89 67 45
  // 23 01. The recorded-time flag turns variation 01 into 03.
  for (const Case& c : cases) EXPECT_EQ(test::HexText(c.apdu), c.octets) << c.what;
}

// Each fragment has four header octets, then object 52 (0x34) with qualifier 07 (one-octet count)
// or 08 (two-octet count), a count, and a two-octet value low octet first. Variation 2 is taken as
// milliseconds, so 2C 01 gives 300; variation 1 is seconds, so 02 00 gives 2000. A missing or
// other object, a value cut short or a count of 0 give nothing.
TEST(MasterRequests, DelayOfTheAnswer) {
  struct Case {
    const char* what;
    std::vector<uint8_t> fragment;
    std::optional<uint32_t> delay;
  } cases[] = {
      {"fine delay", {0xC0, 0x81, 0, 0, 52, 2, 0x07, 1, 0x2C, 0x01}, 300},
      {"coarse delay in seconds", {0xC0, 0x81, 0, 0, 52, 1, 0x07, 1, 2, 0}, 2000},
      {"two-octet count", {0xC0, 0x81, 0, 0, 52, 2, 0x08, 1, 0, 5, 0}, 5},
      {"no objects", {0xC0, 0x81, 0, 0}, std::nullopt},
      {"another object", {0xC0, 0x81, 0, 0, 50, 1, 0x07, 1, 1, 2, 3, 4, 5, 6}, std::nullopt},
      {"cut short", {0xC0, 0x81, 0, 0, 52, 2, 0x07, 1, 0x2C}, std::nullopt},
      {"a count of none", {0xC0, 0x81, 0, 0, 52, 2, 0x07, 0, 0x2C, 0x01}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FindDelay(c.fragment), c.delay) << c.what;
}

}  // namespace
}  // namespace zym
