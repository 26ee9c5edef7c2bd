// The communicator's life, its request list and its request queue.
#include "module/SerialPortDM.h"

#include "classes/ClassRegistry.h"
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
}

TSerialPortDM::~TSerialPortDM() {
  // The timer goes first, so that no tick runs on a half-destroyed queue.
  FreeTimer(FQueue);
  WriteGuard guard(FRequestLock);
  FSender.ForgetLastRequest();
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
}

// ---- the queue --------------------------------------------------------------

void TSerialPortDM::UpdateQueueTimer() { SetQueueRunning(QueueMayRun() && RequestCount() > 0); }

uint32_t TSerialPortDM::WaitLimit(const TRequestItem& request) {
  return request.Timeout != 0 ? request.Timeout : request.AnswerLimit;
}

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
  if (FQueuePos < 0 && FIdleUntil != 0 && GetTick64() < FIdleUntil) return;
  RunQueue();
}

int TSerialPortDM::FindDue(int from) const {
  for (int i = std::max(from, 0); i < static_cast<int>(FRequests.size()); ++i) {
    TRequestItem& r = *FRequests[static_cast<size_t>(i)];
    // A request too long for one frame is never sent: passing over it here
    // keeps it from being tried again on every tick.
    if (r.Enabled && !r.TooLongForFrame && r.TimeoutRecord.ExpiredAfter(r.PollInterval)) return i;
  }
  return -1;
}

void TSerialPortDM::RunQueue() {
  const int count = static_cast<int>(FRequests.size());
  int candidate = FQueuePos >= 0 && FQueuePos < count ? FQueuePos : FindDue(0);
  while (candidate >= 0) {
    TRequestItem& r = *FRequests[static_cast<size_t>(candidate)];
    if (r.Waiting) {
      if (!r.TimeoutRecord.ExpiredAfter(WaitLimit(r))) break;  // keeps waiting
      r.Waiting = false;
    } else if (r.MethodPoll || r.TimeoutRecord.IsClear()) {
      if (r.TimeoutRecord.ExpiredAfter(r.PollInterval)) {
        r.Waiting = true;
        r.TimeoutRecord.Restart();
        r.SeqNo = FSender.RequestCounter();
        FSender.SendRequest(r, OwnAddress());
        break;
      }
    }
    candidate = FindDue(candidate + 1);
  }
  FQueuePos = candidate;
  FIdleUntil = candidate < 0 ? NextDueTick() : 0;
}

uint64_t TSerialPortDM::NextDueTick() const {
  uint64_t next = UINT64_MAX;
  for (const auto& item : FRequests) {
    const TRequestItem& r = *item;
    if (!r.Enabled || r.TooLongForFrame || (!r.MethodPoll && !r.TimeoutRecord.IsClear() && !r.Waiting)) continue;
    if (r.Waiting || r.TimeoutRecord.IsClear() || r.TimeoutRecord.Running) return 0;
    next = std::min(next, r.TimeoutRecord.StartTick + r.PollInterval);
  }
  return next;
}

void TSerialPortDM::ResetSchedule() {
  FTickInterval = kQueueInterval;
  try {
    WriteGuard guard(FRequestLock);
    FMinIntervalRecord.Init();
    FQueuePos = -1;
    FIdleUntil = 0;
    for (const auto& r : FRequests) {
      r->TimeoutRecord.Init();
      // A poll interval of 0 would stop the timer for good.
      if (r->MethodPoll && r->PollInterval > 0 && r->PollInterval < FTickInterval) FTickInterval = r->PollInterval;
    }
  } catch (...) {
  }
  if (FQueue) FQueue->SetInterval(FTickInterval);
  UpdateQueueTimer();
}

}  // namespace zym
