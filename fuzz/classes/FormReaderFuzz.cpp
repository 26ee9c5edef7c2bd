// Reads arbitrary bytes as a form stream into a module that owns a string
// holder, with classes of every property kind registered; whatever reads
// without error is written back out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/zymExceptions.h"
#include "config/DataSourceCfg.h"
#include "config/zymStrHolder.h"
#include "classes/FormReader.h"
#include "classes/FormWriter.h"
#include "tests/classes/TestClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Linked in so that forms may name the option object's classes.
  static const zym::TClassInfo& cfg = zym::TDataSourceCfg::StaticClassInfo();
  (void)cfg;
  zym::test::TTestModule root(nullptr);
  auto* holder = new zym::TzymStrHolder(&root);
  holder->SetName("Properties");
  try {
    zym::ReadRootComponent(std::span<const uint8_t>(data, size), root);
    zym::WriteRootComponent(root);
  } catch (const zym::EzymError&) {
  }
  return 0;
}
