#pragma once
// A response to one READ, written out fragment by fragment: the static
// objects in the order the request named them, then the events. Each
// fragment holds as much as its size allows; an object whose points do not
// all fit goes on in the next fragment with the rest of its points.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "PointDatabase.h"
#include "ResponseBuilder.h"

namespace sim {

struct TResponsePlan {
  std::vector<TStaticObject> Objects;
  std::vector<TEvent> Events;
  // Where the next fragment begins: an object and a point of it, an event.
  size_t Object = 0;
  size_t Point = 0;
  size_t Event = 0;

  bool Done() const { return Object == Objects.size() && Event == Events.size(); }
};

struct TPlannedFragment {
  // The application header's octets are left 0 for the session to fill;
  // the objects follow.
  TBytes Octets;
  size_t FirstEvent = 0;  // the events it carries: Events[FirstEvent, FirstEvent + EventCount)
  size_t EventCount = 0;
  bool Final = false;     // nothing of the response is left after it
};

// The next fragment of at most maxSize octets, moving the plan past what it
// holds. What cannot fit even into an empty fragment is left out, so every
// call makes progress.
TPlannedFragment NextFragment(TResponsePlan& plan, const TPointDatabase& db, size_t maxSize);

}  // namespace sim
