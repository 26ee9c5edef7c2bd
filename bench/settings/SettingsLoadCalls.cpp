// Runs load passes of the plug-in's option object through the registry
// files, for counting the system calls of one pass from outside:
//   strace -c -f settings_load_calls 1  and  strace -c -f settings_load_calls 101
// differ by 100 passes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/DataSourceCfg.h"
#include "config/zymWreg.h"

int main(int argc, char** argv) {
  const int passes = argc > 1 ? std::atoi(argv[1]) : 1;
  const auto folder = std::filesystem::temp_directory_path() / ("settings-calls-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  ::setenv("ZYM_REGISTRY_DIR", folder.c_str(), 1);
  ::setenv("ZYM_LOCK_DIR", folder.c_str(), 1);
  {
    zym::TWreg store(nullptr);
    store.RegistryPath = "\\Software\\Maker\\App";
    for (const char* line : {"Left,Left", "Top,Top", "Height,Height", "Width,Width", "lblParams.Caption,Parser config",
                             "spMinInt.Value,Min interval", "spLocalAddress.Value,Local address",
                             "spRemoteAddress.Value,Remote address", "comboProto.ItemIndex,Proto"})
      store.Components().Add(line);
    zym::TDataSourceCfg cfg(nullptr);
    store.SaveItems(&cfg);
    for (int i = 0; i < passes; ++i) store.LoadItems(&cfg);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
