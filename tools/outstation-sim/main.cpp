// outstation-sim: a DNP3 outstation on loopback TCP (or a pseudo-terminal)
// serving a point database, for the demo, the end-to-end tests and the
// benchmarks (many outstations in one process).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>


#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "Outstation.h"
#include "TcpServer.h"

namespace {

// Room for the application header, an object header and any one point or event.
constexpr size_t kMinFragmentSize = 64;

// Only the pty path installs the handler that sets this. Its loops test it between polls, so a
// stop takes effect within one poll timeout: 100 ms while serving, 50 ms while waiting for the
// other side.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

// Printed to stdout by --help, which exits 0. The ranges it gives for --port and --fragment-size
// are the bounds that main checks.
const char* kHelp = R"(outstation-sim - a DNP3 outstation for tests and demos.

Usage: outstation-sim [--port N] [--outstations N] [--pty] [--address N] [--points FILE]
                      [--change-every N] [--close-after N] [--fragment-size N] [--restarted]
                      [--clock-offset MS] [--event-buffer N]
                      [--fault KIND[:ARG]@N|@*]... [--verbose]

  --port N          TCP port on 127.0.0.1 (default 0: a free port); prints "listening on 127.0.0.1:PORT"
  --outstations N   serve up to N masters at once, each connection an outstation of its own
                    with the address and database below (default 1: one outstation, whose
                    events and READ count outlive a connection)
  --pty             serve a pseudo-terminal instead; prints "serial on /dev/pts/N"
  --address N       the outstation's DNP3 address (default 10)
  --points FILE     point database: lines "KIND INDEX VALUE" or "KIND FIRST-LAST VALUE",
                    KIND bi bo cnt fcnt ai ao dbi fai (frozen analog) ostr (octet string: VALUE is
                    its 1-255 octets, one word) (default: 16 bi, 8 bo, 8 cnt, 8 fcnt, 16 ai, 4 ao,
                    4 dbi: double-bit inputs 0-3, 4 fai, 2 ostr)
  --change-every N  before every N-th READ, change a binary input, a counter, an analog input,
                    a frozen analog input and an octet string; their events wait for the
                    class 1, 2 and 3 (the last three) polls until confirmed
  --close-after N   close the connection after answering the N-th READ (then accept again)
  --fragment-size N octets of a response fragment at most (64-65535, default 2048); a longer
                    response goes in several, each after the master confirmed the one before
  --restarted       start as a device after a restart: IIN1.7 (restart) and IIN1.4 (need time)
                    set until the master clears the one (WRITE g80v1) and sets the clock (g50v1/v3)
  --event-buffer N  keep at most N events (default: no limit); more push the oldest out and
                    set IIN2.3 (event buffer overflow) until the master confirms events again
  --clock-offset MS how far the outstation's clock is from the system's at start (negative: behind)
  --fault FAULT     damage the answer to the N-th READ (from 1) or every one (*), each of its
                    fragments: bad-header-crc, bad-block-crc, split[:MS], merge, garbage[:OCTETS]
                    (up to 65535), silence, delay:MS, iin2:BITS, cut[:OCTETS] (that many octets
                    of the answer, half without a number, then the connection closes)
  --verbose         one line per request on stderr
)";

