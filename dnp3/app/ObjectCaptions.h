#pragma once
// Display texts of the object catalogue, built on demand from the current
// (possibly translated) texts.
#include <string>
#include <string_view>

#include "dnp3/app/DNPObjects.h"
#include "dnp3/app/TextResources.h"

namespace zym {

// "DI" gives "Discrete Inputs", "CLASS2" "Class 2"; an unknown word (compared
// exactly, case included) an empty text.
std::string MemoryTypeCaption(std::string_view memoryType, const TTextResources& texts);

// The memory type caption followed by the caption words of the object's
// flags in parentheses, e.g. "Counters (Frozen, w/ time, 32-bit)".
std::string ObjectCaption(const TDNPValue& object, const TTextResources& texts);

// Every catalogue entry that a request can read as caption "==" four hex
// digits, joined by "||": the choices the options form offers for a
// request's memory.
std::string BuildMemoryTypeList(const TTextResources& texts);

}  // namespace zym
