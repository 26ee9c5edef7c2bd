/*
 * Keeps one outstation's own-account duties as a bit set of pending steps, one bit per TDutyStep,
 * so a step asked for twice is still sent once. Start, SyncTimeNow and OnIin set bits. Next names
 * the lowest set bit, Request builds its APDU, and Sent clears the bit and stamps the tick.
 * Answered or TimedOut then reacts to the outcome, and Answered can pend further steps. Time
 * synchronisation takes two steps: a delay measurement or a record of the current time, then the
 * write that its answer pends.
 */
#include "dnp3/master/MasterDuties.h"

#include "base/zymFormat.h"
#include "dnp3/app/AppHeader.h"

namespace zym {

namespace {

// IIN2 bits that say a request was not carried out.
constexpr uint8_t kIin2Refused = 0x07;

// Indexed by TDutyStep, so the names must stay in the enum's order, one for each step before
// Count.
constexpr const char* kStepNames[] = {
    "Time write", "Disabling unsolicited responses", "Clearing the restart bit", "Integrity poll",
    "Enabling unsolicited responses", "Event poll", "Delay measurement", "Recording the current time",
};

const char* NameOf(TDutyStep step) { return kStepNames[static_cast<size_t>(step)]; }

}  // namespace

TMasterDuties::TMasterDuties(uint16_t address, TMasterSettings settings, uint32_t retryMs)
    : address_(address), settings_(settings), retryMs_(retryMs) {}

// Next takes the lowest step, not the first pended. With every duty on, DisableUnsolicited goes
// first, then Integrity, then EnableUnsolicited.
void TMasterDuties::Start() {
  if (settings_.UnsolicitedClasses) {
    Pend(TDutyStep::DisableUnsolicited);
    Pend(TDutyStep::EnableUnsolicited);
  }
  if (settings_.Integrity) Pend(TDutyStep::Integrity);
}

void TMasterDuties::SyncTimeNow() {
  if (settings_.TimeSync == TTimeSync::Lan)
    Pend(TDutyStep::RecordCurrentTime);
  else
    Pend(TDutyStep::DelayMeasure);
}

void TMasterDuties::PendOnBit(TDutyStep step, uint64_t now) {
  const uint64_t started = started_[static_cast<size_t>(step)];
  if (pending_ & Bit(step)) return;
  // A started_ of 0 means the step never started, so the first bit always pends it. With retryMs_
  // 10000, a step started at tick 5000 is pended again by a bit only from tick 15000.
  if (started != 0 && now - started < retryMs_) return;
  Pend(step);
}

void TMasterDuties::OnIin(uint8_t iin1, uint8_t iin2, uint64_t now) {
  if ((iin1 & kIin1DeviceRestart) && settings_.ClearRestart) PendOnBit(TDutyStep::ClearRestart, now);
  // While a time write is pending, the need-time bit starts no new measurement.
  if ((iin1 & kIin1NeedTime) && settings_.TimeSync != TTimeSync::Off && !(pending_ & Bit(TDutyStep::WriteTime)))
    PendOnBit(settings_.TimeSync == TTimeSync::Lan ? TDutyStep::RecordCurrentTime : TDutyStep::DelayMeasure, now);
  if ((iin1 & kIin1EventClasses) && settings_.EventsOnIin) {
    // Class bits gather until the event read is sent, so bits from several responses end up in one
    // READ.
    eventClasses_ |= iin1 & kIin1EventClasses;
    PendOnBit(TDutyStep::EventRead, now);
  }
  if ((iin2 & kIin2EventOverflow) && settings_.Integrity) PendOnBit(TDutyStep::Integrity, now);
}

std::optional<TDutyStep> TMasterDuties::Next() const {
  for (size_t i = 0; i < kSteps; ++i)
    if (pending_ & (1u << i)) return static_cast<TDutyStep>(i);
  return std::nullopt;
}

TApdu TMasterDuties::Request(TDutyStep step, uint64_t utcMs) const {
  switch (step) {
    // Non-LAN writes the wall clock plus the one-way delay: utcMs 1000000 with delayMs_ 50 writes
    // 1000050. LAN writes the time recorded when RECORD CURRENT TIME left.
    case TDutyStep::WriteTime: return timeLan_ ? WriteTimeApdu(true, recordedUtc_) : WriteTimeApdu(false, utcMs + delayMs_);
    case TDutyStep::DisableUnsolicited: return UnsolicitedApdu(false, kAllEventClasses);
    case TDutyStep::ClearRestart: return ClearRestartApdu();
    case TDutyStep::Integrity: return ClassReadApdu(kAllEventClasses, true);
    case TDutyStep::EnableUnsolicited: return UnsolicitedApdu(true, settings_.UnsolicitedClasses);
    // With no class bit gathered, all three event classes are read.
    case TDutyStep::EventRead: return ClassReadApdu(eventClasses_ ? eventClasses_ : kAllEventClasses, false);
    case TDutyStep::DelayMeasure: return DelayMeasureApdu();
    case TDutyStep::RecordCurrentTime: return RecordCurrentTimeApdu();
    case TDutyStep::Count: break;
  }
  return {};
}

void TMasterDuties::Sent(TDutyStep step, uint64_t now, uint64_t utcMs) {
  pending_ &= static_cast<uint16_t>(~Bit(step));
  // This start tick feeds both the retry wait in PendOnBit and the round trip in DelayAnswered.
  started_[static_cast<size_t>(step)] = now;
  if (step == TDutyStep::RecordCurrentTime) recordedUtc_ = utcMs;
  if (step == TDutyStep::EventRead) eventClasses_ = 0;
}

TDutyNote TMasterDuties::Refused(TDutyStep step, uint8_t iin2) const {
  return {true, Format("%s at %d refused (IIN2 %.2X)", NameOf(step), static_cast<int>(address_),
                       static_cast<unsigned>(iin2))};
}

TDutyNote TMasterDuties::Answered(TDutyStep step, std::span<const uint8_t> fragment, uint64_t now) {
  if (fragment.size() < kResponseHeaderSize) return {};
  // IIN1 and IIN2 follow the application control and function octets. A refusal bit ends the step
  // with a warning and pends nothing more.
  const uint8_t iin2 = fragment[3];
  if (iin2 & kIin2Refused) return Refused(step, iin2);
  switch (step) {
    case TDutyStep::ClearRestart:
      // An integrity poll follows, whatever settings_.Integrity says.
      Pend(TDutyStep::Integrity);
      return {false, Format("Restart bit cleared at %d", static_cast<int>(address_))};
    case TDutyStep::DelayMeasure:
      return DelayAnswered(fragment, now);
    case TDutyStep::RecordCurrentTime:
      // The time to write is the one taken when the request left.
      timeLan_ = true;
      Pend(TDutyStep::WriteTime);
      return {};
    case TDutyStep::WriteTime:
      return {false, timeLan_ ? Format("Time synchronised at %d (LAN)", static_cast<int>(address_))
                              : Format("Time synchronised at %d, delay %u ms", static_cast<int>(address_), delayMs_)};
    default:
      return {};
  }
}

TDutyNote TMasterDuties::DelayAnswered(std::span<const uint8_t> fragment, uint64_t now) {
  const std::optional<uint32_t> processing = FindDelay(fragment);
  if (!processing)
    return {true, Format("Time synchronisation at %d: the answer to the delay measurement carries no delay",
                         static_cast<int>(address_))};
  // The outstation's processing time is taken off the round trip and the rest is halved. A round
  // trip of 120 ms with processing of 20 ms gives a delay of 50 ms.
  const uint64_t roundTrip = now - started_[static_cast<size_t>(TDutyStep::DelayMeasure)];
  if (*processing > roundTrip)
    return {true, Format("Time synchronisation at %d: its delay of %u ms exceeds the round trip of %u ms",
                         static_cast<int>(address_), *processing, static_cast<unsigned>(roundTrip))};
  delayMs_ = static_cast<uint32_t>((roundTrip - *processing) / 2);
  timeLan_ = false;
  Pend(TDutyStep::WriteTime);
  return {};
}

void TMasterDuties::TimedOut(TDutyStep step) {
  // A time write that comes late would write a wrong time: the measurement
  // starts over when the bit is seen again.
  if (step == TDutyStep::DelayMeasure || step == TDutyStep::RecordCurrentTime)
    pending_ &= static_cast<uint16_t>(~Bit(TDutyStep::WriteTime));
}

}  // namespace zym
