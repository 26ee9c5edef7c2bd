// One save pass and one load pass of the plug-in's option object, through
// the registry files and through an INI file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/DataSourceCfg.h"
#include "config/zymWreg.h"

namespace {

// Entries handed one by one to the store's component list; the empty and ;-led entries are passed
// as they stand.
const char* const kLines[] = {
    "", "Left,Left", "Top,Top", "Height,Height", "Width,Width", ";---short---",
    "lblParams.Caption,Parser config", "OpenDialog.FileName,Open files dir", "SaveDialog.FileName,Save files dir",
    "spMinInt.Value,Min interval", "", "spLocalAddress.Value,Local address", "spRemoteAddress.Value,Remote address",
    "spCPURack.Value,CPU rack", "spCPUSlot.Value,CPU slot", "", "comboProto.ItemIndex,Proto", ""};

class Place {
 public:
  // Makes a folder named after the process id under the temporary directory and points both
  // environment variables at it; each case builds its Place before its store, and the variables
  // stay set after the destructor removes the folder.
  Place() {
    folder_ = std::filesystem::temp_directory_path() / ("settings-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    ::setenv("ZYM_REGISTRY_DIR", folder_.c_str(), 1);
    ::setenv("ZYM_LOCK_DIR", folder_.c_str(), 1);
  }
  ~Place() { std::filesystem::remove_all(folder_); }
  std::string Ini() const { return (folder_ / "settings.ini").string(); }

 private:
  std::filesystem::path folder_;
};

// With ini false the INI file name is empty and the store keeps to the registry files; with ini
// true it names settings.ini in the Place's folder.
void Prepare(zym::TWreg& store, bool ini, const Place& place) {
  store.RegistryPath = "\\Software\\Maker\\App";
  store.INIFile = ini ? place.Ini() : "";
  for (const char* line : kLines) store.Components().Add(line);
}

void BM_SaveOptions(benchmark::State& state) {
  Place place;
  zym::TWreg store(nullptr);
  // state.range(0) is the ini argument: 0 for the registry files, 1 for the INI file.
  Prepare(store, state.range(0) != 0, place);
  zym::TDataSourceCfg cfg(nullptr);
  cfg.lblParams_Caption = std::string(2000, 'x');  // a request list of some size
  int i = 0;
  for (auto _ : state) {
    cfg.Left = ++i;  // a change every pass, so every pass writes
    benchmark::DoNotOptimize(store.SaveItems(&cfg));
  }
}
BENCHMARK(BM_SaveOptions)->ArgName("ini")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_LoadOptions(benchmark::State& state) {
  Place place;
  zym::TWreg store(nullptr);
  Prepare(store, state.range(0) != 0, place);
  zym::TDataSourceCfg cfg(nullptr);
  cfg.lblParams_Caption = std::string(2000, 'x');
  // One save before timing, so every load pass has written values to read.
  store.SaveItems(&cfg);
  for (auto _ : state) benchmark::DoNotOptimize(store.LoadItems(&cfg));
}
BENCHMARK(BM_LoadOptions)->ArgName("ini")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
