#pragma once
// The packets plughost prints: in the chosen format, up to the --count limit,
// onto the output queue. Any thread. Formats that show a packet number (CSV,
// table) print one packet at a time, numbered in the order they are printed;
// JSON lines are formatted and queued on every thread at once, each thread's
// in its order.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputQueue.h"
#include "output/Packet.h"
#include "setup/Options.h"

namespace plughost {

class TPacketPrinter {
 public:
  TPacketPrinter(TPrintChoice choice, std::optional<uint64_t> count, TOutputQueue& output)
      : choice_(choice), count_(count), output_(output) {}

  // Prints the packets that the count leaves room for; true when this call
  // printed the last packet the count allows.
  bool Print(const std::vector<TPacket>& packets);

 private:
  bool PrintNumbered(const std::vector<TPacket>& packets);

  const TPrintChoice choice_;
  const std::optional<uint64_t> count_;
  TOutputQueue& output_;
  std::mutex lock_;      // the numbering
  uint64_t printed_ = 0;  // under lock_
  std::string text_;      // under lock_: the printed text, its storage kept
  std::atomic<uint64_t> taken_{0};  // JSON lines: packets taken for printing, past the count too
};

}  // namespace plughost
