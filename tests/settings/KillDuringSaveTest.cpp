// A process killed at a random moment while it saves its settings leaves
// each store holding one whole pass, the one before or the one it was
// writing, never a mix; the temporary it may leave goes the next time the
// store is opened.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "WregFixture.h"
#include "common/zymParamLst.h"
#include "platform/FileLock.h"

namespace {

using namespace zym;

// Runs the writer until it has finished `passes` passes, then lets it go on
// for a random while and kills it.
void KillWriterDuringASave(const std::string& target, int passes, std::mt19937& random) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(SETTINGS_WRITER, SETTINGS_WRITER, "three-options", target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  FILE* lines = ::fdopen(out[0], "r");
  char line[32];
  for (int done = 0; done < passes && std::fgets(line, sizeof line, lines); ++done) {
  }
  // The kill lands anywhere in the passes that follow.
  ::usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;
  std::fclose(lines);
}

class KillDuringSave : public zymtest::WregFixture {
 protected:
  // The pass the store holds: A, B and C must be the same text.
  void ExpectOnePass(const char* store) {
    TzymParamsList values;
    store_.RegistryPath = "\\Software\\Maker\\Kill";
    ASSERT_TRUE(Store({"A,A", "B,B", "C,C"}).LoadItems(&values)) << store;
    const std::string a = values.GetValue("A").ToAnsi();
    EXPECT_FALSE(a.empty()) << store;
    EXPECT_EQ(values.GetValue("B").ToAnsi(), a) << store << ": a mix of two passes";
    EXPECT_EQ(values.GetValue("C").ToAnsi(), a) << store << ": a mix of two passes";
  }
  void ExpectNoTemporary(const char* file) {
    EXPECT_FALSE(HasStaleTemporaries(folder_.File(file))) << file << " left a temporary behind";
  }
};

TEST_F(KillDuringSave, EachStoreHoldsOneWholePassAndNoTemporary) {
  std::mt19937 random(std::random_device{}());
  constexpr int kKills = 20;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    KillWriterDuringASave("registry", 2, random);
    ExpectOnePass("registry");
    ExpectNoTemporary("HKEY_LOCAL_MACHINE.reg");

    KillWriterDuringASave(IniPath(), 2, random);
    UseIni();
    ExpectOnePass("INI file");
    ExpectNoTemporary("settings.ini");
    store_.INIFile.clear();
  }
}

}  // namespace
