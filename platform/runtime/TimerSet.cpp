/*
 * Keeps a thread's timers in a set ordered by due time, then by first-set order, with a map from
 * window and id to each set element.
 */
#include "platform/runtime/TimerSet.h"

#include <vector>

namespace zymrt {

void TimerSet::Move(Place place, uint64_t due, uint32_t interval) {
  // Due is part of the set's ordering, so the node is taken out and reinserted rather than changed
  // in place.
  auto node = byDue_.extract(place);
  node.value().due = due;
  node.value().interval = interval;
  byDue_.insert(std::move(node));
}

void TimerSet::Set(zymHWND window, uintptr_t id, uint32_t interval, uint64_t due) {
  const Id key{window, id};
  auto it = byId_.find(key);
  if (it != byId_.end()) {
    Move(PlaceOf(it->second), due, interval);
    return;
  }
  const Place place = byDue_.insert(Timer{due, nextOrder_++, key, interval}).first;
  try {
    byId_.emplace(key, &*place);
  } catch (...) {
    // Undoing the set insert keeps both containers holding the same timers when the map insert
    // throws.
    byDue_.erase(place);
    throw;
  }
}

bool TimerSet::Kill(zymHWND window, uintptr_t id) {
  auto it = byId_.find(Id{window, id});
  if (it == byId_.end()) return false;
  byDue_.erase(PlaceOf(it->second));
  byId_.erase(it);
  return true;
}

void TimerSet::KillAllOf(zymHWND window) {
  // Ids are gathered first because Kill erases from byDue_ and would break this loop's iteration.
  std::vector<uintptr_t> ids;
  for (const Timer& t : byDue_)
    if (t.id.first == window) ids.push_back(t.id.second);
  for (uintptr_t id : ids) Kill(window, id);
}

bool TimerSet::TakeDue(uint64_t now, bool remove, zymMSG& msg) {
  if (byDue_.empty() || byDue_.begin()->due > now) return false;
  const Timer& first = *byDue_.begin();
  msg = zymMSG{first.id.first, ZYM_WM_TIMER, first.id.second, 0};
  // The next due time counts from now, so a timer taken late fires again a full interval after the
  // take.
  if (remove) Move(byDue_.begin(), now + first.interval, first.interval);
  return true;
}

}  // namespace zymrt
