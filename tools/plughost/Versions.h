#pragma once
// What plughost --version prints: its own file version and the plug-in's,
// read from the version records of the two files.
#include <string>

namespace plughost {

// "plughost 1.0.0.1\nplug-in 1.0.0.1 PATH\n". When the plug-in's file has no
// version that can be read, the text holds plughost's line alone and error
// says why.
std::string VersionLines(const std::string& programPath, const std::string& pluginPath, std::string& error);

// The file of the running program.
std::string ProgramPath();

}  // namespace plughost
