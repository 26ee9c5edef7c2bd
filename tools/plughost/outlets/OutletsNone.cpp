// A build without libmosquitto and the HTTP library (the Windows build):
// plughost prints, and --mqtt and --http say that this build has neither.
#include "outlets/Outlets.h"

namespace plughost {

std::unique_ptr<TOutlets> StartOutlets(TOutletSetup setup, std::string& error) {
  if (setup.Options.Any()) error = "this build of plughost has no MQTT publishing and no HTTP server (--mqtt, --http)";
  return nullptr;
}

}  // namespace plughost
