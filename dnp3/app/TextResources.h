#pragma once
// The module's translatable texts: the decoder's messages and the words
// from which object captions are built. Untranslated they are the English
// texts of TTextResources::Defaults; the module translates them once, right
// after creating them, and they stay as translated from then on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "localisation/CustomTextResources.h"

namespace zym {

enum class TTextId : uint8_t {
  InvalidCrc,
  InvalidResponse,
  ItemsFormationError,
  InvalidDataLength,
  AnalogInputs,
  AnalogOutputs,
  DiscreteInputs,
  DiscreteOutputs,
  Counters,
  Class,
  Bits16,
  Bits32,
  Frozen,
  WithoutFlag,
  WithStatus,
  WithTime,
  WithRelativeTime,
  WithoutTime,
  Change,
  Delta,
  Deadband,
  SkippedObject,
  DoubleBitInputs,
  DiscreteOutputCommands,
  AnalogOutputCommands,
  ControlRelayOutputBlocks,
  TimeAndDate,
  RecordedTime,
  CommonTime,
  Delay,
  InternalIndications,
  OctetStrings,
  UnsignedIntegers,
  Bits64,
  Float,
  Bits8,
  Coarse,
  Unsynchronized,
};

inline constexpr size_t kTextResourceCount = 38;

class TTextResources : public TCustomTextResources {
 public:
  explicit TTextResources(TComponent* owner = nullptr);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  static const std::array<std::string_view, kTextResourceCount>& Defaults();

  const std::string& Text(TTextId id) const { return texts_[Index(id)]; }
  // The text as a printf format: the translation when it carries the same
  // directives, in the same order, as the untranslated text; otherwise the
  // untranslated text. A translation never makes a format read arguments
  // that its caller did not pass.
  const char* FormatText(TTextId id) const;
  // Replaces a text by its translation.
  void SetText(TTextId id, std::string text) { texts_[Index(id)] = std::move(text); }

 private:
  static size_t Index(TTextId id) { return static_cast<size_t>(id); }
  std::array<std::string, kTextResourceCount> texts_;
};

}  // namespace zym
