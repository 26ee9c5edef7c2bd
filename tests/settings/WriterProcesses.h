#pragma once
// Starts several processes of the settings_writer helper at once, process p
// writing keys "p<p>_0" ... "p<p>_<passes-1>" into one file, and waits for
// them all. Each process is started and awaited by a thread of its own
// through the C runtime's command processor, so the processes overlap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace zymtest {

inline void RunWritersAtOnce(const char* mode, const std::string& path, int processes, int passes) {
  std::vector<std::string> commands;
  for (int p = 0; p < processes; ++p)
    commands.push_back(std::string("\"") + SETTINGS_WRITER + "\" " + mode + " \"" + path + "\" p" + std::to_string(p) +
                       "_ " + std::to_string(passes));
#ifdef _WIN32
  // The command processor drops the first and the last quote of a command
  // that begins with one: a pair around the whole keeps the others.
  for (std::string& command : commands) command = "\"" + command + "\"";
#endif
  std::vector<int> results(commands.size(), -1);
  {
    std::vector<std::jthread> starters;
    for (size_t i = 0; i < commands.size(); ++i)
      starters.emplace_back([&, i] { results[i] = std::system(commands[i].c_str()); });
  }
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(results[i], 0) << commands[i];
}

}  // namespace zymtest
