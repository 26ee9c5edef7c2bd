// plughost: a command-line host that runs the DNP3 plug-in on real ports.
#include <cstdio>
#include <string>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#include <vector>

#include "Host.h"
#include "Versions.h"
#include "plugin/PluginInstance.h"
#include "setup/Options.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // Printed output is the same octets as on other systems: "\n" ends a line.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  const auto options = plughost::ParseOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "error: plughost: %s\n", error.c_str());
    return plughost::kExitUsage;
  }
  if (options->Help) {
    std::fputs(plughost::HelpText(), stdout);
    return plughost::kExitOk;
  }
  if (options->Version) {
    const std::string plugin = options->Plugin.empty() ? plughost::DefaultPluginPath() : options->Plugin;
    const std::string text = plughost::VersionLines(plughost::ProgramPath(), plugin, error);
    std::fputs(text.c_str(), stdout);
    if (error.empty()) return plughost::kExitOk;
    std::fprintf(stderr, "error: plughost: %s\n", error.c_str());
    return plughost::kExitFailure;
  }
  plughost::THost host(*options);
  return host.Run();
}
