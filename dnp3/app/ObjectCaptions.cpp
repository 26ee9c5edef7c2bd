#include "dnp3/app/ObjectCaptions.h"

#include <optional>
#include <utility>

#include "base/zymFormat.h"

namespace zym {

namespace {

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

constexpr std::string_view kClassPrefix = "CLASS";

// Caption word of each flag, in flag order; flags without a word affect the
// layout only.
constexpr std::array<std::optional<TTextId>, kDNPObjFlagCount> kFlagWords = {
    TTextId::Frozen,      TTextId::Delta,    TTextId::Change,      TTextId::WithTime,
    TTextId::WithoutTime, TTextId::WithRelativeTime, TTextId::WithStatus, std::nullopt,
    TTextId::WithoutFlag, TTextId::Bits32,   TTextId::Bits16,      std::nullopt,
    TTextId::Deadband,    std::nullopt,      std::nullopt,     std::nullopt,
    TTextId::Bits64,      TTextId::Float,    TTextId::Bits8,       std::nullopt,
    std::nullopt,         std::nullopt,      std::nullopt,         std::nullopt,
    std::nullopt,         std::nullopt,      TTextId::Coarse,      TTextId::Unsynchronized,
    std::nullopt,         std::nullopt,
};

}  // namespace

std::string MemoryTypeCaption(std::string_view memoryType, const TTextResources& texts) {
  for (const auto& [word, id] : kMemoryTypeTexts)
    if (memoryType == word) return texts.Text(id);
  if (memoryType.starts_with(kClassPrefix))
    return texts.Text(TTextId::Class) + " " + std::string(memoryType.substr(kClassPrefix.size()));
  return {};
}

std::string ObjectCaption(const TDNPValue& object, const TTextResources& texts) {
  std::string words;
  for (size_t f = 0; f < kFlagWords.size(); ++f) {
    if (!kFlagWords[f] || !object.ObjFlags.Has(static_cast<TDNPObjFlag>(f))) continue;
    if (!words.empty()) words += ", ";
    words += texts.Text(*kFlagWords[f]);
  }
  std::string caption = MemoryTypeCaption(object.MemoryType, texts);
  if (!words.empty()) caption += " (" + words + ")";
  return caption;
}

std::string BuildMemoryTypeList(const TTextResources& texts) {
  std::string list;
  for (const TDNPValue& object : DNPObjects) {
    if (object.ObjFlags.Has(ofResponseOnly)) continue;
    if (!list.empty()) list += "||";
    list += ObjectCaption(object, texts) + "==" + Format("%.4X", object.ObjVar);
  }
  return list;
}

}  // namespace zym
