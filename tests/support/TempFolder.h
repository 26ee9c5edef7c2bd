#pragma once
// A fresh folder for one test, removed with everything in it afterwards. It
// sits under ZYM_TEST_TMP (the build's test folder) or the system's
// temporary folder, and its name is taken only once it was created afresh.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace zymtest {

class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix = "test") {
    const char* base = std::getenv("ZYM_TEST_TMP");
    const std::filesystem::path root =
        (base && *base) ? std::filesystem::path(base) : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::random_device seed;
    std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = root / (prefix + "-" + std::to_string(names() % 1000000000));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate.string();
        return;
      }
    }
    std::abort();  // no folder of our own could be made: nothing sensible to test
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

 private:
  std::string path_;
};

}  // namespace zymtest
