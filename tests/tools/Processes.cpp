/*
 * Starts a program with its stdout and stderr on pipes, collects both until the program ends or a
 * time limit passes, and then reaps it. Spawn and Drain are shared by every entry point.
 * RunWatched builds on Drain's callbacks to sample peak memory and to send at most one signal.
 * TBackground keeps the pipes open from its constructor, which reads the first stdout line, until
 * Stop, which signals, drains and reaps. FreeLoopbackPort asks the system for an unused port.
 */
#include "Processes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace e2e {

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int& out, int& err, bool discardOutput = false) {
  int o[2], e[2];
  // The ends are close-on-exec, so the program keeps only the copies that dup2 makes on
  // descriptors 1 and 2.
  if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(discardOutput ? open("/dev/null", O_WRONLY) : o[1], 1);
    dup2(e[1], 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // execv returns only on failure, so exit code 127 reports a program that could not be started.
    _exit(127);
  }
  // The parent closes its write ends so that reads see end of file once the child's copies are
  // gone.
  close(o[1]);
  close(e[1]);
  out = o[0];
  err = e[0];
  return pid;
}

// Reads both pipes until both end or the deadline passes; onOut runs after
// each piece of stdout, onTick after each piece of output and every few
// milliseconds.
bool Drain(int out, int err, std::string& outText, std::string& errText,
           std::chrono::steady_clock::time_point deadline, const std::function<void()>& onOut = {},
           const std::function<void()>& onTick = {}) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* texts[2] = {&outText, &errText};
  int open = 2;
  char buffer[8192];
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // On timeout the pipes still open are closed here, so the caller must not close them again.
      for (pollfd& f : fds)
        if (f.fd >= 0) close(f.fd);
      return false;
    }
    // With onTick the wait is capped at 10 ms so the tick keeps running. For example, 3000 ms left
    // gives a wait of 10, and 4 ms left gives a wait of 4.
    const int wait = onTick ? std::min<int>(static_cast<int>(left.count()), 10) : static_cast<int>(left.count());
    if (onTick) onTick();
    // A timeout or an interrupted poll loops back to check the deadline again.
    if (poll(fds, 2, wait) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
        if (i == 0 && onOut) onOut();
      } else {
        // A read of 0 or -1, which also follows POLLHUP or POLLERR, ends that stream for good.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  return true;
}

}  // namespace

namespace {

// The peak resident memory of a running process since it started its
// program, 0 when it has ended. (The child's rusage would count the test's
// own pages, which a forked child carries until it starts the program.)
long PeakRssKb(pid_t pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  const char* hwm = std::strstr(text, "VmHWM:");
  // strtol skips the spaces after the tag and stops at the unit, so the number is in kB.
  return hwm ? std::strtol(hwm + 6, nullptr, 10) : 0;
}

// Sends the signal once ready() holds, asked after each piece of stdout
// (and, with polled, every few milliseconds).
TRun RunWatched(const std::vector<std::string>& argv, int limitSeconds, bool discardOutput, int signal,
                const std::function<bool(const TRun&)>& ready, bool polled) {
  TRun run;
  int out, err;
  const pid_t pid = Spawn(argv, out, err, discardOutput);
  if (pid < 0) return run;
  std::chrono::steady_clock::time_point signalled, sampled;
  bool sent = false;
  auto signalWhenReady = [&] {
    if (signal == 0 || sent || !ready(run)) return;
    sent = true;
    signalled = std::chrono::steady_clock::now();
    kill(pid, signal);
  };
  auto onOut = [&] {
    const auto now = std::chrono::steady_clock::now();
    // Samples /proc at most once every 5 ms, however fast the output comes.
    if (now - sampled >= std::chrono::milliseconds(5)) {
      run.MaxRssKb = std::max(run.MaxRssKb, PeakRssKb(pid));
      sampled = now;
    }
    signalWhenReady();
  };
  const bool ended = Drain(out, err, run.Out, run.Err,
                           std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds), onOut,
                           polled ? std::function<void()>(signalWhenReady) : std::function<void()>());
  // The kill comes first, so that waitpid below cannot block on a program that hangs.
  if (!ended) kill(pid, SIGKILL);
  // This sample is taken before waitpid, because reaping removes the process's /proc entry.
  run.MaxRssKb = std::max(run.MaxRssKb, PeakRssKb(pid));
  int status = 0;
  waitpid(pid, &status, 0);
  if (sent) run.StopSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  // Exit stays -1 when the program was killed or was ended by a signal.
  if (ended && WIFEXITED(status)) run.Exit = WEXITSTATUS(status);
  if (!ended) {
    run.Err += "\n[killed after " + std::to_string(limitSeconds) + " s]";
  }
  return run;
}

}  // namespace

TRun Run(const std::vector<std::string>& argv, int limitSeconds, bool discardOutput) {
  return RunWatched(argv, limitSeconds, discardOutput, 0, {}, false);
}

TRun RunAndSignal(const std::vector<std::string>& argv, int signal, size_t afterOctets, int limitSeconds) {
  return RunWatched(
      argv, limitSeconds, false, signal, [afterOctets](const TRun& run) { return run.Out.size() >= afterOctets; },
      false);
}

TRun RunAndSignalWhen(const std::vector<std::string>& argv, int signal, const std::function<bool(const TRun&)>& ready,
                      int limitSeconds) {
  return RunWatched(argv, limitSeconds, false, signal, ready, true);
}

TBackground::TBackground(const std::vector<std::string>& argv) {
  pid_ = Spawn(argv, out_, err_);
  if (pid_ < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  char c;
  pollfd fd{out_, POLLIN, 0};
  while (std::chrono::steady_clock::now() < deadline && poll(&fd, 1, 100) >= 0) {
    if (!fd.revents) continue;
    // Reads one octet at a time, so nothing past the first line leaves the pipe; the rest is left
    // for Stop's Drain. The newline itself is not stored.
    if (read(out_, &c, 1) != 1 || c == '\n') break;
    firstLine_ += c;
  }
}

std::string TBackground::Stop() {
  if (pid_ < 0) return {};
  kill(pid_, SIGTERM);
  std::string out, err;
  // Drain closes out_ and err_, whether or not it reaches the end of both.
  Drain(out_, err_, out, err, std::chrono::steady_clock::now() + std::chrono::seconds(10));
  int status = 0;
  // If the program is still alive after the drain, it is killed and then reaped.
  if (waitpid(pid_, &status, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Setting pid_ to -1 makes a later Stop, such as the one in the destructor, return at once.
  pid_ = -1;
  return err;
}

TBackground::~TBackground() { Stop(); }

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port stays 0 from the zeroed address, so bind takes a port the kernel picks, and
  // getsockname reads that port back.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace e2e
