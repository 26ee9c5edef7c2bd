// The communicator's life, its request list and its request queue.
#include "module/SerialPortDM.h"

#include <algorithm>

#include "base/zymFormat.h"
#include "classes/ClassRegistry.h"
#include "dnp3/app/AppFunctions.h"
#include "dnp3/app/AppHeader.h"
#include "dnp3/master/RequestSchedule.h"
#include "module/aPlugin.h"

namespace zym {

const TClassInfo& TSerialPortDM::StaticClassInfo() {
  static const TClassInfo info("TSerialPortDM", &TComponent::StaticClassInfo());
  return info;
}

TSerialPortDM::TSerialPortDM(TaPlugin* owner, int32_t dataSourceId, std::string name, std::string fullName)
    : TComponent(owner),
      FOwner(owner),
      FDataSourceId(dataSourceId),
      FDataSourceName(std::move(name)),
      FDataSourceFullName(std::move(fullName)),
      FSender([this](std::span<const uint8_t> frame) { return SendFrame(frame); }) {
  FQueue = new TzymTimerEx(this);
  FQueue->SetEnabled(false);
  FQueue->SetInterval(kQueueInterval);
  FQueue->SetOnTimer(TNotifyEvent([this](TObject*) { QueueTick(); }));
  if (FOwner) FOwner->AddCommunicator(this);
}

TSerialPortDM::~TSerialPortDM() {
  if (FOwner) FOwner->RemoveCommunicator(this);
  // The timer goes first, so that no tick runs on a half-destroyed queue.
  FreeTimer(FQueue);
  WriteGuard guard(FRequestLock);
  FSender.ForgetLastRequest();
  FRouted.clear();
  FDuties.clear();
  FRequests.clear();
}

bool TSerialPortDM::QueueMayRun() const { return FOwner && FOwner->QueueEnabled(); }

uint16_t TSerialPortDM::OwnAddress() const { return FOwner ? FOwner->OwnLinkAddress() : 0; }

bool TSerialPortDM::SendFrame(std::span<const uint8_t> frame) {
  if (!FOwner) return false;
  return FOwner->SendData(FOwner->ModuleIndex, static_cast<uint32_t>(FDataSourceId), 0, frame.data(),
                          static_cast<int32_t>(frame.size())) >= 0;
}

int32_t TSerialPortDM::RequestCount() {
  ReadGuard guard(FRequestLock);
  return static_cast<int32_t>(FRequests.size());
}

uint16_t TSerialPortDM::RequestCounter() {
  ReadGuard guard(FRequestLock);
  return FSender.RequestCounter();
}

// ---- IRequestListOwner -------------------------------------------------------

void TSerialPortDM::StopQueue() { SetQueueRunning(false); }

void TSerialPortDM::SetQueueRunning(bool run) {
  std::lock_guard<std::mutex> guard(FQueueSwitch);
  if (!FQueue || FQueueRunning == run) return;
  FQueueRunning = run;
  FQueue->SetEnabled(run);
}

void TSerialPortDM::ForgetLastRequest() {
  WriteGuard guard(FRequestLock);
  FSender.ForgetLastRequest();
}

void TSerialPortDM::SetMinimalInterval(int32_t milliseconds) { FMinimalInterval = milliseconds; }

void TSerialPortDM::SetRequests(TRequestList requests) {
  WriteGuard guard(FRequestLock);
  FSender.ForgetLastRequest();
  FRequests = std::move(requests);
  FQueuePos = -1;
  FIdleUntil = 0;
  BuildDuties();
  FRouted.clear();
  for (const auto& line : FDuties) FRouted.push_back(&line->Request);
  for (const auto& r : FRequests) FRouted.push_back(r.get());
  BuildKeepAlive();
}

// ---- the queue --------------------------------------------------------------

void TSerialPortDM::UpdateQueueTimer() { SetQueueRunning(QueueMayRun() && RequestCount() > 0); }

// The timer keeps its pace while the queue runs: ticks of its own thread
// never overlap, and a tick of the receive path meets the timer's at the
// request list's lock.
void TSerialPortDM::QueueTick() {
  if (!QueueMayRun()) {
    StopQueue();
    return;
  }
  struct Finish {
    TSerialPortDM& c;
    ~Finish() {
      try {
        c.UpdateQueueTimer();
      } catch (...) {
      }
    }
  } finish{*this};
  if (FResetRequest) {
    // The tick interval belongs to the timer's thread: a reset waits for
    // the timer's own tick, and nothing is sent before it.
    if (FQueue && !FQueue->InOwnerThread()) return;
    FResetRequest = false;
    ResetSchedule();
    return;
  }
  WriteGuard guard(FRequestLock);
  if (!FMinIntervalRecord.IsClear()) {
    if (!FMinIntervalRecord.Expired()) return;
    FMinIntervalRecord.Init();
  }
  if (FQueuePos < 0 && FIdleUntil != 0 && GetTick64() < FIdleUntil) {
    PaceTicks();  // the queue may have gone idle on another thread
    return;
  }
  RunQueue();
  PaceTicks();
}

void TSerialPortDM::RequestReset() {
  FResetRequest = true;
  // The reset comes with the next tick: soon, also for an idle queue.
  if (FQueue && FQueue->InOwnerThread() && FQueue->Interval() != FTickInterval) FQueue->SetInterval(FTickInterval);
}

// An idle queue need not tick every 50 ms: the timer waits until the next
// request comes due, a second at most, so that a change made elsewhere (a
// new request list from another thread) is seen soon. Whatever the receive
// path starts it sends itself; a request in flight brings the pace back.
void TSerialPortDM::PaceTicks() {
  if (!FQueue || !FQueue->InOwnerThread()) return;
  const uint64_t now = GetTick64();
  uint32_t interval = FTickInterval;
  if (FQueuePos < 0 && FIdleUntil > now)
    interval = static_cast<uint32_t>(std::clamp<uint64_t>(FIdleUntil - now, FTickInterval, kLongestIdleTick));
  if (FQueue->Interval() != interval) FQueue->SetInterval(interval);
}

int TSerialPortDM::FindDue(int from, uint64_t now) const {
  for (int i = std::max(from, 0); i < static_cast<int>(FRequests.size()); ++i)
    if (NeedsTheQueue(RequestDue(*FRequests[static_cast<size_t>(i)], now).State)) return i;
  return -1;
}

void TSerialPortDM::RunQueue() {
  const uint64_t now = GetTick64();
  const uint64_t keepAliveNext = KeepLinksAlive(now);
  // The master's own steps go first, each when nothing else is in flight.
  if (DutyInFlight(now) || (!AnyRequestWaiting() && SendDutyStep(now))) {
    FIdleUntil = 0;
    return;
  }
  const int count = static_cast<int>(FRequests.size());
  int candidate = FQueuePos >= 0 && FQueuePos < count ? FQueuePos : FindDue(0, now);
  for (; candidate >= 0; candidate = FindDue(candidate + 1, now)) {
    TRequestItem& r = *FRequests[static_cast<size_t>(candidate)];
    const TRequestDue due = RequestDue(r, now).State;
    if (due == TRequestDue::Waiting) break;
    if (due == TRequestDue::TimedOut) {
      r.Waiting = false;
      ReportTimeout(r);
    } else if (due == TRequestDue::Due) {
      r.Waiting = true;
      r.TimeoutRecord.Restart();
      r.SeqNo = FSender.RequestCounter();
      r.AwaitedSeq = AppSequence(static_cast<uint8_t>(r.SeqNo));
      FSender.SendRequest(r, OwnAddress());
      break;
    }
  }
  FQueuePos = candidate;
  FIdleUntil = candidate < 0 ? std::min(NextDueTick(now), keepAliveNext) : 0;
}

uint64_t TSerialPortDM::NextDueTick(uint64_t now) const {
  if (DutiesPending()) return 0;
  uint64_t next = UINT64_MAX;
  for (const auto& item : FRequests) {
    const TDueState due = RequestDue(*item, now);
    if (NeedsTheQueue(due.State)) return 0;
    if (due.State == TRequestDue::Later) next = std::min(next, due.At);
  }
  return next;
}

namespace {

// What a request asked for: the object of a READ, the function of anything
// else, and the caption the request file gave it.
std::string AskedFor(const TRequestItem& r) {
  const std::string_view function = r.Apdu.empty() ? std::string_view() : AppFunctionName(r.Apdu[0]);
  std::string text = function.empty() || r.Apdu[0] == kFunctionRead
                         ? Format("%.4X", static_cast<unsigned>(r.Params.Memory))
                         : std::string(function);
  if (r.CaptionGiven) text += " (" + r.Caption + ")";
  return text;
}

}  // namespace

void TSerialPortDM::ReportTimeout(const TRequestItem& r) {
  ++FCounters.Timeouts;
  if (!FOwner) return;
  const uint16_t address = r.Params.Address;
  FOwner->AddLog(lkWarning, Format("No answer from %d to %s within %u ms", static_cast<int>(address),
                                   AskedFor(r).c_str(), WaitLimit(r)) +
                                (address != 0 ? FHeard.OthersThan(address) : std::string()));
}

void TSerialPortDM::ResetSchedule() {
  FTickInterval = kQueueInterval;
  try {
    WriteGuard guard(FRequestLock);
    FMinIntervalRecord.Init();
    FQueuePos = -1;
    FIdleUntil = 0;
    // A request in flight went out after the port opened (opening ended
    // every wait of the old connection): its wait runs its course.
    for (const auto& line : FDuties) {
      if (!line->Request.Waiting) line->Request.TimeoutRecord.Init();
      line->Duties.Start();
    }
    for (const auto& r : FRequests) {
      if (!r->Waiting) r->TimeoutRecord.Init();
      // A poll interval of 0 would stop the timer for good.
      if (r->MethodPoll && r->PollInterval > 0 && r->PollInterval < FTickInterval) FTickInterval = r->PollInterval;
    }
  } catch (...) {
  }
  if (FQueue) FQueue->SetInterval(FTickInterval);
  UpdateQueueTimer();
}

}  // namespace zym
