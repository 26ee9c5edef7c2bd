/*
 * Holds one string per TTextId, seeded from the English defaults, and gives a translation out as a
 * printf format only when its conversion directives match the default's; otherwise the default is
 * used.
 */
#include "dnp3/app/TextResources.h"

#include <cstring>
#include <vector>

namespace zym {

namespace {

// The conversion directives of a printf format, "%%" left out; x and X
// count as one.
std::string Directives(std::string_view format) {
  // Example: "Invalid CRC (%.2x,%.2x)" yields "%.2X%.2X", with flags, width and precision kept, so
  // both of its directives must reappear in that order.
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 < format.size() && format[i + 1] == '%') {
      ++i;
      continue;
    }
    out += '%';
    // Copies characters up to the conversion letter; a format that ends before one leaves the
    // partial directive in the result.
    while (++i < format.size()) {
      const char c = format[i];
      out += c == 'x' ? 'X' : c;
      if (std::strchr("diouxXeEfFgGaAcspn", c) != nullptr) break;
    }
  }
  return out;
}

}  // namespace

const char* TTextResources::FormatText(TTextId id) const {
  const std::string& text = Text(id);
  const std::string_view untranslated = Defaults()[Index(id)];
  // The whole directive strings must be equal, so a changed width or precision also falls back;
  // the default is a string literal, so its data() is null-terminated.
  return Directives(text) == Directives(untranslated) ? text.c_str() : untranslated.data();
}

const std::array<std::string_view, kTextResourceCount>& TTextResources::Defaults() {
  // Entries follow the TTextId order, as Index uses the enum's value as the position.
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
      "Object 0x%.4X from %d not decoded: %u octets skipped",
      "Double-bit Inputs",
      "Discrete Output Commands",
      "Analog Output Commands",
      "Control Relay Output Blocks",
      "Time and Date",
      "Recorded Time",
      "Common Time of Occurrence",
      "Delay",
      "Internal Indications",
      "Octet Strings",
      "Unsigned Integers",
      "64-bit",
      "float",
      "8-bit",
      "coarse",
      "unsynchronized",
  };
  return texts;
}

const TClassInfo& TTextResources::StaticClassInfo() {
  static const TClassInfo info("TTextResources", &TCustomTextResources::StaticClassInfo());
  return info;
}

TTextResources::TTextResources(TComponent* owner) : TCustomTextResources(owner) {
  for (size_t i = 0; i < kTextResourceCount; ++i) texts_[i] = std::string(Defaults()[i]);
  std::vector<std::string*> fields;
  // The pointers address the elements of texts_ themselves, which do not move for the object's
  // lifetime.
  for (std::string& text : texts_) fields.push_back(&text);
  RegisterTexts(std::move(fields));
}

}  // namespace zym
