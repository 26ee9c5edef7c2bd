/*
 * Supplies the module's built-in printf-style log texts and captions by position, and gives each
 * TTextResources instance its own string copy of them.
 */
#include "dnp3/TextResources.h"

namespace zym {

const std::array<std::string_view, kTextResourceCount>& TTextResources::Defaults() {
  // A text's position is its identity, and its placeholders must match what callers pass; e.g. the
  // packet length text takes four ints.
  static constexpr std::array<std::string_view, kTextResourceCount> texts = {
      "Invalid CRC (%.2x,%.2x)",
      "Invalid response from %d on read ObjVar 0x%.4X: %s",
      "Error on items formation (%s)",
      "Invalid data packet length (rec: %d, pos: %d, offset: %d, len: %d)",
      "Analog Inputs",
      "Analog Outputs",
      "Discrete Inputs",
      "Discrete Outputs",
      "Counters",
      "Class",
      "16-bit",
      "32-bit",
      "Frozen",
      "w/o flag",
      "w/ status",
      "w/ time",
      "w/ relative time",
      "w/o time",
      "Change",
      "Delta",
      "Deadband",
  };
  return texts;
}

TTextResources::TTextResources() {
  // Copies every default into texts_ at the same index; Defaults() itself stays constant.
  for (size_t i = 0; i < kTextResourceCount; ++i) texts_[i] = std::string(Defaults()[i]);
}

}  // namespace zym
