// The communicator's receive path: one delivery of port octets becomes
// parsed data packets. Frames are taken out of the receive buffer as the
// octets go in; each is answered at link level as DNP3 asks, its transport
// segment joins the fragment of its outstation, and a complete fragment is
// decoded when it is a response that belongs here: an unsolicited one at
// any time, a solicited one only by the request whose application sequence
// it carries (or by a request that only listens).
#include <algorithm>
#include <utility>
#include <vector>

#include "base/zymFormat.h"
#include "dnp3/app/AppConfirm.h"
#include "dnp3/app/ResponseDecoder.h"
#include "dnp3/link/LinkFrame.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "plugins/zymParsedData.h"

namespace zym {

namespace {

// Releases a lock taken by a lock call that hands out data.
template <class Unlock>
struct Finally {
  Unlock unlock;
  ~Finally() { unlock(); }
};
template <class Unlock>
Finally(Unlock) -> Finally<Unlock>;

}  // namespace

// What one delivery hands back: the record whose Result list receives the
// packets, and the packet being filled.
struct TSerialPortDM::TDelivery {
  TPluginCallRec* Rec = nullptr;
  TParsedDataList& Packet;
};

void TSerialPortDM::ReceiveData(const uint8_t* data, int32_t length, TPluginCallRec* rec) {
  try {
    std::lock_guard<std::mutex> receiving(FReceiveLock);
    if (FIdleRecord.ExpiredAfter(kIdleLimit)) {
      // After a long silence nothing buffered belongs to what comes next,
      // partly joined fragments included.
      FBuffer.Clear();
      FReassembly.Reset();
    }
    FIdleRecord.Restart();
    ReadGuard requests(FRequestLock);
    FPacket.Clear();
    FLater.Clear();
    TDelivery delivery{rec, FPacket};
    // The host hands the octets in the same Data block that the packets'
    // text then goes back in: once a packet went back, the delivery may be
    // overwritten or moved. What does not fit in the buffer at once is
    // taken aside before anything goes back.
    std::vector<uint8_t> aside;
    if (data && length > FBuffer.Capacity() - FBuffer.DataSize()) {
      aside.assign(data, data + length);
      data = aside.data();
    }
    // The buffer takes the octets a piece at a time, and the frames are
    // taken out after each piece: a delivery of any size loses no frame.
    for (int32_t done = 0; data && done < length;) {
      int32_t room = FBuffer.Capacity() - FBuffer.DataSize();
      if (room <= 0) {
        // Only noise fills the buffer: every frame in it was taken out.
        FBuffer.Drop(kBufferDropSize);
        room = kBufferDropSize;
      }
      const int32_t piece = std::min(room, length - done);
      FBuffer.Write(data + done, piece);
      done += piece;
      const bool queueWork = ExtractFrames(delivery);
      try {
        if (queueWork) QueueTick();
      } catch (...) {
        DeliverPutOff(delivery);
        throw;
      }
      DeliverPutOff(delivery);
    }
    const int32_t excess = FBuffer.DataSize() - kBufferKeep;
    if (excess > 0) FBuffer.Drop(excess);
  } catch (...) {
  }
}

void TSerialPortDM::ResetLine() {
  std::lock_guard<std::mutex> receiving(FReceiveLock);
  FBuffer.Clear();
  FReassembly.Reset();
  FLink.Reset();
  FRouter.Reset();
  FHeard.Clear();
  FIdleRecord.Restart();
  FKeepAlive.Reset(GetTick64());
  WriteGuard guard(FRequestLock);
  // An answer still on its way belonged to the old connection: it is
  // credited to nobody, and no wait runs out for it. Each request comes
  // due again as if it had been answered (all at once when the schedule
  // restarts).
  for (const auto& line : FDuties) {
    if (line->Request.Waiting) line->Duties.TimedOut(line->Step);
    line->Request.Waiting = false;
    line->Step = TDutyStep::Count;
  }
  for (const auto& r : FRequests) r->Waiting = false;
  FQueuePos = -1;
  FIdleUntil = 0;
}

bool TSerialPortDM::ExtractFrames(TDelivery& delivery) {
  const uint8_t* data = FBuffer.LockWriteData();
  Finally unlockBuffer{[this] { FBuffer.Unlock(); }};
  const std::span<const uint8_t> octets(data, static_cast<size_t>(FBuffer.DataSize()));
  FOwner->LockModule();
  Finally unlockModule{[this] { FOwner->UnlockModule(); }};

  bool queueWork = false;
  size_t consumed = 0;
  for (size_t pos = 0;;) {
    const TLinkScan scan = ScanLink(octets, pos);
    if (scan.Kind == TLinkScanKind::None || scan.Kind == TLinkScanKind::NeedMore) {
      consumed = scan.Offset;  // what lies before it is noise
      break;
    }
    const TLinkFrame frame = LinkFrameAt(octets, scan);
    if (scan.Kind == TLinkScanKind::BadHeader) {
      OnBadHeader(frame);
      pos = consumed = scan.Offset + 2;
      continue;
    }
    ++FCounters.Frames;
    if (OnFrame(frame, delivery)) queueWork = true;
    pos = consumed = scan.Offset + scan.Length;
  }
  if (consumed > 0) FBuffer.Drop(static_cast<int32_t>(consumed));
  return queueWork;
}

void TSerialPortDM::OnBadHeader(const TLinkFrame& frame) {
  ++FCounters.BadHeaders;
  const TLinkVerdict verdict = TLinkSecondary::TakeDamaged(frame, StationOf(frame.Src));
  if (verdict.Outcome != TLinkOutcome::Damaged) return;
  LogWarning("Damaged link header discarded", frame.Src);
  if (verdict.Reply) SendLinkReply(frame.Src, *verdict.Reply);
}

bool TSerialPortDM::OnFrame(const TLinkFrame& frame, TDelivery& delivery) {
  if (!frame.FromMaster()) FHeard.Heard(frame.Src);
  const TLinkVerdict verdict = FLink.Take(frame, StationOf(frame.Src));
  if (verdict.Outcome != TLinkOutcome::NotOurs) LinkHeard(frame.Src);
  if (verdict.Reply) SendLinkReply(frame.Src, *verdict.Reply);
  switch (verdict.Outcome) {
    case TLinkOutcome::NotOurs:
    case TLinkOutcome::Unknown:
      ++FCounters.Skipped;
      return false;
    case TLinkOutcome::Service:
    case TLinkOutcome::Damaged:
      return false;
    case TLinkOutcome::BadCrc:
      // The segment is lost, and with it the fragment it belonged to.
      ++FCounters.CrcErrors;
      FReassembly.Discard(frame.Src, frame.Dest);
      LogWarning(Format(FOwner->Texts().FormatText(TTextId::InvalidCrc), verdict.ComputedCrc, verdict.ReceivedCrc),
                 frame.Src);
      return false;
    case TLinkOutcome::Repeat:
      ++FCounters.Skipped;
      LogWarning("Link frame sent again, acknowledged again and not taken twice", frame.Src);
      return false;
    case TLinkOutcome::UserData:
      break;
  }
  return JoinSegment(frame, verdict.Segment, delivery);
}

bool TSerialPortDM::JoinSegment(const TLinkFrame& frame, std::span<const uint8_t> segment, TDelivery& delivery) {
  const TReassemblyTable::TPushed pushed = FReassembly.Push(frame.Src, frame.Dest, frame.Octets, segment);
  const TSegmentOutcome& outcome = pushed.Outcome;
  if (outcome.Discard != TReassemblyDiscard::None) {
    ++FCounters.Discarded;
    LogWarning(std::string(ReassemblyDiscardText(outcome.Discard)), frame.Src);
  }
  if (outcome.Status != TSegmentStatus::Complete) return false;
  const std::string frames = std::move(pushed.Entry->Frames);
  pushed.Entry->Frames.clear();
  return OnFragment(frame, pushed.Entry->Reassembly.Fragment(), frames, delivery);
}

bool TSerialPortDM::OnFragment(const TLinkFrame& frame, std::span<const uint8_t> fragment, const std::string& frames,
                               TDelivery& delivery) {
  // A report on the outstation's own account needs no request list.
  if (FragmentKindOf(fragment) == TFragmentKind::Unsolicited) return OnReport(frame, fragment, frames, delivery);
  WriteGuard guard(FRequestLock);
  const TRoute route = FRouter.Route(frame.Src, fragment, FRouted);
  switch (route.Kind) {
    case TRouteKind::Answer:
      return OnAnswer(route, frame, fragment, frames, delivery);
    case TRouteKind::TooShort:
      // Cannot be a response: the decoder says so, and it ends no wait.
      ++FCounters.Skipped;
      Deliver(route.Request ? &route.Request->Params : nullptr, frame, fragment, frames, delivery, false);
      return false;
    case TRouteKind::Stale:
      ++FCounters.Stale;
      LogWarning(route.Warning, frame.Src);
      return false;
    default:
      ++FCounters.Skipped;
      return false;
  }
}

bool TSerialPortDM::OnReport(const TLinkFrame& frame, std::span<const uint8_t> fragment, const std::string& frames,
                             TDelivery& delivery) {
  // It belongs to no request and ends no wait.
  ++FCounters.Unsolicited;
  const TRoute route = FRouter.Route(frame.Src, fragment, {});
  if (route.Kind == TRouteKind::RepeatedReport) {
    LogWarning(route.Warning, frame.Src);
    DeliverPutOff(delivery);
    ConfirmFragment(frame, fragment, true);
    return false;
  }
  Deliver(nullptr, frame, fragment, frames, delivery, false);
  // What it announces may call for a step at once.
  return DutyIin(frame.Src, fragment, true);
}

bool TSerialPortDM::OnAnswer(const TRoute& route, const TLinkFrame& frame, std::span<const uint8_t> fragment,
                             const std::string& frames, TDelivery& delivery) {
  TRequestItem* request = route.Request;
  const uint8_t control = fragment[0];
  TDutyLine* line = LineOf(request);
  if (!line || DutyReadsData(line->Step)) {
    // Without a confirm to send after it, the answer that ends a wait need
    // not hold up the next request.
    Deliver(&request->Params, frame, fragment, frames, delivery, route.MayWait);
  } else {
    DeliverPutOff(delivery);  // what waits goes first
    ConfirmFragment(frame, fragment, true);  // a write's answer holds no data for the host
  }
  DutyIin(frame.Src, fragment, false);
  const int32_t minimal = FMinimalInterval;
  if (minimal > 0)
    FMinIntervalRecord.Start(static_cast<uint32_t>(minimal));
  else
    FMinIntervalRecord.Init();
  FIdleUntil = 0;
  if (!request->Enabled) return false;
  request->TimeoutRecord.Restart();
  if (!AppFinalFragment(control)) {
    // The response goes on in a fragment with the next sequence.
    request->AwaitedSeq = NextAppSequence(AppSequence(control));
    return false;
  }
  request->Waiting = false;
  if (line) DutyAnswered(*line, fragment);
  return true;
}

void TSerialPortDM::Deliver(const TRequestParameters* request, const TLinkFrame& frame,
                           std::span<const uint8_t> fragment, const std::string& frames, TDelivery& delivery,
                           bool mayWait) {
  if (!mayWait) {
    DeliverPutOff(delivery);
    DecodeAndDeliver(request, frame, fragment, frames, delivery);
    return;
  }
  FLater.Add(request, frame, fragment, frames);
}

void TSerialPortDM::DeliverPutOff(TDelivery& delivery) {
  for (const TPutOffFragments::TEntry& later : FLater.Take())
    DecodeAndDeliver(later.Request, later.Frame, later.Fragment, later.Frames, delivery);
}

void TSerialPortDM::DecodeAndDeliver(const TRequestParameters* request, const TLinkFrame& frame,
                                     std::span<const uint8_t> fragment, const std::string& frames,
                                     TDelivery& delivery) {
  TParsedDataList& packet = delivery.Packet;
  TDecodeContext context;
  context.Request = request;
  context.LinkSrc = frame.Src;
  context.LinkDest = frame.Dest;
  context.SourceAddressOption = static_cast<double>(FOwner->OwnAddressOption());
  context.Texts = &FOwner->Texts();
  context.StandardValues = [&](TzymParamsList& values) {
    return AddStandardValues(&values, frames, frames, static_cast<uint32_t>(FDataSourceId), 0, FDataSourceName,
                             FDataSourceFullName, {});
  };
  context.Log = [this](TDecodeLogKind kind, std::string_view text) {
    FOwner->AddLog(kind == TDecodeLogKind::Warning ? lkWarning : lkError, std::string(text));
  };
  bool delivered = false;
  if (DecodeFragment(fragment, context, packet) > 0) {
    packet.AppendRawText(frames);
    packet.EndRow();
    delivered = delivery.Rec && FOwner->DeliverPacket(delivery.Rec, packet, true);
  }
  packet.Clear();
  ConfirmFragment(frame, fragment, delivered);
}

void TSerialPortDM::ConfirmFragment(const TLinkFrame& frame, std::span<const uint8_t> fragment, bool delivered) {
  switch (FRouter.AfterDelivery(frame.Src, fragment, delivered, TransmitsTo(frame.Src))) {
    case TConfirmAction::None:
      return;
    case TConfirmAction::Confirm:
      ++FCounters.Confirms;
      SendAppConfirm(frame.Src, fragment[0]);
      return;
    case TConfirmAction::Withhold:
      ++FCounters.Unconfirmed;
      LogWarning(Format("Response with sequence %d not confirmed: its data did not reach the host",
                        AppSequence(fragment[0])),
                 frame.Src);
      return;
  }
}

bool TSerialPortDM::Hears(uint16_t src) const {
  return std::any_of(FRequests.begin(), FRequests.end(),
                     [&](const auto& r) { return AddressMatches(r->Params.Address, src); });
}

// A data source whose requests for an outstation only listen never sends it
// anything: no acknowledgement, no confirm.
bool TSerialPortDM::TransmitsTo(uint16_t src) const {
  return std::any_of(FRequests.begin(), FRequests.end(),
                     [&](const auto& r) { return r->Enabled && AddressMatches(r->Params.Address, src); });
}

void TSerialPortDM::SendLinkReply(uint16_t dest, uint8_t control) {
  SendFrame(MakeLinkHeader(control, dest, OwnAddress(), 0));
}

TLinkStation TSerialPortDM::StationOf(uint16_t src) const {
  return TLinkStation{OwnAddress(), Hears(src), TransmitsTo(src)};
}

void TSerialPortDM::SendAppConfirm(uint16_t dest, uint8_t appControl) {
  SendFrame(BuildAppConfirmFrame(dest, OwnAddress(), appControl));
}

// Warnings about a frame name the outstation it came from.
void TSerialPortDM::LogWarning(const std::string& text, uint16_t src) {
  FOwner->AddLog(lkWarning, text + Format(" [%.4X]", static_cast<unsigned>(src)));
}

}  // namespace zym
