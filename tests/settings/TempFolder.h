/*
 * Creates a unique folder, "settings-" plus six random characters, under ZYM_TEST_TMP when it is
 * set and non-empty, or else under the system's temporary folder. The process aborts if the folder
 * cannot be made. The destructor removes the folder's whole tree and ignores errors, and copying
 * is disabled so that one owner removes it.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zymtest {

class TempFolder {
 public:
  TempFolder() {
    const char* base = std::getenv("ZYM_TEST_TMP");
    std::filesystem::path root = (base && *base) ? base : std::filesystem::temp_directory_path().string();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Only joins the names; no file is created.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace zymtest
