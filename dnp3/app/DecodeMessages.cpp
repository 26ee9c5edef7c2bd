/*
 * Formats the decoder's error and warning lines from the text resources and passes them to the
 * context's Log callback, doing nothing when no callback is set.
 */
#include "dnp3/app/DecodeMessages.h"

#include <algorithm>
#include <cstdint>

#include <string>

#include "base/zymFormat.h"

namespace zym {

namespace {
const TTextResources& UntranslatedTexts() {
  // Built once on first use and kept for the program's life, so texts_ may refer to it when the
  // context names no texts.
  static const TTextResources texts;
  return texts;
}
}  // namespace

// Holds the context by reference, so it must outlive this object.
TDecodeMessages::TDecodeMessages(const TDecodeContext& context)
    : context_(context), texts_(context.Texts ? *context.Texts : UntranslatedTexts()) {}

void TDecodeMessages::Error(const std::string& text) const {
  if (context_.Log) context_.Log(TDecodeLogKind::Error, text);
}

void TDecodeMessages::ResponseError(uint16_t objVar, std::string_view text) const {
  // std::string gives the view a terminating null for %s.
  Error(Format(texts_.FormatText(TTextId::InvalidResponse), static_cast<int>(context_.LinkSrc),
               static_cast<unsigned>(objVar), std::string(text).c_str()));
}

void TDecodeMessages::SkippedObject(uint16_t objVar, uint64_t octets) const {
  if (!context_.Log) return;
  context_.Log(TDecodeLogKind::Warning, Format(texts_.FormatText(TTextId::SkippedObject), static_cast<unsigned>(objVar),
                                               static_cast<int>(context_.LinkSrc), static_cast<unsigned>(octets)));
}

void TDecodeMessages::LengthError(unsigned check, size_t offset, size_t size) const {
  // A count from the wire can ask for more than the message's numbers hold:
  // such a length is shown as the largest it can show.
  const auto shown = [](size_t n) { return static_cast<int>(std::min<size_t>(n, INT32_MAX)); };
  // The record argument is always 0. E.g. a size of 5000000000 octets prints as 2147483647.
  Error(Format(texts_.FormatText(TTextId::InvalidDataLength), 0, static_cast<int>(check), shown(offset), shown(size)));
}

}  // namespace zym
