/*
 * Splits a host data-source line at ";" into trimmed fields and takes the first as the id, the
 * second as the name and the third as the full name; any further fields are ignored.
 */
#include "plugins/zymDataSourceLine.h"

#include <charconv>
#include <vector>

#include "plugins/zymPluginText.h"

namespace zym {

namespace {

// Decimal integer of a whole text, or none.
std::optional<int32_t> DecimalInt(std::string_view text) {
  int32_t value = 0;
  // A leading "+" is accepted, which from_chars alone would refuse.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Trailing characters, as in "12a", or a value beyond 32 bits give none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<TDataSourceLine> ParseDataSourceLine(std::string_view line) {
  std::vector<std::string> fields = SplitFields(line, ';');
  for (std::string& f : fields) f = Trim(f);
  if (fields.empty()) return std::nullopt;
  const std::optional<int32_t> id = DecimalInt(fields[0]);
  if (!id || *id == -1) return std::nullopt;
  TDataSourceLine source;
  source.Id = *id;
  if (fields.size() > 1) source.Name = fields[1];
  if (fields.size() > 2) source.FullName = fields[2];
  return source;
}

}  // namespace zym
