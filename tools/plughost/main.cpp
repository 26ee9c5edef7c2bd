// plughost: a command-line host that runs the DNP3 plug-in on real ports.
#include <cstdio>
#include <string>
#include <vector>

#include "Host.h"
#include "Options.h"

int main(int argc, char** argv) {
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
  plughost::THost host(*options);
  return host.Run();
}
