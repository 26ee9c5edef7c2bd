/*
 * Appends each packet's printed form to the output queue under lock_. It numbers packets from 1,
 * puts the CSV header before the first, and stops once count_ packets are printed.
 */
#include "PacketPrinter.h"

namespace plughost {

bool TPacketPrinter::Print(const std::vector<TPacket>& packets) {
  std::lock_guard<std::mutex> guard(lock_);
  bool reached = false;
  for (const TPacket& packet : packets) {
    if (count_ && printed_ >= *count_) break;
    text_.clear();
    if (printed_ == 0 && choice_.Format == TFormat::Csv) text_ = CsvHeader();
    AppendPacket(text_, choice_, packet, ++printed_);
    output_.Append(text_);
    // True only when this call printed the last packet allowed.
    reached = count_ && printed_ == *count_;
  }
  return reached;
}

}  // namespace plughost
