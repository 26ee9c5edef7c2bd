#pragma once
// A settings store over a registry and lock folder of its own, with helpers
// to look into the registry and INI files behind it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"
#include "tests/support/Environment.h"
#include "config/zymWreg.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"

namespace zymtest {

inline void SetLines(zym::TStringList& list, std::initializer_list<const char*> lines) {
  list.Clear();
  for (const char* line : lines) list.Add(line);
}

// Each test keeps its settings below a key named after it: on Windows the
// registry is the system's, shared by every test of the run.
inline std::string KeyOfThisTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("\\Software\\Maker\\") + test->test_suite_name() + "." + test->name();
}

class WregFixture : public ::testing::Test {
 protected:
  const std::string kBase = KeyOfThisTest();

  void SetUp() override {
    SetEnv("ZYM_REGISTRY_DIR", folder_.Path());
    SetEnv("ZYM_LOCK_DIR", folder_.Path());
    store_.RegistryPath = kBase;
  }
  void TearDown() override {
    for (zym::RegRoot root : {zym::RegRoot::LocalMachine, zym::RegRoot::CurrentUser}) {
      zym::Registry reg;
      if (reg.SelectRoot(root) && reg.KeyExists(kBase)) reg.DeleteKey(kBase);
    }
    UnsetEnv("ZYM_REGISTRY_DIR");
    UnsetEnv("ZYM_LOCK_DIR");
  }

  zym::TWreg& Store(std::initializer_list<const char*> lines) {
    SetLines(store_.Components(), lines);
    return store_;
  }
  void UseIni(const std::string& prefix = "") {
    store_.INIFile = IniPath();
    store_.INIFileSectionPrefix = prefix;
  }
  std::string IniPath() const { return folder_.File("settings.ini"); }
  std::unique_ptr<zym::IniFile> Ini() const { return std::make_unique<zym::IniFile>(IniPath()); }

  // The registry key below the first root, opened for looking and changing.
  std::unique_ptr<zym::Registry> Key(const std::string& path, zym::RegRoot root = zym::RegRoot::LocalMachine) {
    auto reg = std::make_unique<zym::Registry>();
    if (!reg->SelectRoot(root) || !reg->OpenKey(path, true)) ADD_FAILURE() << path;
    return reg;
  }

  TempFolder folder_;
  zym::TWreg store_{nullptr};
};

}  // namespace zymtest
