#pragma once
// Child processes for the end-to-end tests: run a program to its end with
// its output captured, or keep one running in the background.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct TRun {
  int Exit = -1;  // exit code; -1 when it had to be killed
  std::string Out, Err;
  long MaxRssKb = 0;  // the program's peak resident memory, as last seen while it printed
  double StopSeconds = -1;  // RunAndSignal: from the signal to the end of the program
};

// Runs a program with arguments; kills it after limitSeconds (a safety net
// against a hang, which then fails the test).
// With discardOutput its stdout goes to /dev/null (Out stays empty).
TRun Run(const std::vector<std::string>& argv, int limitSeconds = 60, bool discardOutput = false);

// A loopback port nothing listens on now (the system's pick of a free one).
int FreeLoopbackPort();

// Runs a program and sends it the signal once its stdout has carried
// afterOctets octets (the program is then working); the same safety net.
TRun RunAndSignal(const std::vector<std::string>& argv, int signal, size_t afterOctets, int limitSeconds = 60);

// Runs a program and sends it the signal once ready() holds over what the
// program wrote so far (asked after each piece of output and every few
// milliseconds); the same safety net.
TRun RunAndSignalWhen(const std::vector<std::string>& argv, int signal, const std::function<bool(const TRun&)>& ready,
                      int limitSeconds = 60);

// A program that runs until Stop(); its first stdout line is read at start.
class TBackground {
 public:
  explicit TBackground(const std::vector<std::string>& argv);
  ~TBackground();
  const std::string& FirstLine() const { return firstLine_; }
  // Ends the program (SIGTERM) and returns its stderr.
  std::string Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  std::string firstLine_;
};

}  // namespace e2e
