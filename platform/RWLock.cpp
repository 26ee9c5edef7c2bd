#include "platform/RWLock.h"

#include <vector>

namespace zym {
namespace {

// The shared holds one thread has on each lock it reads. A thread rarely
// reads more than a few locks at once, so a small fixed table serves the
// common case without allocating; the rest goes to a growable list. A slot of
// the table keeps its lock when the count drops to 0 (the next hold of the same
// lock finds it again) and is taken over by another lock only then.
struct HoldSlot {
  const RWLock* lock;
  int count;
};

struct HoldTable {
  static constexpr int kSlots = 8;
  HoldSlot slots[kSlots];
  int used;           // slots ever taken are the first `used`
  bool overflowing;   // some holds live in the overflow list
};

constinit thread_local HoldTable tHolds{};
thread_local std::vector<HoldSlot> tOverflow;

inline HoldSlot* FindSlot(const RWLock* lock) {
  for (int i = 0; i < tHolds.used; ++i)
    if (tHolds.slots[i].lock == lock) return &tHolds.slots[i];
  if (tHolds.overflowing)
    for (auto& s : tOverflow)
      if (s.lock == lock) return &s;
  return nullptr;
}

int HoldsOf(const HoldSlot* s) { return s ? s->count : 0; }
int HoldsOf(const RWLock* lock) { return HoldsOf(FindSlot(lock)); }

HoldSlot& NewSlot(const RWLock* lock) {
  for (int i = 0; i < HoldTable::kSlots; ++i) {
    HoldSlot& s = tHolds.slots[i];
    if (i < tHolds.used && s.count != 0) continue;
    s = {lock, 0};
    if (i >= tHolds.used) tHolds.used = i + 1;
    return s;
  }
  tHolds.overflowing = true;
  return tOverflow.emplace_back(HoldSlot{lock, 0});
}

void FreeSlot(HoldSlot* s) {
  if (s >= tHolds.slots && s < tHolds.slots + HoldTable::kSlots) return;
  *s = tOverflow.back();
  tOverflow.pop_back();
  tHolds.overflowing = !tOverflow.empty();
}

}  // namespace

bool RWLock::TryAddReader(bool alreadyReading) {
  uint64_t s = state_.load();
  while (ReadAllowed(s, alreadyReading))
    if (ReplaceState(s, s + 1)) return true;
  return false;
}

void RWLock::WakeSleepers() {
  { std::lock_guard<std::mutex> g(m_); }
  cv_.notify_all();
}

void RWLock::LockRead() {
  HoldSlot* mine = FindSlot(this);
  const bool reading = HoldsOf(mine) > 0;
  if (IsWriter()) {
    ++writerReads_;  // not counted in state_
  } else if (!TryAddReader(reading)) {
    std::unique_lock<std::mutex> g(m_);
    ++sleepers_;
    cv_.wait(g, [&] { return TryAddReader(reading); });
    --sleepers_;
  }
  ++(mine ? *mine : NewSlot(this)).count;
}

bool RWLock::TryLockRead() {
  HoldSlot* mine = FindSlot(this);
  if (IsWriter())
    ++writerReads_;
  else if (!TryAddReader(HoldsOf(mine) > 0))
    return false;
  ++(mine ? *mine : NewSlot(this)).count;
  return true;
}

void RWLock::UnlockRead() {
  HoldSlot* mine = FindSlot(this);
  if (HoldsOf(mine) == 0) return;  // not held: a caller error, ignored
  if (--mine->count == 0) FreeSlot(mine);
  if (IsWriter()) {
    --writerReads_;
    return;
  }
  const uint64_t s = AddToState(~uint64_t{0});
  if (Readers(s) == 0 && s >= kWriterWaiting) WakeSleepers();
}

// A free lock was taken inline: had this thread any shared holds, they would
// have shown in it.
void RWLock::LockWriteWaiting() {
  if (IsWriter()) {
    ++writeDepth_;
    return;
  }
  const int mine = HoldsOf(this);
  std::unique_lock<std::mutex> g(m_);
  // A promoting reader sets its own shared holds aside while it waits, so
  // that two readers promoting at once do not wait for each other forever.
  const uint64_t s = AddToState(kWriterWaiting - static_cast<uint64_t>(mine));
  if (mine > 0 && Readers(s) == 0) cv_.notify_all();
  ++sleepers_;
  cv_.wait(g, [&] {
    uint64_t cur = state_.load();
    while (Readers(cur) == 0 && (cur & kWritten) == 0)
      if (ReplaceState(cur, cur - kWriterWaiting + kWritten)) return true;
    return false;
  });
  --sleepers_;
  BecomeWriter(mine);
}

bool RWLock::TryLockWrite() {
  if (IsWriter()) {
    ++writeDepth_;
    return true;
  }
  const int mine = HoldsOf(this);
  if (!TryTakeWrite(static_cast<uint64_t>(mine))) return false;
  BecomeWriter(mine);
  return true;
}

int RWLock::Waiting() const { return sleepers_.load(); }

}  // namespace zym
