#pragma once
// The outstation's side of the wire, built on the master's own wire code
// (link frames, CRCs, the object catalogue and its point layouts): reading a
// request's object headers, writing static objects and events as the
// catalogue lays them out, and cutting a fragment into transport segments.
#include <cstdint>
#include <span>
#include <vector>

#include "PointDatabase.h"
#include "dnp3/AppConfirm.h"

namespace sim {

using TBytes = std::vector<uint8_t>;
using zym::kAppCon;
using zym::kAppSeqMask;

inline constexpr uint8_t kAppFirFin = zym::kAppFir | zym::kAppFin;
inline constexpr uint8_t kFuncConfirm = zym::kFunctionConfirm;
inline constexpr uint8_t kFuncRead = 0x01;
inline constexpr uint8_t kFuncResponse = 0x81;
inline constexpr uint8_t kIin2NoFunction = 0x01;
inline constexpr uint8_t kIin2ObjectUnknown = 0x02;
inline constexpr uint8_t kIin2ParameterError = 0x04;
inline constexpr size_t kMaxSegmentData = 249;  // link user data 250 minus the transport header
inline constexpr size_t kMaxFragment = 2048;

// One object header of a request and the points it selects.
struct TObjectRequest {
  uint8_t Group = 0, Variation = 0, Qualifier = 0;
  bool All = false;                 // qualifier 0x06
  bool List = false;                // index list (0x17, 0x27, 0x37, 0x28, 0x39)
  uint32_t Start = 0, Stop = 0;     // range, or count - 1 from 0
  std::vector<uint32_t> Indexes;    // index list
};

struct TAppRequest {
  uint8_t Control = 0;
  uint8_t Function = 0;
  std::vector<TObjectRequest> Objects;
};

// Reads an application request (the octets after the transport header).
// False when a header or its range runs past the end or uses a qualifier
// this outstation does not read.
bool ParseAppRequest(std::span<const uint8_t> app, TAppRequest& request);

// The kind of point a group's objects describe (events included).
bool KindOfGroup(uint8_t group, TPointKind& kind);

// Indexes of a kind's points that the object header selects; out-of-range
// indexes are dropped and reported through outOfRange.
std::vector<uint32_t> SelectPoints(const TObjectRequest& object, size_t pointCount, bool& outOfRange);

// Appends the static object (group, variation; variation 0 means the
// default) for the selected points. False when the object is not one this
// outstation serves.
bool AppendStaticObject(TBytes& out, const TPointDatabase& db, uint8_t group, uint8_t variation,
                        const std::vector<uint32_t>& indexes);

// The static objects of a class 0 poll.
void AppendClass0(TBytes& out, const TPointDatabase& db);

// Appends events (of one or several classes) as 2.2, 22.1 and 32.3 objects
// with two-octet count and index prefix; stops before the fragment would
// pass maxSize and returns how many events were written.
size_t AppendEvents(TBytes& out, const std::vector<TEvent>& events, size_t maxSize);

// Cuts an application fragment into link frames (CTRL 0x44, unconfirmed user
// data from an outstation), the transport sequence continuing from seq.
std::vector<TBytes> SegmentFragment(const TBytes& fragment, uint16_t dest, uint16_t src, uint8_t& seq);

}  // namespace sim
