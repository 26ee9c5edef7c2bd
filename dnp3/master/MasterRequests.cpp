/*
 * Encodes the master's own requests as a function code with object headers, and reads the delay
 * out of a DELAY MEASURE answer. The builders keep no state, and class bits use the IIN1 layout
 * throughout.
 */
#include "dnp3/master/MasterRequests.h"

#include "base/zymOctets.h"
#include "dnp3/app/AppHeader.h"

namespace zym {

namespace {

constexpr uint8_t kClassGroup = 60;
constexpr uint8_t kQualifierAllObjects = 0x06;
constexpr uint8_t kQualifierCount1 = 0x07;
constexpr uint8_t kTimeGroup = 50;
constexpr uint8_t kDelayGroup = 52;

void AppendClasses(TOctetWriter& out, uint8_t classes) {
  // Bit n of classes becomes g60 variation n+1 with all objects, so kAllEventClasses gives g60v2,
  // v3 and v4 in that order.
  for (uint8_t cls = 1; cls <= 3; ++cls)
    if (classes & (1u << cls)) {
      out.U8(kClassGroup);
      out.U8(static_cast<uint8_t>(cls + 1));  // g60v2 is class 1
      out.U8(kQualifierAllObjects);
    }
}

}  // namespace

TApdu ClearRestartApdu() { return {kFunctionWrite, 80, 1, 0x00, 7, 7, 0x00}; }

TApdu ClassReadApdu(uint8_t classes, bool withStatic) {
  // 0x01 is READ. Class 0 goes after the event classes.
  TApdu apdu = {0x01};
  TOctetWriter out(apdu);
  AppendClasses(out, classes);
  if (withStatic) apdu.insert(apdu.end(), {kClassGroup, 1, kQualifierAllObjects});
  return apdu;
}

TApdu UnsolicitedApdu(bool enable, uint8_t classes) {
  TApdu apdu = {enable ? kFunctionEnableUnsolicited : kFunctionDisableUnsolicited};
  TOctetWriter out(apdu);
  AppendClasses(out, classes);
  return apdu;
}

TApdu DelayMeasureApdu() { return {kFunctionDelayMeasure}; }

TApdu RecordCurrentTimeApdu() { return {kFunctionRecordCurrentTime}; }

TApdu WriteTimeApdu(bool lastRecorded, uint64_t utcMs) {
  // Group 50, variation 3 or 1, count qualifier 07 with a one-octet count of 1, then the six-octet
  // time.
  TApdu apdu = {kFunctionWrite, kTimeGroup, static_cast<uint8_t>(lastRecorded ? 3 : 1), kQualifierCount1, 1};
  TOctetWriter(apdu).U48(utcMs);
  return apdu;
}

std::optional<uint32_t> FindDelay(std::span<const uint8_t> fragment) {
  TOctetReader in(fragment, kResponseHeaderSize);
  const auto group = in.U8();
  const auto variation = in.U8();
  const auto qualifier = in.U8();
  if (!group || *group != kDelayGroup || !variation || (*variation != 1 && *variation != 2)) return std::nullopt;
  // Count qualifiers 07 and 08 with one object are what outstations send.
  if (!qualifier || (*qualifier != 0x07 && *qualifier != 0x08)) return std::nullopt;
  // Qualifier 07 has a one-octet count and 08 a two-octet one. Only the first object's delay is
  // read.
  const auto count = in.UInt(*qualifier == 0x07 ? 1 : 2);
  const auto delay = in.U16();
  if (!count || *count == 0 || !delay) return std::nullopt;
  // g52v1 counts seconds, so a delay of 3 gives 3000 ms.
  return *variation == 1 ? uint32_t{*delay} * 1000 : uint32_t{*delay};
}

}  // namespace zym
