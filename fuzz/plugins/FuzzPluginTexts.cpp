// Texts a host hands the core: parser items, custom commands, the INI
// section prefix and the registry path. Whatever they hold, the module's data
// folder stays below the application data folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "plugins/zymModulePaths.h"
#include "plugins/zymParserItems.h"
#include "plugins/zymPluginCustomCmd.h"

using namespace zym;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const TParserItemList items = ParseParserItems(text);
  for (const TParserItem& item : items)
    if (item.DataTypeIndex < 0 || item.DataTypeIndex > ftNone) std::abort();
  (void)ParserItemsToText(items);

  TzymPluginCustomCmdList commands;
  commands.AppendFromText(text);
  (void)commands.Text();

  const std::string base = "/data/";
  const std::string path = ModuleDataPath(base, "", ConfigIdFromPrefix(text), AppNameFromRegistryPath(text));
  if (path.compare(0, base.size(), base) != 0) std::abort();
  size_t start = base.size();
  while (start < path.size()) {
    const size_t end = path.find(PathDelim, start);
    const std::string segment = path.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") std::abort();
    start = end + 1;
  }
  return 0;
}
