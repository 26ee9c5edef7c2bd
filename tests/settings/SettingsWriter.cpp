// Helper process of the multi-process tests: runs many short passes over a
// shared INI file, each adding one key, as separate plug-in processes would.
//   settings_writer ini-file <path> <key prefix> <passes>        (INI file and its lock)
//   settings_writer settings-store <path> <key prefix> <passes>  (whole save passes)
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

}  // namespace

int main(int argc, char** argv) {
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
