#include "dnp3/app/PointNames.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "dnp3/app/DNPObjects.h"

namespace zym {

namespace {

constexpr uint8_t kClassGroup = 60;
constexpr uint8_t kClass0 = 1;  // variation of the class 0 (static data) read
constexpr uint8_t kClass3 = 4;  // variations 2 to 4 read the event classes 1 to 3

// How closely a requested object matches a response object: the closest
// wins, the first of equals.
enum class TMatch { None, ClassData, SameGroup, SameObjVar };

uint8_t GroupOf(uint16_t objVar) { return static_cast<uint8_t>(objVar >> 8); }
uint8_t VariationOf(uint16_t objVar) { return static_cast<uint8_t>(objVar & 0xFF); }

bool IsClassRead(uint16_t objVar) {
  const uint8_t variation = VariationOf(objVar);
  return GroupOf(objVar) == kClassGroup && variation >= kClass0 && variation <= kClass3;
}

// Events answer the reads of classes 1 to 3; all other data that of class 0.
bool IsEvent(uint16_t objVar) {
  const int found = FindResponseObject(objVar);
  return found >= 0 && DNPObjects[found].ObjFlags.Has(ofChange);
}

TMatch Match(uint16_t requested, uint16_t answered, bool answeredIsEvent) {
  if (requested == answered) return TMatch::SameObjVar;
  if (GroupOf(requested) == GroupOf(answered)) return TMatch::SameGroup;
  if (IsClassRead(requested) && (VariationOf(requested) != kClass0) == answeredIsEvent) return TMatch::ClassData;
  return TMatch::None;
}

// The object of `request` (itself or one of its MoreObjects) that a
// response object of `objVar` answers; null for none.
const TRequestParameters* AnsweredObject(const TRequestParameters& request, uint16_t objVar) {
  const bool event = IsEvent(objVar);
  const TRequestParameters* best = nullptr;
  TMatch bestMatch = TMatch::None;
  const auto consider = [&](const TRequestParameters& object) {
    const TMatch match = Match(object.Memory, objVar, event);
    if (match <= bestMatch) return;
    best = &object;
    bestMatch = match;
  };
  consider(request);
  for (const TRequestParameters& more : request.MoreObjects) consider(more);
  return best;
}

// The position among the Names of `object`, read by index (not a class
// read), that stands for the point `index`; none when its read mode does
// not name that index.
std::optional<size_t> IndexedNamePosition(const TRequestParameters& object, uint32_t index) {
  switch (object.Qualifier) {
    case kQualifierStartStop:
    case kQualifierVirtualRange: {
      // Start goes out as these 32 bits.
      const uint32_t start = static_cast<uint32_t>(object.Start);
      if (index < start) return std::nullopt;
      return index - start;
    }
    case kQualifierIndexList: {
      const auto listed = std::find(object.Indexes.begin(), object.Indexes.end(), static_cast<int32_t>(index));
      if (listed == object.Indexes.end()) return std::nullopt;
      return static_cast<size_t>(listed - object.Indexes.begin());
    }
    default:  // a quantity or all objects: the indexes from 0
      return index;
  }
}

}  // namespace

TPointNames::TPointNames(const TRequestParameters* request) : request_(request) {
  if (!request_) return;
  positions_.assign(1 + request_->MoreObjects.size(), 0);
  if (request_->MoreObjects.empty()) object_ = request_;  // every response object answers it
}

void TPointNames::BeginObject(uint16_t objVar) {
  if (request_ && !request_->MoreObjects.empty()) object_ = AnsweredObject(*request_, objVar);
}

size_t TPointNames::Slot(const TRequestParameters& object) const {
  return &object == request_ ? 0 : 1 + static_cast<size_t>(&object - request_->MoreObjects.data());
}

const std::string* TPointNames::Next(uint32_t index) {
  if (!object_) return nullptr;
  // A request of one object counts across all response objects; a class
  // read names no indexes.
  const bool byPosition = request_->MoreObjects.empty() || IsClassRead(object_->Memory);
  const std::optional<size_t> position =
      byPosition ? std::optional<size_t>(positions_[Slot(*object_)]++) : IndexedNamePosition(*object_, index);
  if (!position || *position >= object_->Names.size()) return nullptr;
  return &object_->Names[*position];
}

}  // namespace zym
