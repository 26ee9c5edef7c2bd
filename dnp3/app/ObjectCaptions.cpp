/*
 * Builds display captions for catalogue objects from the texts passed in. A memory type word maps
 * to its text, and an object's flags add words in parentheses. BuildMemoryTypeList calls
 * ObjectCaption once per catalogue entry, and ObjectCaption calls MemoryTypeCaption. Nothing is
 * cached, so each call uses the texts it is given.
 */
#include "dnp3/app/ObjectCaptions.h"

#include <algorithm>
#include <utility>

#include "base/zymFormat.h"

namespace zym {

namespace {

// Searched in order with exact, case-sensitive comparison; the first match wins before the CLASS
// prefix is tried.
constexpr std::pair<std::string_view, TTextId> kMemoryTypeTexts[] = {
    {"DI", TTextId::DiscreteInputs}, {"DO", TTextId::DiscreteOutputs}, {"AI", TTextId::AnalogInputs},
    {"AO", TTextId::AnalogOutputs},  {"CNT", TTextId::Counters},
    {"DBI", TTextId::DoubleBitInputs}, {"DOC", TTextId::DiscreteOutputCommands},
    {"AOC", TTextId::AnalogOutputCommands}, {"CROB", TTextId::ControlRelayOutputBlocks},
    {"TIME", TTextId::TimeAndDate}, {"RECTIME", TTextId::RecordedTime},
    {"CTO", TTextId::CommonTime}, {"DELAY", TTextId::Delay},
    {"IIN_BIT", TTextId::InternalIndications}, {"OSTR", TTextId::OctetStrings},
    {"UINT", TTextId::UnsignedIntegers},
};

// A CLASS word keeps its remaining characters verbatim after the Class text and a space, so
// "CLASS" alone gives the text followed by a trailing space.
constexpr std::string_view kClassPrefix = "CLASS";

// Caption word of a flag; flags without a word affect the layout only. The
// words of an object follow in the order of its flags.
constexpr std::pair<TDNPObjFlag, TTextId> kFlagWords[] = {
    {ofFrozen, TTextId::Frozen},
    {ofDelta, TTextId::Delta},
    {ofChange, TTextId::Change},
    {ofWithTime, TTextId::WithTime},
    {ofWithoutTime, TTextId::WithoutTime},
    {ofRelativeTime, TTextId::WithRelativeTime},
    {ofWithStatus, TTextId::WithStatus},
    {ofWithoutFlag, TTextId::WithoutFlag},
    {of32Bit, TTextId::Bits32},
    {of16Bit, TTextId::Bits16},
    {ofDeadband, TTextId::Deadband},
    {of64Bit, TTextId::Bits64},
    {ofFloat, TTextId::Float},
    {of8Bit, TTextId::Bits8},
    {ofCoarse, TTextId::Coarse},
    {ofUnsynchronized, TTextId::Unsynchronized},
};
// Each flag once, in flag order: the table is walked to build the caption.
static_assert(std::ranges::adjacent_find(kFlagWords, std::ranges::greater_equal{},
                                         &std::pair<TDNPObjFlag, TTextId>::first) == std::ranges::end(kFlagWords));

}  // namespace

std::string MemoryTypeCaption(std::string_view memoryType, const TTextResources& texts) {
  for (const auto& [word, id] : kMemoryTypeTexts)
    if (memoryType == word) return texts.Text(id);
  if (memoryType.starts_with(kClassPrefix))
    return texts.Text(TTextId::Class) + " " + std::string(memoryType.substr(kClassPrefix.size()));
  // Neither a table word nor a CLASS word: an empty caption, which ObjectCaption still follows
  // with any flag words.
  return {};
}

std::string ObjectCaption(const TDNPValue& object, const TTextResources& texts) {
  std::string words;
  for (const auto& [flag, word] : kFlagWords) {
    // Flags are tested in table order, so the words come in that fixed order whatever order the
    // object holds them in.
    if (!object.ObjFlags.Has(flag)) continue;
    if (!words.empty()) words += ", ";
    words += texts.Text(word);
  }
  std::string caption = MemoryTypeCaption(object.MemoryType, texts);
  // Without flag words the bare memory type caption is returned, with no empty parentheses.
  if (!words.empty()) caption += " (" + words + ")";
  return caption;
}

std::string BuildMemoryTypeList(const TTextResources& texts) {
  std::string list;
  for (const TDNPValue& object : DNPObjects) {
    // Response-only entries are left out of the list a request chooses from.
    if (object.ObjFlags.Has(ofResponseOnly)) continue;
    if (!list.empty()) list += "||";
    // The ObjVar is zero-padded to four uppercase hex digits, e.g. 0x0101 gives "...==0101".
    list += ObjectCaption(object, texts) + "==" + Format("%.4X", object.ObjVar);
  }
  return list;
}

}  // namespace zym
