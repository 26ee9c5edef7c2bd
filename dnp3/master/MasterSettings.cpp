/*
 * Reads the master's duty switches from the request file. The XML is parsed, the root element is
 * found at any depth, and the last child of it named Master is read key by key. When a setting's
 * element is absent, its reader returns the off value or the default. A warning goes through the
 * log when the text is not one the reader knows.
 */
#include "dnp3/master/MasterSettings.h"

#include "base/zymFormat.h"
#include "dnp3/config/ConfigValues.h"
#include "platform/xml/XmlTree.h"

namespace zym {

namespace {

constexpr std::string_view kRootName = "MODBUSRTUQUERY";
constexpr std::string_view kMasterKeys[] = {"ClearRestart", "TimeSync", "EventsOnIin", "Integrity",
                                            "UnsolicitedClasses", "KeepAlive"};

// A day: a longer silence is no keep-alive any more.
constexpr int32_t kLongestKeepAliveS = 86400;

void Warn(const TConfigErrorLog& log, std::string_view key, std::string_view text, std::string_view expected,
          const char* outcome = "it stays off") {
  // An empty log drops the warnings, and the settings come out the same.
  if (!log) return;
  log(Format("Master setting %.*s \"%s\" is not %.*s; %s", static_cast<int>(key.size()), key.data(),
             EchoedConfigText(text).c_str(), static_cast<int>(expected.size()), expected.data(), outcome));
}

// "1" or "0", or a check box as the options form writes it.
bool ReadSwitch(const TXmlElement& master, std::string_view key, const TConfigErrorLog& log) {
  const TXmlElement e = master.FindDescendant(key);
  if (!e) return false;
  const std::string_view text = TrimConfigText(e.Text());
  // Empty text, 0 and 1 pass silently. Anything else warns, and the value is still what
  // ReadConfigBool makes of it.
  if (!text.empty() && text != "0" && text != "1") Warn(log, key, text, "0 or 1");
  return ReadConfigBool(e, false);
}

TTimeSync ReadTimeSync(const TXmlElement& master, const TConfigErrorLog& log) {
  const TXmlElement e = master.FindDescendant("TimeSync");
  if (!e) return TTimeSync::Off;
  const std::string text(TrimConfigText(e.Text()));
  if (SameConfigWord(text, "non-LAN")) return TTimeSync::NonLan;
  if (SameConfigWord(text, "LAN")) return TTimeSync::Lan;
  if (!text.empty() && !SameConfigWord(text, "off")) Warn(log, "TimeSync", text, "off, non-LAN or LAN");
  return TTimeSync::Off;
}

uint8_t ReadClasses(const TXmlElement& master, const TConfigErrorLog& log) {
  const TXmlElement e = master.FindDescendant("UnsolicitedClasses");
  if (!e) return 0;
  const std::string_view text = TrimConfigText(e.Text());
  uint8_t classes = 0;
  // Each listed class sets bit n for class n, as IIN1 carries them, so "1,3" gives 0x0A. Empty
  // parts and "none" are passed over. Any other part warns, and the whole list is dropped.
  for (const std::string& part : SplitConfigList(std::string(text))) {
    if (part == "1" || part == "2" || part == "3") {
      classes |= static_cast<uint8_t>(1u << (part[0] - '0'));
    } else if (!part.empty() && part != "none") {
      Warn(log, "UnsolicitedClasses", text, "none or a list of 1, 2, 3");
      return 0;
    }
  }
  return classes;
}

// Whole seconds; an empty element, like none, keeps the default.
uint32_t ReadKeepAlive(const TXmlElement& master, const TConfigErrorLog& log) {
  const TXmlElement e = master.FindDescendant("KeepAlive");
  if (!e) return kDefaultKeepAliveMs;
  const std::string_view text = TrimConfigText(e.Text());
  if (text.empty()) return kDefaultKeepAliveMs;
  const std::optional<int32_t> seconds = ParseConfigInt(text);
  // 0 gives kKeepAliveOff, and 86400 s is 86400000 ms, well within 32 bits. A negative, too large
  // or unparsable value warns and keeps 60 s.
  if (seconds && *seconds >= 0 && *seconds <= kLongestKeepAliveS) return static_cast<uint32_t>(*seconds) * 1000u;
  Warn(log, "KeepAlive", text, Format("a number of seconds from 0 (off) to %d", kLongestKeepAliveS),
       Format("it stays at %u", kDefaultKeepAliveMs / 1000u).c_str());
  return kDefaultKeepAliveMs;
}

}  // namespace

bool IsMasterKey(std::string_view name) {
  for (const std::string_view key : kMasterKeys)
    if (SameConfigWord(name, key)) return true;
  return false;
}

TMasterSettings ParseMasterSettings(std::string_view text, const TConfigErrorLog& log) {
  TMasterSettings settings;
  const TXmlTree tree = TXmlTree::Parse(text);
  const TXmlElement root = tree.Document().FindDescendant(kRootName);
  // Without a root or a Master element, every duty stays off and the keep-alive stays at its
  // default.
  if (!root) return settings;
  TXmlElement master;
  for (const TXmlElement& child : root.Children())
    if (SameConfigWord(child.Name(), kMasterElement)) master = child;
  if (!master) return settings;
  settings.ClearRestart = ReadSwitch(master, "ClearRestart", log);
  settings.TimeSync = ReadTimeSync(master, log);
  settings.EventsOnIin = ReadSwitch(master, "EventsOnIin", log);
  settings.Integrity = ReadSwitch(master, "Integrity", log);
  settings.UnsolicitedClasses = ReadClasses(master, log);
  settings.KeepAliveMs = ReadKeepAlive(master, log);
  return settings;
}

}  // namespace zym
