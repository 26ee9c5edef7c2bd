#include "EndToEnd.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "PluginInstance.h"

namespace e2e {

std::string TPacketOut::operator[](const std::string& name) const {
  for (const TValueOut& v : Values)
    if (v.Name == name) return v.Value;
  return "<none>";
}

std::vector<TPacketOut> ParsePackets(const std::string& jsonl) {
  static const std::regex value(R"re(\{"name": "([^"]*)", "type": "([a-z0-9]+)", "value": ("(?:[^"\\]|\\.)*"|[^}]*)\})re");
  static const std::regex received(R"re("received": "([^"]*)")re");
  std::vector<TPacketOut> packets;
  std::istringstream lines(jsonl);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("{\"data_source\"", 0) != 0) continue;
    TPacketOut p;
    std::smatch m;
    if (std::regex_search(line, m, received)) p.Received = m[1];
    for (auto it = std::sregex_iterator(line.begin(), line.end(), value); it != std::sregex_iterator(); ++it) {
      std::string text = (*it)[3];
      if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
      p.Values.push_back({(*it)[1], (*it)[2], text});
    }
    packets.push_back(std::move(p));
  }
  return packets;
}

std::string Request(const std::map<std::string, std::string>& keys) {
  std::string xml = "  <Request>\n";
  for (const auto& [key, value] : keys) xml += "    <" + key + ">" + value + "</" + key + ">\n";
  return xml + "  </Request>\n";
}

std::filesystem::path TempFolder() {
  const char* base = std::getenv("ZYM_TEST_TMP");
  const auto folder = std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                      ("e2e-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

std::string RequestFile(const std::string& name, const std::vector<std::string>& requests) {
  const auto path = TempFolder() / name;
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<MODBUSRTUQUERY>\n";
  for (const std::string& r : requests) out << r;
  out << "</MODBUSRTUQUERY>\n";
  return path.string();
}

std::string ModuleMissing() {
  static const std::string why = [] {
    plughost::TPluginLibrary lib(DNP3_PLUGIN_PATH);
    if (!lib.Loaded()) return lib.Error();
    plughost::TPluginInstance instance(lib, 1);
    const std::string description = instance.ModuleParameter("Description");
    return description == "DNP3" ? std::string()
                                 : "dnp3.so does not carry the DNP3 module (TaPlugin) yet: its module describes itself as '" +
                                       description + "', so it neither polls nor decodes";
  }();
  return why;
}

TRun Plughost(const std::vector<std::string>& args, int limitSeconds) {
  std::vector<std::string> argv = {PLUGHOST_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv, limitSeconds);
}

namespace {
std::vector<std::string> SimulatorArgs(std::vector<std::string> args) {
  args.insert(args.begin(), SIMULATOR_PATH);
  return args;
}
}  // namespace

TSimulator::TSimulator(std::vector<std::string> args) : process_(SimulatorArgs(std::move(args))) {}

std::string TSimulator::Endpoint() const {
  const std::string prefix = "listening on ";
  return FirstLine().rfind(prefix, 0) == 0 ? FirstLine().substr(prefix.size()) : "127.0.0.1:1";
}

}  // namespace e2e
