// The library's main unit: plug-in instances of this library are DNP3
// modules. It is linked into the library itself, so its registration runs
// when the library is loaded.
#include "module/aPlugin.h"

namespace zym {
namespace {
TzymPlugin* NewTaPlugin(TPluginCallRec* rec, void* moduleHandle) { return new TaPlugin(rec, moduleHandle); }

[[maybe_unused]] const bool registered = (SetPluginClass(&NewTaPlugin), true);
}  // namespace
}  // namespace zym
