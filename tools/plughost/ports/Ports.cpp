/*
 * Builds one slot per data source, each holding a line watch and either a replay or a stream port
 * on one of the event loop's contexts, then drives the slots in order: Make, Open, Start. Open
 * begins each stream port's opening and waits through TPortOpening until all have reported, then
 * logs each result; replays need no opening. ReplayEnded counts the replays down so that a run of
 * replays alone can end. Send and Stats reach a slot by data source id, which is its index plus
 * one.
 */
#include "ports/Ports.h"

#include <set>

#include "zymplugin.h"

namespace plughost {

namespace {

// The plug-in's own address when the settings name none.
constexpr uint32_t kDefaultOwnAddress = 1;

}  // namespace

// A replay whose responses all went to another master decodes nothing with
// this master's own address: say so, and what decodes them.
void TPorts::WarnOfUnheardReplay(const TSource& source, const TReplay& replay) {
  const uint32_t own = source.OwnAddress.value_or(kDefaultOwnAddress);
  const std::set<uint16_t> masters = AddressedMasters(replay);
  // Nothing is warned when the own address is 0, when the replay addresses no master, or when it
  // addresses this one.
  if (own == 0 || masters.empty() || masters.count(static_cast<uint16_t>(own))) return;
  std::string to;
  // The addresses are joined in the set's ascending order: {3, 10} gives "3, 10", and 3 is the
  // address suggested.
  for (const uint16_t m : masters) to += (to.empty() ? "" : ", ") + std::to_string(m);
  log_.Own(ZYM_LOG_WARNING, "replay " + source.Port.Text + ": its frames go to master address " + to +
                                ", not to this master's " + std::to_string(own) +
                                ", so none is decoded; --own-address 0 takes the frames to any master (or --own-address " +
                                std::to_string(*masters.begin()) + ")");
}

TLineWatch::TTrace TPorts::TraceFor(uint32_t id) {
  // With tracing off the trace is empty, and TLineWatch then only counts.
  if (!options_.Trace) return {};
  return [this, id](bool sent, std::span<const uint8_t> frame, bool crcOk) {
    // The line is stamped with the system clock at the moment the watch hands over the frame.
    log_.PrintLine("trace", TraceText(std::chrono::system_clock::now(), id, sent, frame, crcOk));
  };
}

bool TPorts::Make(const std::vector<TSource>& sources, TEventLoop& loop, size_t threads, TPortEvents& events) {
  for (const TSource& source : sources) {
    asio::io_context& context = loop.PortContext(slots_.size(), threads);
    auto slot = std::make_unique<TSlot>();
    slot->Source = source;
    // The id is the index this slot will take, plus one, since slots_ grows by one per source.
    const auto id = static_cast<uint32_t>(slots_.size() + 1);
    slot->Watch = std::make_unique<TLineWatch>(TraceFor(id));
    std::string error;
    if (source.Port.Kind == TPortKind::Replay) {
      TReplay replay;
      if (!LoadReplay(source.Port.Device, replay, error)) {
        log_.Own(ZYM_LOG_ERROR, error);
        // A replay that cannot be read fails the whole Make; the slots made before it stay in
        // slots_.
        return false;
      }
      WarnOfUnheardReplay(source, replay);
      slot->Replay = std::make_unique<TReplayPort>(context, std::move(replay), id, options_.Fast, events);
    } else {
      // ConnectTimeout times 1000, truncated: 2.5 gives 2500 ms.
      const auto timeout = std::chrono::milliseconds(static_cast<int64_t>(options_.ConnectTimeout * 1000));
      slot->Stream = std::make_unique<TStreamPort>(context, source.Port, id, events, timeout, options_.TcpKeepAlive);
    }
    slots_.push_back(std::move(slot));
  }
  return true;
}

TPorts::TOpened TPorts::Open(std::optional<std::chrono::steady_clock::time_point> end) {
  // Every slot is expected, replays too, so the error list is indexed like slots_ and a replay's
  // entry stays empty.
  opening_.Expect(slots_.size());
  for (auto& slot : slots_) {
    if (!slot->Stream) continue;
    // The slot's position within slots_ gives its index, and the id adds one.
    const uint32_t id = static_cast<uint32_t>(&slot - slots_.data()) + 1;
    if (slot->Source.Port.Kind == TPortKind::Tcp)
      log_.Own(ZYM_LOG_INFO, "port " + std::to_string(id) + " connecting to " + slot->Source.Port.Text);
    // Begin comes before Open, so a Finish that comes at once from a loop thread always has its
    // Begin counted.
    opening_.Begin();
    slot->Stream->Open([this, id](const std::string& error) { opening_.Finish(id - 1, error); });
  }
  // A stop (a signal or the end of --duration) ends the wait at once and
  // the run with it.
  const std::optional<std::vector<std::string>> errors = opening_.Await(end);
  if (!errors) return TOpened::Stopped;
  return ReportOpened(*errors) ? TOpened::All : TOpened::Failed;
}

bool TPorts::ReportOpened(const std::vector<std::string>& errors) {
  bool opened = true;
  for (size_t i = 0; i < slots_.size(); ++i) {
    // Replays have no opening to report.
    if (!slots_[i]->Stream) continue;
    const std::string id = std::to_string(i + 1);
    if (!errors[i].empty()) {
      log_.Own(ZYM_LOG_ERROR, "port " + id + ": " + errors[i]);
      opened = false;
    } else {
      log_.Own(ZYM_LOG_INFO, "port " + id + " open: " + slots_[i]->Source.Port.Text);
    }
  }
  return opened;
}

void TPorts::Start() {
  for (auto& slot : slots_) {
    if (slot->Stream) {
      slot->Stream->StartReading();
    } else {
      // Each replay started here is matched by one later ReplayEnded.
      ++replaysRunning_;
      slot->Replay->Start();
    }
  }
}

bool TPorts::ReplayEnded() {
  if (--replaysRunning_ != 0) return false;
  bool onlyReplays = true;
  // True only when no slot has a stream port, so a run with a TCP or serial source goes on after
  // its replays end.
  for (const auto& slot : slots_) onlyReplays = onlyReplays && !slot->Stream;
  return onlyReplays;
}

std::vector<TSourceStats> TPorts::Stats() const {
  std::vector<TSourceStats> all;
  for (size_t i = 0; i < slots_.size(); ++i)
    all.push_back({static_cast<uint32_t>(i + 1), slots_[i]->Source.Name, slots_[i]->Source.Port.Text,
                   slots_[i]->Watch->Counts()});
  return all;
}

int32_t TPorts::Send(uint32_t id, const uint8_t* data, int32_t size) {
  // Id 0, ids past the last slot and negative sizes are refused; replay slots are too, since they
  // have no stream to write to.
  if (id == 0 || id > slots_.size() || size < 0) return -1;
  TStreamPort* port = slots_[id - 1]->Stream.get();
  return port ? port->Write(data, static_cast<size_t>(size)) : -1;
}

}  // namespace plughost
