/*
 * Holds the catalogue of DNP3 objects as a fixed table, one record per group and variation, each
 * built by Obj from a memory type and a flag set, together with a linear lookup by the packed
 * group and variation key. Decoders find a record's index with FindDNPObject and then derive the
 * point layout from that record's flags. The order of the table decides which entry a lookup
 * returns.
 */
#include "dnp3/DNPObjects.h"

namespace zym {

namespace {
constexpr TDNPValue Obj(uint8_t group, uint8_t variation, std::string_view memoryType, TDNPObjFlags flags = {}) {
  // Both octets are uint8_t, so the packed key always fits in 16 bits: group 21, variation 12
  // gives 0x150C (5388).
  return TDNPValue{static_cast<uint16_t>(group << 8 | variation), memoryType, flags};
}
}  // namespace

// The entries run by group, then variation. The order in which flags are listed does not matter,
// because they are stored as bits and captions follow the enum order. The number of entries must
// equal kDNPObjectCount: more fails to compile, and fewer would leave trailing entries with ObjVar
// 0 and an empty MemoryType. The group 60 entries carry no flags, so their value width comes from
// the fallback on odd and even variations.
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
}};

// Scans every entry in table order and returns the first match. For example, 0x1405 (20.5) gives
// 11, after the two group 1, three group 2, two group 10 and four earlier group 20 entries. An
// object that is not catalogued gives -1, and callers must test for this before indexing
// DNPObjects.
int FindDNPObject(uint16_t objVar) {
  for (int i = 0; i < kDNPObjectCount; ++i)
    if (DNPObjects[i].ObjVar == objVar) return i;
  return -1;
}

}  // namespace zym
