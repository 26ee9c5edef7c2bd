/*
 * Turns decoded points into named entries of the packet list. WriteHeader adds the fragment's
 * header values. BeginPoint then fixes a point's base name in a thread-local buffer. Each value,
 * status or time call adds an entry under that base; Suffixed appends a suffix and removes it
 * again, so the base is unchanged for the next call. Times arrive as milliseconds since 1970 and
 * are stored as OLE dates.
 */
#include "dnp3/app/PacketWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zym {

namespace {

// Days from the OLE date origin (1899-12-30) to 1970-01-01.
constexpr double kUnixEpochOleDate = 25569.0;
constexpr double kMillisecondsPerDay = 86400000.0;

// Indexed by the flag's bit in the status octet: bit 0 names _ONLINE, bit 5 _CHATTER_FILTER.
constexpr std::string_view kFlagSuffixes[] = {
    "_ONLINE", "_RESTART", "_COMM_LOST", "_REMOTE_FORCED_DATA", "_LOCAL_FORCED_DATA", "_CHATTER_FILTER",
};

static_assert(std::size(kFlagSuffixes) == TPacketWriter::kFlagCount);

// E.g. 86400000 ms, one day after 1970, gives 25570.0.
Variant DateOf(uint64_t milliseconds) {
  return Variant::FromDate(kUnixEpochOleDate + static_cast<double>(milliseconds) / kMillisecondsPerDay);
}

// One buffer per thread, reused by every writer on that thread, so its capacity carries over from
// fragment to fragment.
std::string& NameRoom() {
  thread_local std::string room;
  return room;
}

}  // namespace

int64_t SourceAddressOf(double option) {
  // Doubles at or above 2^63 do not convert.
  constexpr double kLimit = 9223372036854775808.0;
  // NaN, infinities and doubles outside the int64_t range would make the cast undefined, so they
  // map to 0.
  if (!std::isfinite(option) || option >= kLimit || option < -kLimit) return 0;
  return static_cast<int64_t>(option);
}

TPacketWriter::TPacketWriter(const TDecodeContext& context, TzymParamsList& list)
    : context_(context),
      list_(list),
      names_(context.Request),
      name_(NameRoom()) {}

void TPacketWriter::WriteHeader(uint16_t firstObjVar, uint8_t iin1, uint8_t iin2) {
  headerWritten_ = true;
  if (context_.StandardValues) context_.StandardValues(list_);
  const int64_t own = SourceAddressOf(context_.SourceAddressOption);
  // A nonzero option replaces the link destination as the reported source address.
  list_.Add("SOURCE_ADDRESS", own != 0 ? Variant::FromInt64(own) : Variant::FromUInt16(context_.LinkDest));
  list_.Add("TARGET_ADDRESS", Variant::FromUInt16(context_.LinkSrc));
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Four uppercase hex digits, most significant first, e.g. 0x1E02 gives "1E02".
  const char memory[4] = {kHex[firstObjVar >> 12], kHex[(firstObjVar >> 8) & 15], kHex[(firstObjVar >> 4) & 15],
                          kHex[firstObjVar & 15]};
  list_.Add("MEMORY", Variant::FromAnsi(std::string_view(memory, 4)));
  const int32_t start = context_.Request ? context_.Request->Start : 0;
  list_.Add("MEMORY_ADDRESS", Variant::FromUInt32(static_cast<uint32_t>(start)));
  list_.Add("IIN1", Variant::FromUInt8(iin1));
  list_.Add("IIN2", Variant::FromUInt8(iin2));
}

void TPacketWriter::BeginPoint(std::string_view memoryType, uint32_t index) {
  if (const std::string* configured = names_.Next(index)) {
    name_.assign(*configured);
  } else {
    name_.assign(memoryType);
    // Ten digits hold the largest uint32_t, 4294967295, so to_chars has room for any index.
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    name_.append(digits, end);
  }
  baseLength_ = name_.size();
}

void TPacketWriter::Suffixed(std::string_view suffix, const Variant& value) {
  // Truncating first drops any leftover suffix; truncating afterwards leaves name_ at the base for
  // the next value.
  name_.resize(baseLength_);
  name_.append(suffix);
  list_.Add(name_, value);
  name_.resize(baseLength_);
}

void TPacketWriter::Status(uint8_t state, uint8_t flags, unsigned flagCount) {
  Suffixed("_STATE", Variant::FromUInt8(state));
  // The flag count is capped at the six known suffixes, so a larger flagCount names no more than
  // six.
  for (size_t bit = 0; bit < std::min<size_t>(flagCount, std::size(kFlagSuffixes)); ++bit)
    Suffixed(kFlagSuffixes[bit], Variant::FromBool(((flags >> bit) & 1) != 0));
}

void TPacketWriter::Time(uint64_t milliseconds) { Suffixed("_TIME", DateOf(milliseconds)); }

void TPacketWriter::Date(uint64_t milliseconds) { Value(DateOf(milliseconds)); }

}  // namespace zym
