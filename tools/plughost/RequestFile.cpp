#include "RequestFile.h"

#include <pugixml.hpp>

#include <algorithm>

#include "dnp3/ConfigValues.h"
#include "dnp3/MasterSettings.h"
#include "dnp3/RequestConfig.h"

namespace plughost {

namespace {

constexpr const char* kRootName = "MODBUSRTUQUERY";
constexpr const char* kPollUnits = "PollUnits";
constexpr const char* kResponse = "Response";  // the options form's branch, not read

// The line of the text at offset, counted from 1.
long LineAt(const std::string& xml, ptrdiff_t offset) {
  const auto at = static_cast<size_t>(std::max<ptrdiff_t>(offset, 0));
  return 1 + std::count(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(std::min(at, xml.size())), '\n');
}

class TRequestFileCheck {
 public:
  TRequestFileCheck(const std::string& xml, const std::string& fileName, std::vector<std::string>& warnings)
      : xml_(xml), fileName_(fileName), warnings_(warnings) {}

  void Root(const pugi::xml_node& root) {
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      if (zym::SameConfigWord(child.name(), zym::kMasterElement))
        Master(child);
      else
        Request(child);
    }
  }

 private:
  void Master(const pugi::xml_node& master) {
    for (const pugi::xml_node& key : master.children())
      if (key.type() == pugi::node_element && !zym::IsMasterKey(key.name())) Unknown(key, "no setting of the Master element");
  }

  void Request(const pugi::xml_node& request) {
    for (const pugi::xml_node& key : request.children()) {
      if (key.type() != pugi::node_element) continue;
      if (!zym::IsRequestKey(key.name())) {
        Unknown(key, "no element of a request");
        continue;
      }
      if (zym::SameConfigWord(key.name(), kResponse)) continue;
      if (zym::SameConfigWord(key.name(), kPollUnits)) Unit(key);
      Request(key);  // read modes and further objects hold keys of their own
    }
  }

  void Unknown(const pugi::xml_node& key, const char* what) {
    Warn(key, "<" + zym::EchoedConfigText(key.name()) + "> is " + what + "; the plug-in leaves it unread");
  }

  void Unit(const pugi::xml_node& key) {
    const std::string_view unit = zym::TrimConfigText(key.text().get());
    if (zym::IsPollUnit(unit)) return;
    Warn(key, "PollUnits \"" + zym::EchoedConfigText(unit) +
                  "\" is no unit, so the interval is taken as milliseconds; the units are S, M and H in "
                  "capitals (MS or nothing for milliseconds)");
  }

  void Warn(const pugi::xml_node& at, const std::string& text) {
    warnings_.push_back(fileName_ + ":" + std::to_string(LineAt(xml_, at.offset_debug())) + ": " + text);
  }

  const std::string& xml_;
  const std::string& fileName_;
  std::vector<std::string>& warnings_;
};

}  // namespace

bool CheckRequestXml(const std::string& xml, const std::string& fileName, std::string& error,
                     std::vector<std::string>* warnings) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    error = fileName + ":" + std::to_string(LineAt(xml, parsed.offset)) + ": not well-formed XML (" +
            parsed.description() + ")";
    return false;
  }
  const pugi::xml_node root = doc.find_node([](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && zym::SameConfigWord(node.name(), kRootName);
  });
  if (!root) {
    error = fileName + ": no MODBUSRTUQUERY element, so there are no requests (see examples/)";
    return false;
  }
  if (warnings) TRequestFileCheck(xml, fileName, *warnings).Root(root);
  return true;
}

}  // namespace plughost
