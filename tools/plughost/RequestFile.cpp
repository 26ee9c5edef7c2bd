/*
 * Checks a request XML file the way the plug-in reads it. The file is parsed as an 8-bit fragment.
 * It fails on malformed XML, on text or a second element beside the document element, or on a
 * missing MODBUSRTUQUERY element; each failure writes a "file:line: text" error. When a warnings
 * list is given, TRequestFileCheck then walks the root and warns about unknown Master settings,
 * unknown request elements, and a PollUnits value that is no unit. Warnings never make the check
 * fail.
 */
#include "RequestFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <string_view>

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

// Blanks at the start of a text.
size_t LeadingBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  // All-blank or empty text returns its size, so IsBlank of empty text is true.
  return first == std::string_view::npos ? text.size() : first;
}

bool IsBlank(std::string_view text) { return LeadingBlanks(text) == text.size(); }

// What the plug-in refuses beside the document element: text, or a second
// element. Null when there is nothing of the kind.
pugi::xml_node BesideTheDocumentElement(const pugi::xml_document& doc) {
  bool element = false;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    const bool text = (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && !IsBlank(node.value());
    if (text || (node.type() == pugi::node_element && element)) return node;
    // The first element passes and only a later one is returned; blank text, comments and other
    // nodes never stop the walk.
    element = element || node.type() == pugi::node_element;
  }
  return {};
}

class TRequestFileCheck {
 public:
  TRequestFileCheck(const std::string& xml, const std::string& fileName, std::vector<std::string>& warnings)
      : xml_(xml), fileName_(fileName), warnings_(warnings) {}

  void Root(const pugi::xml_node& root) {
    for (const pugi::xml_node& child : root.children()) {
      if (child.type() != pugi::node_element) continue;
      // Master is told from request elements with SameConfigWord.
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
      // The Response branch passes IsRequestKey but its contents are not checked.
      if (zym::SameConfigWord(key.name(), kResponse)) continue;
      if (zym::SameConfigWord(key.name(), kPollUnits)) Unit(key);
      // The children of each known key are checked as request keys too, PollUnits included after
      // its unit check.
      Request(key);  // read modes and further objects hold keys of their own
    }
  }

  void Unknown(const pugi::xml_node& key, const char* what) {
    Warn(key, "<" + zym::EchoedConfigText(key.name()) + "> is " + what + "; the plug-in leaves it unread");
  }

  void Unit(const pugi::xml_node& key) {
    // The unit is judged on the trimmed text.
    const std::string_view unit = zym::TrimConfigText(key.text().get());
    if (zym::IsPollUnit(unit)) return;
    Warn(key, "PollUnits \"" + zym::EchoedConfigText(unit) +
                  "\" is no unit, so the interval is taken as milliseconds; the units are S, M and H in "
                  "capitals (MS or nothing for milliseconds)");
  }

  void Warn(const pugi::xml_node& at, const std::string& text) {
    // offset_debug gives the node's octet offset, which LineAt turns into a line.
    warnings_.push_back(fileName_ + ":" + std::to_string(LineAt(xml_, at.offset_debug())) + ": " + text);
  }

  const std::string& xml_;
  const std::string& fileName_;
  std::vector<std::string>& warnings_;
};

}  // namespace

bool CheckRequestXml(const std::string& xml, const std::string& fileName, std::string& error,
                     std::vector<std::string>* warnings) {
  // Read as the plug-in reads it: 8-bit text, as a fragment, so that what
  // lies beside the document element is seen rather than dropped.
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  if (!parsed) {
    error = fileName + ":" + std::to_string(LineAt(xml, parsed.offset)) + ": not well-formed XML (" +
            parsed.description() + ")";
    return false;
  }
  if (const pugi::xml_node beside = BesideTheDocumentElement(doc)) {
    // A text's node begins with the blanks before it.
    const ptrdiff_t offset = beside.offset_debug() +
                             static_cast<ptrdiff_t>(beside.type() == pugi::node_pcdata ? LeadingBlanks(beside.value()) : 0);
    error = fileName + ":" + std::to_string(LineAt(xml, offset)) +
            ": not well-formed XML (text or a second element beside the document element)";
    return false;
  }
  // find_node searches the whole tree, so the first matching element may lie below the document
  // element.
  const pugi::xml_node root = doc.find_node([](const pugi::xml_node& node) {
    return node.type() == pugi::node_element && zym::SameConfigWord(node.name(), kRootName);
  });
  if (!root) {
    error = fileName + ": no MODBUSRTUQUERY element, so there are no requests (see examples/)";
    return false;
  }
  // Without a warnings list, nothing is walked, and the file passes.
  if (warnings) TRequestFileCheck(xml, fileName, *warnings).Root(root);
  return true;
}

}  // namespace plughost
