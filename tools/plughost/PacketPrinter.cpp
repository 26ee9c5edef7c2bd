#include "PacketPrinter.h"

namespace plughost {

bool TPacketPrinter::Print(const std::vector<TPacket>& packets) {
  std::lock_guard<std::mutex> guard(lock_);
  bool reached = false;
  for (const TPacket& packet : packets) {
    if (count_ && printed_ >= *count_) break;
    if (printed_ == 0 && format_ == TFormat::Csv) output_.Append(CsvHeader());
    output_.Append(FormatPacket(format_, packet, ++printed_));
    reached = count_ && printed_ == *count_;
  }
  return reached;
}

}  // namespace plughost
