#include "output/PacketPrinter.h"

namespace plughost {

bool TPacketPrinter::Print(const std::vector<TPacket>& packets) {
  if (choice_.Format != TFormat::Jsonl) return PrintNumbered(packets);
  // A JSON line shows no number: each thread formats its own packets at
  // once, and the count only decides how many go out.
  thread_local std::string text;
  bool reached = false;
  for (const TPacket& packet : packets) {
    const uint64_t number = taken_.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count_ && number > *count_) break;
    text.clear();
    AppendPacket(text, choice_, packet, number);
    output_.AppendFromThisThread(text);
    reached = reached || (count_ && number == *count_);
  }
  return reached;
}

bool TPacketPrinter::PrintNumbered(const std::vector<TPacket>& packets) {
  std::lock_guard<std::mutex> guard(lock_);
  bool reached = false;
  for (const TPacket& packet : packets) {
    if (count_ && printed_ >= *count_) break;
    text_.clear();
    if (printed_ == 0 && choice_.Format == TFormat::Csv) text_ = CsvHeader();
    AppendPacket(text_, choice_, packet, ++printed_);
    output_.Append(text_);
    reached = count_ && printed_ == *count_;
  }
  return reached;
}

}  // namespace plughost
