#include "dnp3/link/LinkSecondary.h"

namespace zym {

namespace {

// Secondary control of the master's LINK STATUS answer: DIR set, PRM clear.
constexpr uint8_t kCtrlLinkStatus = kCtrlDir | kLinkStatus;

bool Ours(const TLinkFrame& frame, const TLinkStation& station) {
  return !frame.FromMaster() && (station.Own == 0 || station.Own == frame.Dest) && station.Hears;
}

std::optional<uint8_t> ReplyIf(bool transmits, uint8_t control) {
  return transmits ? std::optional<uint8_t>(control) : std::nullopt;
}

TLinkVerdict Verdict(TLinkOutcome outcome, std::optional<uint8_t> reply = std::nullopt) {
  TLinkVerdict verdict;
  verdict.Outcome = outcome;
  verdict.Reply = reply;
  return verdict;
}

}  // namespace

TLinkVerdict TLinkSecondary::Take(const TLinkFrame& frame, const TLinkStation& station) {
  if (!Ours(frame, station)) return {};
  // An outstation's ACK, NACK or LINK STATUS needs no answer and carries no data.
  if (!frame.Primary()) return Verdict(TLinkOutcome::Service);
  switch (frame.Function()) {
    case kLinkResetLinkStates:
      confirmed_.Forget(frame.Src);
      return Verdict(TLinkOutcome::Service, ReplyIf(station.Transmits, kCtrlAck));
    case kLinkTestLinkStates:
      return Verdict(TLinkOutcome::Service, ReplyIf(station.Transmits, kCtrlAck));
    case kLinkRequestLinkStatus:
      return Verdict(TLinkOutcome::Service, ReplyIf(station.Transmits, kCtrlLinkStatus));
    case kLinkConfirmedUserData:
    case kLinkUnconfirmedUserData:
      return TakeUserData(frame, station.Transmits);
    default:
      return Verdict(TLinkOutcome::Unknown);
  }
}

TLinkVerdict TLinkSecondary::TakeUserData(const TLinkFrame& frame, bool transmits) {
  const bool confirmed = frame.Function() == kLinkConfirmedUserData;
  GatherUserData(frame.Octets, userData_);
  if (!userData_.CrcOk) {
    TLinkVerdict verdict = Verdict(TLinkOutcome::BadCrc, ReplyIf(confirmed && transmits, kCtrlNack));
    verdict.ComputedCrc = userData_.ComputedCrc;
    verdict.ReceivedCrc = userData_.ReceivedCrc;
    return verdict;
  }
  const std::optional<uint8_t> ack = ReplyIf(confirmed && transmits, kCtrlAck);
  if (confirmed) {
    // Sent again with the same frame count bit: its ACK was lost. The
    // segment is in already; taking it twice would break its fragment.
    if (confirmed_.Repeats(frame.Src, frame.Octets)) return Verdict(TLinkOutcome::Repeat, ack);
    confirmed_.Remember(frame.Src, frame.Octets);
  }
  TLinkVerdict verdict = Verdict(TLinkOutcome::UserData, ack);
  verdict.Segment = userData_.Data;
  return verdict;
}

TLinkVerdict TLinkSecondary::TakeDamaged(const TLinkFrame& frame, const TLinkStation& station) {
  if (station.Own != 0 && station.Own != frame.Dest) return {};
  if (!station.Hears) return {};
  // The header cannot be trusted, but a primary frame that may have asked
  // for an acknowledgement gets a negative one.
  const bool mayAsk = frame.Function() <= kLinkUnconfirmedUserData;
  return Verdict(TLinkOutcome::Damaged, ReplyIf(mayAsk && station.Transmits, kCtrlNack));
}

}  // namespace zym
