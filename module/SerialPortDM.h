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
#include "dnp3/app/AppRouter.h"
#include "dnp3/config/RequestLoader.h"
#include "dnp3/link/LinkFrame.h"
#include "dnp3/link/LinkSecondary.h"
#include "dnp3/master/MasterDuties.h"
#include "dnp3/master/RequestSender.h"
#include "dnp3/transport/TransportReassembly.h"
#include "module/HeardAddresses.h"
#include "module/KeepAliveWatch.h"
#include "module/PutOffFragments.h"
#include "platform/RWLock.h"
#include "plugins/zymParsedData.h"
#include "zymplugin.h"

namespace zym {

class TaPlugin;
class TParsedDataList;

// What the receive path and the queue met, counted since the communicator
// was made. Written on the delivering and the queue's threads, read anywhere.
struct TReceiveCounters {
  std::atomic<uint64_t> Frames{0};      // complete frames with a good header
  std::atomic<uint64_t> Skipped{0};     // frames and fragments that are no answer to this master
  std::atomic<uint64_t> BadHeaders{0};
  std::atomic<uint64_t> CrcErrors{0};   // frames with a bad data block
  std::atomic<uint64_t> Discarded{0};   // segments or fragments the reassembly threw away
  std::atomic<uint64_t> Stale{0};       // responses with no request waiting for their sequence
  std::atomic<uint64_t> Unsolicited{0};
  std::atomic<uint64_t> Confirms{0};
  std::atomic<uint64_t> Unconfirmed{0};  // asked for, withheld because the data did not reach the host
  std::atomic<uint64_t> Timeouts{0};
  std::atomic<uint64_t> SilentLinks{0};  // REQUEST LINK STATUS without an answer
};

class TSerialPortDM : public TComponent, public IRequestListOwner {
 public:
  static constexpr uint32_t kQueueInterval = 50;     // ms between queue ticks
  static constexpr uint32_t kAnswerLimit = 2000;     // ms a request without a timeout of its own waits
  static constexpr uint32_t kIdleLimit = 64000;      // ms of silence after which buffered octets go
  static constexpr uint32_t kLongestIdleTick = 1000; // ms between ticks of a queue with nothing due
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
  void RequestReset();
  // Synchronises the clock of every outstation whose time sync is on.
  void SyncTimeNow();

  // ---- the receive path ----------------------------------------------------
  // One delivery of port octets; rec receives the decoded packets.
  void ReceiveData(const uint8_t* data, int32_t length, TPluginCallRec* rec);
  // The port opened again or closed: nothing of the old connection belongs
  // to what comes next. Buffered octets, partly joined fragments and the
  // remembered frames and reports go, and no request waits any more.
  void ResetLine();

  // ---- IRequestListOwner (the configuration load) ---------------------------
  void StopQueue() override;
  void ForgetLastRequest() override;
  void SetMinimalInterval(int32_t milliseconds) override;
  void SetMasterSettings(const TMasterSettings& settings) override;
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
  const TReceiveCounters& Counters() const { return FCounters; }

 private:
  struct TDelivery;
  // One outstation's own duties and the request their steps go out as.
  struct TDutyLine {
    TMasterDuties Duties;
    TRequestItem Request;
    TDutyStep Step = TDutyStep::Count;  // the step in flight
  };

