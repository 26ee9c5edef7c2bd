#include "Outstation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "dnp3/LinkFrame.h"

namespace sim {

namespace {

struct TFaultName {
  const char* Name;
  TFault::TKind Kind;
  uint32_t DefaultArg;
  bool NeedsArg;
};

constexpr TFaultName kFaultNames[] = {
    {"bad-header-crc", TFault::BadHeaderCrc, 0, false}, {"bad-block-crc", TFault::BadBlockCrc, 0, false},
    {"split", TFault::Split, 20, false},                {"merge", TFault::Merge, 0, false},
    {"garbage", TFault::Garbage, 7, false},             {"silence", TFault::Silence, 0, false},
    {"delay", TFault::Delay, 0, true},                  {"iin2", TFault::Iin2, 0, true},
};

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", v & 0xFF);
  return text;
}

}  // namespace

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
    char* end = nullptr;
    fault.Arg = static_cast<uint32_t>(std::strtoul(head.c_str() + colon + 1, &end, 0));
    if (*end != '\0' || colon + 1 == head.size()) {
      error = "--fault " + text + ": bad number after ':'";
      return std::nullopt;
    }
  } else if (found->NeedsArg) {
    error = "--fault " + text + ": " + name + " needs a value, for example " + name + ":100@2";
    return std::nullopt;
  }
  if (when == "*") {
    fault.At = 0;
  } else {
    char* end = nullptr;
    fault.At = std::strtoull(when.c_str(), &end, 10);
    if (when.empty() || *end != '\0' || fault.At == 0) {
      error = "--fault " + text + ": say which response with @N (from 1) or @*";
      return std::nullopt;
    }
  }
  return fault;
}

TOutstation::TOutstation(TPointDatabase db, TOutstationConfig config)
    : db_(std::move(db)), config_(std::move(config)) {}

void TOutstation::Reconnect() {
  input_.clear();
  awaitedConfirm_.reset();
  sentEvents_.clear();
}

std::vector<std::string> TOutstation::TakeNotes() { return std::exchange(notes_, {}); }

std::vector<TWrite> TOutstation::Receive(std::span<const uint8_t> octets, uint64_t nowMs) {
  std::vector<TWrite> writes;
  input_.insert(input_.end(), octets.begin(), octets.end());
  size_t pos = 0;
  while (input_.size() - pos >= zym::kLinkHeaderSize) {
    if (input_[pos] != zym::kLinkStart0 || input_[pos + 1] != zym::kLinkStart1) {
      ++pos;
      continue;
    }
    const std::span<const uint8_t> rest(input_.data() + pos, input_.size() - pos);
    if (!zym::CheckLinkHeader(rest)) {
      ++stats_.BadFrames;
      pos += 2;
      continue;
    }
    const size_t length = zym::LinkFrameLength(input_[pos + 2]);
    if (length < zym::kLinkHeaderSize) {
      pos += 2;
      continue;
    }
    if (rest.size() < length) break;
    HandleFrame(rest.first(length), nowMs, writes);
    pos += length;
  }
  input_.erase(input_.begin(), input_.begin() + static_cast<ptrdiff_t>(pos));
  return writes;
}

void TOutstation::HandleFrame(std::span<const uint8_t> frame, uint64_t nowMs, std::vector<TWrite>& writes) {
  const uint8_t ctrl = frame[zym::kLinkCtrlAt];
  const zym::TLinkFrame link = zym::LinkFrameAt(frame, {zym::TLinkScanKind::Frame, 0, frame.size()});
  const uint16_t dest = link.Dest;
  const uint16_t src = link.Src;
  if (dest != config_.Address && dest != 0xFFFF) return;
  if ((ctrl & 0x40) == 0) {  // secondary: the master's answer to our frames
    if ((ctrl & 0x0F) == 0) ++stats_.LinkAcks;
    if ((ctrl & 0x0F) == 1) ++stats_.LinkNacks;
    return;
  }
  const zym::TLinkUserData user = zym::GatherUserData(frame);
  if (!user.CrcOk || user.Data.size() < 3) {
    ++stats_.BadFrames;
    return;
  }
  TAppRequest request;
  const std::span<const uint8_t> app(user.Data.data() + 1, user.Data.size() - 1);
  const bool parsed = ParseAppRequest(app, request);
  if (request.Function == kFuncConfirm && app.size() >= 2) {
    ++stats_.Confirms;
    const uint8_t seq = request.Control & 0x0F;
    notes_.push_back("confirm seq " + std::to_string(seq));
    if (awaitedConfirm_ && *awaitedConfirm_ == seq) {
      auto& events = db_.Events();
      const auto sent = [&](const TEvent& e) {
        return std::find(sentEvents_.begin(), sentEvents_.end(), e.Id) != sentEvents_.end();
      };
      const size_t before = events.size();
      events.erase(std::remove_if(events.begin(), events.end(), sent), events.end());
      stats_.EventsConfirmed += before - events.size();
      awaitedConfirm_.reset();
      sentEvents_.clear();
    }
    return;
  }
  if (request.Function != kFuncRead) {
    TBytes fragment = {static_cast<uint8_t>(kAppFirFin | (request.Control & kAppSeqMask)), kFuncResponse, 0x00, kIin2NoFunction};
    ApplyFaults(SegmentFragment(fragment, src, config_.Address, transportSeq_), writes);
    return;
  }
  if (!parsed) {
    TBytes fragment = {static_cast<uint8_t>(kAppFirFin | (request.Control & kAppSeqMask)), kFuncResponse, 0x00, kIin2ParameterError};
    ApplyFaults(SegmentFragment(fragment, src, config_.Address, transportSeq_), writes);
    return;
  }
  HandleRead(request, src, nowMs, writes);
}

