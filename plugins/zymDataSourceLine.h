#pragma once
// One line of the host's data-source list (SET-STATE's DATA-SOURCES-IN-CFG):
// "id;name;long name", each field without the blanks around it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zym {

struct TDataSourceLine {
  int32_t Id = -1;
  std::string Name;
  std::string FullName;
};

// The data source of Line; none when its first field is no decimal 32-bit
// integer, or is -1.
std::optional<TDataSourceLine> ParseDataSourceLine(std::string_view line);

}  // namespace zym
