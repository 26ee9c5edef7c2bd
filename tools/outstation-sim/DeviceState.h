#pragma once
// What an outstation keeps for its master besides its points: the restart
// and need-time bits it reports until the master deals with them, its own
// clock, and the classes it may report without being asked. Answers the
// requests other than READ and CONFIRM that a master sends on its own.
#include <cstdint>
#include <span>
#include <string>

#include "ResponseBuilder.h"

namespace sim {

inline constexpr uint8_t kIin1NeedTime = 0x10;
inline constexpr uint8_t kIin1Restart = 0x80;

class TDeviceState {
 public:
  // restarted: the outstation starts with IIN1.7 and IIN1.4 set;
  // clockOffsetMs: how far its clock is from the system's at start.
  TDeviceState(bool restarted, int64_t clockOffsetMs)
      : restart_(restarted), needTime_(restarted), offsetMs_(clockOffsetMs) {}

  uint8_t Iin1() const { return static_cast<uint8_t>((restart_ ? kIin1Restart : 0) | (needTime_ ? kIin1NeedTime : 0)); }
  // The outstation's time (ms since 1970) at system time systemMs.
  uint64_t ClockMs(uint64_t systemMs) const { return static_cast<uint64_t>(static_cast<int64_t>(systemMs) + offsetMs_); }
  uint8_t UnsolicitedClasses() const { return unsolicited_; }

  struct TAnswer {
    uint8_t Iin2 = 0;
    TBytes Objects;
    std::string Note;
  };
  // A request (function and the objects after it) received at system time systemMs.
  TAnswer Handle(uint8_t function, std::span<const uint8_t> objects, uint64_t systemMs);

 private:
  TAnswer Write(std::span<const uint8_t> objects, uint64_t systemMs);
  TAnswer Unsolicited(bool enable, std::span<const uint8_t> objects);

  bool restart_;
  bool needTime_;
  int64_t offsetMs_;
  uint64_t recordedSystemMs_ = 0;  // when RECORD CURRENT TIME came; 0: never
  uint8_t unsolicited_ = 0;        // class bits as IIN1 carries them
};

}  // namespace sim
