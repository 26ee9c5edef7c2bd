#pragma once
// Decodes one application fragment of a DNP3 response into named values:
// the application header with its internal indications, then each object
// header with its qualifier and range, then the points of each object as
// the catalogue lays them out. Pure: no I/O, no lock, no clock; the caller
// supplies what varies (the request, the addresses, the standard values and
// where log lines go).
//
// An object header that cannot be followed (an object not in the catalogue,
// a qualifier or index size not supported, a range whose stop lies below
// its start) ends the walk with a response error; a point cut short
// ends it with a length error. The values before stay. The IIN2 error bits
// are logged and do not end anything.
//
// Offsets in the messages are offsets in a frame's user data, transport
// header included: the fragment's first octet is offset 1.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "common/zymParamLst.h"
#include "dnp3/app/TextResources.h"
#include "dnp3/master/RequestItem.h"

namespace zym {

enum class TDecodeLogKind : uint8_t { Error = 0, Warning = 1 };

// Receives each log line the decoder writes.
using TDecodeLog = std::function<void(TDecodeLogKind kind, std::string_view text)>;

// Appends the data source's standard values to the list and returns how
// many it appended; called once, before the first header value.
using TStandardValues = std::function<int(TzymParamsList& list)>;

struct TDecodeContext {
  // The request the response answers: configured names (its own and those
  // of its further objects), Start (reported as MEMORY_ADDRESS) and the
  // ObjVar named by request-level errors. None stands for a request
  // without names, start 0 and ObjVar 0.
  const TRequestParameters* Request = nullptr;
  uint16_t LinkSrc = 0;             // the frame's SRC: the outstation
  uint16_t LinkDest = 0;            // the frame's DEST
  double SourceAddressOption = 0;   // the "Source address" option; 0 reports LinkDest
  TStandardValues StandardValues;   // may be empty: no standard values
  TDecodeLog Log;                   // may be empty: lines are dropped
  const TTextResources* Texts = nullptr;  // message texts; none: the untranslated ones
};

// Decodes the fragment (application control first, as reassembled) and
// appends its values to list. Returns the number of values appended; 0
// when the fragment yielded none. Does not end the row.
int DecodeFragment(std::span<const uint8_t> fragment, const TDecodeContext& context, TzymParamsList& list);

// The same for the user data of one single-frame response (transport
// header first), as the frame carries it.
int DecodeUserData(std::span<const uint8_t> userData, const TDecodeContext& context, TzymParamsList& list);

}  // namespace zym