// Wall-clock milliseconds since the epoch, the time that Receive and Poll are given. It comes from
// system_clock, so it follows any change to the system time.
uint64_t NowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Loops because write may take only part of the buffer: 300 octets written as 256 and then 44.
// EINTR retries the write; any other error, or a write of zero, returns false and ends that batch
// of writes in Serve.
bool WriteAll(int fd, const sim::TBytes& octets) {
  size_t done = 0;
  while (done < octets.size()) {
    const ssize_t n = ::write(fd, octets.data() + done, octets.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Serves the pseudo-terminal until a signal.
void Serve(int fd, sim::TOutstation& outstation, bool verbose) {
  outstation.Reconnect();
  uint8_t buffer[4096];
  while (!gStop) {
    pollfd p{fd, POLLIN, 0};
    std::vector<sim::TWrite> writes;
    // A timeout or a poll error, such as EINTR from a signal, takes this branch, so gStop is
    // checked again at least every 100 ms.
    if (poll(&p, 1, 100) <= 0) {
      writes = outstation.Poll(NowMs());  // what it reports on its own
    } else {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // The loop starts over without reading, which also checks gStop again.
      if (n < 0 && errno == EINTR) continue;
      // A read of zero or a read error ends serving, and ServePty then closes the terminal.
      if (n <= 0) break;
      writes = outstation.Receive(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), NowMs());
    }
    // Notes are printed one per line, with the program's prefix.
    if (verbose)
      for (const std::string& note : outstation.TakeNotes()) std::fprintf(stderr, "outstation-sim: %s\n", note.c_str());
    for (const sim::TWrite& w : writes) {
      // The sleep blocks the only thread, so no octets are read during the delay.
      if (w.DelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(w.DelayMs));
      // The break leaves only this inner loop. A Close or a failed write drops the rest of this
      // batch, and the terminal is then read again.
      if (w.Close || !WriteAll(fd, w.Octets)) break;
    }
  }
}

// Opens the master side of a pseudo-terminal; O_NOCTTY keeps it from becoming the controlling
// terminal. grantpt and unlockpt must succeed before the other side can open the slave. Returns 1
// on failure and 0 after a stop.
int ServePty(sim::TOutstation& outstation, bool verbose) {
  const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
    std::fprintf(stderr, "error: outstation-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  termios tio{};
  tcgetattr(fd, &tio);
  // Raw mode turns off echo, line buffering and CR/LF translation, so every DNP3 octet passes
  // through unchanged.
  cfmakeraw(&tio);
  tcsetattr(fd, TCSANOW, &tio);
  // ptsname names the slave side, which the other side opens. stdout is flushed so that a parent
  // reading it through a pipe sees the line at once.
  std::printf("serial on %s\n", ptsname(fd));
  std::fflush(stdout);
  // Until the other side opens the terminal, reads report a hang-up: wait.
  while (!gStop) {
    pollfd p{fd, POLLIN, 0};
    // Only POLLIN ends the wait; a hang-up alone keeps it waiting.
    if (poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) break;
  }
  Serve(fd, outstation, verbose);
  ::close(fd);
  return 0;
}

// Reads the whole file into text. It returns false only when the file cannot be opened.
bool ReadText(const std::string& path, std::string& text) {
  std::ifstream in(path);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

// Flags are read left to right, and a later flag overrides an earlier one. Usage errors exit with
// 2, and a failed listen or pseudo-terminal with 1.
int main(int argc, char** argv) {
  sim::TOutstationConfig config;
  sim::TPointDatabase db = sim::TPointDatabase::Defaults();
  unsigned long port = 0;
  size_t outstations = 1;
  bool pty = false, verbose = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Consumes the next argument by advancing i, so a value is never taken for a flag. Exits 2
    // when the flag is the last argument.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "error: outstation-sim: %s needs a value\n", flag.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    // The whole text must parse as decimal. strtoul accepts a leading minus: "-1" wraps to
    // ULONG_MAX and so fails the n > max test, as does an overflowing number.
    auto number = [&](unsigned long max) {
      const std::string text = value();
      char* end = nullptr;
      const unsigned long n = std::strtoul(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0' || n > max) {
        std::fprintf(stderr, "error: outstation-sim: %s %s: expected a number up to %lu\n", flag.c_str(), text.c_str(), max);
        std::exit(2);
      }
      return n;
    };
    if (flag == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (flag == "--port") {
      port = number(65535);
    } else if (flag == "--outstations") {
      // Zero is rejected, since every connection needs an outstation of its own.
      outstations = number(100000);
      if (outstations == 0) {
        std::fprintf(stderr, "error: outstation-sim: --outstations 0: at least 1\n");
        return 2;
      }
    } else if (flag == "--pty") {
      pty = true;
    } else if (flag == "--verbose") {
      verbose = true;
    } else if (flag == "--address") {
      config.Address = static_cast<uint16_t>(number(65519));
    } else if (flag == "--change-every") {
      config.ChangeEvery = static_cast<uint32_t>(number(1000000));
    } else if (flag == "--close-after") {
      config.CloseAfter = static_cast<uint32_t>(number(1000000000));
    } else if (flag == "--fragment-size") {
      // The upper bound comes from number() and the lower one is checked here: 63 gives an error,
      // 64 is accepted.
      config.FragmentSize = number(65535);
      if (config.FragmentSize < kMinFragmentSize) {
        std::fprintf(stderr, "error: outstation-sim: --fragment-size %zu: at least %zu octets\n", config.FragmentSize,
                     kMinFragmentSize);
        return 2;
      }
    } else if (flag == "--event-buffer") {
      config.EventBuffer = number(1000000);
    } else if (flag == "--restarted") {
      config.Restarted = true;
    } else if (flag == "--clock-offset") {
      const std::string text = value();
      char* end = nullptr;
      // strtoll takes a sign, so "-500" gives -500; a trailing unit such as "5s" fails the end
      // check.
      config.ClockOffsetMs = std::strtoll(text.c_str(), &end, 10);
      if (text.empty() || *end != '\0') {
        std::fprintf(stderr, "error: outstation-sim: --clock-offset %s: expected milliseconds\n", text.c_str());
        return 2;
      }
    } else if (flag == "--points") {
      const std::string path = value();
      std::string text, error;
      // The defaults are cleared before parsing, so --points replaces them rather than adding to
      // them, and a later --points replaces an earlier one.
      db = sim::TPointDatabase();
      if (!ReadText(path, text) || !sim::TPointDatabase::Parse(text, path, db, error)) {
        // An empty error means the file could not be read, and the message then names the path.
        std::fprintf(stderr, "error: outstation-sim: %s\n", error.empty() ? ("cannot read " + path).c_str() : error.c_str());
        return 2;
      }
    } else if (flag == "--fault") {
      std::string error;
      const auto fault = sim::ParseFault(value(), error);
      if (!fault) {
        std::fprintf(stderr, "error: outstation-sim: %s\n", error.c_str());
        return 2;
      }
      // --fault may be repeated; each one is added to the list.
      config.Faults.push_back(*fault);
    } else {
      std::fprintf(stderr, "error: outstation-sim: unknown flag '%s' (see --help)\n", flag.c_str());
      return 2;
    }
  }
  // With SIGPIPE ignored, a write to a closed peer fails with an error instead of ending the
  // process. This holds in both modes.
  std::signal(SIGPIPE, SIG_IGN);
  if (!pty) {
    // The cast loses nothing, since number() has already bounded the port to 65535.
    sim::TTcpServer server({static_cast<uint16_t>(port), outstations, verbose}, std::move(db), config);
    if (!server.Listen()) return 1;
    server.Run();
    return 0;
  }
  // Only the pty path installs these handlers; in TCP mode the server's own signal handling ends
  // Run.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::TOutstation outstation(std::move(db), config);
  return ServePty(outstation, verbose);
}
