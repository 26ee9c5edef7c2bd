# Build-time step of zym_add_resources: writes a C++ source that holds the
# bytes of IN and registers them as the resource NAME.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
  set(bytes "0x00")
else()
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
endif()
set(content "// Generated from ${IN}; do not edit.
#include <cstdint>

#include \"classes/Resources.h\"

namespace {
alignas(8) const uint8_t kData[] = {
  ${bytes}
};
[[maybe_unused]] const bool kRegistered = zym::RegisterResource(\"${NAME}\", kData, ${size});
}  // namespace
")
file(WRITE "${OUT}.tmp" "${content}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
