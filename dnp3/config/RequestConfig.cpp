#include "dnp3/config/RequestConfig.h"

#include <algorithm>
#include <limits>

#include "base/zymFormat.h"
#include "dnp3/config/ConfigValues.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/master/MasterSettings.h"
#include "dnp3/master/RequestBuilder.h"
#include "platform/xml/XmlTree.h"

namespace zym {

namespace {

constexpr std::string_view kRootName = "MODBUSRTUQUERY";
// A further object of the same READ inside a request element.
constexpr std::string_view kObjectElement = "Object";
constexpr uint16_t kDefaultMemory = 0x0101;
constexpr int32_t kDefaultAddress = 2;
constexpr int32_t kDefaultEnd = 1;
constexpr int32_t kDefaultPollInterval = 1000;
constexpr int32_t kDefaultTimeout = 10000;
constexpr int32_t kNoIndex = -1;

// Read-mode check boxes in the order they are tested, with their qualifier.
struct TReadMode {
  std::string_view Key;
  uint8_t Qualifier;
};
constexpr TReadMode kReadModes[] = {
    {"Addr2", kQualifierStartStop},
    {"Addr3", kQualifierVirtualRange},
    {"Addr4", kQualifierQuantity},
    {"Addr5", kQualifierIndexList},
};

struct TPollUnit {
  std::string_view Key;
  uint32_t Milliseconds;
};
constexpr TPollUnit kPollUnits[] = {{"S", 1000}, {"M", 60000}, {"H", 3600000}};
constexpr std::string_view kMillisecondUnit = "MS";  // the options form's, read as any other text

// Element names of a request beyond the read modes: those read, then those
// only the options form writes.
constexpr std::string_view kRequestKeys[] = {
    "Enabled", "Address", "Memory", "Start", "End", "Names", "MethodPoll", "PollInterval", "PollUnits", "Timeout",
    kObjectElement, "AddrType", "Addr1", "RequestMethod", "MethodOnce", "Response"};

// The keys of one request element, each the first descendant of its name.
// Values are read without the blanks and line breaks around them, as a
// pretty-printed text has them; a number that still cannot be read keeps
// its default, with a warning line naming the request and the key.
class TRequestElement {
 public:
  TRequestElement(const TXmlElement& element, int position, const TConfigErrorLog& log)
      : element_(element), position_(position), log_(log) {
    const std::string* caption = element_.Attribute("caption");
    captionGiven_ = caption != nullptr;
    caption_ = caption ? *caption : Format("Request #%d", position);
  }

  const std::string& Caption() const { return caption_; }
  bool CaptionGiven() const { return captionGiven_; }
  // A key of this request or object, not of the further objects inside it.
  TXmlElement Find(std::string_view key) const { return element_.FindDescendantOutside(key, kObjectElement); }
  // The further objects of the request, in document order.
  std::vector<TXmlElement> Objects() const {
    std::vector<TXmlElement> objects;
    for (const TXmlElement& child : element_.Children())
      if (SameConfigWord(child.Name(), kObjectElement)) objects.push_back(child);
    return objects;
  }
  std::string Text(std::string_view key, std::string_view defaultText) const {
    const TXmlElement e = Find(key);
    return std::string(e ? TrimConfigText(e.Text()) : defaultText);
  }
  int32_t Int(std::string_view key, int32_t defaultValue) const { return Int(Find(key), key, defaultValue); }
  // The number of Element (named Key), or the default when there is none.
  int32_t Int(const TXmlElement& element, std::string_view key, int32_t defaultValue) const {
    if (!element) return defaultValue;
    return Number(key, TrimConfigText(element.Text()), "", defaultValue, std::to_string(defaultValue));
  }
  // The number that Prefix + Text reads as; an empty text is the default
  // without a warning, the key being as good as absent.
  int32_t Number(std::string_view key, std::string_view text, std::string_view prefix, int32_t defaultValue,
                 const std::string& defaultText) const {
    if (text.empty()) return defaultValue;
    if (const std::optional<int32_t> value = ParseConfigInt(std::string(prefix) + std::string(text))) return *value;
    if (log_)
      log_(Format("Request %d \"%s\": %.*s \"%s\" is no number; %s is used", position_,
                  EchoedConfigText(caption_).c_str(), static_cast<int>(key.size()), key.data(),
                  EchoedConfigText(text).c_str(), defaultText.c_str()));
    return defaultValue;
  }
  bool Bool(std::string_view key, bool defaultValue) const { return ReadConfigBool(Find(key), defaultValue); }

  // A read mode's own values sit under its check box; texts written without
  // that nesting have them directly under the request.
  TXmlElement FindModeValue(const TXmlElement& mode, std::string_view key) const {
    const TXmlElement own = mode ? mode.FindDescendant(key) : TXmlElement{};
    return own ? own : Find(key);
  }

