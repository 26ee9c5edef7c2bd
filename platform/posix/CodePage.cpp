#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/AnsiText.h"
#include "platform/posix/CodePageGaps.h"

namespace zym {
namespace {

// iconv's name of a Windows code page; null for one it is not given.
const char* IconvName(uint32_t codePage) {
  switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    case 1361: return "JOHAB";
    default: return nullptr;
  }
}

class Converter {
 public:
  Converter(uint32_t codePage, const char* from)
      : codePage_(codePage), singleByte_(IsSingleByteCodePage(codePage)), cd_(iconv_open("UTF-16LE", from)) {}
  ~Converter() {
    if (Valid()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in steps; a byte that starts no valid character becomes what
  // the system gives for it in a single-byte code page (see CodePageGaps.h),
  // U+FFFD in the others, and conversion goes on after it, as does an
  // incomplete last character.
  std::u16string Convert(std::string_view text) {
    std::u16string out;
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char16_t buffer[256];
    while (inLeft > 0) {
      char* outPtr = reinterpret_cast<char*>(buffer);
      size_t outLeft = sizeof buffer;
      const size_t done = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      AppendUnits(out, buffer, outPtr);
      if (done != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      Flush(out);
      out += singleByte_ ? UndefinedOctetToWide(codePage_, static_cast<uint8_t>(*in)) : u'\uFFFD';  // EILSEQ or EINVAL
      ++in;
      --inLeft;
    }
    Flush(out);
    return out;
  }

 private:
  // Some converters (windows-1258) hold a character back to see whether a
  // combining mark follows: it comes out here, and the state starts afresh.
  void Flush(std::u16string& out) {
    char16_t buffer[8];
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    AppendUnits(out, buffer, outPtr);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  }

  static void AppendUnits(std::u16string& out, const char16_t* buffer, const char* end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    const size_t count = static_cast<size_t>(end - reinterpret_cast<const char*>(buffer)) / 2;
    for (size_t i = 0; i < count; ++i)
      out += static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }

  uint32_t codePage_;
  bool singleByte_;
  iconv_t cd_;
};

thread_local uint32_t tThreadLocale = 1033;

}  // namespace

uint32_t SystemCodePage() { return 1252; }

std::u16string CodePageToWide(uint32_t codePage, std::string_view text) {
  const char* name = IconvName(codePage);
  if (codePage == SystemCodePage() || name == nullptr) return AnsiToWide(text);
  Converter converter(codePage, name);
  if (!converter.Valid()) return AnsiToWide(text);
  return converter.Convert(text);
}

uint32_t GetThreadLocale() { return tThreadLocale; }

bool SetThreadLocale(uint32_t locale) {
  if (locale == 0) return false;
  tThreadLocale = locale;
  return true;
}

}  // namespace zym
