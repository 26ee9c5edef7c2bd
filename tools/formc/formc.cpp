// formc: compiles a text form description into a binary form stream.
//   formc <input text form> <output binary>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "base/zymExceptions.h"
#include "tools/formc/TextFormCompiler.h"

// Reads the whole input file as bytes, compiles it with CompileTextForm and writes the result to
// the output path, truncating any earlier file. The output is opened only after compilation
// succeeds. Exits 2 on wrong arguments, 1 when the input can't be opened, the write fails or an
// EzymError is thrown, else 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: formc <text form> <binary form>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "formc: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  try {
    const std::vector<uint8_t> form = zym::CompileTextForm(text.str());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(form.data()), static_cast<std::streamsize>(form.size()));
    if (!out) {
      std::cerr << "formc: cannot write " << argv[2] << "\n";
      return 1;
    }
  } catch (const zym::EzymError& e) {
    std::cerr << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
