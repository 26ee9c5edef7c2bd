// The communicator's receive path: one delivery of port octets becomes
// parsed data packets. The frame scan, the request that accepts a frame,
// the acknowledgements, the pause after a response and the dropping of
// consumed octets are the communicator's; transport reassembly, the object
// walk and the naming of values are the pure pieces of dnp3/.
#include <algorithm>
#include <cstring>

#include "base/zymFormat.h"
#include "dnp3/AppConfirm.h"
#include "dnp3/LinkFrame.h"
#include "dnp3/ResponseDecoder.h"
#include "module/SerialPortDM.h"
#include "module/aPlugin.h"
#include "plugins/zymParsedData.h"

namespace zym {

namespace {
// Function codes below this one are acknowledged at link level.
constexpr uint8_t kFirstUnacknowledgedFunction = 5;

// Releases a lock taken by a lock call that hands out data.
template <class Unlock>
struct Finally {
  Unlock unlock;
  ~Finally() { unlock(); }
};
template <class Unlock>
Finally(Unlock) -> Finally<Unlock>;
}  // namespace

void TSerialPortDM::ReceiveData(const uint8_t* data, int32_t length, TPluginCallRec* rec) {
  try {
    std::lock_guard<std::mutex> receiving(FReceiveLock);
    if (FIdleRecord.ExpiredAfter(kIdleLimit)) {
      // After a long silence nothing buffered belongs to what comes next,
      // a partly joined fragment included.
      FBuffer.Clear();
      FCurrentFrame.clear();
      FReassembly.Reset();
      FFragmentFrames.clear();
    }
    FIdleRecord.Restart();
    ReadGuard requests(FRequestLock);
    if (data && length > 0) {
      FBuffer.Write(data, length);
      TParsedDataList packet;
      while (ExtractFrames(packet)) {
        QueueTick();
        if (packet.Count() > 0 && rec) {
          FOwner->DeliverPacket(rec, packet, true);
          packet.Clear();
        }
        if (FBuffer.DataSize() == 0) break;
      }
    }
    const int32_t excess = FBuffer.DataSize() - kBufferKeep;
    if (excess > 0) FBuffer.Drop(excess);
  } catch (...) {
  }
}

bool TSerialPortDM::ExtractFrames(TParsedDataList& list) {
  const uint8_t* data = FBuffer.LockWriteData();
  Finally unlockBuffer{[this] { FBuffer.Unlock(); }};
  const int32_t size = FBuffer.DataSize();
  if (size < static_cast<int32_t>(kLinkHeaderSize)) return false;
  FOwner->LockModule();
  Finally unlockModule{[this] { FOwner->UnlockModule(); }};

  const uint16_t own = OwnAddress();
  const int32_t minimal = FMinimalInterval;
  int32_t consumed = -1;
  bool result = false;
  for (int32_t pos = 0; pos <= size - static_cast<int32_t>(kLinkHeaderSize); ++pos) {
    if (data[pos] != kLinkStart0 || data[pos + 1] != kLinkStart1) continue;
    const uint8_t* header = data + pos;
    const uint8_t ctrl = header[kLinkCtrlAt];
    const TLinkFrame link = LinkFrameAt({data, static_cast<size_t>(size)}, {TLinkScanKind::BadHeader, static_cast<size_t>(pos), 0});
    const uint16_t dest = link.Dest;
    const uint16_t src = link.Src;
    WriteGuard guard(FRequestLock);
    for (const auto& item : FRequests) {
      TRequestItem& request = *item;
      // A request that sends accepts frames only while it waits; one that
      // only listens accepts them at any time.
      if (request.Enabled && !request.Waiting) continue;
      if (request.Params.Address != 0 && request.Params.Address != src) continue;
      if (own != 0 && own != dest) continue;
      const bool acknowledge = (ctrl & 0x0F) < kFirstUnacknowledgedFunction && request.Enabled;
      if (!CheckLinkHeader({header, kLinkHeaderSize})) {
        if (acknowledge) SendLinkAck(src, true);
        // The bad header's first nine octets and all before them go.
        consumed = std::max(consumed, pos + static_cast<int32_t>(kLinkHeaderSize) - 1);
        break;
      }
      // A LEN below 5 cannot be: the header alone goes.
      const int32_t length =
          static_cast<int32_t>(std::max(LinkFrameLength(header[kLinkLenAt]), kLinkHeaderSize));
      if (pos + length > size) break;  // the rest may come with a later delivery
      // Acknowledged once, when the whole frame is there.
      if (acknowledge) SendLinkAck(src, false);
      // Never less than what was consumed already, never past this frame.
      consumed = std::max(consumed, pos + length);
      if (header[kLinkLenAt] >= kLinkLenOverhead) {
        FCurrentFrame.assign(reinterpret_cast<const char*>(header), static_cast<size_t>(length));
        FFrameSrc = src;
        FFrameDest = dest;
        if (DecodeResponse(request, list) > 0) result = true;
      }
      if (minimal > 0)
        FMinIntervalRecord.Start(static_cast<uint32_t>(minimal));
      else
        FMinIntervalRecord.Init();
      FCurrentFrame.clear();
      pos += length - 1;
      break;
    }
  }
  if (consumed > 0) FBuffer.Drop(consumed);
  return result;
}

int TSerialPortDM::DecodeResponse(TRequestItem& request, TParsedDataList& list) {
  FOwner->LockModule();
  const int before = list.Count();
  bool endWait = true;
  try {
    request.TimeoutRecord.Restart();
    if (!FCurrentFrame.empty()) endWait = JoinSegment(request, list);
  } catch (...) {
  }
  if (endWait) {
    request.Waiting = false;
    request.TimeoutRecord.Restart();
  }
  FOwner->UnlockModule();
  const int added = list.Count() - before;
  if (added > 0) list.EndRow();
  UpdateQueueTimer();
  return added;
}

bool TSerialPortDM::JoinSegment(TRequestItem& request, TParsedDataList& list) {
  const auto* frame = reinterpret_cast<const uint8_t*>(FCurrentFrame.data());
  GatherUserData({frame, FCurrentFrame.size()}, FUserData);
  const TLinkUserData& user = FUserData;
  if (!user.CrcOk) {
    // The segment is lost, and with it the fragment it belonged to.
    FReassembly.Reset();
    FFragmentFrames.clear();
    LogWarning(Format(FOwner->Texts().FormatText(TTextId::InvalidCrc), user.ComputedCrc, user.ReceivedCrc));
    return true;
  }
  if (user.Data.empty()) return true;
  const uint8_t transportHeader = user.Data[0];
  if (transportHeader & kTransportFir) FFragmentFrames.clear();
  FFragmentFrames += FCurrentFrame;
  const TSegmentOutcome outcome = FReassembly.Push(user.Data);
  if (outcome.Discard != TReassemblyDiscard::None) LogWarning(std::string(ReassemblyDiscardText(outcome.Discard)));
  switch (outcome.Status) {
    case TSegmentStatus::Complete:
      return DecodeAndConfirm(request, list);
    case TSegmentStatus::Partial:
      return false;  // the response goes on in the next segment
    case TSegmentStatus::Dropped:
      FFragmentFrames.clear();
      // The outstation has finished once the lost fragment's last segment came.
      return (transportHeader & kTransportFin) != 0;
    case TSegmentStatus::Ignored:
      break;
  }
  return true;
}

bool TSerialPortDM::DecodeAndConfirm(TRequestItem& request, TParsedDataList& list) {
  const std::span<const uint8_t> fragment = FReassembly.Fragment();
  TDecodeContext context;
  context.Request = &request.Params;
  context.LinkSrc = FFrameSrc;
  context.LinkDest = FFrameDest;
  context.SourceAddressOption = static_cast<double>(FOwner->OwnAddressOption());
  context.Texts = &FOwner->Texts();
  context.StandardValues = [this](TzymParamsList& values) {
    return AddStandardValues(&values, FFragmentFrames, FFragmentFrames, static_cast<uint32_t>(FDataSourceId), 0,
                             FDataSourceName, FDataSourceFullName, {});
  };
  context.Log = [this](TDecodeLogKind kind, std::string_view text) {
    FOwner->AddLog(kind == TDecodeLogKind::Warning ? lkWarning : lkError, std::string(text));
  };
  if (DecodeFragment(fragment, context, list) > 0) list.AppendRawText(FFragmentFrames);
  FFragmentFrames.clear();
  if (fragment.empty()) return true;
  const uint8_t appControl = fragment[0];
  if (AppConfirmRequested(appControl)) SendAppConfirm(appControl);
  // Each fragment of a response is decoded as it comes; the request waits
  // for the last one.
  return AppFinalFragment(appControl);
}

void TSerialPortDM::SendLinkAck(uint16_t dest, bool negative) {
  const TLinkHeader frame = MakeLinkHeader(negative ? kCtrlNack : kCtrlAck, dest, OwnAddress(), 0);
  SendFrame(frame);
}

void TSerialPortDM::SendAppConfirm(uint8_t appControl) {
  SendFrame(BuildAppConfirmFrame(FFrameSrc, OwnAddress(), appControl));
}

// Warnings about a frame name the outstation it came from.
void TSerialPortDM::LogWarning(const std::string& text) {
  FOwner->AddLog(lkWarning, text + Format(" [%.4X]", FFrameSrc));
}

}  // namespace zym
