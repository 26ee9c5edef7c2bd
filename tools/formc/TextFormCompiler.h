#pragma once
// Compiles the text description of a form into the binary form stream.
//
// The text is UTF-8. Syntax, as the class library writes it:
//   object Name: TClass            (also "inherited" and "inline"; "[n]" after
//     Prop = value                  the class gives the child position)
//     Sub.Prop = value
//     object Child: TOther
//     end
//   end
// Values: integers (decimal or $hex), floats (suffix s single, c currency,
// d date), strings of '...' pieces and #nnn code units joined by "+" across
// lines, identifiers (True, False, nil, Null get their own tags), sets
// [a, b], lists ( ... ), collections < item ... end ... > and binary { hex }.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zym {

// EParserError "line N: ..." on malformed text.
std::vector<uint8_t> CompileTextForm(std::string_view text);

}  // namespace zym
