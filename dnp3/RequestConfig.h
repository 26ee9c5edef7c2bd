#pragma once
// Reads the request configuration text (the XML the options form's property
// tree writes) into the requests of a data source.
#include <functional>
#include <string>
#include <string_view>

#include "dnp3/RequestItem.h"

namespace zym {

// Receives the text of an error line about the configuration.
using TConfigErrorLog = std::function<void(const std::string& message)>;

// Every child element of the first "MODBUSRTUQUERY" element becomes one
// request, in document order; no such element gives no requests. A request
// too long for one frame is marked and reported to `log`. A text that is not
// well-formed XML raises EXmlError.
TRequestList ParseRequestConfig(std::string_view text, const TConfigErrorLog& log);

}  // namespace zym
