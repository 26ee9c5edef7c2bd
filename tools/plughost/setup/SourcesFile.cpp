/*
 * Builds the list of data sources to run: one per port flag, named port1, port2 and so on,
 * followed by one per non-blank line of the sources file. ParseSources cuts each line at '#',
 * takes the first word as the name and seeds config and own-address from the command line. It then
 * hands the remaining words to ParseWords, which reads KEY=VALUE words and may override those
 * defaults. The first bad line stops everything with an error of the form path:line: reason.
 */
#include "setup/SourcesFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "setup/FileText.h"

namespace plughost {

namespace {

std::optional<uint32_t> ParseAddress(const std::string& text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Held in a uint32_t but limited to 0..65535.
  if (text.empty() || ec != std::errc() || ptr != end || value > 65535) return std::nullopt;
  return value;
}

std::optional<TPortSetup> ParsePort(const std::string& kind, const std::string& value, std::string& error) {
  if (kind == "tcp") return ParseTcpSetup(value, error);
  if (kind == "serial") return ParseSerialSetup(value, error);
  // Any kind other than tcp and serial is read as replay; ParseWords only calls this with the
  // three known keys.
  TPortSetup setup;
  setup.Kind = TPortKind::Replay;
  setup.Text = setup.Device = value;
  if (value.empty()) {
    error = "replay= needs a file name";
    return std::nullopt;
  }
  return setup;
}

std::string Beside(const std::string& sourcesPath, const std::string& file) {
  const std::filesystem::path p(file);
  if (p.is_absolute()) return file;
  return (std::filesystem::path(sourcesPath).parent_path() / p).string();
}

// One line's words after the name: the port and the optional settings.
bool ParseWords(std::istringstream& words, const std::string& path, TSource& source, std::string& error) {
  bool havePort = false;
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    const std::string key = word.substr(0, eq);
    // The value is everything after the first '=', so config=a=b names the file a=b.
    const std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
    if (eq == std::string::npos) {
      error = "'" + word + "' is not KEY=VALUE";
    } else if (key == "tcp" || key == "serial" || key == "replay") {
      // For a second port only the error is recorded and ParsePort is not called; the check below
      // then ends the line.
      if (havePort) error = "a second port '" + word + "'";
      auto port = havePort ? std::nullopt : ParsePort(key, value, error);
      if (port) source.Port = *port;
      havePort = true;
    } else if (key == "config") {
      if (value.empty()) error = "config= needs a file name";
      source.Config = Beside(path, value);
    } else if (key == "own-address") {
      source.OwnAddress = ParseAddress(value);
      if (!source.OwnAddress) error = "own-address " + value + ": expected a whole number from 0 to 65535";
    } else {
      error = "unknown setting '" + key + "' (expected tcp=, serial=, replay=, config= or own-address=)";
    }
    // The first wrong word ends parsing of the line, and later words are not read.
    if (!error.empty()) return false;
  }
  if (!havePort) error = "no port: expected tcp=HOST:PORT, serial=DEVICE or replay=FILE after the name";
  return havePort;
}

}  // namespace

bool ParseSources(const std::string& text, const std::string& path, const TOptions& defaults,
                  std::vector<TSource>& sources, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    // '#' cuts the line wherever it appears, even inside a value.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    TSource source;
    // Blank and comment-only lines are skipped, but the for loop still counts them, so reported
    // line numbers match the file.
    if (!(words >> source.Name)) continue;
    // Defaults are set before ParseWords so that a config= or own-address= on the line replaces
    // them.
    source.Config = defaults.Config;
    source.OwnAddress = defaults.OwnAddress;
    std::string why;
    if (source.Name.find_first_of(";=\r") != std::string::npos)
      why = "the name '" + source.Name + "' holds ';', '=' or a line break";
    else
      ParseWords(words, path, source, why);
    // Checked only after the line parsed cleanly: a source needs a request file, either from the
    // line or from --config.
    if (why.empty() && source.Config.empty()) why = "no request file: give config= here or --config";
    if (!why.empty()) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    sources.push_back(std::move(source));
  }
  return true;
}

bool CollectSources(const TOptions& options, std::vector<TSource>& sources, std::string& error) {
  // Names are numbered from the vector's current size, so they continue after any sources already
  // in it.
  for (const TPortSetup& port : options.Ports)
    sources.push_back({port, "port" + std::to_string(sources.size() + 1), options.Config, options.OwnAddress});
  if (options.Sources.empty()) return true;
  std::string text, why;
  if (!ReadFileText(options.Sources, text, why)) {
    error = "cannot read the sources file " + options.Sources + ": " + why;
    return false;
  }
  if (!ParseSources(text, options.Sources, options, sources, error)) return false;
  // An empty list is an error only when a sources file was given; with no file, an empty port list
  // still returns true.
  if (sources.empty()) error = "the sources file " + options.Sources + " names no data source";
  return !sources.empty();
}

}  // namespace plughost
