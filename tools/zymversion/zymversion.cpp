// Prints the file version of a built library: "<file name> <version>".
// Exit status 0 with a version, 1 when the file cannot be read or has none,
// 2 on wrong use.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/VersionResource.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <library file>\n", argc > 0 ? argv[0] : "zymversion");
    return 2;
  }
  const std::string file = argv[1];
  if (!std::ifstream(file, std::ios::binary)) {
    std::fprintf(stderr, "%s: cannot open: %s\n", file.c_str(), std::strerror(errno));
    return 1;
  }
  const zym::FileVersion version = zym::ReadFileVersion(file);
  const std::string name = file.substr(file.find_last_of('/') + 1);
  if (!version.valid) {
    std::fprintf(stderr, "%s: no version information\n", name.c_str());
    return 1;
  }
  std::printf("%s %s\n", name.c_str(), version.Text().c_str());
  return 0;
}
