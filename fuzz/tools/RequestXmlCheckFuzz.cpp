// Any text as the request file that plughost checks before it hands the
// text to the plug-in. Checks: the check and the plug-in's own reader agree
// (a text the check lets through is one the plug-in reads, and one refused
// for lacking a MODBUSRTUQUERY element gives the plug-in no requests); a
// refusal is one line that names the file, and a line of it when it says
// where.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/zymExceptions.h"
#include "dnp3/config/RequestConfig.h"
#include "plugin/RequestFile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr const char* kFile = "r.xml";

void CheckRefusal(const std::string& error, const std::string& xml) {
  const std::string prefix = std::string(kFile) + ":";
  Check(error.compare(0, prefix.size(), prefix) == 0);
  Check(error.find('\n') == std::string::npos);
  const char* after = error.c_str() + prefix.size();
  if (*after >= '0' && *after <= '9') {
    const long line = std::strtol(after, nullptr, 10);
    const long lines = static_cast<long>(std::count(xml.begin(), xml.end(), '\n')) + 1;
    Check(line >= 1 && line <= lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string xml(reinterpret_cast<const char*>(data), size);
  std::string error;
  const bool accepted = plughost::CheckRequestXml(xml, kFile, error);
  bool pluginReads = true;
  size_t requests = 0;
  try {
    requests = zym::ParseRequestConfig(xml, [](const std::string&) {}).size();
  } catch (const zym::EzymError&) {
    pluginReads = false;
  }
  if (accepted) {
    Check(pluginReads);
    return 0;
  }
  CheckRefusal(error, xml);
  const bool noRoot = error.find("no MODBUSRTUQUERY element") != std::string::npos;
  Check(!noRoot || !pluginReads || requests == 0);
  return 0;
}
