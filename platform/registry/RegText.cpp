/*
 * Reads and writes the registry text form and keeps the key tree it describes in memory. Parsing
 * decodes the bytes to UTF-8 and splits them into logical lines, joining backslash continuations.
 * It checks the header, then walks the lines with a pointer to the current key: key lines create
 * or delete paths under an unnamed top node, and value lines set or delete values on that key.
 * Writing walks the tree depth-first, giving each key's full path, then its values, then its
 * sub-keys. Names are always compared through FoldRegName, and CreatePath keeps sub-keys sorted by
 * folded name.
 */
#include "platform/registry/RegText.h"

#include <algorithm>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"

namespace zym {

namespace {

// Must be the first non-blank line of any text read, compared after trimming blanks only, so
// letter case and spelling must match exactly.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// AppendHexBytes breaks hex data after this many bytes. SplitLines joins the pieces back together
// when reading.
constexpr size_t kHexBytesPerLine = 25;

// Returns an empty view when the text is only spaces and tabs; other whitespace such as CR is
// kept.
std::string_view TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// ASCII folds directly. Other units go through the process code page and back, so a character with
// no single-byte form, or one that maps to '?', stays as it is.
char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
  std::string ansi = WideToAnsi(std::u16string(1, c));
  if (ansi.size() != 1 || ansi[0] == '?') return c;
  return AnsiToWide(std::string(1, AnsiLowerChar(ansi[0])))[0];
}

// Returns -1 for any non-hex character, which ParseHexNumber turns into a format error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- reading -------------------------------------------------------------

struct Line {
  // The logical line, with any continuation lines already appended.
  std::string text;
  // The physical line the logical line starts on, counted from 1, so errors in joined hex data
  // name its first line.
  int number;
};

// With an FF FE mark the rest is read as UTF-16LE pairs, and an odd last byte is ignored.
// Otherwise a UTF-8 mark is dropped and the bytes are kept as they are.
std::string DecodeToUtf8(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE) {
    std::u16string wide;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return WideToUtf8(wide);
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return std::string(bytes);
}

// Key lines and comment lines never continue, even when they end in a backslash.
bool ContinuesOnNextLine(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  return !t.empty() && t.back() == '\\' && t.front() != '[' && t.front() != ';';
}

// Splits into logical lines: CR LF or LF ends a line; a value line ending in
// a backslash continues on the next line (long hex data).
std::vector<Line> SplitLines(std::string_view text) {
  // The loop runs while pos <= size, so an empty text still yields one empty line and a text
  // ending in LF yields a final empty line. That keeps lines.back() valid whenever joining is set.
  std::vector<Line> lines;
  int number = 0;
  bool joining = false;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    ++number;
    if (joining) {
      std::string& last = lines.back().text;
      // Removes the trailing backslash and anything after it, such as blanks, before the next
      // piece is appended. For example, "hex:01,\" followed by "  02" becomes "hex:01,02".
      last.erase(last.find_last_of('\\'));
      // Leading blanks of the continuation are dropped. A line of only blanks gives npos, which
      // min clamps to an empty rest.
      std::string_view rest = raw.substr(std::min(raw.size(), raw.find_first_not_of(" \t")));
      last.append(rest);
    } else {
      lines.push_back({std::string(raw), number});
    }
    // Tested on the joined text, so a continuation that itself ends in a backslash keeps joining.
    joining = ContinuesOnNextLine(lines.back().text);
    pos = end + 1;
  }
  return lines;
}

[[noreturn]] void Fail(const Line& line, const char* what) {
  // Every parse error goes through here as ERegistryFormat, naming the line.
  throw ERegistryFormat(Format("Registry text, line %d: %s", line.number, what));
}

// A quoted text starting at s[pos] == '"'; backslash escapes the next
// character. pos is left after the closing quote.
std::string ParseQuoted(const Line& line, std::string_view s, size_t& pos) {
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < s.size()) {
      char next = s[++pos];
      if (next != '\\' && next != '"') out.push_back('\\');
      out.push_back(next);
    } else {
      out.push_back(c);
    }
  }
  Fail(line, "closing quote missing");
}

