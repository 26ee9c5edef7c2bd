/*
 * Answers the requests a master sends besides READ and CONFIRM, changing the TDeviceState fields
 * that the outstation later reports in IIN1 and in unsolicited reports. Handle picks by function
 * code. WRITE goes to Write, which walks the object headers in order, and ENABLE and DISABLE
 * UNSOLICITED go to Unsolicited. DELAY MEASURE and RECORD CURRENT TIME are answered in place. Each
 * answer carries its IIN2 bits, any objects and a note for the log.
 */
#include "DeviceState.h"

#include "base/zymOctets.h"
#include "dnp3/master/MasterRequests.h"

namespace sim {

namespace {

using zym::kFunctionDelayMeasure;
using zym::kFunctionDisableUnsolicited;
using zym::kFunctionEnableUnsolicited;
using zym::kFunctionRecordCurrentTime;
using zym::kFunctionWrite;

// What this outstation spends between a request and its answer, as its
// DELAY MEASURE answer says.
constexpr uint16_t kProcessingDelayMs = 0;

}  // namespace

TDeviceState::TAnswer TDeviceState::Handle(uint8_t function, std::span<const uint8_t> objects, uint64_t systemMs) {
  switch (function) {
    case kFunctionWrite: return Write(objects, systemMs);
    case kFunctionDelayMeasure: {
      TAnswer answer;
      // Four header octets, after which the writer adds kProcessingDelayMs as a 16-bit value.
      answer.Objects = {52, 2, 0x07, 1};
      zym::TOctetWriter(answer.Objects).U16(kProcessingDelayMs);
      answer.Note = "delay measure";
      return answer;
    }
    case kFunctionRecordCurrentTime:
      // Kept for a later g50v3 WRITE, which sets the clock against this moment rather than against
      // when the WRITE arrives.
      recordedSystemMs_ = systemMs;
      return {0, {}, "record current time"};
    case kFunctionEnableUnsolicited: return Unsolicited(true, objects);
    case kFunctionDisableUnsolicited: return Unsolicited(false, objects);
    default: return {kIin2NoFunction, {}, "function " + std::to_string(function) + " not supported"};
  }
}

TDeviceState::TAnswer TDeviceState::Write(std::span<const uint8_t> objects, uint64_t systemMs) {
  zym::TOctetReader in(objects);
  TAnswer answer{0, {}, "write"};
  // Headers apply in order; a bad one returns an error at once, but what earlier headers changed
  // (a cleared restart bit, a set clock) stays.
  while (!in.AtEnd()) {
    const auto group = in.U8(), variation = in.U8(), qualifier = in.U8();
    if (!group || !variation || !qualifier) return {kIin2ParameterError, {}, "write: short header"};
    if (*group == 80 && *variation == 1 && *qualifier == 0x00) {
      const auto start = in.U8(), stop = in.U8(), bits = in.U8();
      // Only index 7 with bit 0 clear is accepted: start 7, stop 7, bits 0x00 clears restart_,
      // while bits 0x01 is a parameter error.
      if (!start || !stop || !bits || *start != 7 || *stop != 7 || (*bits & 1)) return {kIin2ParameterError, {}, "write: g80v1 other than index 7 = 0"};
      restart_ = false;
      answer.Note += " restart bit cleared";
    } else if (*group == 50 && (*variation == 1 || *variation == 3) && *qualifier == 0x07) {
      const auto count = in.U8();
      const auto time = in.U48();
      if (!count || *count != 1 || !time) return {kIin2ParameterError, {}, "write: g50 without one time"};
      // g50v3 is the master's time when RECORD CURRENT TIME left, which
      // came here at recordedSystemMs_.
      if (*variation == 3 && recordedSystemMs_ == 0) return {kIin2ParameterError, {}, "write: g50v3 without a record"};
      const uint64_t at = *variation == 1 ? systemMs : recordedSystemMs_;
      // Example: a time of 1000000 with at = 999000 gives offsetMs_ 1000, so ClockMs(s) returns s
      // + 1000 from then on.
      offsetMs_ = static_cast<int64_t>(*time) - static_cast<int64_t>(at);
      needTime_ = false;
      answer.Note += " time set, clock " + std::to_string(static_cast<int64_t>(ClockMs(systemMs)) -
                                                         static_cast<int64_t>(systemMs)) +
                     " ms from the system's";
    } else {
      return {kIin2ObjectUnknown, {}, "write: object not writable"};
    }
  }
  return answer;
}

TDeviceState::TAnswer TDeviceState::Unsolicited(bool enable, std::span<const uint8_t> objects) {
  zym::TOctetReader in(objects);
  uint8_t classes = 0;
  while (!in.AtEnd()) {
    const auto group = in.U8(), variation = in.U8(), qualifier = in.U8();
    if (!group || !variation || !qualifier || *group != 60 || *variation < 2 || *variation > 4 || *qualifier != 0x06)
      return {kIin2ParameterError, {}, "unsolicited: not a class 1-3 header"};
    // Variations 2 to 4 become bits 1 to 3: g60v3 gives 1u << 2 = 0x04, the same bit
    // EventClassesWaiting sets for a class 2 event.
    classes |= static_cast<uint8_t>(1u << (*variation - 1));
  }
  // Nothing changes unless every header passed; an empty object list still answers success and
  // changes no class.
  unsolicited_ = enable ? static_cast<uint8_t>(unsolicited_ | classes) : static_cast<uint8_t>(unsolicited_ & ~classes);
  return {0, {}, enable ? "unsolicited on" : "unsolicited off"};
}

}  // namespace sim