  bool QueueMayRun() const;
  // Switches the queue timer, only when that changes what was asked last:
  // from another thread every switch is a message to the timer's thread.
  void SetQueueRunning(bool run);
  uint16_t OwnAddress() const;
  // What a tick does once the queue may run: the links' keep-alive,
  // time-outs, the master's own steps, the next request due. Under the
  // request list's exclusive lock.
  void RunQueue();
  // The first request at or after `from` that the queue must look at now.
  int FindDue(int from, uint64_t now) const;
  // The tick before which no request can come due, with none waiting.
  uint64_t NextDueTick(uint64_t now) const;
  void ReportTimeout(const TRequestItem& request);
  // ---- the links' keep-alive (SerialPortKeepAlive.cpp) ---------------------
  // Watches the link of every outstation an enabled request is sent to.
  void BuildKeepAlive();
  // Asks quiet links for their status and reports silent ones; the tick
  // at which it has something to do next. Under the request list's
  // exclusive lock.
  uint64_t KeepLinksAlive(uint64_t now);
  // A frame from src: its link is alive.
  void LinkHeard(uint16_t src);
  // The timer's interval for what the queue has ahead (its own thread only).
  void PaceTicks();
  // ---- the master's own duties (SerialPortDuties.cpp), under the request
  // list's exclusive lock -----------------------------------------------------
  // One line per outstation address of an enabled request, started.
  void BuildDuties();
  TDutyLine* DutiesOf(uint16_t src);
  TDutyLine* LineOf(const TRequestItem* request);
  // True while a step waits for its answer; one whose time ran out ends here.
  bool DutyInFlight(uint64_t now);
  bool AnyRequestWaiting() const;
  bool DutiesPending() const;
  // Sends the next step of any outstation; true when one went out.
  bool SendDutyStep(uint64_t now);
  // The IIN of a response; true when it left a step to send.
  bool DutyIin(uint16_t src, std::span<const uint8_t> fragment, bool unsolicited);
  void DutyAnswered(TDutyLine& line, std::span<const uint8_t> fragment);
  bool SendFrame(std::span<const uint8_t> frame);
  // ---- the receive path (SerialPortReceive.cpp) ----------------------------
  // Takes every complete frame out of the receive buffer and handles it;
  // true when the queue has work: an answer ended a request's wait, or a
  // report left a step of the master's own to send.
  bool ExtractFrames(TDelivery& delivery);
  void OnBadHeader(const TLinkFrame& frame);
  // The link layer of one frame; true when the queue has work (see ExtractFrames).
  bool OnFrame(const TLinkFrame& frame, TDelivery& delivery);
  bool JoinSegment(const TLinkFrame& frame, std::span<const uint8_t> segment, TDelivery& delivery);
  bool OnFragment(const TLinkFrame& frame, std::span<const uint8_t> fragment, const std::string& frames,
                  TDelivery& delivery);
  // An unsolicited report: decoded on its own account, or, sent again
  // after a lost CONFIRM, confirmed again only.
  bool OnReport(const TLinkFrame& frame, std::span<const uint8_t> fragment, const std::string& frames,
                TDelivery& delivery);
  // A response of route's request: decoded for it; true when it ended the
  // request's wait.
  bool OnAnswer(const TRoute& route, const TLinkFrame& frame, std::span<const uint8_t> fragment,
                const std::string& frames, TDelivery& delivery);
  // With mayWait (a response that only ends its request's wait), the
  // fragment is put off and decoded after the next request went
  // out, so the outstation works on that one meanwhile. Anything else is
  // decoded at once, after the fragments put off before it.
  void Deliver(const TRequestParameters* request, const TLinkFrame& frame, std::span<const uint8_t> fragment,
               const std::string& frames, TDelivery& delivery, bool mayWait);
  // Decodes and delivers the fragments put off, in their order.
  void DeliverPutOff(TDelivery& delivery);
  // Decodes the fragment into a packet of its own and hands it to the host;
  // confirms it when it asks for that and its data reached the host.
  void DecodeAndDeliver(const TRequestParameters* request, const TLinkFrame& frame,
                        std::span<const uint8_t> fragment, const std::string& frames, TDelivery& delivery);
  // Sends the CONFIRM a fragment asks for, when its data reached the host
  // (`delivered`) or it carries none.
  void ConfirmFragment(const TLinkFrame& frame, std::span<const uint8_t> fragment, bool delivered);
  // Whether any request hears src, and whether the data source may send to it.
  bool Hears(uint16_t src) const;
  bool TransmitsTo(uint16_t src) const;
  // What the link layer needs to know of outstation src.
  TLinkStation StationOf(uint16_t src) const;
  // The link-level answer (ACK, NACK, LINK STATUS) to a frame from dest.
  void SendLinkReply(uint16_t dest, uint8_t control);
  void SendAppConfirm(uint16_t dest, uint8_t appControl);
  // A warning about a frame from src.
  void LogWarning(const std::string& text, uint16_t src);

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
  TLinkSecondary FLink;  // the link layer's side of every outstation's link
  TReassemblyTable FReassembly;
  TMasterSettings FMasterSettings;
  std::vector<std::unique_ptr<TDutyLine>> FDuties;
  // The packet being filled; under FReceiveLock. Kept, so that its items
  // and their names are filled again fragment after fragment.
  TParsedDataList FPacket;
  TPutOffFragments FLater;  // under FReceiveLock
  TAppRouter FRouter;  // which request a fragment answers; under FReceiveLock
  // The requests in the order fragments are matched to them: the master's
  // own first, then the configured ones. Under the request list's lock.
  std::vector<TRequestItem*> FRouted;
  THeardAddresses FHeard;  // outstations heard since the port opened
  TKeepAliveWatch FKeepAlive;
  TReceiveCounters FCounters;
  TFIFOStream FBuffer{kBufferCapacity, kBufferDropSize, true};
  TRequestSender FSender;
  std::mutex FReceiveLock;
};

}  // namespace zym
