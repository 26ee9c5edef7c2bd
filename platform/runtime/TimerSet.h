#pragma once
// The timers of one thread's queue, ordered by when each is next due, so
// that the first due timer is found without looking at the others. Among
// timers due at the same tick, the one set first comes first; setting a
// timer again keeps its place in that order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>

#include "zymplatform.h"

namespace zymrt {

class TimerSet {
 public:
  bool empty() const { return byId_.empty(); }
  // Sets the timer of window and id (again), first due at due.
  void Set(zymHWND window, uintptr_t id, uint32_t interval, uint64_t due);
  // False when there is no such timer.
  bool Kill(zymHWND window, uintptr_t id);
  void KillAllOf(zymHWND window);
  // Earliest due time, UINT64_MAX without timers.
  uint64_t NextDue() const { return byDue_.empty() ? UINT64_MAX : byDue_.begin()->due; }
  // The message of the timer due first if it is due at now; with remove,
  // that timer's next due time becomes now + its interval.
  bool TakeDue(uint64_t now, bool remove, zymMSG& msg);

 private:
  using Id = std::pair<zymHWND, uintptr_t>;
  struct IdHash {
    size_t operator()(const Id& id) const { return std::hash<uintptr_t>()(id.first * 0x9E3779B97F4A7C15u ^ id.second); }
  };
  struct Timer {
    uint64_t due;
    uint64_t order;  // when the timer was first set
    Id id;
    uint32_t interval;
    bool operator<(const Timer& o) const { return due != o.due ? due < o.due : order < o.order; }
  };
  using Place = std::set<Timer>::iterator;

  // Moves the timer at place to its new due time. The same set node is
  // reused, so no tick allocates, and the element keeps its address, so
  // byId_ stays right without being looked at.
  void Move(Place place, uint64_t due, uint32_t interval);
  Place PlaceOf(const Timer* timer) const { return byDue_.find(*timer); }

  std::set<Timer> byDue_;
  std::unordered_map<Id, const Timer*, IdHash> byId_;
  uint64_t nextOrder_ = 0;
};

}  // namespace zymrt
