/*
 * Implements the locked containers. TThreadObject creates its reader/writer lock on first use, and
 * a mutex ensures only one lock is ever made. The list wrappers point the handed-out object at
 * their inner list. Each destructor takes the exclusive lock before dropping that list, so it
 * waits for any current holder to finish.
 */
#include "common/zymThreadObjects.h"

namespace zym {

// ---- TThreadObject -----------------------------------------------------------

TThreadObject::TThreadObject(void* object) : FObject(object != nullptr ? object : this) {}

TThreadObject::~TThreadObject() { delete FLock.load(); }

std::unique_ptr<RWLock> TThreadObject::CreateLock() { return std::make_unique<RWLock>(); }

RWLock& TThreadObject::CreateLockOnce() {
  // The mutex stops two racing first callers from each making a lock. The release store pairs with
  // the acquire load in Lock(), so a thread that sees the pointer also sees a fully built lock.
  std::lock_guard<std::mutex> guard(FCreationGuard);
  RWLock* lock = FLock.load(std::memory_order_relaxed);
  if (lock == nullptr) {
    lock = CreateLock().release();
    FLock.store(lock, std::memory_order_release);
  }
  return *lock;
}

void* TThreadObject::LockRead() {
  Lock().LockRead();
  return FObject;
}

// Loads the lock without creating it. An unlock is only valid after a matching lock call, and that
// call made the lock.
void TThreadObject::UnlockRead() { FLock.load(std::memory_order_acquire)->UnlockRead(); }

void* TThreadObject::LockWrite() {
  Lock().LockWrite();
  return FObject;
}

void TThreadObject::UnlockWrite() { FLock.load(std::memory_order_acquire)->UnlockWrite(); }

// ---- TzymThreadParamsList ------------------------------------------------------

TzymThreadParamsList::TzymThreadParamsList() : FList(std::make_unique<TzymParamsList>()) {
  SetObject(FList.get());
}

TzymThreadParamsList::~TzymThreadParamsList() {
  // Lock() may create the lock here if the list was never shared.
  WriteGuard guard(Lock());
  FList.reset();
}

// ---- TThreadStringList ---------------------------------------------------------

TThreadStringList::TThreadStringList() : FList(std::make_unique<TStringList>()) {
  // Ignoring duplicates only takes effect once the list is sorted.
  FList->SetDuplicates(dupIgnore);
}

TThreadStringList::~TThreadStringList() {
  WriteGuard guard(FLock);
  FList.reset();
}

TStringList* TThreadStringList::LockWrite() {
  FLock.LockWrite();
  return FList.get();
}

TStringList* TThreadStringList::LockRead() {
  FLock.LockRead();
  return FList.get();
}

int TThreadStringList::Count() {
  ReadGuard guard(FLock);
  return FList->Count();
}

}  // namespace zym
