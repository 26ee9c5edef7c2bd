// Helper process of the multi-process tests: runs many short passes over a
// shared INI file, each adding one key, as separate plug-in processes would.
//   settings_writer ini-file <path> <key prefix> <passes>        (INI file and its lock)
//   settings_writer settings-store <path> <key prefix> <passes>  (whole save passes)
//   settings_writer three-options <path>|registry                (passes until killed)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "common/zymParamLst.h"
#include "config/zymWreg.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniFileLock.h"

namespace {

void IniFilePasses(const std::string& path, const std::string& prefix, int passes) {
  for (int i = 0; i < passes; ++i) {
    zym::IniFileLock lock(path);
    zym::IniFile ini(path);
    ini.WriteString("Common", prefix + std::to_string(i), std::to_string(i));
    ini.UpdateFile();
  }
}

// Each pass saves one value of a parameter list under its own name.
void SettingsStorePasses(const std::string& path, const std::string& prefix, int passes) {
  zym::TWreg store(nullptr);
  store.INIFile = path;
  for (int i = 0; i < passes; ++i) {
    std::string name = prefix + std::to_string(i);
    zym::TzymParamsList values;
    values.Add(name, zym::Variant::FromInt32(i));
    store.Components().Clear();
    store.Components().Add(name + "," + name);
    if (!store.SaveItems(&values)) throw std::runtime_error("save pass failed");
  }
}

// Endless save passes of three options, for a test that kills this process
// at a random moment: pass k writes A, B and C as long texts of k, and says
// "k" on stdout once the pass is done. `path` is the INI file, or "registry"
// for the registry (ZYM_REGISTRY_DIR names its folder).
void ThreeOptionPasses(const std::string& path) {
  zym::TWreg store(nullptr);
  if (path != "registry") store.INIFile = path;
  store.RegistryPath = "\\Software\\Maker\\Kill";
  store.Components().Add("A,A");
  store.Components().Add("B,B");
  store.Components().Add("C,C");
  for (int k = 1;; ++k) {
    zym::TzymParamsList values;
    const std::string text(4000, static_cast<char>('0' + k % 10));
    for (const char* name : {"A", "B", "C"}) values.Add(name, zym::Variant::FromAnsi(std::to_string(k) + text));
    if (!store.SaveItems(&values)) throw std::runtime_error("save pass failed");
    std::printf("%d\n", k);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "three-options") == 0) {
    try {
      ThreeOptionPasses(argv[2]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s ini-file|settings-store <path> <key prefix> <passes>\n", argv[0]);
    return 2;
  }
  try {
    if (std::strcmp(argv[1], "ini-file") == 0) {
      IniFilePasses(argv[2], argv[3], std::atoi(argv[4]));
      return 0;
    }
    if (std::strcmp(argv[1], "settings-store") == 0) {
      SettingsStorePasses(argv[2], argv[3], std::atoi(argv[4]));
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 2;
}
