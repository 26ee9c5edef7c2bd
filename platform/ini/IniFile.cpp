#include "platform/ini/IniFile.h"

// Only 8-bit text is used, so none of the wide-character converters.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION  // Debian's header keeps the template bodies behind this
#include <SimpleIni.h>
#include <filesystem>

#include "base/zymFormat.h"
#include "platform/FileLock.h"

namespace zym {

class IniFile::Data {
 public:
  // Case-insensitive names, bytes kept as they are, one value per key,
  // "key=value" without blanks around "=", no quoting or multi-line values.
  CSimpleIniA ini{false, false, false};
  Data() { ini.SetSpaces(false); }
};

namespace {

template <class Names>
std::vector<std::string> InFileOrder(Names names) {
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> out;
  for (const auto& entry : names) out.emplace_back(entry.pItem);
  return out;
}

// The file a write goes to: the target of a symbolic link rather than the
// link, so that replacing the file keeps the link. The target need not exist.
std::string WriteTarget(std::string path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path target = fs::read_symlink(path, ec);
    if (ec || target.empty()) return path;
    if (target.is_relative()) target = fs::path(path).parent_path() / target;
    path = target.string();
  }
  return path;
}

// Blanks around section and key names do not survive a read of the file,
// so names are looked up and written without them; otherwise a value saved
// under "Left " would never be found again.
std::string Name(std::string_view name) {
  constexpr std::string_view kBlanks = " \t\r\n";
  size_t first = name.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(name.substr(first, name.find_last_not_of(kBlanks) - first + 1));
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// What a line of the file cannot carry: a line break anywhere would start a
// new line (a stray key or section on the next read), a NUL octet ends the
// line on reading, "=" in a key would split it elsewhere, a key starting with
// ";", "#" or "[" would read as a comment or a section, "]" would end the
// section name early.
const char* WhyNotOneLine(std::string_view section, std::string_view key, std::string_view value) {
  auto has = [&](std::string_view octets) {
    for (std::string_view s : {section, key, value})
      if (s.find_first_of(octets) != std::string_view::npos) return true;
    return false;
  };
  if (has("\r\n")) return "a line break";
  if (has(std::string_view("\0", 1))) return "a NUL octet";
  if (key.find('=') != std::string_view::npos) return "\"=\" in the key";
  if (!key.empty() && (key.front() == ';' || key.front() == '#' || key.front() == '['))
    return "a key that reads as a comment or section";
  if (section.find(']') != std::string_view::npos) return "\"]\" in the section name";
  return nullptr;
}

// What the INI library is given of one line of the file. A NUL octet ends
// the line: the library would take it for the end of the whole file and drop
// every line after it. A line that opens a section name without closing it
// names no section: the library would take the next line into the name
// ("Broken\nTop"), and every later save would write that back as a new
// broken line; it is left out, so the key after it stays a key of the
// section before it.
std::string_view ReadableLine(std::string_view line, bool fileHead) {
  line = line.substr(0, line.find('\0'));
  // The reader skips a UTF-8 byte order mark at the head of the file.
  const size_t head = fileHead && line.starts_with(kBom) ? kBom.size() : 0;
  const size_t first = line.find_first_not_of(" \t", head);
  const bool broken =
      first != std::string_view::npos && line[first] == '[' && line.find(']', first) == std::string_view::npos;
  return broken ? std::string_view() : line;
}

std::string ReadableText(std::string_view text) {
  constexpr std::string_view kBreaks = "\r\n";
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of(kBreaks, start);
    if (end == std::string_view::npos) end = text.size();
    out.append(ReadableLine(text.substr(start, end - start), start == 0));
    const size_t next = text.find_first_not_of(kBreaks, end);
    out.append(text.substr(end, (next == std::string_view::npos ? text.size() : next) - end));
    start = next == std::string_view::npos ? text.size() : next;
  }
  return out;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)), data_(std::make_unique<Data>()) {
  std::string text;
  if (ReadWholeFile(path_, text)) Load(text);
}

IniFile::IniFile(std::string path, std::string_view text) : path_(std::move(path)), data_(std::make_unique<Data>()) {
  Load(text);
}

IniFile::~IniFile() = default;

std::unique_ptr<IniFile> IniFile::FromText(std::string path, std::string_view text) {
  return std::unique_ptr<IniFile>(new IniFile(std::move(path), text));
}

void IniFile::Load(std::string_view text) {
  const std::string readable = ReadableText(text);
  if (data_->ini.LoadData(readable.data(), readable.size()) < 0)
    throw EFileError(Format("Cannot read INI file \"%s\"", path_.c_str()));
  // A "[]" line opens the nameless section; holding no keys, it would be
  // written back as blank lines only and read as nothing.
  const auto* nameless = data_->ini.GetSection("");
  if (nameless && nameless->empty()) data_->ini.Delete("", nullptr);
}

std::string IniFile::Text() const {
  std::string text;
  data_->ini.Save(text);
  // A first key that begins with the octets of a byte order mark would lose
  // them to the reader, which takes them for the file's mark; behind a line
  // break they stay the key's.
  if (text.starts_with(kBom)) text = "\n" + text;
  return text;
}

bool IniFile::SectionExists(std::string_view section) const {
  return data_->ini.GetSection(Name(section).c_str()) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return data_->ini.GetValue(Name(section).c_str(), Name(key).c_str()) != nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const char* v = data_->ini.GetValue(Name(section).c_str(), Name(key).c_str());
  return v ? std::string(v) : std::string(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  std::string s = Name(section), k = Name(key), v(value);
  if (const char* why = WhyNotOneLine(s, k, v))
    throw EFileError(Format("Cannot store a value with %s in INI file \"%s\"", why, path_.c_str()));
  const char* old = data_->ini.GetValue(s.c_str(), k.c_str());
  if (old && v == old) return;
  if (data_->ini.SetValue(s.c_str(), k.c_str(), v.c_str()) < 0)
    throw EFileError(Format("Cannot store a value in INI file \"%s\"", path_.c_str()));
  modified_ = true;
}

std::vector<std::string> IniFile::ReadSections() const {
  CSimpleIniA::TNamesDepend names;
  data_->ini.GetAllSections(names);
  return InFileOrder(names);
}

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) const {
  CSimpleIniA::TNamesDepend names;
  data_->ini.GetAllKeys(Name(section).c_str(), names);
  return InFileOrder(names);
}

void IniFile::EraseSection(std::string_view section) {
  if (data_->ini.Delete(Name(section).c_str(), nullptr)) modified_ = true;
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (data_->ini.Delete(Name(section).c_str(), Name(key).c_str(), false)) modified_ = true;
}

void IniFile::RemoveLeftovers() const {
  if (!path_.empty()) RemoveStaleTemporaries(WriteTarget(path_));
}

void IniFile::UpdateFile() {
  if (!modified_) return;
  if (path_.empty()) throw EFileError("Cannot write an INI file without a name");
  WriteFileAtomically(WriteTarget(path_), Text());
  modified_ = false;
}

}  // namespace zym
