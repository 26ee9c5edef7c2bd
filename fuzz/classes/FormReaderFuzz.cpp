// Reads arbitrary bytes as a form stream into a module that owns a string
// holder, with classes of every property kind registered. Whatever reads
// without error is written back out, and that form reads into a fresh module
// that writes the very same form again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/zymExceptions.h"
#include "config/DataSourceCfg.h"
#include "config/zymStrHolder.h"
#include "classes/FormReader.h"
#include "classes/FormWriter.h"
#include "tests/classes/TestClasses.h"

namespace {

struct TFuzzRoot {
  zym::test::TTestModule root{nullptr};
  TFuzzRoot() {
    auto* holder = new zym::TzymStrHolder(&root);
    holder->SetName("Properties");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Linked in so that forms may name the option object's classes.
  static const zym::TClassInfo& cfg = zym::TDataSourceCfg::StaticClassInfo();
  (void)cfg;
  std::vector<uint8_t> written;
  try {
    TFuzzRoot first;
    zym::ReadRootComponent(std::span<const uint8_t>(data, size), first.root);
    written = zym::WriteRootComponent(first.root);
  } catch (const zym::EzymError&) {
    return 0;
  }
  TFuzzRoot second;
  zym::ReadRootComponent(written, second.root);  // what we wrote must read
  if (zym::WriteRootComponent(second.root) != written) __builtin_trap();
  return 0;
}
