#pragma once
// Parser items: the names, descriptions and types of the values a module's
// packets carry, and their text form "Description|Name|Type|Extra".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

struct TParserItem {
  std::string Name;
  std::string Description;
  int8_t DataTypeIndex = 0;
  std::string Extra;
};
using TParserItemList = std::vector<TParserItem>;

// Type names by DataTypeIndex (String 0 ... Currency 16); the empty field
// after the last bar, index 17, means no type.
extern const char* const FieldTypeNames;
constexpr int8_t ftString = 0, ftFloat = 5, ftInteger = 8, ftDateTime = 11, ftNone = 17;

// Position of Name among FieldTypeNames ignoring letter case; ftNone when absent.
int8_t FieldTypeIndex(std::string_view name);
// Field Index + 1 of FieldTypeNames; empty for ftNone and out-of-range indexes.
std::string FieldTypeName(int index);

// One item per line, lines joined by CR LF.
std::string ParserItemsToText(const TParserItemList& items);
// Empty lines and lines with fewer than two fields are skipped.
TParserItemList ParseParserItems(std::string_view text);

// The values every packet may carry, in order; the last one is CLIENTID.
const TParserItemList& StandardParserItems();

}  // namespace zym