void TOutstation::HandleRead(const TAppRequest& request, uint16_t master, uint64_t nowMs, std::vector<TWrite>& writes) {
  ++stats_.Reads;
  if (config_.ChangeEvery && stats_.Reads % config_.ChangeEvery == 0) db_.ChangeValues(nowMs);
  const uint8_t seq = request.Control & 0x0F;
  TBytes fragment = {static_cast<uint8_t>(kAppFirFin | seq), kFuncResponse, 0x00, 0x00};
  std::string note = "read " + std::to_string(stats_.Reads) + " seq " + std::to_string(seq) + ":";
  std::vector<TEvent> events;
  for (const TObjectRequest& object : request.Objects) {
    note += " " + std::to_string(object.Group) + "." + std::to_string(object.Variation) + " q" + Hex2(object.Qualifier);
    if (object.Group == 60 && object.Variation == 1) {
      AppendClass0(fragment, db_);
    } else if (object.Group == 60 && object.Variation >= 2 && object.Variation <= 4) {
      for (const TEvent& e : db_.Events())
        if (e.Class == object.Variation - 1) events.push_back(e);
    } else {
      bool outOfRange = false;
      TPointKind kind;
      if (!KindOfGroup(object.Group, kind)) {
        fragment[3] |= kIin2ObjectUnknown;
        continue;
      }
      const auto indexes = SelectPoints(object, db_.Points(kind).size(), outOfRange);
      if (outOfRange) fragment[3] |= kIin2ParameterError;
      if (!AppendStaticObject(fragment, db_, object.Group, object.Variation, indexes)) fragment[3] |= kIin2ObjectUnknown;
    }
  }
  if (!events.empty()) {
    const size_t written = AppendEvents(fragment, events, kMaxFragment);
    fragment[0] |= kAppCon;
    awaitedConfirm_ = seq;
    sentEvents_.clear();
    for (size_t k = 0; k < written; ++k) sentEvents_.push_back(events[k].Id);
    note += " +" + std::to_string(written) + " events, confirm asked";
  }
  for (uint8_t cls = 1; cls <= 3; ++cls)
    for (const TEvent& e : db_.Events())
      if (e.Class == cls) {
        fragment[2] |= static_cast<uint8_t>(1u << cls);  // IIN1: class events available
        break;
      }
  for (const TFault& f : config_.Faults)
    if (f.Kind == TFault::Iin2 && (f.At == 0 || f.At == stats_.Reads)) fragment[3] |= static_cast<uint8_t>(f.Arg);
  notes_.push_back(note);
  ApplyFaults(SegmentFragment(fragment, master, config_.Address, transportSeq_), writes);
  if (config_.CloseAfter && stats_.Reads == config_.CloseAfter) writes.push_back({0, {}, true});
}

void TOutstation::ApplyFaults(std::vector<TBytes> frames, std::vector<TWrite>& writes) {
  bool merge = false;
  uint32_t delay = 0, splitMs = 0, garbage = 0;
  bool split = false;
  for (const TFault& f : config_.Faults) {
    if (f.At != 0 && f.At != stats_.Reads) continue;
    switch (f.Kind) {
      case TFault::Silence: notes_.push_back("fault: silence"); return;
      case TFault::Delay: delay = f.Arg; break;
      case TFault::Merge: merge = true; break;
      case TFault::Split: split = true; splitMs = f.Arg; break;
      case TFault::Garbage: garbage = f.Arg; break;
      case TFault::BadBlockCrc: frames.front().back() ^= 0xFF; break;
      case TFault::BadHeaderCrc: {
        // A damaged copy of the first frame, followed at once by the good frames.
        TBytes damaged = frames.front();
        damaged[8] ^= 0xFF;
        frames.front().insert(frames.front().begin(), damaged.begin(), damaged.end());
        break;
      }
      case TFault::Iin2: break;
    }
  }
  std::vector<TWrite> out;
  for (TBytes& frame : frames) {
    TBytes noise;
    for (uint32_t k = 0; k < garbage; ++k) noise.push_back(static_cast<uint8_t>(0x11 * (k % 15 + 1) ^ 0x80));
    frame.insert(frame.begin(), noise.begin(), noise.end());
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
  if (!out.empty()) out.front().DelayMs += delay;
  writes.insert(writes.end(), out.begin(), out.end());
}

}  // namespace sim
