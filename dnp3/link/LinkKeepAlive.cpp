#include "dnp3/link/LinkKeepAlive.h"

#include <algorithm>

#include "base/zymFormat.h"
#include "dnp3/link/LinkFrame.h"

namespace zym {

std::vector<TLinkKeepAlive::TLink>::iterator TLinkKeepAlive::LowerBound(uint16_t address) {
  return std::lower_bound(links_.begin(), links_.end(), address,
                          [](const TLink& link, uint16_t a) { return link.Address < a; });
}

TLinkKeepAlive::TLink* TLinkKeepAlive::Find(uint16_t address) {
  const auto at = LowerBound(address);
  return at != links_.end() && at->Address == address ? &*at : nullptr;
}

void TLinkKeepAlive::Track(uint16_t address, uint32_t timeoutMs, uint64_t now) {
  const auto at = LowerBound(address);
  // A timeout of none would report the request silent before it left.
  const uint32_t timeout = std::max<uint32_t>(timeoutMs, 1);
  if (at != links_.end() && at->Address == address) {
    at->TimeoutMs = timeout;
  } else {
    TLink link;
    link.HeardAt = now;
    link.TimeoutMs = timeout;
    link.Address = address;
    links_.insert(at, link);
  }
  next_ = 0;
}

void TLinkKeepAlive::Clear() {
  links_.clear();
  next_ = 0;
}

void TLinkKeepAlive::Reset(uint64_t now) {
  for (TLink& link : links_) {
    link.HeardAt = now;
    link.AskedAt = 0;
    link.Phase = TPhase::Quiet;
  }
  next_ = 0;
}

std::optional<uint64_t> TLinkKeepAlive::Heard(uint16_t address, uint64_t now) {
  TLink* link = Find(address);
  if (!link) return std::nullopt;
  const bool wasSilent = link->Phase == TPhase::Silent;
  const uint64_t silence = now - std::min(now, link->HeardAt);
  link->HeardAt = now;
  link->Phase = TPhase::Quiet;
  // Its next request may now come before the end of the wait it replaces.
  if (next_ != 0) next_ = std::min(next_, now + periodMs_);
  if (!wasSilent) return std::nullopt;
  return silence;
}

uint64_t TLinkKeepAlive::NextOf(const TLink& link, uint32_t periodMs) {
  switch (link.Phase) {
    case TPhase::Quiet: return link.HeardAt + periodMs;
    case TPhase::Asked: return link.AskedAt + link.TimeoutMs;
    case TPhase::Silent: return link.AskedAt + periodMs;
  }
  return UINT64_MAX;
}

std::optional<TKeepAliveAction> TLinkKeepAlive::Step(TLink& link, uint64_t now, uint32_t periodMs) {
  if (now < NextOf(link, periodMs)) return std::nullopt;
  if (link.Phase == TPhase::Asked) {
    link.Phase = TPhase::Silent;
    return TKeepAliveAction{link.Address, TKeepAliveAct::ReportSilent, link.TimeoutMs};
  }
  // Quiet for a period, or silent and last asked a period ago. A silence
  // stays reported until a frame comes.
  if (link.Phase == TPhase::Quiet) link.Phase = TPhase::Asked;
  link.AskedAt = now;
  return TKeepAliveAction{link.Address, TKeepAliveAct::AskLinkStatus, 0};
}

uint64_t TLinkKeepAlive::Due(uint64_t now, uint32_t periodMs, std::vector<TKeepAliveAction>& actions) {
  actions.clear();
  if (periodMs == kKeepAliveOff) return UINT64_MAX;
  if (periodMs != periodMs_) {
    periodMs_ = periodMs;
    next_ = 0;
  }
  if (now < next_) return next_;
  uint64_t next = UINT64_MAX;
  for (TLink& link : links_) {
    // A silence reported now may be due to be asked again at once (a
    // timeout no shorter than the period); a request ends the link's turn.
    while (const std::optional<TKeepAliveAction> action = Step(link, now, periodMs)) {
      actions.push_back(*action);
      if (action->Act == TKeepAliveAct::AskLinkStatus) break;
    }
    next = std::min(next, NextOf(link, periodMs));
  }
  next_ = next;
  return next;
}

std::vector<uint8_t> RequestLinkStatusFrame(uint16_t outstation, uint16_t master) {
  return MakeLinkFrame(kCtrlDir | kCtrlPrm | kLinkRequestLinkStatus, outstation, master, {});
}

std::string SilentText(uint16_t address, uint32_t waitedMs) {
  return Format("Link to %u silent: no LINK STATUS within %u ms", static_cast<unsigned>(address),
                static_cast<unsigned>(waitedMs));
}

std::string BackText(uint16_t address, uint64_t silentMs) {
  return Format("Link to %u back after %llu ms of silence", static_cast<unsigned>(address),
                static_cast<unsigned long long>(silentMs));
}

}  // namespace zym
