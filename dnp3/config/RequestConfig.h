#pragma once
// Reads the request configuration text (the XML the options form's property
// tree writes) into the requests of a data source.
#include <functional>
#include <string>
#include <string_view>

#include "dnp3/master/RequestItem.h"

namespace zym {

// Receives the text of a warning line about a fault in the configuration
// that the module works around.
using TConfigErrorLog = std::function<void(const std::string& message)>;

// Every child element of the first "MODBUSRTUQUERY" element but the
// master's settings ("Master", see MasterSettings.h) becomes one request, in
// document order; no such element gives no requests. Values are
// read without the blanks and line breaks around them. A number that cannot
// be read keeps its default and is reported to `log`, and so is a request
// too long for one frame (it is marked). A text that is not well-formed XML
// raises EXmlError.
TRequestList ParseRequestConfig(std::string_view text, const TConfigErrorLog& log);

// Whether an element of that name (any letter case) inside a request element
// is one the reader takes or the options form writes besides; "Response"
// stands for its whole branch, which is not read.
bool IsRequestKey(std::string_view name);

// Whether "PollUnits" is taken as written: "S", "M", "H", or "MS" or
// nothing for milliseconds. Any other text (a unit in small letters
// included) means milliseconds too.
bool IsPollUnit(std::string_view unit);

}  // namespace zym
