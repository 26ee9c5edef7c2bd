// The options form resources as RCDATA resources of the module that carries
// them, and the file version as the VERSIONINFO resource of the built DLL.
#include <gtest/gtest.h>

#include <string>

#include "classes/Resources.h"
#include "platform/ModuleResources.h"
#include "platform/VersionResource.h"

namespace zym {
namespace {

TEST(WinResources, FoundByNameInAnyLetterCase) {
  for (const char* name : {"FORM_NAME", "form_name", "Form_Name"}) {
    const auto found = FindModuleResource(name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(std::string(found->begin(), found->end()), "TFRMOPTION") << name;
  }
  for (const char* name : {"TFRMOPTION", "tfrmoption", "TAPLUGIN", "form_data"}) {
    const auto found = FindResource(name);
    ASSERT_TRUE(found) << name;
    EXPECT_FALSE(found->empty()) << name;
  }
}

TEST(WinResources, AbsentNamesAreNone) {
  EXPECT_FALSE(FindModuleResource("NO_SUCH_RESOURCE"));
  EXPECT_FALSE(FindModuleResource(""));
  EXPECT_THROW(LoadResource("NO_SUCH_RESOURCE"), std::exception);
}

TEST(WinVersion, TheDllsVersionRecordReadsBack) {
  const FileVersion version = ReadFileVersion(DNP3_PLUGIN_PATH);
  ASSERT_TRUE(version.valid);
  EXPECT_EQ(version.Text(), PROJECT_VERSION_TEXT);
}

TEST(WinVersion, AFileWithoutVersionHasNone) {
  EXPECT_FALSE(ReadFileVersion("no-such-file.dll").valid);
}

}  // namespace
}  // namespace zym
