#pragma once
// What plughost's process returns.

namespace plughost {

enum TExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

}  // namespace plughost
