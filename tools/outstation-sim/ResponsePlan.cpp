#include "ResponsePlan.h"

#include <span>

namespace sim {

namespace {

// Static points until the fragment is full or every object is written.
void FillStatic(TResponsePlan& plan, const TPointDatabase& db, size_t maxSize, TBytes& out) {
  while (plan.Object < plan.Objects.size()) {
    const TStaticObject& object = plan.Objects[plan.Object];
    const bool empty = out.size() == kAppHeaderSize;
    const size_t written = AppendStaticPoints(out, db, object, plan.Point, maxSize);
    plan.Point += written;
    // Full: the rest of the object goes in the next fragment. An object of
    // which not even one point fits an empty fragment is left out.
    if (plan.Point < object.Indexes.size() && (written > 0 || !empty)) return;
    ++plan.Object;
    plan.Point = 0;
  }
}

void FillEvents(TResponsePlan& plan, size_t maxSize, TPlannedFragment& fragment) {
  const bool empty = fragment.Octets.size() == kAppHeaderSize;
  const std::span<const TEvent> left = std::span(plan.Events).subspan(plan.Event);
  fragment.FirstEvent = plan.Event;
  fragment.EventCount = AppendEvents(fragment.Octets, left, maxSize);
  plan.Event += fragment.EventCount;
  if (fragment.EventCount == 0 && empty) plan.Event = plan.Events.size();  // too large for any fragment
}

}  // namespace

TPlannedFragment NextFragment(TResponsePlan& plan, const TPointDatabase& db, size_t maxSize) {
  TPlannedFragment fragment;
  fragment.Octets = {0x00, kFuncResponse, 0x00, 0x00};
  FillStatic(plan, db, maxSize, fragment.Octets);
  if (plan.Object == plan.Objects.size() && plan.Event < plan.Events.size()) FillEvents(plan, maxSize, fragment);
  fragment.Final = plan.Done();
  return fragment;
}

}  // namespace sim
