/*
 * Runs one simulated outstation session over a byte stream. Receive buffers incoming octets, cuts
 * out link frames and passes each to HandleFrame. HandleFrame answers keep-alives, routes
 * confirmations, hands other functions to TDeviceState and starts READ answers through HandleRead.
 * SendNextFragment sends an answer's fragments one at a time, each further one released by
 * HandleConfirm, while Poll sends and resends unsolicited reports. Each response goes through
 * ApplyFaults, which damages it as the TFaults from ParseFault say.
 */
#include "Outstation.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "dnp3/link/LinkFrame.h"

namespace sim {

namespace {

// Maps a --fault kind name to its kind, the Arg used when none is given, and whether a value must
// be given.
struct TFaultName {
  const char* Name;
  TFault::TKind Kind;
  uint32_t DefaultArg;
  bool NeedsArg;
};

// Defaults: split waits 20 ms before a frame's second half and garbage puts 7 octets before each
// frame; delay and iin2 demand a value.
constexpr TFaultName kFaultNames[] = {
    {"bad-header-crc", TFault::BadHeaderCrc, 0, false}, {"bad-block-crc", TFault::BadBlockCrc, 0, false},
    {"split", TFault::Split, 20, false},                {"merge", TFault::Merge, 0, false},
    {"garbage", TFault::Garbage, 7, false},             {"silence", TFault::Silence, 0, false},
    {"delay", TFault::Delay, 0, true},                  {"iin2", TFault::Iin2, 0, true},
    {"cut", TFault::Cut, 0, false},
};

// The whole text as one unsigned number of at most max (base 0: decimal,
// 0x hex or 0 octal; else decimal): no sign, no blanks, nothing after it,
// no wrap past max.
std::optional<uint64_t> WholeNumber(const std::string& text, int base, uint64_t max) {
  // Only a leading digit is let through, since strtoull would otherwise accept leading blanks and
  // a sign, wrapping negative input to a huge value.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, base);
  // Base 0 example: "0x1F" gives 31 and "010" gives 8; "12ab" fails because end stops short of the
  // text's end, and a value past the range fails through ERANGE.
  if (errno != 0 || end != text.c_str() + text.size() || value > max) return std::nullopt;
  return value;
}

std::string Hex2(unsigned v) {
  char text[8];
  // Two uppercase hex digits of the low octet: 23 gives "17" and 0x1FF gives "FF".
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

}  // namespace

// Splits at the first '@', then the head at the first ':'. "delay:100@2" gives Delay, Arg 100, At
// 2; "split@*" gives Split, Arg 20, At 0; text without '@' leaves an empty count and fails.
std::optional<TFault> ParseFault(const std::string& text, std::string& error) {
  const size_t at = text.find('@');
  std::string head = text.substr(0, at);
  const std::string when = at == std::string::npos ? "" : text.substr(at + 1);
  const size_t colon = head.find(':');
  const std::string name = head.substr(0, colon);
  TFault fault{};
  const TFaultName* found = nullptr;
  for (const TFaultName& f : kFaultNames)
    if (name == f.Name) found = &f;
  if (!found) {
    error = "--fault " + text + ": unknown fault '" + name + "'";
    return std::nullopt;
  }
  fault.Kind = found->Kind;
  fault.Arg = found->DefaultArg;
  if (colon != std::string::npos) {
    const auto arg = WholeNumber(head.substr(colon + 1), 0, UINT32_MAX);
    if (!arg) {
      error = "--fault " + text + ": bad number after ':' (0 to 4294967295)";
      return std::nullopt;
    }
    fault.Arg = static_cast<uint32_t>(*arg);
    // Garbage is the only kind with a bound below UINT32_MAX.
    if (fault.Kind == TFault::Garbage && fault.Arg > kMaxGarbage) {
      error = "--fault " + text + ": at most " + std::to_string(kMaxGarbage) + " octets of garbage";
      return std::nullopt;
    }
  } else if (found->NeedsArg) {
    error = "--fault " + text + ": " + name + " needs a value, for example " + name + ":100@2";
    return std::nullopt;
  }
  if (when == "*") {
    fault.At = 0;
  } else {
    const auto n = WholeNumber(when, 10, UINT64_MAX);
    // At 0 stands for @*, so "@0" is refused.
    if (!n || *n == 0) {
      error = "--fault " + text + ": say which response with @N (from 1) or @*";
      return std::nullopt;
    }
    fault.At = *n;
  }
  return fault;
}

// device_ reads config_, which is declared before it and so already set; reordering those members
// would read it before it is initialised.
TOutstation::TOutstation(TPointDatabase db, TOutstationConfig config)
    : db_(std::move(db)), config_(std::move(config)), device_(config_.Restarted, config_.ClockOffsetMs) {
  db_.SetEventLimit(config_.EventBuffer);
}

// Events named by an unconfirmed solicited or unsolicited report stay in the database, so a later
// READ or report sends them again; transportSeq_, master_, unsolicitedSeq_ and the device state
// carry over.
void TOutstation::Reconnect() {
  input_.clear();
  sending_.reset();
  awaitedConfirm_.reset();
  sentEvents_.clear();
  awaitedUnsolicited_.reset();
  unsolicitedEvents_.clear();
}

std::vector<std::string> TOutstation::TakeNotes() { return std::exchange(notes_, {}); }

std::vector<TWrite> TOutstation::Receive(std::span<const uint8_t> octets, uint64_t nowMs) {
  std::vector<TWrite> writes;
  input_.insert(input_.end(), octets.begin(), octets.end());
  size_t pos = 0;
  for (;;) {
    const zym::TLinkScan scan = zym::ScanLink(input_, pos);
    if (scan.Kind == zym::TLinkScanKind::Frame) {
      HandleFrame(zym::LinkFrameAt(input_, scan), nowMs, writes);
      pos = scan.Offset + scan.Length;
    } else if (scan.Kind == zym::TLinkScanKind::BadHeader) {
      ++stats_.BadFrames;
      pos = scan.Offset + 2;  // a frame may begin inside the damaged header
    } else {
      pos = scan.Offset;  // what may still become a frame stays
      break;
    }
  }
  // Only the consumed prefix goes, so a frame split across two Receive calls is completed by the
  // next octets.
  input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(pos));
  return writes;
}

void TOutstation::HandleFrame(const zym::TLinkFrame& link, uint64_t nowMs, std::vector<TWrite>& writes) {
  // Frames for another address are ignored; 0xFFFF is the one other destination accepted.
  if (link.Dest != config_.Address && link.Dest != 0xFFFF) return;
  if (!link.Primary()) {  // secondary: the master's answer to our frames
    if (link.Function() == zym::kLinkAck) ++stats_.LinkAcks;
    if (link.Function() == zym::kLinkNack) ++stats_.LinkNacks;
    return;
  }
  if (link.Function() == zym::kLinkRequestLinkStatus) {  // the master's keep-alive
    // Answered straight away with a link status frame; no application layer is involved and no
    // fault is applied.
    writes.push_back({0, zym::MakeLinkFrame(zym::kLinkStatus, link.Src, config_.Address, {})});
    return;
  }
  const zym::TLinkUserData user = zym::GatherUserData(link.Octets);
  // At least three octets: the first one, skipped below, and the two that app.subspan(2) passes
  // over before the objects.
  if (!user.CrcOk || user.Data.size() < 3) {
    ++stats_.BadFrames;
    return;
  }
  TAppRequest request;
  const std::span<const uint8_t> app(user.Data.data() + 1, user.Data.size() - 1);
  const bool parsed = ParseAppRequest(app, request);
  // The sender of any user-data frame that gets this far becomes the target of unsolicited
  // reports, even when its request did not parse.
  master_ = link.Src;
  // A confirmation is taken even when parsing failed, as long as the control and function octets
  // are there; the UNS bit picks the unsolicited or the solicited path.
  if (request.Function == kFuncConfirm && app.size() >= 2) {
    if (request.Control & zym::kAppUns)
      HandleUnsolicitedConfirm(request.Control & kAppSeqMask);
    else
      HandleConfirm(request.Control & kAppSeqMask, writes);
    return;
  }
  // Non-READ functions go to the device state, and an unparsable READ gets a parameter error with
  // no objects. Both answers go in a single fragment with FIR and FIN set and no confirmation
  // asked.
  if (request.Function != kFuncRead || !parsed) {
    TDeviceState::TAnswer answer;
    if (request.Function != kFuncRead)
      answer = device_.Handle(request.Function, app.subspan(2), nowMs);
    else
      answer.Iin2 = kIin2ParameterError;
    notes_.push_back("seq " + std::to_string(request.Control & kAppSeqMask) + ": " + answer.Note);
    TBytes fragment = {static_cast<uint8_t>(kAppFirFin | (request.Control & kAppSeqMask)), kFuncResponse,
                       static_cast<uint8_t>(EventClassesWaiting() | device_.Iin1()),
                       static_cast<uint8_t>(answer.Iin2 | (db_.Overflowed() ? kIin2EventOverflow : 0))};
    fragment.insert(fragment.end(), answer.Objects.begin(), answer.Objects.end());
    // The response number is stats_.Reads, so faults for READ n also hit these answers after that
    // READ until the next one; before any READ it is 0 and only @* faults act.
    ApplyFaults(SegmentFragment(fragment, link.Src, config_.Address, transportSeq_), stats_.Reads, writes);
    return;
  }
  HandleRead(request, link.Src, nowMs, writes);
}

void TOutstation::HandleConfirm(uint8_t seq, std::vector<TWrite>& writes) {
  ++stats_.Confirms;
  notes_.push_back("confirm seq " + std::to_string(seq));
  // Duplicate or stale confirmations are counted and noted but change nothing.
  if (!awaitedConfirm_ || *awaitedConfirm_ != seq) return;
  stats_.EventsConfirmed += RemoveEvents(sentEvents_);
  db_.ClearOverflow();  // the master has the events again
  awaitedConfirm_.reset();
  sentEvents_.clear();
  // A multi-fragment READ answer resumes here: each further fragment is released only by the
  // confirmation of the one before.
  if (sending_) SendNextFragment(writes);
}

// An event reported unsolicited waits for that report's confirmation.
bool TOutstation::InUnsolicitedReport(const TEvent& e) const {
  return std::find(unsolicitedEvents_.begin(), unsolicitedEvents_.end(), e.Id) != unsolicitedEvents_.end();
}

size_t TOutstation::RemoveEvents(const std::vector<uint32_t>& ids) {
  auto& events = db_.Events();
  const auto sent = [&](const TEvent& e) { return std::find(ids.begin(), ids.end(), e.Id) != ids.end(); };
  const size_t before = events.size();
  // Erase-remove keeps the order of the remaining events; ids no longer present are skipped, so
  // the count may be below ids.size().
  events.erase(std::remove_if(events.begin(), events.end(), sent), events.end());
  return before - events.size();
}

void TOutstation::HandleUnsolicitedConfirm(uint8_t seq) {
  notes_.push_back("unsolicited confirm seq " + std::to_string(seq));
  if (!awaitedUnsolicited_ || *awaitedUnsolicited_ != seq) return;
  stats_.EventsConfirmed += RemoveEvents(unsolicitedEvents_);
  db_.ClearOverflow();
  awaitedUnsolicited_.reset();
  unsolicitedEvents_.clear();
  // The sequence advances only on a matching confirmation, so a resent report keeps its number.
  unsolicitedSeq_ = static_cast<uint8_t>((unsolicitedSeq_ + 1) & kAppSeqMask);
}

std::vector<TWrite> TOutstation::Poll(uint64_t nowMs) {
  // A report waits for its confirmation two seconds, then goes again.
  constexpr uint64_t kConfirmWaitMs = 2000;
  std::vector<TWrite> writes;
  const uint8_t classes = device_.UnsolicitedClasses();
  // Nothing goes while no class is enabled, no master has been heard, or a READ answer is being
  // sent or awaits its confirmation.
  if (!classes || master_ == 0 || sending_ || awaitedConfirm_) return writes;
  if (awaitedUnsolicited_) {
    // unsolicitedSentMs_ is reset at each resend, so an unconfirmed report goes again every two
    // seconds.
    if (nowMs - unsolicitedSentMs_ < kConfirmWaitMs) return writes;
    // A report goes again as it was, so that the master knows it for the
    // one whose confirmation it sent; events since wait for the next report.
    unsolicitedSentMs_ = nowMs;
    notes_.push_back("unsolicited seq " + std::to_string(unsolicitedSeq_) + " again");
    // Resends pass response 0 to ApplyFaults, so only faults given with @* act on them, as for the
    // first send below.
    ApplyFaults(SegmentFragment(unsolicitedOctets_, master_, config_.Address, transportSeq_), 0, writes);
    return writes;
  }
  TResponsePlan plan;
  for (const TEvent& e : db_.Events())
    if (classes & (1u << e.Class)) plan.Events.push_back(e);
  if (plan.Events.empty()) return writes;
  // Only the events that fit one fragment go; the rest stay in the database for a later report.
  TPlannedFragment fragment = NextFragment(plan, db_, config_.FragmentSize);
  // The planned header is overwritten: control gets FIR, FIN, CON, UNS and the unsolicited
  // sequence, then come the function and both IIN octets.
  fragment.Octets[0] = static_cast<uint8_t>(kAppFirFin | kAppCon | zym::kAppUns | unsolicitedSeq_);
  fragment.Octets[1] = zym::kFunctionUnsolicitedResponse;
  fragment.Octets[2] = static_cast<uint8_t>(EventClassesWaiting() | device_.Iin1());
  fragment.Octets[3] = db_.Overflowed() ? kIin2EventOverflow : 0;
  awaitedUnsolicited_ = unsolicitedSeq_;
  unsolicitedSentMs_ = nowMs;
  unsolicitedEvents_.clear();
  // Recorded so that HandleUnsolicitedConfirm removes exactly these and HandleRead leaves them out
  // of class reads meanwhile.
  for (size_t k = 0; k < fragment.EventCount; ++k) unsolicitedEvents_.push_back(plan.Events[fragment.FirstEvent + k].Id);
  notes_.push_back("unsolicited seq " + std::to_string(unsolicitedSeq_) + ": " + std::to_string(fragment.EventCount) +
                   " events");
  unsolicitedOctets_ = fragment.Octets;
  ApplyFaults(SegmentFragment(fragment.Octets, master_, config_.Address, transportSeq_), 0, writes);
  return writes;
}

void TOutstation::HandleRead(const TAppRequest& request, uint16_t master, uint64_t nowMs, std::vector<TWrite>& writes) {
  ++stats_.Reads;
  // ChangeEvery 3 changes values before reads 3, 6, 9 and so on, passing the outstation's clock
  // time rather than the system's.
  if (config_.ChangeEvery && stats_.Reads % config_.ChangeEvery == 0) db_.ChangeValues(device_.ClockMs(nowMs));
  TSending sending;
  sending.Master = master;
  sending.Read = stats_.Reads;
  sending.Seq = request.Control & kAppSeqMask;
  std::string note = "read " + std::to_string(stats_.Reads) + " seq " + std::to_string(sending.Seq) + ":";
  TResponsePlan& plan = sending.Plan;
  for (const TObjectRequest& object : request.Objects) {
    note += " " + std::to_string(object.Group) + "." + std::to_string(object.Variation) + " q" + Hex2(object.Qualifier);
    // Class 0 adds every static object Class0Objects yields; classes 1 to 3 add waiting events of
    // that class not already out in an unsolicited report.
    if (object.Group == 60 && object.Variation == 1) {
      const auto class0 = Class0Objects(db_);
      plan.Objects.insert(plan.Objects.end(), class0.begin(), class0.end());
    } else if (object.Group == 60 && object.Variation >= 2 && object.Variation <= 4) {
      for (const TEvent& e : db_.Events())
        if (e.Class == object.Variation - 1 && !InUnsolicitedReport(e)) plan.Events.push_back(e);
    } else {
      bool outOfRange = false;
      TPointKind kind;
      // A group mapping to no point kind sets IIN2 object unknown and adds nothing.
      if (!KindOfGroup(object.Group, kind)) {
        sending.Iin2 |= kIin2ObjectUnknown;
        continue;
      }
      // A range past the points of that kind sets outOfRange; the object may still be served, with
      // IIN2 also reporting the parameter error.
      auto served = ServeStaticObject(object.Group, object.Variation, SelectPoints(object, db_.Points(kind).size(), outOfRange));
      if (outOfRange) sending.Iin2 |= kIin2ParameterError;
      if (served) plan.Objects.push_back(std::move(*served));
      else sending.Iin2 |= kIin2ObjectUnknown;
    }
  }
  for (const TFault& f : config_.Faults)
    if (f.Kind == TFault::Iin2 && (f.At == 0 || f.At == sending.Read)) sending.Iin2 |= static_cast<uint8_t>(f.Arg);
  notes_.push_back(note);
  // A new READ starts over: the rest of an earlier response is not sent and
  // its confirmation no longer awaited.
  awaitedConfirm_.reset();
  sentEvents_.clear();
  sending_ = std::move(sending);
  SendNextFragment(writes);
}

void TOutstation::SendNextFragment(std::vector<TWrite>& writes) {
  TSending& s = *sending_;
  TPlannedFragment fragment = NextFragment(s.Plan, db_, config_.FragmentSize);
  // Every fragment but the last, and one with events, waits for its confirmation.
  const bool confirm = !fragment.Final || fragment.EventCount > 0;
  // Example: a three-fragment answer starting at sequence s goes out as FIR with CON at s, CON at
  // s+1, then FIN at s+2 (masked), with CON only if it carries events.
  fragment.Octets[0] = static_cast<uint8_t>((s.First ? zym::kAppFir : 0) | (fragment.Final ? zym::kAppFin : 0) |
                                            (confirm ? kAppCon : 0) | s.Seq);
  fragment.Octets[2] = static_cast<uint8_t>(EventClassesWaiting() | device_.Iin1());
  fragment.Octets[3] = static_cast<uint8_t>(s.Iin2 | (db_.Overflowed() ? kIin2EventOverflow : 0));
  // A confirm-asked fragment replaces the awaited sequence and its event ids; after a final
  // fragment without events nothing is awaited.
  if (confirm) {
    awaitedConfirm_ = s.Seq;
    sentEvents_.clear();
    for (size_t k = 0; k < fragment.EventCount; ++k) sentEvents_.push_back(s.Plan.Events[fragment.FirstEvent + k].Id);
  }
  std::string note = "  fragment seq " + std::to_string(s.Seq) + ": " + std::to_string(fragment.Octets.size()) + " octets";
  if (fragment.EventCount) note += ", " + std::to_string(fragment.EventCount) + " events";
  notes_.push_back(note + (fragment.Final ? ", last" : "") + (confirm ? ", confirm asked" : ""));
  ApplyFaults(SegmentFragment(fragment.Octets, s.Master, config_.Address, transportSeq_), s.Read, writes);
  if (!fragment.Final) {
    s.First = false;
    s.Seq = static_cast<uint8_t>((s.Seq + 1) & kAppSeqMask);
    return;
  }
  // Copied first, since s refers into sending_, which is reset next.
  const uint64_t read = s.Read;
  sending_.reset();
  // CloseAfter 2 ends the connection right after the last fragment of the second READ's answer,
  // even while its confirmation is awaited.
  if (config_.CloseAfter && read == config_.CloseAfter) writes.push_back({0, {}, true});
}

uint8_t TOutstation::EventClassesWaiting() const {
  uint8_t iin1 = 0;
  for (const TEvent& e : db_.Events())
    if (e.Class >= 1 && e.Class <= 3) iin1 |= static_cast<uint8_t>(1u << e.Class);
  return iin1;
}

namespace {

// The first `octets` octets of what would go out (half of it for 0), then
// the end of the connection: a line that drops in the middle of an answer.
std::vector<TWrite> CutShort(std::vector<TWrite> writes, uint32_t octets) {
  TBytes all;
  for (const TWrite& w : writes) all.insert(all.end(), w.Octets.begin(), w.Octets.end());
  // Example: 300 octets in all with octets 0 keeps 150, and octets 500 keeps all 300. The separate
  // writes' pauses are lost, as everything becomes one write.
  all.resize(octets == 0 ? all.size() / 2 : std::min<size_t>(octets, all.size()));
  return {TWrite{0, std::move(all)}, TWrite{0, {}, true}};
}

}  // namespace

void TOutstation::ApplyFaults(std::vector<TBytes> frames, uint64_t response, std::vector<TWrite>& writes) {
  bool merge = false;
  uint32_t delay = 0, splitMs = 0, garbage = 0;
  bool split = false;
  std::optional<uint32_t> cut;
  // Matching faults apply in list order; a later fault of the same kind replaces the earlier one's
  // value.
  for (const TFault& f : config_.Faults) {
    if (f.At != 0 && f.At != response) continue;
    switch (f.Kind) {
      // Silence drops the whole response at once, whatever other faults were set.
      case TFault::Silence: notes_.push_back("fault: silence"); return;
      case TFault::Delay: delay = f.Arg; break;
      case TFault::Merge: merge = true; break;
      case TFault::Split: split = true; splitMs = f.Arg; break;
      case TFault::Garbage: garbage = f.Arg; break;
      case TFault::BadBlockCrc: frames.front().back() ^= 0xFF; break;
      case TFault::BadHeaderCrc: {
        // A damaged copy of the first frame, followed at once by the good frames.
        TBytes damaged = frames.front();
        // One octet of the copy is inverted, so the master meets a damaged frame and must
        // resynchronise on the good ones after it.
        damaged[8] ^= 0xFF;
        frames.front().insert(frames.front().begin(), damaged.begin(), damaged.end());
        break;
      }
      case TFault::Iin2: break;
      case TFault::Cut: cut = f.Arg; break;
    }
  }
  std::vector<TWrite> out;
  for (TBytes& frame : frames) {
    TBytes noise;
    // Noise repeats every 15 octets as (0x11 * (k % 15 + 1)) ^ 0x80: 0x91, 0xA2, and so on up to
    // 0x7F.
    for (uint32_t k = 0; k < garbage; ++k) noise.push_back(static_cast<uint8_t>(0x11 * (k % 15 + 1) ^ 0x80));
    frame.insert(frame.begin(), noise.begin(), noise.end());
    // Split wins over merge: each frame goes in two writes, the second half after splitMs.
    if (split) {
      const size_t half = frame.size() / 2;
      out.push_back({0, TBytes(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(half))});
      out.push_back({splitMs, TBytes(frame.begin() + static_cast<ptrdiff_t>(half), frame.end())});
    } else if (merge && !out.empty()) {
      out.back().Octets.insert(out.back().Octets.end(), frame.begin(), frame.end());
    } else {
      out.push_back({0, std::move(frame)});
    }
  }
  if (cut) out = CutShort(std::move(out), *cut);
  // The delay is added once, to the first write; later writes keep only their own pauses.
  if (!out.empty()) out.front().DelayMs += delay;
  writes.insert(writes.end(), out.begin(), out.end());
}

}  // namespace sim
