#pragma once
// What a master does on its own for one outstation: clears the restart bit,
// synchronises the outstation's clock, reads the events its IIN announces,
// polls everything after a start or an event buffer overflow, and switches
// unsolicited reporting. Each duty is a step (one request); the data
// source's queue sends the step `Next` names whenever nothing else is in
// flight, and reports back what became of it. Pure: the caller passes the
// tick and the wall-clock time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dnp3/master/MasterRequests.h"
#include "dnp3/master/MasterSettings.h"

namespace zym {

enum class TDutyStep : uint8_t {
  WriteTime,  // first: the time it writes grows stale
  DisableUnsolicited,
  ClearRestart,
  Integrity,
  EnableUnsolicited,
  EventRead,
  DelayMeasure,
  RecordCurrentTime,
  Count,
};

// Whether a step's answer carries data for the host (a poll) or only its IIN.
constexpr bool DutyReadsData(TDutyStep step) { return step == TDutyStep::Integrity || step == TDutyStep::EventRead; }

// A line for the log after an answer.
struct TDutyNote {
  bool Warning = false;
  std::string Text;  // empty: nothing to say
};

class TMasterDuties {
 public:
  // retryMs: the least time between two starts of a step that an IIN bit
  // asks for, so that an outstation that keeps a bit set is not asked faster.
  TMasterDuties(uint16_t address, TMasterSettings settings, uint32_t retryMs);

  uint16_t Address() const { return address_; }
  const TMasterSettings& Settings() const { return settings_; }

  // Start-up, reconnect, or an outstation that reported its restart.
  void Start();
  // Time synchronisation asked for by the host.
  void SyncTimeNow();
  // The IIN of any response from the outstation.
  void OnIin(uint8_t iin1, uint8_t iin2, uint64_t now);

  bool Pending() const { return pending_ != 0; }
  std::optional<TDutyStep> Next() const;
  // The request of a step about to go out, at wall-clock time utcMs.
  TApdu Request(TDutyStep step, uint64_t utcMs) const;
  // The step went out at tick `now`, wall-clock time `utcMs`.
  void Sent(TDutyStep step, uint64_t now, uint64_t utcMs);
  // Its answer (fragment, application header first) came at tick `now`.
  TDutyNote Answered(TDutyStep step, std::span<const uint8_t> fragment, uint64_t now);
  // No answer came in time.
  void TimedOut(TDutyStep step);

 private:
  static constexpr size_t kSteps = static_cast<size_t>(TDutyStep::Count);
  static uint16_t Bit(TDutyStep step) { return static_cast<uint16_t>(1u << static_cast<unsigned>(step)); }
  void Pend(TDutyStep step) { pending_ |= Bit(step); }
  // Pends a step an IIN bit asks for, unless it is pending, or started
  // less than the retry time ago.
  void PendOnBit(TDutyStep step, uint64_t now);
  TDutyNote Refused(TDutyStep step, uint8_t iin2) const;
  TDutyNote DelayAnswered(std::span<const uint8_t> fragment, uint64_t now);

  uint16_t address_;
  TMasterSettings settings_;
  uint32_t retryMs_;
  uint16_t pending_ = 0;
  uint8_t eventClasses_ = 0;                  // IIN1 class bits to read next
  std::array<uint64_t, kSteps> started_{};    // tick of each step's last start; 0: never
  uint64_t recordedUtc_ = 0;                  // wall clock when RECORD CURRENT TIME left
  uint32_t delayMs_ = 0;                      // one-way delay from the delay measurement
  bool timeLan_ = false;                      // the pending time write is of a recorded time
};

}  // namespace zym
