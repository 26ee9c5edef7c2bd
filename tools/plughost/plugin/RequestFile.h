#pragma once
// The check of a request file before the plug-in gets it: what stops it from
// being read, and what the plug-in would read other than meant.
#include <string>
#include <vector>

namespace plughost {

// Checks that the request configuration is well-formed XML with a
// MODBUSRTUQUERY element; on failure error says what and where. With
// warnings, each element the plug-in does not know and each PollUnits it
// takes as milliseconds though it looks like a unit ("s") gives a line
// "FILE:LINE: ..."; the file stays loadable.
bool CheckRequestXml(const std::string& xml, const std::string& fileName, std::string& error,
                     std::vector<std::string>* warnings = nullptr);

}  // namespace plughost
