#pragma once
// Where a module keeps its data: the all-users application data folder, the
// application's folder below it and the module's own folder per configuration.
// Every segment taken from host-supplied text is made safe as a file name, so
// a host cannot place folders outside the data folder.
#include <string>
#include <string_view>

#include "platform/KnownFolders.h"  // CommonAppDataFolder

namespace zym {

// The file-system separator of this platform.
#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

// Replaces the characters a file name cannot hold (" * / : < > ? \ |) by
// Replacement and puts "_" before device names (CON, AUX, PRN, NUL, COM..., LPT...).
std::string MakeFileName(std::string_view text, char replacement);

// A file-name segment that can be joined into a path: MakeFileName, and a
// segment of only dots ("." or "..") has its dots replaced as well.
std::string MakePathSegment(std::string_view text, char replacement);

// The configuration id of an INI section prefix: the text before the first
// "}", after the first "{", after the first ":" when there is one, trimmed at
// each step; empty without "{".
std::string ConfigIdFromPrefix(std::string_view prefix);

// The application name of a registry path: its fourth "\"-separated field
// (with the usual leading "\" the name after "Software\Maker\"), trimmed.
std::string AppNameFromRegistryPath(std::string_view registryPath);

// AppDataPath: CommonAppDataFolder + the application name (made safe with
// blanks) + separator, or FallbackFolder when there is no common folder.
std::string AppDataPath(std::string_view registryPath, std::string_view fallbackFolder);

// Joins the module's data folder: Base + Sub (when not empty) + Name, each
// followed by the separator. Sub is "" for Folder "*", ConfigId for an empty
// Folder, else Folder + separator + ConfigId. ConfigId and Name are made safe
// path segments with "-".
std::string ModuleDataPath(std::string_view base, std::string_view folder,
                           std::string_view configId, std::string_view name);

// Creates the folder and its parents; failures are ignored.
void ForceDirectories(const std::string& path);

}  // namespace zym
