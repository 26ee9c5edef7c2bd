#include "EndToEnd.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "plugin/PluginInstance.h"

namespace e2e {

std::string TPacketOut::operator[](const std::string& name) const {
  for (const TValueOut& v : Values)
    if (v.Name == name) return v.Value;
  return "<none>";
}

namespace {

// The text of the JSON string whose opening quote is at `pos`, its escapes
// left as printed; `pos` moves behind the closing quote.
std::string QuotedAt(const std::string& line, size_t& pos) {
  size_t end = pos + 1;
  while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
  end = std::min(end, line.size());
  std::string text = line.substr(pos + 1, end - pos - 1);
  pos = end + 1;
  return text;
}

// The value behind `key` at `pos`: a string without its quotes, or a bare
// value up to the next ',' or '}'. False when `key` does not stand there.
bool FieldAt(const std::string& line, size_t& pos, const std::string& key, std::string& text) {
  if (line.compare(pos, key.size(), key) != 0) return false;
  pos += key.size();
  if (pos < line.size() && line[pos] == '"') {
    text = QuotedAt(line, pos);
  } else {
    const size_t end = std::min(line.find_first_of(",}", pos), line.size());
    text = line.substr(pos, end - pos);
    pos = end;
  }
  return true;
}

}  // namespace

// A hand-made scanner, not std::regex: the library's regex matcher recurses
// once per character, so a long string value (a whole data packet) overflows
// the stack of the thread that parses it.
std::vector<TPacketOut> ParsePackets(const std::string& jsonl) {
  std::vector<TPacketOut> packets;
  std::istringstream lines(jsonl);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("{\"data_source\"", 0) != 0) continue;
    TPacketOut p;
    if (size_t pos = line.find("\"received\": "); pos != std::string::npos)
      FieldAt(line, pos, "\"received\": ", p.Received);
    for (size_t pos = line.find("{\"name\": "); pos != std::string::npos; pos = line.find("{\"name\": ", pos)) {
      TValueOut v;
      ++pos;
      if (FieldAt(line, pos, "\"name\": ", v.Name) && FieldAt(line, pos, ", \"type\": ", v.Type) &&
          FieldAt(line, pos, ", \"value\": ", v.Value))
        p.Values.push_back(std::move(v));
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

namespace {
std::filesystem::path TempFolderPath() {
  const char* base = std::getenv("ZYM_TEST_TMP");
  return std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
         ("e2e-" + std::to_string(getpid()));
}

// plughost and the library loaded here keep their settings in this test's
// folder, never in the user's: set before main, while no thread runs. The
// registry makes the folder when it first writes.
const bool kOwnRegistry = [] {
  return ::setenv("ZYM_REGISTRY_DIR", (TempFolderPath() / "registry").c_str(), 1) == 0;
}();
}  // namespace

std::filesystem::path TempFolder() {
  const auto folder = TempFolderPath();
  std::filesystem::create_directories(folder);
  return folder;
}

std::string WriteText(const std::string& name, const std::string& text) {
  const auto path = TempFolder() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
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

int ListenOnLoopback(int backlog, int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(fd, backlog);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

TUnansweringPeer::TUnansweringPeer(bool serveFirst) {
  listener_ = ListenOnLoopback(0, port_);
  if (!serveFirst) {
    Fill();
    served_ = true;
    return;
  }
  server_ = std::thread([this] {
    for (int waited = 0; !stop_ && waited < 30000; waited += 20) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int first = accept(listener_, nullptr, nullptr);
      if (first < 0) continue;
      Fill();
      close(first);
      served_ = true;
      return;
    }
  });
}

TUnansweringPeer::~TUnansweringPeer() {
  stop_ = true;
  if (server_.joinable()) server_.join();
  if (filler_ >= 0) close(filler_);
  close(listener_);
}

void TUnansweringPeer::Fill() {
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

bool TUnansweringPeer::ConnectWaiting() const {
  // A connect that waits for its answer is a socket in SYN-SENT (state 02)
  // whose remote port is this peer's. (The first connect to a listener with
  // room for no connection may itself wait a moment.)
  if (!served_) return false;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char remote[16];
  std::snprintf(remote, sizeof remote, "0100007F:%04X", port_);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, rem, state;
    fields >> slot >> local >> rem >> state;
    if (rem == remote && state == "02") return true;
  }
  return false;
}

}  // namespace e2e
