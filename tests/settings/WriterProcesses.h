#pragma once
// Starts several processes of the settings_writer helper at once, process p
// writing keys "p<p>_0" ... "p<p>_<passes-1>" into one file, and waits for
// them all.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zymtest {

inline void RunWritersAtOnce(const char* mode, const std::string& path, int processes, int passes) {
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    std::string prefix = "p" + std::to_string(p) + "_", count = std::to_string(passes);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(SETTINGS_WRITER, SETTINGS_WRITER, mode, path.c_str(), prefix.c_str(), count.c_str(), nullptr);
      ::_exit(127);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace zymtest
