#pragma once
// The data sources plughost runs: those of the port flags, then those of a
// sources file, one per line:
//   NAME PORT [config=REQUESTS.xml] [own-address=N]
// PORT is tcp=HOST:PORT, serial=DEVICE[:BAUD[:8N1]] or replay=FILE; "#"
// starts a comment and blank lines are skipped. A source without config= or
// own-address= takes the command line's; a relative file name is taken from
// the folder of the sources file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "setup/Options.h"

namespace plughost {

struct TSource {
  TPortSetup Port;
  std::string Name;    // the data source's name for the plug-in
  std::string Config;  // its request file
  std::optional<uint32_t> OwnAddress;
};

// Parses the text of a sources file named path; on failure error says which
// line and what is wrong with it.
bool ParseSources(const std::string& text, const std::string& path, const TOptions& defaults,
                  std::vector<TSource>& sources, std::string& error);

// Every source of the options, the sources file read from disk; false with a
// one-line reason when the file cannot be read or is wrong.
bool CollectSources(const TOptions& options, std::vector<TSource>& sources, std::string& error);

}  // namespace plughost
