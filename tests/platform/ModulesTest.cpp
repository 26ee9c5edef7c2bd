/*
 * Checks module lookup against the dynamic loader. A versioned test library is opened with dlopen
 * and then found by its path, its base name or an address inside it. Its symbols and file name are
 * read through the returned handle. Handles are only matched against modules loaded at the time of
 * the call, and the main program is reached through an empty name or a null handle.
 */
#include "platform/Modules.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "zymplatform.h"

namespace zym {
namespace {

namespace fs = std::filesystem;

// Path of the built test library that exports zymFixtureAnswer.
const std::string kFixture = ZYM_VERSIONED_FIXTURE;

// Calls dlclose when a Loaded pointer is reset or leaves scope, so each test drops the reference
// it took.
struct DlCloser {
  void operator()(void* handle) const { dlclose(handle); }
};
using Loaded = std::unique_ptr<void, DlCloser>;

TEST(Modules, LibraryIsFoundOnlyWhileLoaded) {
  const std::string baseName = fs::path(kFixture).filename().string();
  EXPECT_EQ(GetLoadedModule(kFixture), nullptr);
  EXPECT_EQ(GetLoadedModule(kFixture), nullptr);  // looking did not load it

  Loaded library(dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  const ModuleHandle byPath = GetLoadedModule(kFixture);
  ASSERT_NE(byPath, nullptr);
  // The base name alone finds the same module as the full path.
  EXPECT_EQ(GetLoadedModule(baseName), byPath);

  library.reset();
  EXPECT_EQ(GetLoadedModule(kFixture), nullptr);  // our handles held no reference
}

TEST(Modules, ExportedSymbolAndTheModuleThatHoldsIt) {
  Loaded library(dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  const ModuleHandle module = GetLoadedModule(kFixture);

  void* symbol = GetModuleSymbol(module, "zymFixtureAnswer");
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(symbol)(), 42);
  EXPECT_EQ(GetModuleSymbol(module, "zymNoSuchFunction"), nullptr);
  // A null module yields no symbol, even though the fixture is loaded and exports this name.
  EXPECT_EQ(GetModuleSymbol(nullptr, "zymFixtureAnswer"), nullptr);

  EXPECT_EQ(ModuleOfAddress(symbol), module);
  EXPECT_TRUE(fs::equivalent(GetModuleFileName(module), kFixture));
  EXPECT_TRUE(fs::path(GetModuleFileName(module)).is_absolute());
}

TEST(Modules, MainProgramAndLinkedLibraries) {
  // The address of GetLoadedModule, as taken in this test, lies in the main program, whose handle
  // is used below.
  const ModuleHandle program = ModuleOfAddress(reinterpret_cast<const void*>(&GetLoadedModule));
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetLoadedModule(""), program);
  EXPECT_TRUE(fs::equivalent(GetModuleFileName(program), "/proc/self/exe"));
  // A null handle names the main program, the same file as /proc/self/exe.
  EXPECT_EQ(GetModuleFileName(nullptr), GetModuleFileName(program));
  EXPECT_EQ(GetLoadedModule(fs::path(GetModuleFileName(program)).filename().string()), program);

  const ModuleHandle runtime = GetLoadedModule("libplatform.so");
  ASSERT_NE(runtime, nullptr);
  EXPECT_NE(runtime, program);
  void* tick = GetModuleSymbol(runtime, "zymGetTick64");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(ModuleOfAddress(tick), runtime);
  EXPECT_EQ(fs::path(GetModuleFileName(runtime)).filename(), "libplatform.so");

  EXPECT_EQ(GetLoadedModule("libzym-not-there.so"), nullptr);
  EXPECT_EQ(ModuleOfAddress(nullptr), nullptr);
}

// Handles from outside are compared with the loaded modules' own handles,
// never handed to the loader: other values give nothing instead of a crash.
TEST(Modules, OnlyHandlesOfLoadedModulesAreUsed) {
  Loaded library(dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_TRUE(IsLoadedModule(library.get()));
  EXPECT_TRUE(IsLoadedModule(GetLoadedModule("")));
  EXPECT_TRUE(IsLoadedModule(GetLoadedModule("libplatform.so")));

  std::string notAModule(4096, 'Z');
  // The stray values are a small integer, a pointer to ordinary readable memory, and null; none
  // may be treated as a loader handle.
  for (ModuleHandle stray : {reinterpret_cast<ModuleHandle>(0x1234), static_cast<ModuleHandle>(notAModule.data()),
                             static_cast<ModuleHandle>(nullptr)}) {
    EXPECT_FALSE(IsLoadedModule(stray));
    EXPECT_EQ(GetModuleSymbol(stray, "zymFixtureAnswer"), nullptr);
  }
  EXPECT_EQ(GetModuleFileName(reinterpret_cast<ModuleHandle>(0x1234)), "");

  void* const closed = library.get();
  library.reset();
  // Once dlclose drops the only reference, the old handle no longer matches any loaded module.
  EXPECT_FALSE(IsLoadedModule(closed));
}

}  // namespace
}  // namespace zym
