// The communicator's own duties as a DNP3 master: for each outstation its
// requests address, the steps the outstation's IIN and the data source's
// start call for go out through the same queue as the configured requests,
// one request in flight, ahead of polls that are merely due.
#include <algorithm>

#include "base/zymFormat.h"
#include "dnp3/app/AppHeader.h"
#include "dnp3/master/RequestSchedule.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "plugins/zymWallClock.h"

namespace zym {

namespace {

// A step an IIN bit asks for goes again no sooner than this, nor sooner
// than the outstation's shortest poll interval.
constexpr uint32_t kLeastRetryMs = 1000;

// What the queue needs of the configured requests of one outstation: the
// wait of its own requests, and how often it is polled.
struct TOutstationRequests {
  uint32_t Timeout = 0;
  uint32_t RetryMs = 0;
};

TOutstationRequests RequestsOf(const TRequestList& requests, uint16_t address) {
  TOutstationRequests found;
  for (const auto& r : requests) {
    if (!r->Enabled || r->Params.Address != address) continue;
    if (found.Timeout == 0) found.Timeout = r->Timeout;
    if (r->MethodPoll) found.RetryMs = std::max(found.RetryMs, r->PollInterval);
  }
  found.RetryMs = std::max(found.RetryMs, kLeastRetryMs);
  return found;
}

uint16_t FirstObjVar(const std::vector<uint8_t>& apdu) {
  return apdu.size() >= 3 ? static_cast<uint16_t>(apdu[1] << 8 | apdu[2]) : 0;
}

}  // namespace

void TSerialPortDM::SetMasterSettings(const TMasterSettings& settings) {
  WriteGuard guard(FRequestLock);
  FMasterSettings = settings;
}

void TSerialPortDM::BuildDuties() {
  FDuties.clear();
  if (!FMasterSettings.Any()) return;
  for (const auto& r : FRequests) {
    const uint16_t address = r->Params.Address;
    // Address 0 answers to any outstation: there is none to send to.
    if (!r->Enabled || address == 0 || DutiesOf(address)) continue;
    const TOutstationRequests own = RequestsOf(FRequests, address);
    auto line = std::make_unique<TDutyLine>(TDutyLine{TMasterDuties(address, FMasterSettings, own.RetryMs), {}});
    line->Request.Enabled = true;
    line->Request.Timeout = own.Timeout;
    line->Request.Params.Address = address;
    line->Request.Caption = Format("Master duties of %d", static_cast<int>(address));
    line->Duties.Start();
    FDuties.push_back(std::move(line));
  }
}

TSerialPortDM::TDutyLine* TSerialPortDM::DutiesOf(uint16_t src) {
  for (const auto& line : FDuties)
    if (line->Duties.Address() == src) return line.get();
  return nullptr;
}

TSerialPortDM::TDutyLine* TSerialPortDM::LineOf(const TRequestItem* request) {
  for (const auto& line : FDuties)
    if (&line->Request == request) return line.get();
  return nullptr;
}

void TSerialPortDM::SyncTimeNow() {
  {
    WriteGuard guard(FRequestLock);
    for (const auto& line : FDuties)
      if (line->Duties.Settings().TimeSync != TTimeSync::Off) line->Duties.SyncTimeNow();
    FIdleUntil = 0;
  }
  QueueTick();  // at once, not at the idle queue's next tick
}

bool TSerialPortDM::DutyInFlight(uint64_t now) {
  bool inFlight = false;
  for (const auto& line : FDuties) {
    TRequestItem& r = line->Request;
    if (!r.Waiting) continue;
    if (RequestDue(r, now).State == TRequestDue::TimedOut) {
      r.Waiting = false;
      ReportTimeout(r);
      line->Duties.TimedOut(line->Step);
      line->Step = TDutyStep::Count;
      continue;
    }
    inFlight = true;
  }
  return inFlight;
}

bool TSerialPortDM::AnyRequestWaiting() const {
  return std::any_of(FRequests.begin(), FRequests.end(), [](const auto& r) { return r->Waiting; });
}

bool TSerialPortDM::DutiesPending() const {
  return std::any_of(FDuties.begin(), FDuties.end(),
                     [](const auto& line) { return line->Duties.Pending() || line->Request.Waiting; });
}

bool TSerialPortDM::SendDutyStep(uint64_t now) {
  for (const auto& line : FDuties) {
    const std::optional<TDutyStep> step = line->Duties.Next();
    if (!step) continue;
    const uint64_t utc = static_cast<uint64_t>(WallClockMs());
    TRequestItem& r = line->Request;
    r.Apdu = line->Duties.Request(*step, utc);
    r.Params.Memory = FirstObjVar(r.Apdu);
    r.Waiting = true;
    r.TimeoutRecord.Restart();
    r.SeqNo = FSender.RequestCounter();
    r.AwaitedSeq = AppSequence(static_cast<uint8_t>(r.SeqNo));
    // A refused send leaves the step pending for the next tick.
    if (!FSender.SendRequest(r, OwnAddress())) return false;
    line->Step = *step;
    line->Duties.Sent(*step, now, utc);
    return true;
  }
  return false;
}

bool TSerialPortDM::DutyIin(uint16_t src, std::span<const uint8_t> fragment, bool unsolicited) {
  if (fragment.size() < kResponseHeaderSize) return false;
  WriteGuard guard(FRequestLock);
  TDutyLine* line = DutiesOf(src);
  if (!line) return false;
  const uint8_t iin1 = fragment[2];
  // A restarted outstation says so with an empty unsolicited response:
  // everything a start calls for goes again.
  if (unsolicited && !CarriesObjects(fragment) && (iin1 & kIin1DeviceRestart)) line->Duties.Start();
  line->Duties.OnIin(iin1, fragment[3], GetTick64());
  FIdleUntil = 0;
  return line->Duties.Pending();
}

void TSerialPortDM::DutyAnswered(TDutyLine& line, std::span<const uint8_t> fragment) {
  const TDutyNote note = line.Duties.Answered(line.Step, fragment, GetTick64());
  line.Step = TDutyStep::Count;
  if (!note.Text.empty() && FOwner) FOwner->AddLog(note.Warning ? lkWarning : lkInfo, note.Text);
}

}  // namespace zym