uint32_t ParseHexNumber(const Line& line, std::string_view digits) {
  // At most 8 digits, so the value always fits in 32 bits: "0000001f" gives 31, while "100000000"
  // fails.
  if (digits.empty() || digits.size() > 8) Fail(line, "bad hexadecimal number");
  uint32_t v = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) Fail(line, "bad hexadecimal number");
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return v;
}

// Bytes are separated by commas with optional blanks: " 0a, ff " gives {10, 255}. An empty list
// gives no bytes, but an empty part between commas fails.
std::vector<uint8_t> ParseHexBytes(const Line& line, std::string_view list) {
  std::vector<uint8_t> bytes;
  list = TrimBlanks(list);
  if (list.empty()) return bytes;
  size_t pos = 0;
  for (;;) {
    size_t comma = list.find(',', pos);
    std::string_view part = TrimBlanks(list.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // Larger parts are rejected here so a three-digit part cannot be cut to its low byte by the
    // cast below.
    if (part.size() > 2) Fail(line, "bad byte in hexadecimal data");
    bytes.push_back(static_cast<uint8_t>(ParseHexNumber(line, part)));
    if (comma == std::string_view::npos) return bytes;
    pos = comma + 1;
  }
}

// The part after "=": returns false for "-" (delete the value).
bool ParseData(const Line& line, std::string_view data, RegValue& value) {
  data = TrimBlanks(data);
  if (data == "-") return false;
  if (!data.empty() && data.front() == '"') {
    size_t pos = 0;
    std::string text = ParseQuoted(line, data, pos);
    if (!TrimBlanks(data.substr(pos)).empty()) Fail(line, "text after the closing quote");
    value.type = REG_SZ;
    // Quoted text is stored as zero-terminated UTF-16LE.
    value.data = RegStringData(text);
  } else if (data.starts_with("dword:")) {
    value.type = REG_DWORD;
    value.data = RegDwordData(ParseHexNumber(line, data.substr(6)));
  } else if (data.starts_with("hex:")) {
    value.type = REG_BINARY;
    value.data = ParseHexBytes(line, data.substr(4));
  } else if (data.starts_with("hex(")) {
    size_t close = data.find("):");
    if (close == std::string_view::npos) Fail(line, "bad value type");
    // "hex(2):41,00,00,00" keeps type 2 and its raw bytes, so types with no text form of their own
    // read back unchanged.
    value.type = ParseHexNumber(line, data.substr(4, close - 4));
    value.data = ParseHexBytes(line, data.substr(close + 2));
  } else {
    Fail(line, "unknown value data");
  }
  return true;
}

void ParseValueLine(const Line& line, std::string_view s, RegKey* current) {
  // current is null before the first key line and after a key-deletion line, so values there fail.
  if (!current) Fail(line, "value outside a key");
  RegValue value;
  size_t pos = 0;
  // s is trimmed and non-empty here, so front() is valid. "@" leaves the name empty, which marks
  // the default value.
  if (s.front() == '@') {
    pos = 1;
  } else if (s.front() == '"') {
    value.name = ParseQuoted(line, s, pos);
  } else {
    Fail(line, "value name expected");
  }
  std::string_view rest = TrimBlanks(s.substr(pos));
  if (rest.empty() || rest.front() != '=') Fail(line, "\"=\" expected");
  // A "-" as the data deletes the named value; deleting a value that is not there is not an error.
  if (ParseData(line, rest.substr(1), value))
    current->SetValue(std::move(value));
  else
    current->DeleteValue(value.name);
}

RegKey* ParseKeyLine(const Line& line, std::string_view s, RegKey& top) {
  // The last ']' ends the key name, so a name may itself contain ']'.
  size_t close = s.find_last_of(']');
  if (close == std::string_view::npos) Fail(line, "\"]\" missing");
  if (!TrimBlanks(s.substr(close + 1)).empty()) Fail(line, "text after the key name");
  std::string_view inner = s.substr(1, close - 1);
  bool remove = !inner.empty() && inner.front() == '-';
  if (remove) inner.remove_prefix(1);
  std::vector<std::string> path = SplitRegPath(inner);
  if (path.empty()) Fail(line, "empty key name");
  // CreatePath's result becomes the current key for the value lines that follow.
  if (!remove) return &top.CreatePath(path);
  std::string last = path.back();
  path.pop_back();
  // "[-A\B]" deletes B under A only when A exists. A missing path is quietly ignored, and null is
  // returned so no values follow.
  if (RegKey* parent = top.FindPath(path)) parent->DeleteSubKey(last);
  return nullptr;
}

// ---- writing -------------------------------------------------------------

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    // Mirrors ParseQuoted: only a quote and a backslash get a backslash in front of them.
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

void AppendHexBytes(std::string& out, const std::vector<uint8_t>& data) {
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < data.size(); ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
    if (i + 1 == data.size()) break;
    out.push_back(',');
    // After each group of 25 bytes and its comma, the line ends in a backslash and the next starts
    // indented. With 26 bytes the 26th starts a new line; with exactly 25 no break follows,
    // because the last byte exits first.
    if ((i + 1) % kHexBytesPerLine == 0) out.append("\\\n  ");
  }
}

