#include "common/zymFIFOStream.h"

#include <algorithm>
#include <cstring>

namespace zym {

TFIFOStream::TFIFOStream(int32_t capacity, int32_t dropSize, bool autoDrop)
    : FCapacity(std::max(capacity, 0)),
      FDropSize(std::max(dropSize, 0)),
      FAutoDrop(autoDrop),
      // One byte at least, so that an empty buffer still has a start address.
      FStorage(std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(FCapacity, 1)))) {
  SetObject(FStorage.get());
}

TFIFOStream::~TFIFOStream() {
  WriteGuard guard(Lock());
  FStorage.reset();
}

int32_t TFIFOStream::DataSize() {
  ReadGuard guard(Lock());
  return FDataSize;
}

int32_t TFIFOStream::FreeSpace() {
  ReadGuard guard(Lock());
  return FCapacity - FDataSize;
}

// Write and Drop take the lock once and work on the fields directly: the
// operations behave as if Write called FreeSpace and Drop under its lock.
void TFIFOStream::Write(const void* data, int32_t count) {
  if (count <= 0) return;
  WriteGuard guard(Lock());
  const int32_t free = FCapacity - FDataSize;
  if (free < count) {
    if (!FAutoDrop) throw EFIFOStream("Buffer over-run.");
    DropFront(std::max(count - free, FDropSize));
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (count > FCapacity) {  // everything older is gone already; keep the newest part
    bytes += count - FCapacity;
    count = FCapacity;
  }
  std::memcpy(FStorage.get() + FDataSize, bytes, static_cast<size_t>(count));
  FDataSize += count;
}

void TFIFOStream::Drop(int32_t count) {
  if (!FAutoDrop) return;
  WriteGuard guard(Lock());
  DropFront(count);
}

void TFIFOStream::DropFront(int32_t count) {
  count = std::min(count, FDataSize);
  if (count <= 0) return;
  FDataSize -= count;
  std::memmove(FStorage.get(), FStorage.get() + count, static_cast<size_t>(FDataSize));
}

void TFIFOStream::Clear() {
  WriteGuard guard(Lock());
  FDataSize = 0;
}

}  // namespace zym
