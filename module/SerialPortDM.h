#pragma once
// TSerialPortDM: the communicator of one data source. It owns the data
// source's request list and receive buffer, runs the request queue that sends
// the requests once or by polling, and turns the octets the host delivers into
// parsed data packets through the pure DNP3 pieces (frame scan, transport
// reassembly, object walk and naming).
//
// Locks, always taken in this order: the receive lock (one delivery of a data
// source at a time), the request list (shared for a whole delivery), the
// receive buffer, the module lock, the request list (exclusive). The queue
// takes only the request list's exclusive lock. Everything the queue and the
// receive path share (requests, queue position, the pause after a response)
// is read and changed under the request list's exclusive lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "classes/Component.h"
#include "common/zymFIFOStream.h"
#include "common/zymTimeout.h"
#include "common/zymTimerEx.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/RequestLoader.h"
#include "dnp3/RequestSender.h"
#include "dnp3/TransportReassembly.h"
#include "platform/RWLock.h"
#include "zymplugin.h"

namespace zym {

class TaPlugin;
class TParsedDataList;

class TSerialPortDM : public TComponent, public IRequestListOwner {
 public:
  static constexpr uint32_t kQueueInterval = 50;     // ms between queue ticks
  static constexpr uint32_t kAnswerLimit = 2000;     // ms a request without a timeout of its own waits
  static constexpr uint32_t kIdleLimit = 64000;      // ms of silence after which buffered octets go
  static constexpr int32_t kBufferCapacity = 2048;
  static constexpr int32_t kBufferDropSize = 64;
  static constexpr int32_t kBufferKeep = 1024;       // octets kept between deliveries

  TSerialPortDM(TaPlugin* owner, int32_t dataSourceId, std::string name, std::string fullName);
  ~TSerialPortDM() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int32_t DataSourceId() const { return FDataSourceId; }
  const std::string& DataSourceName() const { return FDataSourceName; }
  const std::string& DataSourceFullName() const { return FDataSourceFullName; }

  // ---- the request queue --------------------------------------------------
  // One step of the queue: the timer's handler, also run by the receive path.
  void QueueTick();
  // On exactly when the module lets the queue run and there are requests.
  void UpdateQueueTimer() override;
  // Restarts the queue from scratch: every request due, "once" requests too.
  void ResetSchedule();
  // Asks the next tick to restart the queue (the host's port-open event).
  void RequestReset() { FResetRequest = true; }

  // ---- the receive path ----------------------------------------------------
  // One delivery of port octets; rec receives the decoded packets.
  void ReceiveData(const uint8_t* data, int32_t length, TPluginCallRec* rec);

  // ---- IRequestListOwner (the configuration load) ---------------------------
  void StopQueue() override;
  void ForgetLastRequest() override;
  void SetMinimalInterval(int32_t milliseconds) override;
  void SetRequests(TRequestList requests) override;

  // ---- looked at by the module, tests and benchmarks -------------------------
  TzymTimerEx* Queue() const { return FQueue; }
  int32_t RequestCount();
  // Runs fn(requests) under the request list's exclusive lock.
  template <class F>
  auto WithRequests(F&& fn) {
    WriteGuard guard(FRequestLock);
    FIdleUntil = 0;  // anything may have changed
    return fn(FRequests);
  }
  int32_t BufferedOctets() { return FBuffer.DataSize(); }
  uint16_t RequestCounter();
  uint32_t TickInterval() const { return FTickInterval; }

 private:
  bool QueueMayRun() const;
  // Switches the queue timer, only when that changes what was asked last:
  // from another thread every switch is a message to the timer's thread.
  void SetQueueRunning(bool run);
  uint16_t OwnAddress() const;
  // Steps 5 to 8 of a tick, under the request list's exclusive lock.
  void RunQueue();
  int FindDue(int from) const;
  // The tick before which no request can come due, with none waiting.
  uint64_t NextDueTick() const;
  // The wait of a sent request: its own timeout, or the answer limit.
  static uint32_t WaitLimit(const TRequestItem& request);
  bool SendFrame(std::span<const uint8_t> frame);
  // ---- the receive path (SerialPortReceive.cpp) ----------------------------
  // Scans the receive buffer once, decodes every complete frame a request
  // accepts and drops the consumed octets; true when a frame gave values.
  bool ExtractFrames(TParsedDataList& list);
  // Decodes the frame in FCurrentFrame as an answer to request: its
  // transport segment joins the fragment, a complete fragment is decoded
  // into list (and confirmed when it asks for it). Returns the number of
  // values added.
  int DecodeResponse(TRequestItem& request, TParsedDataList& list);
  // Checks the frame's blocks and joins its transport segment; decodes a
  // completed fragment. True when the request's wait ends.
  bool JoinSegment(TRequestItem& request, TParsedDataList& list);
  bool DecodeAndConfirm(TRequestItem& request, TParsedDataList& list);
  // Link-level (negative) acknowledgement of a frame from dest.
  void SendLinkAck(uint16_t dest, bool negative);
  void SendAppConfirm(uint8_t appControl);
  // A warning about the frame being decoded.
  void LogWarning(const std::string& text);

  RWLock FRequestLock;  // the request list's lock
  TRequestList FRequests;
  TaPlugin* FOwner;
  TzymTimerEx* FQueue = nullptr;
  std::mutex FQueueSwitch;     // orders the switches of the queue timer
  bool FQueueRunning = false;  // what the timer was last asked to do
  int32_t FQueuePos = -1;  // the request the queue is at; -1: none
  // With the queue at none: until this tick no request is due, so a tick
  // need not walk the list. 0: walk it.
  uint64_t FIdleUntil = 0;
  const int32_t FDataSourceId;
  const std::string FDataSourceName;
  const std::string FDataSourceFullName;
  TzymTimeout FMinIntervalRecord{};
  std::atomic<bool> FResetRequest{false};
  uint32_t FTickInterval = kQueueInterval;
  std::atomic<int32_t> FMinimalInterval{0};
  TzymTimeout FIdleRecord{};
  std::string FCurrentFrame;    // the frame being decoded
  std::string FFragmentFrames;  // the frames of the fragment being joined
  uint16_t FFrameSrc = 0;       // link addresses of the frame being decoded
  uint16_t FFrameDest = 0;
  TLinkUserData FUserData;  // of the frame being decoded; its storage is kept
  TTransportReassembly FReassembly;
  TFIFOStream FBuffer{kBufferCapacity, kBufferDropSize, true};
  TRequestSender FSender;
  std::mutex FReceiveLock;
};

}  // namespace zym
