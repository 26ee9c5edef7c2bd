#pragma once
// The outstation's side of the wire, built on the master's own wire code
// (link frames, CRCs, the object catalogue and its point layouts): reading a
// request's object headers, writing static objects and events as the
// catalogue lays them out, as many as a fragment has room for, and cutting
// a fragment into transport segments.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PointDatabase.h"
#include "dnp3/app/AppConfirm.h"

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
inline constexpr uint8_t kIin2EventOverflow = 0x08;
inline constexpr size_t kMaxSegmentData = 249;  // link user data 250 minus the transport header
inline constexpr size_t kAppHeaderSize = 4;  // control, function, IIN1, IIN2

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

// A static object as it is served: the object and variation, the kind of
// its points and which of them it carries, in order. The header kind is the
// whole object's, so every piece of an object split across fragments has
// the same one: a start-stop range (one or two octet indexes), or a count
// with two-octet index prefixes for a scattered selection.
struct TStaticObject {
  uint16_t ObjVar = 0;
  TPointKind Kind = TPointKind::BinaryInput;
  std::vector<uint32_t> Indexes;
  bool Prefixed = false;
  bool WideRange = false;
};

// The static object (group, variation; variation 0 means the default) for
// the selected points, or nothing when it is not one this outstation serves.
// Octet strings (110) are served whatever the variation asked, each under a
// header of its own whose variation is its length.
std::optional<TStaticObject> ServeStaticObject(uint8_t group, uint8_t variation, std::vector<uint32_t> indexes);

// The static objects of a class 0 poll.
std::vector<TStaticObject> Class0Objects(const TPointDatabase& db);

// Appends the object's points from Indexes[first] on, under one object
// header, as many as keep `out` within maxSize octets; returns how many
// (0, and nothing appended, when not even one fits).
size_t AppendStaticPoints(TBytes& out, const TPointDatabase& db, const TStaticObject& object, size_t first,
                          size_t maxSize);

// Appends events (of one or several classes) as 2.2, 22.1, 32.3, 33.7 and
// 111 (variation: the octets' length) objects with two-octet count and
// index prefix; stops before the fragment would
// pass maxSize and returns how many events were written.
size_t AppendEvents(TBytes& out, std::span<const TEvent> events, size_t maxSize);

// Cuts an application fragment into link frames (CTRL 0x44, unconfirmed user
// data from an outstation), the transport sequence continuing from seq.
std::vector<TBytes> SegmentFragment(const TBytes& fragment, uint16_t dest, uint16_t src, uint8_t& seq);

}  // namespace sim
