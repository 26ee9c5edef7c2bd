/*
 * Defines the catalogue of DNP3 object types as a constant table and looks entries up by packed
 * group and variation. Each entry's flags describe a point's layout and caption words.
 * FindDNPObject finds the exact entry. FindResponseObject falls back to a group's variation 0
 * octet string entry, whose variation on the wire is the string's length.
 */
#include "dnp3/app/DNPObjects.h"

namespace zym {

namespace {
// Packs the group into the high octet and the variation into the low one, e.g. Obj(30, 5) gives
// ObjVar 0x1E05. Flags default to none, as for the static binary input, binary output and class
// entries.
constexpr TDNPValue Obj(uint8_t group, uint8_t variation, std::string_view memoryType, TDNPObjFlags flags = {}) {
  return TDNPValue{static_cast<uint16_t>(group << 8 | variation), memoryType, flags};
}
}  // namespace

// Lookups scan from the start, so order matters only where two entries share an ObjVar: the first
// wins. Groups need not be in numeric order, since each lookup walks the table until a match. The
// octet string groups 110 and 111 are catalogued once each, as variation 0.
const std::array<TDNPValue, kDNPObjectCount> DNPObjects = {{
    Obj(1, 1, "DI"),
    Obj(1, 2, "DI", {ofWithStatus}),
    Obj(2, 1, "DI", {ofChange, ofWithoutTime, ofEventStatus}),
    Obj(2, 2, "DI", {ofChange, ofWithTime, ofEventStatus}),
    Obj(2, 3, "DI", {ofChange, ofRelativeTime, ofEventStatus}),
    Obj(10, 1, "DO"),
    Obj(10, 2, "DO", {ofWithStatus}),
    Obj(20, 1, "CNT", {of32Bit, ofHasFlag}),
    Obj(20, 2, "CNT", {of16Bit, ofHasFlag}),
    Obj(20, 3, "CNT", {ofDelta, of32Bit, ofHasFlag}),
    Obj(20, 4, "CNT", {ofDelta, of16Bit, ofHasFlag}),
    Obj(20, 5, "CNT", {ofWithoutFlag, of32Bit}),
    Obj(20, 6, "CNT", {ofWithoutFlag, of16Bit}),
    Obj(20, 7, "CNT", {ofDelta, ofWithoutFlag, of32Bit}),
    Obj(20, 8, "CNT", {ofDelta, ofWithoutFlag, of16Bit}),
    Obj(21, 1, "CNT", {ofFrozen, of32Bit, ofHasFlag}),
    Obj(21, 2, "CNT", {ofFrozen, of16Bit, ofHasFlag}),
    Obj(21, 3, "CNT", {ofFrozen, ofDelta, of32Bit, ofHasFlag}),
    Obj(21, 4, "CNT", {ofFrozen, ofDelta, of16Bit, ofHasFlag}),
    Obj(21, 5, "CNT", {ofFrozen, ofWithTime, of32Bit, ofHasFlag}),
    Obj(21, 6, "CNT", {ofFrozen, ofWithTime, of16Bit, ofHasFlag}),
    Obj(21, 7, "CNT", {ofFrozen, ofDelta, ofWithTime, of32Bit, ofHasFlag}),
    Obj(21, 8, "CNT", {ofFrozen, ofDelta, ofWithTime, of16Bit, ofHasFlag}),
    Obj(21, 9, "CNT", {ofFrozen, ofWithoutFlag, of32Bit}),
    Obj(21, 10, "CNT", {ofFrozen, ofWithoutFlag, of16Bit}),
    Obj(21, 11, "CNT", {ofFrozen, ofDelta, ofWithoutFlag, of32Bit}),
    Obj(21, 12, "CNT", {ofFrozen, ofDelta, ofWithoutFlag, of16Bit}),
    Obj(22, 1, "CNT", {ofChange, ofWithoutTime, of32Bit, ofHasFlag}),
    Obj(22, 2, "CNT", {ofChange, ofWithoutTime, of16Bit, ofHasFlag}),
    Obj(22, 3, "CNT", {ofDelta, ofChange, ofWithoutTime, of32Bit, ofHasFlag}),
    Obj(22, 4, "CNT", {ofDelta, ofChange, ofWithoutTime, of16Bit, ofHasFlag}),
    Obj(22, 5, "CNT", {ofChange, ofWithTime, of32Bit, ofHasFlag}),
    Obj(22, 6, "CNT", {ofChange, ofWithTime, of16Bit, ofHasFlag}),
    Obj(22, 7, "CNT", {ofDelta, ofChange, ofWithTime, of32Bit, ofHasFlag}),
    Obj(22, 8, "CNT", {ofDelta, ofChange, ofWithTime, of16Bit, ofHasFlag}),
    Obj(30, 1, "AI", {of32Bit, ofHasFlag, ofSigned}),
    Obj(30, 2, "AI", {of16Bit, ofHasFlag, ofSigned}),
    Obj(30, 3, "AI", {ofWithoutFlag, of32Bit, ofSigned}),
    Obj(30, 4, "AI", {ofWithoutFlag, of16Bit, ofSigned}),
    Obj(30, 5, "AI", {of32Bit, ofHasFlag, ofFloat32}),
    Obj(30, 6, "AI", {of16Bit, ofHasFlag, ofFloat64}),
    Obj(31, 1, "AI", {ofFrozen, of32Bit, ofHasFlag, ofSigned}),
    Obj(31, 2, "AI", {ofFrozen, of16Bit, ofHasFlag, ofSigned}),
    Obj(31, 3, "AI", {ofFrozen, ofWithTime, of32Bit, ofHasFlag, ofSigned}),
    Obj(31, 4, "AI", {ofFrozen, ofWithTime, of16Bit, ofHasFlag, ofSigned}),
    Obj(31, 5, "AI", {ofFrozen, ofWithoutFlag, of32Bit, ofSigned}),
    Obj(31, 6, "AI", {ofFrozen, ofWithoutFlag, of16Bit, ofSigned}),
    Obj(32, 1, "AI", {ofChange, of32Bit, ofHasFlag, ofSigned}),
    Obj(32, 2, "AI", {ofChange, of16Bit, ofHasFlag, ofSigned}),
    Obj(32, 3, "AI", {ofChange, ofWithTime, of32Bit, ofHasFlag, ofSigned}),
    Obj(32, 4, "AI", {ofChange, ofWithTime, of16Bit, ofHasFlag, ofSigned}),
    Obj(34, 1, "AI", {ofWithoutFlag, of16Bit, ofDeadband}),
    Obj(34, 2, "AI", {ofWithoutFlag, of32Bit, ofDeadband}),
    Obj(40, 1, "AO", {of32Bit, ofHasFlag, ofSigned}),
    Obj(40, 2, "AO", {of16Bit, ofHasFlag, ofSigned}),
    Obj(40, 3, "AO", {of32Bit, ofHasFlag, ofFloat32}),
    Obj(40, 4, "AO", {of16Bit, ofHasFlag, ofFloat64}),
    Obj(60, 1, "CLASS0"),
    Obj(60, 2, "CLASS1"),
    Obj(60, 3, "CLASS2"),
    Obj(60, 4, "CLASS3"),
    // Double-bit inputs: the state is 0 intermediate, 1 off, 2 on, 3 indeterminate.
    Obj(3, 1, "DBI", {ofDoubleBit}),
    Obj(3, 2, "DBI", {ofWithStatus, ofDoubleBit}),
    Obj(4, 1, "DBI", {ofChange, ofWithoutTime, ofEventStatus, ofDoubleBit}),
    Obj(4, 2, "DBI", {ofChange, ofWithTime, ofEventStatus, ofDoubleBit}),
    Obj(4, 3, "DBI", {ofChange, ofRelativeTime, ofEventStatus, ofDoubleBit}),
    Obj(11, 1, "DO", {ofChange, ofWithoutTime, ofEventStatus, ofOutputFlags}),
    Obj(11, 2, "DO", {ofChange, ofWithTime, ofEventStatus, ofOutputFlags}),
    Obj(12, 1, "CROB", {ofControlBlock, ofCommandStatus, of8Bit, ofResponseOnly}),
    Obj(13, 1, "DOC", {ofChange, ofWithoutTime, ofEventStatus, ofCommandStatus}),
    Obj(13, 2, "DOC", {ofChange, ofWithTime, ofEventStatus, ofCommandStatus}),
    Obj(23, 1, "CNT", {ofFrozen, ofChange, ofWithoutTime, of32Bit, ofHasFlag}),
    Obj(23, 2, "CNT", {ofFrozen, ofChange, ofWithoutTime, of16Bit, ofHasFlag}),
    Obj(23, 5, "CNT", {ofFrozen, ofChange, ofWithTime, of32Bit, ofHasFlag}),
    Obj(23, 6, "CNT", {ofFrozen, ofChange, ofWithTime, of16Bit, ofHasFlag}),
    Obj(31, 7, "AI", {ofFrozen, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(31, 8, "AI", {ofFrozen, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(32, 5, "AI", {ofChange, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(32, 6, "AI", {ofChange, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(32, 7, "AI", {ofChange, ofWithTime, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(32, 8, "AI", {ofChange, ofWithTime, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(33, 1, "AI", {ofFrozen, ofChange, of32Bit, ofHasFlag, ofSigned}),
    Obj(33, 2, "AI", {ofFrozen, ofChange, of16Bit, ofHasFlag, ofSigned}),
    Obj(33, 3, "AI", {ofFrozen, ofChange, ofWithTime, of32Bit, ofHasFlag, ofSigned}),
    Obj(33, 4, "AI", {ofFrozen, ofChange, ofWithTime, of16Bit, ofHasFlag, ofSigned}),
    Obj(33, 5, "AI", {ofFrozen, ofChange, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(33, 6, "AI", {ofFrozen, ofChange, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(33, 7, "AI", {ofFrozen, ofChange, ofWithTime, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(33, 8, "AI", {ofFrozen, ofChange, ofWithTime, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(34, 3, "AI", {ofWithoutFlag, of32Bit, ofDeadband, ofFloat32, ofFloat}),
    Obj(42, 1, "AO", {ofChange, of32Bit, ofHasFlag, ofSigned}),
    Obj(42, 2, "AO", {ofChange, of16Bit, ofHasFlag, ofSigned}),
    Obj(42, 3, "AO", {ofChange, ofWithTime, of32Bit, ofHasFlag, ofSigned}),
    Obj(42, 4, "AO", {ofChange, ofWithTime, of16Bit, ofHasFlag, ofSigned}),
    Obj(42, 5, "AO", {ofChange, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(42, 6, "AO", {ofChange, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(42, 7, "AO", {ofChange, ofWithTime, of32Bit, ofHasFlag, ofFloat32, ofFloat}),
    Obj(42, 8, "AO", {ofChange, ofWithTime, ofHasFlag, ofFloat64, of64Bit, ofFloat}),
    Obj(43, 1, "AOC", {ofChange, of32Bit, ofCommandStatus, ofSigned}),
    Obj(43, 2, "AOC", {ofChange, of16Bit, ofCommandStatus, ofSigned}),
    Obj(43, 3, "AOC", {ofChange, ofWithTime, of32Bit, ofCommandStatus, ofSigned}),
    Obj(43, 4, "AOC", {ofChange, ofWithTime, of16Bit, ofCommandStatus, ofSigned}),
    Obj(43, 5, "AOC", {ofChange, of32Bit, ofCommandStatus, ofFloat32, ofFloat}),
    Obj(43, 6, "AOC", {ofChange, ofCommandStatus, ofFloat64, of64Bit, ofFloat}),
    Obj(43, 7, "AOC", {ofChange, ofWithTime, of32Bit, ofCommandStatus, ofFloat32, ofFloat}),
    Obj(43, 8, "AOC", {ofChange, ofWithTime, ofCommandStatus, ofFloat64, of64Bit, ofFloat}),
    Obj(50, 1, "TIME", {ofDateValue}),
    Obj(50, 3, "RECTIME", {ofDateValue}),
    Obj(51, 1, "CTO", {ofCommonTime, ofResponseOnly}),
    Obj(51, 2, "CTO", {ofCommonTime, ofUnsynchronized, ofResponseOnly}),
    Obj(52, 1, "DELAY", {ofCoarse, of16Bit, ofResponseOnly}),
    Obj(52, 2, "DELAY", {of16Bit, ofResponseOnly}),
    Obj(80, 1, "IIN_BIT", {ofPacked}),
    Obj(102, 1, "UINT", {of8Bit}),
    Obj(110, 0, "OSTR", {ofOctetString}),
    Obj(111, 0, "OSTR", {ofChange, ofOctetString}),
}};

int FindDNPObject(uint16_t objVar) {
  // A linear scan that returns the position in DNPObjects, not the ObjVar.
  for (int i = 0; i < kDNPObjectCount; ++i)
    if (DNPObjects[i].ObjVar == objVar) return i;
  // -1 for an ObjVar no entry has, including an unknown variation of a known group.
  return -1;
}

int FindResponseObject(uint16_t objVar) {
  // An exact entry wins, so an octet string header with variation 0 also resolves here.
  const int exact = FindDNPObject(objVar);
  if (exact >= 0) return exact;
  // Only octet string entries may stand for a whole group. E.g. 0x6E05, a group 110 string of 5
  // octets, has no exact entry and resolves to Obj(110, 0), while 0x1E09 matches neither way and
  // yields -1.
  for (int i = 0; i < kDNPObjectCount; ++i) {
    const TDNPValue& object = DNPObjects[i];
    // objVar >> 8 is the header's group; its low octet is ignored here, since for these groups it
    // is a length, not a variation.
    if (object.ObjFlags.Has(ofOctetString) && object.Group() == objVar >> 8) return i;
  }
  return -1;
}

}  // namespace zym
