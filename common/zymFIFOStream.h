#pragma once
// A bounded byte buffer shared by the calls that append port octets and the
// frame parser that consumes them from the front.
//
// The stored bytes always start at the beginning of the storage, so the parser
// sees them as one contiguous run and can parse in place. The storage is
// reserved once; appends never allocate.
#include <cstdint>
#include <memory>

#include "base/zymExceptions.h"
#include "common/zymThreadObjects.h"

namespace zym {

class TFIFOStream : public TThreadObjectOf<uint8_t> {
 public:
  // AutoDrop true: an append that does not fit first drops the oldest bytes,
  // at least DropSize of them. False: such an append fails with EFIFOStream
  // and Drop does nothing.
  TFIFOStream(int32_t capacity, int32_t dropSize, bool autoDrop);
  ~TFIFOStream() override;

  int32_t Capacity() const { return FCapacity; }
  int32_t DropSize() const { return FDropSize; }
  bool AutoDrop() const { return FAutoDrop; }

  int32_t DataSize();
  int32_t FreeSpace();
  // Appends count bytes. More than Capacity bytes at once leave the newest
  // Capacity of them.
  void Write(const void* data, int32_t count);
  // Removes up to count bytes from the front.
  void Drop(int32_t count);
  void Clear();

  // The first stored byte, with the exclusive lock held until Unlock.
  uint8_t* LockWriteData() { return LockWrite(); }
  // The first stored byte, with the shared lock held until UnlockRead.
  const uint8_t* LockReadData() { return LockRead(); }

 private:
  // Removes up to count bytes from the front; the exclusive lock is held.
  void DropFront(int32_t count);

  const int32_t FCapacity;
  const int32_t FDropSize;
  const bool FAutoDrop;
  std::unique_ptr<uint8_t[]> FStorage;
  int32_t FDataSize = 0;
};

}  // namespace zym
