// The settings store's item lines and property paths. The first line of the
// input is an item line, the rest a stored value. A line read into a path and
// a location reads the same when written back; the path, resolved on the
// option object and on a component tree, takes the stored value or refuses it
// with an error of ours, and a value it holds survives being stored and read
// back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/zymExceptions.h"
#include "config/DataSourceCfg.h"
#include "config/zymStrHolder.h"
#include "config/zymWregItemLine.h"
#include "config/zymWregProperty.h"
#include "tests/classes/TestClasses.h"

using namespace zym;

namespace {

void Expect(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLineRoundTrip(const TWregItemLine& item) {
  // The location is cut at ";" and keeps its trailing blanks: end it with one.
  const TWregItemLine again = ParseItemLine(item.propertyPath + "," + item.location + ";");
  Expect(!again.ignored && again.propertyPath == item.propertyPath && again.location == item.location &&
         again.subKey == item.subKey && again.valueName == item.valueName);
}

void CheckProperty(TObject& root, const std::string& path, const std::string& stored) {
  const TWregTarget target = ResolveProperty(TWregRoot(&root), path);
  if (!target.Found() || ValueGroupOf(target.type) == TWregValueGroup::Unhandled) return;
  try {
    SetPropertyValue(target, &root, Variant::FromAnsi(stored));
  } catch (const EzymError&) {
  }
  const Variant held = GetPropertyValue(target, true);
  if (held.IsNull()) return;
  SetPropertyValue(target, &root, held);
  Expect(GetPropertyValue(target, true).ToAnsi() == held.ToAnsi());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = text.find('\n');
  const std::string_view line = text.substr(0, lineEnd);
  const std::string stored(lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1));
  const TWregItemLine item = ParseItemLine(line);
  if (item.ignored) return 0;
  CheckLineRoundTrip(item);

  TDataSourceCfg cfg(nullptr);
  CheckProperty(cfg, item.propertyPath, stored);
  test::TTestModule module(nullptr);
  auto* holder = new TzymStrHolder(&module);
  holder->SetName("Properties");
  CheckProperty(module, item.propertyPath, stored);
  return 0;
}
