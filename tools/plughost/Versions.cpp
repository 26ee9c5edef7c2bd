/*
 * Builds the --version text from the version records of the program and of the plug-in, and tells
 * a missing plug-in file apart from one without a record.
 */
#include "Versions.h"

#include <filesystem>

#include "platform/Modules.h"
#include "platform/VersionResource.h"

namespace plughost {

std::string VersionLines(const std::string& programPath, const std::string& pluginPath, std::string& error) {
  const zym::FileVersion own = zym::ReadFileVersion(programPath);
  std::string text = "plughost " + (own.valid ? own.Text() : std::string("(no version record)")) + "\n";
  const zym::FileVersion plugin = zym::ReadFileVersion(pluginPath);
  if (!plugin.valid) {
    std::error_code ec;
    // The error_code form of exists does not throw, so a path that cannot be examined counts as
    // not found.
    error = std::filesystem::exists(pluginPath, ec) ? "the plug-in " + pluginPath + " has no version record"
                                                    : "cannot find the plug-in " + pluginPath;
    return text;
  }
  return text + "plug-in " + plugin.Text() + " " + pluginPath + "\n";
}

std::string ProgramPath() { return zym::GetModuleFileName(nullptr); }

}  // namespace plughost
