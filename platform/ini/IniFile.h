#pragma once
// An INI file held in memory: read whole when opened, changed in memory,
// written back once by UpdateFile when something changed. Section and key
// names are compared without regard to letter case and without the blanks
// around them; the text is kept as the bytes of the file (8-bit text in the
// process code page), but for a NUL octet, which ends the line it stands in.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zym {

class IniFile {
 public:
  // Reads the whole file; a file that does not exist yet reads as empty.
  // Raises EFileError when the file exists but cannot be read.
  explicit IniFile(std::string path);
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // An INI file of the given text, as if read from path.
  static std::unique_ptr<IniFile> FromText(std::string path, std::string_view text);

  const std::string& FileName() const { return path_; }
  // Removes the temporaries a writer killed half-way left beside the file.
  // Only under the file's lock (IniFileLock).
  void RemoveLeftovers() const;
  // The text UpdateFile writes.
  std::string Text() const;

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  // Raises EFileError, changing nothing, for what one line of the file
  // cannot carry (line breaks, NUL octets, "=" in a key, "]" in a section
  // name).
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  // Names in the order of the file.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;

  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  bool Modified() const { return modified_; }
  // Writes the file back when something changed (atomically, through a
  // symbolic link to its target). Raises EFileError when it cannot.
  void UpdateFile();

 private:
  class Data;
  IniFile(std::string path, std::string_view text);
  void Load(std::string_view text);

  std::string path_;
  std::unique_ptr<Data> data_;
  bool modified_ = false;
};

}  // namespace zym