 private:
  TXmlElement element_;
  int position_;
  const TConfigErrorLog& log_;
  std::string caption_;
  bool captionGiven_ = false;
};

uint16_t ReadMemory(const TRequestElement& r) {
  const TXmlElement memory = r.Find("Memory");
  if (!memory) return kDefaultMemory;
  return static_cast<uint16_t>(
      r.Number("Memory", TrimConfigText(memory.Text()), "$", kDefaultMemory, "0101"));
}

void ReadStart(TRequestParameters& p, const TRequestElement& r, const TXmlElement& start) {
  const std::string text = start ? std::string(TrimConfigText(start.Text())) : "0";
  p.StartText = text;
  if (text.find(',') == std::string::npos) {
    p.Start = r.Number("Start", text, "", 0, "0");
    p.Indexes = {p.Start};
    return;
  }
  for (const std::string& part : SplitConfigList(text)) {
    const int32_t index = ReadConfigInt(part, kNoIndex);
    if (index != kNoIndex) p.Indexes.push_back(index);
  }
  if (p.Indexes.empty()) p.Indexes = {0};
  p.Start = p.Indexes.front();
}

// The first ticked read mode's check box element, setting the qualifier.
TXmlElement ReadQualifier(TRequestParameters& p, const TRequestElement& r) {
  p.Qualifier = kQualifierAll;
  for (const TReadMode& mode : kReadModes) {
    const TXmlElement box = r.Find(mode.Key);
    if (ReadConfigBool(box, false)) {
      p.Qualifier = mode.Qualifier;
      return box;
    }
  }
  return {};
}

void ReadParameters(TRequestParameters& p, const TRequestElement& r) {
  p.Address = static_cast<uint16_t>(r.Int("Address", kDefaultAddress));
  p.Memory = ReadMemory(r);
  const TXmlElement mode = ReadQualifier(p, r);
  ReadStart(p, r, r.FindModeValue(mode, "Start"));
  p.End = r.Int(r.FindModeValue(mode, "End"), "End", kDefaultEnd);
  p.Names = SplitConfigList(r.Text("Names", ""));
  const int index = FindDNPObject(p.Memory);
  p.Obj = index >= 0 ? DNPObjects[index] : TDNPValue{p.Memory, {}, {}};
}

// Interval times unit, held at the largest interval the field can carry.
uint32_t PollMilliseconds(uint32_t interval, std::string_view unit) {
  for (const TPollUnit& u : kPollUnits) {
    if (unit != u.Key) continue;
    const uint64_t ms = uint64_t{interval} * u.Milliseconds;
    return static_cast<uint32_t>(std::min<uint64_t>(ms, std::numeric_limits<uint32_t>::max()));
  }
  return interval;
}

std::unique_ptr<TRequestItem> ReadRequest(const TXmlElement& element, int position, const TConfigErrorLog& log) {
  const TRequestElement r(element, position, log);
  auto item = std::make_unique<TRequestItem>();
  item->Enabled = r.Bool("Enabled", true);
  item->Caption = r.Caption();
  item->CaptionGiven = r.CaptionGiven();
  ReadParameters(item->Params, r);
  for (const TXmlElement& object : r.Objects()) {
    TRequestParameters& more = item->Params.MoreObjects.emplace_back();
    ReadParameters(more, TRequestElement(object, position, log));
  }
  item->MethodPoll = r.Bool("MethodPoll", false);
  item->PollInterval = PollMilliseconds(static_cast<uint32_t>(r.Int("PollInterval", kDefaultPollInterval)),
                                        r.Text("PollUnits", ""));
  item->Timeout = static_cast<uint32_t>(r.Int("Timeout", kDefaultTimeout));
  return item;
}

void CheckFitsOneFrame(TRequestItem& item, int position, const TConfigErrorLog& log) {
  const size_t length = ReadUserDataLength(item.Params);
  if (length <= kMaxLinkUserData) return;
  item.TooLongForFrame = true;
  if (log)
    log(Format("Request %d \"%s\" is not sent: its %d octets of user data exceed the %d one frame carries",
               position, EchoedConfigText(item.Caption).c_str(), static_cast<int>(length),
               static_cast<int>(kMaxLinkUserData)));
}

}  // namespace

bool IsRequestKey(std::string_view name) {
  for (const std::string_view key : kRequestKeys)
    if (SameConfigWord(name, key)) return true;
  for (const TReadMode& mode : kReadModes)
    if (SameConfigWord(name, mode.Key)) return true;
  return false;
}

bool IsPollUnit(std::string_view unit) {
  if (unit.empty() || unit == kMillisecondUnit) return true;
  for (const TPollUnit& u : kPollUnits)
    if (unit == u.Key) return true;
  return false;
}

TRequestList ParseRequestConfig(std::string_view text, const TConfigErrorLog& log) {
  const TXmlTree tree = TXmlTree::Parse(text);
  const TXmlElement root = tree.Document().FindDescendant(kRootName);
  TRequestList requests;
  if (!root) return requests;
  int position = 0;
  for (const TXmlElement& element : root.Children()) {
    if (SameConfigWord(element.Name(), kMasterElement)) continue;  // the master's own settings
    ++position;
    std::unique_ptr<TRequestItem> item = ReadRequest(element, position, log);
    CheckFitsOneFrame(*item, position, log);
    requests.push_back(std::move(item));
  }
  return requests;
}

}  // namespace zym
