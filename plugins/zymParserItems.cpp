/*
 * Maps field type names to their indexes and converts parser item lists to and from their text
 * form of one item per line. StandardParserItems gives the fixed set of standard items. The
 * type-name table is split once, on first use, and both lookups share it.
 */
#include "plugins/zymParserItems.h"

#include "platform/AnsiText.h"
#include "plugins/zymPluginText.h"

namespace zym {

const char* const FieldTypeNames =
    "String|Memo|Bytes|Blob|Boolean|Float|Smallint|Word|Integer|Date|Time|DateTime|DWord|Byte|"
    "Shortint|Int64|Currency|";

namespace {
const std::vector<std::string>& TypeNames() {
  static const std::vector<std::string> names = SplitFields(FieldTypeNames, '|');
  return names;
}
}  // namespace

int8_t FieldTypeIndex(std::string_view name) {
  const std::string wanted = AnsiLowerCase(name);
  const auto& names = TypeNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (AnsiLowerCase(names[i]) == wanted) return static_cast<int8_t>(i);
  return ftNone;
}

std::string FieldTypeName(int index) {
  const auto& names = TypeNames();
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return {};
  return names[index];
}

std::string ParserItemsToText(const TParserItemList& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    const TParserItem& item = items[i];
    if (i > 0) text += "\r\n";
    // Fields are written as Description, Name, type, Extra, which is the order ParseParserItems
    // reads them back in. An index with no type name writes an empty type field.
    text += item.Description + "|" + item.Name + "|" + FieldTypeName(item.DataTypeIndex) + "|" + item.Extra;
  }
  return text;
}

TParserItemList ParseParserItems(std::string_view text) {
  TParserItemList items;
  for (const std::string& line : SplitLines(text)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = SplitFields(line, '|');
    if (fields.size() < 2) continue;
    TParserItem item;
    item.Description = fields[0];
    item.Name = fields[1];
    // A missing type field gives ftNone, and so does a type name that FieldTypeIndex does not
    // find.
    item.DataTypeIndex = fields.size() > 2 ? FieldTypeIndex(fields[2]) : ftNone;
    if (fields.size() > 3) item.Extra = fields[3];
    items.push_back(std::move(item));
  }
  return items;
}

const TParserItemList& StandardParserItems() {
  // Each entry is in member order (Name, Description, DataTypeIndex, Extra), so the upper-case
  // word is the Name.
  static const TParserItemList items = {
      {"FULL_DATA_PACKET", "Full data packet", ftString, ""},
      {"DATA_PACKET", "Data packet", ftString, ""},
      {"DATE_TIME_STAMP", "Datetime stamp", ftDateTime, "1"},
      {"DATA_SOURCE_ID", "Data source ID", ftInteger, ""},
      {"DATA_SOURCE_NAME", "Data source name", ftString, "1"},
      {"DATA_SOURCE_FULL_NAME", "Data source long name", ftString, ""},
      {"CLIENTID", "Client ID", ftInteger, ""},
  };
  return items;
}

}  // namespace zym
