#pragma once
// A field that one thread may write while others read it: every read is a
// copy taken under a small lock of its own, so a reader never sees a value
// half written and never holds on to storage a writer replaces.
#include <mutex>
#include <string>
#include <utility>

namespace zym {

template <class T>
class TLockedValue {
 public:
  TLockedValue() = default;
  TLockedValue(T value) : value_(std::move(value)) {}  // NOLINT: stands in for a plain field
  TLockedValue(const TLockedValue&) = delete;
  TLockedValue& operator=(const TLockedValue&) = delete;

  T Get() const {
    std::lock_guard<std::mutex> g(lock_);
    return value_;
  }
  void Set(T value) {
    std::lock_guard<std::mutex> g(lock_);
    std::swap(value_, value);
  }  // the old value goes outside the lock

  operator T() const { return Get(); }  // NOLINT: reads as the plain field did
  TLockedValue& operator=(T value) {
    Set(std::move(value));
    return *this;
  }
  friend bool operator==(const TLockedValue& a, const T& b) { return a.Get() == b; }

 private:
  mutable std::mutex lock_;
  T value_{};
};

using TLockedText = TLockedValue<std::string>;

}  // namespace zym
