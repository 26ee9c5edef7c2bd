#pragma once
// Reads form script source in the host's Pascal-like script language into
// its syntax tree (FORMAT.md). The language read here:
//   script    = { const-section | var-section | routine } [ block "." ]
//   routine   = "procedure" name [params] ";" locals block ";"
//             | "function" name [params] ":" type ";" locals block ";"
//   params    = "(" [ ["var"|"const"|"out"] names ":" type { ";" ... } ] ")"
//   statement = block | "if" expr "then" statement ["else" statement]
//             | designator ":=" expr | designator            (a call)
//   expr      = simple [ ("=" | "<>" | "<" | "<=" | ">" | ">=") simple ]
//   simple    = ["+"|"-"] term { ("+" | "-" | "or" | "xor") term }
//   term      = factor { ("*" | "/" | "div" | "mod" | "and" | "shl" | "shr") factor }
//   factor    = string | integer | "nil" | "not" factor | "@" designator
//             | "(" expr ")" | "[" [expr {"," expr}] "]" | designator
//   designator = name { "." name | "(" [expr {"," expr}] ")" }
// Keywords are matched without regard to case; names keep their spelling.
#include <string_view>

#include "tools/scriptc/ScriptTree.h"

namespace zym {

// EScriptError "line N: ..." on source outside the language above.
TScriptNode ParseScript(std::string_view source);

}  // namespace zym