// A REG_SZ is written as a quoted text only when that text reads back as the
// same bytes: one terminating zero, no control characters, valid UTF-16.
bool WritableAsQuotedText(const RegValue& v, std::string& utf8) {
  // A REG_SZ needs room for a terminator and an even byte count, otherwise it is not UTF-16 data.
  if (v.type != REG_SZ || v.data.size() < 2 || v.data.size() % 2 != 0) return false;
  utf8 = RegDataToUtf8(v.data);
  // Control characters are excluded so the written line cannot contain a CR or LF.
  if (std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; })) return false;
  // The round trip must give the same bytes. Data with a zero inside, a missing terminator or
  // invalid UTF-16 fails it and is written as hex(1) instead.
  return RegStringData(utf8) == v.data;
}

void AppendValue(std::string& out, const RegValue& v) {
  if (v.name.empty())
    out.push_back('@');
  else
    AppendQuoted(out, v.name);
  out.push_back('=');
  std::string text;
  if (WritableAsQuotedText(v, text)) {
    AppendQuoted(out, text);
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    // The value is assembled little-endian: bytes 78 56 34 12 give 0x12345678, written as
    // "dword:12345678".
    uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    out.append(AnsiLowerCase(Format("dword:%08x", d)));
  } else {
    // Every other type, including a REG_SZ that failed the text test, is written as hex(type) with
    // its raw bytes. For example, type 2 becomes "hex(2):".
    out.append(v.type == REG_BINARY ? std::string("hex:") : AnsiLowerCase(Format("hex(%x):", v.type)));
    AppendHexBytes(out, v.data);
  }
  out.push_back('\n');
}

void AppendKey(std::string& out, const RegKey& key, const std::string& path) {
  // The "\n" gives a blank line before each key. The full path is rebuilt from the root downwards,
  // so parents always come before children.
  out.append("\n[").append(path).append("]\n");
  for (const RegValue& v : key.values) AppendValue(out, v);
  for (const RegKey& sub : key.subKeys) AppendKey(out, sub, path + "\\" + sub.name);
}

}  // namespace

// ---- the tree --------------------------------------------------------------

