// scriptc: compiles a form script into the syntax tree the host's form
// engine is given: the XML tree of FORMAT.md, gzip-compressed.
//   scriptc <script source> <output .xml.gz> [<output .xml>]
// The optional third output keeps the plain XML for reading.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/scriptc/Gzip.h"
#include "tools/scriptc/ScriptParser.h"

namespace {

bool WriteFile(const char* path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (out) return true;
  std::cerr << "scriptc: cannot write " << path << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: scriptc <script source> <output .xml.gz> [<output .xml>]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "scriptc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream source;
  source << in.rdbuf();
  try {
    const std::string xml = zym::WriteScriptXml(zym::ParseScript(source.str()));
    const std::vector<uint8_t> packed = zym::GzipCompress(xml);
    if (!WriteFile(argv[2], packed.data(), packed.size())) return 1;
    if (argc == 4 && !WriteFile(argv[3], xml.data(), xml.size())) return 1;
  } catch (const zym::EzymError& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
