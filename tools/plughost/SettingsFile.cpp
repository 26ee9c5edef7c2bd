#include "SettingsFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace plughost {

std::string EncodeStoredText(const std::string& utf8) {
  std::string out;
  const size_t n = utf8.size();
  size_t leading = 0;
  while (leading < n && utf8[leading] == ' ') ++leading;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == ' ') {
      // A space that an INI reader might trim (leading, or last) or that is
      // one of a run is written as "+"; a single inner space stays a space.
      const bool run = i + 1 < n && utf8[i + 1] == ' ';
      out += i < leading || run || i + 1 == n ? '+' : ' ';
    } else if (c == '%') {
      out += "%%";
    } else if (c < 32 || c == '+' || c > 127) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string SettingsIniText(const TSettings& settings) {
  std::string text = "[Common]\n";
  text += "Parser config=" + EncodeStoredText(settings.RequestXml) + "\n";
  if (settings.MinInterval) text += "Min interval=" + std::to_string(*settings.MinInterval) + "\n";
  if (settings.OwnAddress) text += "Local address=" + std::to_string(*settings.OwnAddress) + "\n";
  return text;
}

namespace {

// The line of an offset into the text, from 1.
long LineAt(const std::string& text, ptrdiff_t offset) {
  const auto end = text.begin() + static_cast<ptrdiff_t>(std::min(static_cast<size_t>(std::max<ptrdiff_t>(offset, 0)), text.size()));
  return 1 + static_cast<long>(std::count(text.begin(), end, '\n'));
}

// Blanks at the start of a text.
size_t LeadingBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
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
    element = element || node.type() == pugi::node_element;
  }
  return {};
}

}  // namespace

bool CheckRequestXml(const std::string& xml, const std::string& fileName, std::string& error) {
  // Read as the plug-in reads it: 8-bit text, as a fragment, so that what
  // lies beside the document element is seen rather than dropped.
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_fragment,
                                                        pugi::encoding_utf8);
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
    std::string name = node.name();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return node.type() == pugi::node_element && name == "MODBUSRTUQUERY";
  });
  if (!root) {
    error = fileName + ": no MODBUSRTUQUERY element, so there are no requests (see examples/)";
    return false;
  }
  return true;
}

}  // namespace plughost