std::string FoldRegName(std::string_view utf8Name) {
  // Pure ASCII folds letter by letter without any conversion; other text goes through UTF-16 and
  // FoldUnit.
  bool ascii = std::all_of(utf8Name.begin(), utf8Name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  if (ascii) {
    std::string out(utf8Name);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  std::u16string wide = Utf8ToWide(utf8Name);
  for (char16_t& c : wide) c = FoldUnit(c);
  return WideToUtf8(wide);
}

bool SameRegName(std::string_view a, std::string_view b) { return FoldRegName(a) == FoldRegName(b); }

// Empty parts are skipped: "\\A\\\\B\\" gives {"A", "B"}, and a path of only backslashes gives
// nothing.
std::vector<std::string> SplitRegPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// A linear search that folds every candidate name; the first match wins.
RegValue* RegKey::FindValue(std::string_view n) {
  std::string folded = FoldRegName(n);
  for (RegValue& v : values)
    if (FoldRegName(v.name) == folded) return &v;
  return nullptr;
}

const RegValue* RegKey::FindValue(std::string_view n) const { return const_cast<RegKey*>(this)->FindValue(n); }

RegKey* RegKey::FindSubKey(std::string_view n) {
  std::string folded = FoldRegName(n);
  for (RegKey& k : subKeys)
    if (FoldRegName(k.name) == folded) return &k;
  return nullptr;
}

const RegKey* RegKey::FindSubKey(std::string_view n) const { return const_cast<RegKey*>(this)->FindSubKey(n); }

// An empty path returns this key itself.
RegKey* RegKey::FindPath(const std::vector<std::string>& path) {
  RegKey* key = this;
  for (const std::string& part : path)
    if (!(key = key->FindSubKey(part))) return nullptr;
  return key;
}

const RegKey* RegKey::FindPath(const std::vector<std::string>& path) const {
  return const_cast<RegKey*>(this)->FindPath(path);
}

RegKey& RegKey::CreatePath(const std::vector<std::string>& path) {
  RegKey* key = this;
  for (const std::string& part : path) {
    RegKey* sub = key->FindSubKey(part);
    if (!sub) {
      std::string folded = FoldRegName(part);
      // Inserted before the first sibling whose folded name is greater, which keeps subKeys
      // sorted. A new key named "b" goes between "A" and "C".
      auto at = std::find_if(key->subKeys.begin(), key->subKeys.end(),
                             [&](const RegKey& k) { return FoldRegName(k.name) > folded; });
      // The insert can move siblings in this vector; key is moved on to the new entry right away,
      // and the pointers to ancestors live in other vectors.
      sub = &*key->subKeys.insert(at, RegKey{part, {}, {}});
    }
    key = sub;
  }
  return *key;
}

void RegKey::SetValue(RegValue value) {
  // A replaced value keeps its place and its name takes the new spelling. A new value goes last,
  // which keeps the order in which values were written.
  if (RegValue* existing = FindValue(value.name))
    *existing = std::move(value);
  else
    values.push_back(std::move(value));
}

bool RegKey::DeleteValue(std::string_view n) {
  std::string folded = FoldRegName(n);
  auto it = std::find_if(values.begin(), values.end(), [&](const RegValue& v) { return FoldRegName(v.name) == folded; });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

bool RegKey::DeleteSubKey(std::string_view n) {
  std::string folded = FoldRegName(n);
  auto it = std::find_if(subKeys.begin(), subKeys.end(), [&](const RegKey& k) { return FoldRegName(k.name) == folded; });
  if (it == subKeys.end()) return false;
  subKeys.erase(it);
  return true;
}

// ---- text form ---------------------------------------------------------------

RegKey ParseRegText(std::string_view text) {
  // Decoding comes first, so line splitting and every later step see UTF-8 only.
  std::vector<Line> lines = SplitLines(DecodeToUtf8(text));
  RegKey top;
  RegKey* current = nullptr;
  bool headerSeen = false;
  for (const Line& line : lines) {
    std::string_view s = TrimBlanks(line.text);
    if (s.empty()) continue;
    if (!headerSeen) {
      // Any non-blank line before the header, in any encoding this function accepts, fails the
      // whole text.
      if (s != kHeader) Fail(line, "not a registry text (header missing)");
      headerSeen = true;
    } else if (s.front() == ';') {
      continue;
    } else if (s.front() == '[') {
      current = ParseKeyLine(line, s, top);
    } else {
      ParseValueLine(line, s, current);
    }
  }
  // The returned node is unnamed, and its sub-keys are the roots named in the text.
  return top;
}

std::string FormatRegText(const RegKey& top) {
  // Values set on the top node itself are not written; only its sub-keys appear, each as a root
  // path.
  std::string out(kHeader);
  out.push_back('\n');
  for (const RegKey& root : top.subKeys) AppendKey(out, root, root.name);
  out.push_back('\n');
  return out;
}

// Each UTF-16 unit is written low byte first, then a zero unit is added: "A" gives 41 00 00 00.
std::vector<uint8_t> RegStringData(std::string_view utf8) {
  std::u16string wide = Utf8ToWide(utf8);
  std::vector<uint8_t> data;
  data.reserve(wide.size() * 2 + 2);
  for (char16_t c : wide) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::string RegDataToUtf8(const std::vector<uint8_t>& data) {
  std::u16string wide;
  // Reading stops at the first zero unit or at the end, and an odd last byte is ignored, so data
  // without a terminator still converts.
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    wide.push_back(c);
  }
  return WideToUtf8(wide);
}

// Little-endian: 0x12345678 gives {0x78, 0x56, 0x34, 0x12}.
std::vector<uint8_t> RegDwordData(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

}  // namespace zym
