#pragma once
// Containers shared between the host's calling threads and the plug-in's
// timers, each guarded by a reader/writer lock (see platform/RWLock.h for its
// properties: re-entrant writer, writer may read, reader may promote).
//
// One discipline everywhere: take the shared lock to read or the exclusive
// lock to change, work on the object the lock call returns, and release the
// same kind of lock on every path.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "common/zymParamLst.h"
#include "platform/RWLock.h"
#include "classes/StringList.h"

namespace zym {

// Pairs an object with a reader/writer lock. The lock is made on the first
// lock call, so containers that are never shared never pay for one.
class TThreadObject {
 public:
  // object: what the lock calls hand out; this container itself when none.
  explicit TThreadObject(void* object = nullptr);
  virtual ~TThreadObject();
  TThreadObject(const TThreadObject&) = delete;
  TThreadObject& operator=(const TThreadObject&) = delete;

  void* LockRead();
  void UnlockRead();
  void* LockWrite();
  void UnlockWrite();
  void Unlock() { UnlockWrite(); }

 protected:
  void SetObject(void* object) { FObject = object; }
  // The lock, created if it is still missing.
  RWLock& Lock() {
    RWLock* lock = FLock.load(std::memory_order_acquire);
    return lock != nullptr ? *lock : CreateLockOnce();
  }
  // Makes the lock; called at most once per container.
  virtual std::unique_ptr<RWLock> CreateLock();

 private:
  RWLock& CreateLockOnce();

  std::mutex FCreationGuard;  // held only while the lock is being made
  std::atomic<RWLock*> FLock{nullptr};
  void* FObject;
};

// A TThreadObject whose lock calls return a T.
template <class T>
class TThreadObjectOf : public TThreadObject {
 public:
  using TThreadObject::TThreadObject;
  T* LockRead() { return static_cast<T*>(TThreadObject::LockRead()); }
  T* LockWrite() { return static_cast<T*>(TThreadObject::LockWrite()); }
};

// An ordered list of object references that may own its objects.
template <class T>
class TObjectList {
 public:
  explicit TObjectList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
  ~TObjectList() { Clear(); }
  TObjectList(const TObjectList&) = delete;
  TObjectList& operator=(const TObjectList&) = delete;

  bool OwnsObjects() const { return FOwnsObjects; }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* Get(int index) const { return FItems.at(static_cast<size_t>(index)); }
  int IndexOf(const T* object) const {
    auto it = std::find(FItems.begin(), FItems.end(), object);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }
  void Add(T* object) { FItems.push_back(object); }
  // Removes the entry; an owned object is destroyed.
  void Delete(int index) {
    T* object = Get(index);
    FItems.erase(FItems.begin() + index);
    if (FOwnsObjects) delete object;
  }
  // Removes the object's first entry without destroying it; false when absent.
  bool Extract(const T* object) {
    const int index = IndexOf(object);
    if (index < 0) return false;
    FItems.erase(FItems.begin() + index);
    return true;
  }
  void Clear() {
    std::vector<T*> items;
    items.swap(FItems);
    if (FOwnsObjects)
      for (T* object : items) delete object;
  }
  typename std::vector<T*>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return FItems.end(); }

 private:
  bool FOwnsObjects;
  std::vector<T*> FItems;
};

// A locked list of objects. LockList and LockRead hand out the inner list.
template <class T>
class TThreadObjectList : public TThreadObjectOf<TObjectList<T>> {
  using Base = TThreadObjectOf<TObjectList<T>>;

 public:
  explicit TThreadObjectList(bool ownsObjects)
      : FList(std::make_unique<TObjectList<T>>(ownsObjects)) {
    this->SetObject(FList.get());
  }
  ~TThreadObjectList() override {
    WriteGuard guard(this->Lock());
    FList.reset();
  }

  TObjectList<T>* LockList() { return this->LockWrite(); }
  void Add(T* object) {
    WriteGuard guard(this->Lock());
    FList->Add(object);
  }
  void Clear() {
    WriteGuard guard(this->Lock());
    FList->Clear();
  }
  int Count() {
    ReadGuard guard(this->Lock());
    return FList->Count();
  }

 private:
  std::unique_ptr<TObjectList<T>> FList;
};

// A locked parameter list. The lock calls hand out the inner list.
class TzymThreadParamsList : public TThreadObjectOf<TzymParamsList> {
 public:
  TzymThreadParamsList();
  ~TzymThreadParamsList() override;

 private:
  std::unique_ptr<TzymParamsList> FList;
};

// A locked list of text lines (duplicates ignored should it be sorted). Its
// lock exists from construction; it is not a TThreadObject.
class TThreadStringList {
 public:
  TThreadStringList();
  virtual ~TThreadStringList();
  TThreadStringList(const TThreadStringList&) = delete;
  TThreadStringList& operator=(const TThreadStringList&) = delete;

  TStringList* LockList() { return LockWrite(); }
  TStringList* LockWrite();
  void UnlockList() { UnlockWrite(); }
  void UnlockWrite() { FLock.UnlockWrite(); }
  TStringList* LockRead();
  void UnlockRead() { FLock.UnlockRead(); }
  int Count();

 private:
  RWLock FLock;
  std::unique_ptr<TStringList> FList;
};

}  // namespace zym
