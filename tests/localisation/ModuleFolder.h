#pragma once
// A module whose library is a copy in a folder of its own, so that a
// language file can be put beside it without touching any other test.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Modules.h"
#include "tests/localisation/TranslFixtures.h"

namespace zym::test {

class ModuleFolder : public ::testing::Test {
 protected:
#ifdef _WIN32
  static constexpr const char* kLibraryName = "dnp3test.dll";
#else
  static constexpr const char* kLibraryName = "dnp3test.so";
#endif

  // The module of class T, with languageFile (when not empty) beside its library.
  template <class T>
  std::unique_ptr<T> Module(const std::string& languageFile) {
    const std::string library = folder.Path(kLibraryName);
    std::filesystem::copy_file(ZYM_LIBRARY_FIXTURE, library);
    if (!languageFile.empty()) folder.Write("dnp3test.lng", languageFile);
    handle = LoadModule(library);
    EXPECT_NE(handle, nullptr);
    return std::make_unique<T>(nullptr, handle);
  }
  void TearDown() override {
    UnloadModule(handle);
  }

  LanguageFolder folder;
  ModuleHandle handle = nullptr;
};

}  // namespace zym::test
