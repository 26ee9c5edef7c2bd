#include "plugin/RequestFile.h"

#ifdef _WIN32
#include "platform/xml/XmlTree.h"
#else
#include <pugixml.hpp>
#endif

#include <algorithm>
#include <optional>
#include <string_view>

#include "dnp3/config/ConfigValues.h"
#include "dnp3/config/RequestConfig.h"
#include "dnp3/master/MasterSettings.h"

namespace plughost {

namespace {

constexpr const char* kRootName = "MODBUSRTUQUERY";
constexpr const char* kPollUnits = "PollUnits";
constexpr const char* kResponse = "Response";  // the options form's branch, not read

// The line of the text at offset, counted from 1.
[[maybe_unused]] long LineAt(const std::string& xml, ptrdiff_t offset) {
  const auto at = static_cast<size_t>(std::max<ptrdiff_t>(offset, 0));
  return 1 + std::count(xml.begin(), xml.begin() + static_cast<ptrdiff_t>(std::min(at, xml.size())), '\n');
}

// Blanks at the start of a text.
size_t LeadingBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string_view::npos ? text.size() : first;
}

[[maybe_unused]] bool IsBlank(std::string_view text) { return LeadingBlanks(text) == text.size(); }

// The elements of a request file as the checks below walk them: pugixml's
// nodes, which know their line, or on Windows the platform reader's elements
// (the plug-in's own reader there), which do not.
#ifdef _WIN32
using TNode = zym::TXmlElement;
std::vector<TNode> ElementsIn(const TNode& node) { return node.Children(); }
const char* NameOf(const TNode& node) { return node.Name().c_str(); }
std::string_view TextOf(const TNode& node) { return node.Text(); }
std::optional<long> LineOf(const std::string&, const TNode&) { return std::nullopt; }
#else
using TNode = pugi::xml_node;
std::vector<TNode> ElementsIn(const TNode& node) {
  std::vector<TNode> elements;
  for (const pugi::xml_node& child : node.children())
    if (child.type() == pugi::node_element) elements.push_back(child);
  return elements;
}
const char* NameOf(const TNode& node) { return node.name(); }
std::string_view TextOf(const TNode& node) { return node.text().get(); }
std::optional<long> LineOf(const std::string& xml, const TNode& node) { return LineAt(xml, node.offset_debug()); }
#endif

#ifndef _WIN32
// What the plug-in refuses beside the document element: text, or a second
// element. Null when there is nothing of the kind.
pugi::xml_node BesideTheDocumentElement(const pugi::xml_document& doc) {
  bool element = false;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    const bool text = (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) && !IsBlank(node.value());
    if (text || (node.type() == pugi::node_element && element)) return node;
    element = element || node.type() == pugi::node_element;
  }
  return {};
}
#endif

class TRequestFileCheck {
 public:
  TRequestFileCheck(const std::string& xml, const std::string& fileName, std::vector<std::string>& warnings)
      : xml_(xml), fileName_(fileName), warnings_(warnings) {}

  void Root(const TNode& root) {
    for (const TNode& child : ElementsIn(root)) {
      if (zym::SameConfigWord(NameOf(child), zym::kMasterElement))
        Master(child);
      else
        Request(child);
    }
  }

 private:
  void Master(const TNode& master) {
    for (const TNode& key : ElementsIn(master))
      if (!zym::IsMasterKey(NameOf(key))) Unknown(key, "no setting of the Master element");
  }

  void Request(const TNode& request) {
    for (const TNode& key : ElementsIn(request)) {
      if (!zym::IsRequestKey(NameOf(key))) {
        Unknown(key, "no element of a request");
        continue;
      }
      if (zym::SameConfigWord(NameOf(key), kResponse)) continue;
      if (zym::SameConfigWord(NameOf(key), kPollUnits)) Unit(key);
      Request(key);  // read modes and further objects hold keys of their own
    }
  }

  void Unknown(const TNode& key, const char* what) {
    Warn(key, "<" + zym::EchoedConfigText(NameOf(key)) + "> is " + what + "; the plug-in leaves it unread");
  }

  void Unit(const TNode& key) {
    const std::string_view unit = zym::TrimConfigText(TextOf(key));
    if (zym::IsPollUnit(unit)) return;
    Warn(key, "PollUnits \"" + zym::EchoedConfigText(unit) +
                  "\" is no unit, so the interval is taken as milliseconds; the units are S, M and H in "
                  "capitals (MS or nothing for milliseconds)");
  }

  void Warn(const TNode& at, const std::string& text) {
    const std::optional<long> line = LineOf(xml_, at);
    warnings_.push_back(fileName_ + (line ? ":" + std::to_string(*line) : std::string()) + ": " + text);
  }

  const std::string& xml_;
  const std::string& fileName_;
  std::vector<std::string>& warnings_;
};

}  // namespace

#ifdef _WIN32
bool CheckRequestXml(const std::string& xml, const std::string& fileName, std::string& error,
                     std::vector<std::string>* warnings) {
  // Read as the plug-in reads it, with the plug-in's reader.
  std::optional<zym::TXmlTree> tree;
  try {
    tree.emplace(zym::TXmlTree::Parse(xml));
  } catch (const zym::EXmlError& e) {
    error = fileName + ": not well-formed XML (" + e.what() + ")";
    return false;
  }
  const TNode root = tree->Document().FindDescendant(kRootName);
  if (!root) {
    error = fileName + ": no MODBUSRTUQUERY element, so there are no requests (see examples/)";
    return false;
  }
  if (warnings) TRequestFileCheck(xml, fileName, *warnings).Root(root);
  return true;
}
#else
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
#endif

}  // namespace plughost
