// SET-STATE's data-source lines: whatever a line holds, a data source read
// from it has a usable id and names without the blanks around them, and the
// line written back from it reads as the same data source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "plugins/zymDataSourceLine.h"
#include "plugins/zymPluginText.h"

using namespace zym;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& line : SplitLines(text)) {
    const auto source = ParseDataSourceLine(line);
    if (!source) continue;
    if (source->Id == -1 || Trim(source->Name) != source->Name || Trim(source->FullName) != source->FullName)
      __builtin_trap();
    const auto again = ParseDataSourceLine(std::to_string(source->Id) + ";" + source->Name + ";" + source->FullName);
    if (!again || again->Id != source->Id || again->Name != source->Name || again->FullName != source->FullName)
      __builtin_trap();
  }
  return 0;
}
