/*
 * Derives a point's layout from a catalogue entry's group and flags alone. Flags are checked in
 * priority order: octet strings, date values, common times and packed points. After those,
 * discrete points below group 20 are separated from numeric points. Discrete points with status
 * become a status octet with the state in its top bits. Numeric points get a value kind and width,
 * an optional status before or after the value, and an optional absolute or relative time.
 * StatusBitsOf runs last in both paths and narrows the status bits for command statuses and binary
 * outputs.
 */
#include "dnp3/app/PointLayout.h"

namespace zym {

namespace {

constexpr uint8_t kFirstCounterGroup = 20;  // groups below hold discrete points
constexpr uint8_t kTimeSize = 6;
constexpr uint8_t kCommandStatusMask = 0x7F;
// Count (1), on time (4) and off time (4) of a control relay output block,
// between its control code and its status.
constexpr uint8_t kControlBlockGap = 9;
constexpr uint16_t kMillisecondsPerSecond = 1000;

TPointTime TimeOf(const TDNPValue& object) {
  // An object flagged with both time kinds is treated as absolute.
  if (object.ObjFlags.Has(ofWithTime)) return TPointTime::Absolute;
  if (object.ObjFlags.Has(ofRelativeTime)) return TPointTime::Relative;
  return TPointTime::None;
}

TPointValueKind IntegerKind(const TDNPValue& object) {
  return object.ObjFlags.Has(ofSigned) ? TPointValueKind::Signed : TPointValueKind::Unsigned;
}

// A command status reports its status code alone; a binary output status
// has no flag bits above bit 4.
void StatusBitsOf(const TDNPValue& object, TPointLayout& layout) {
  if (object.ObjFlags.Has(ofCommandStatus)) {
    // A command status reports only the low seven bits as _STATE and names no flag values.
    layout.StatusMask = kCommandStatusMask;
    layout.FlagCount = 0;
  } else if (object.ObjFlags.Has(ofOutputFlags)) {
    // Five flag values, so _ONLINE through _LOCAL_FORCED_DATA, leaving out _CHATTER_FILTER.
    layout.FlagCount = 5;
  }
}

TPointLayout PackedLayout(const TDNPValue& object) {
  TPointLayout layout;
  layout.Kind = TPointValueKind::PackedBit;
  layout.PackedWidth = object.ObjFlags.Has(ofDoubleBit) ? 2 : 1;
  return layout;
}

TPointLayout DiscreteLayout(const TDNPValue& object) {
  // A discrete object with neither status flag has no status octet and is read as packed bits.
  if (!object.ObjFlags.Has(ofWithStatus) && !object.ObjFlags.Has(ofEventStatus)) return PackedLayout(object);
  TPointLayout layout;
  layout.Kind = TPointValueKind::StatusOctet;
  layout.ValueSize = 1;
  layout.Time = TimeOf(object);
  layout.StateBits = object.ObjFlags.Has(ofDoubleBit) ? 2 : 1;
  // E.g. double bits: StateBits 2 gives mask 0x3F, so _STATE holds the six low bits.
  layout.StatusMask = static_cast<uint8_t>(0xFF >> layout.StateBits);
  StatusBitsOf(object, layout);
  return layout;
}

void ValueOf(const TDNPValue& object, TPointLayout& layout) {
  const TDNPObjFlags& f = object.ObjFlags;
  // Floating kinds are checked first, then the widest integer, so the first matching flag decides
  // when several are set.
  if (f.Has(ofFloat64)) {
    layout.Kind = TPointValueKind::Float64;
    layout.ValueSize = 8;
  } else if (f.Has(ofFloat32)) {
    layout.Kind = TPointValueKind::Float32;
    layout.ValueSize = 4;
  } else if (f.Has(of32Bit)) {
    layout.Kind = IntegerKind(object);
    layout.ValueSize = 4;
  } else if (f.Has(of16Bit)) {
    layout.Kind = IntegerKind(object);
    layout.ValueSize = 2;
  } else if (f.Has(of8Bit)) {
    layout.Kind = IntegerKind(object);
    layout.ValueSize = 1;
  } else {
    // Objects without a width of their own (class data) count odd
    // variations as 32-bit and even ones as 16-bit.
    layout.ValueSize = (object.Variation() & 1) ? 4 : 2;
  }
  // Coarse values count seconds, and Scale 1000 turns them into milliseconds when the value is
  // read.
  if (f.Has(ofCoarse)) layout.Scale = kMillisecondsPerSecond;
}

TPointLayout NumericLayout(const TDNPValue& object) {
  const TDNPObjFlags& f = object.ObjFlags;
  TPointLayout layout;
  layout.Time = TimeOf(object);
  ValueOf(object, layout);
  // A control relay block puts its status after the control code and nine unreported octets.
  if (f.Has(ofControlBlock)) {
    layout.Status = TStatusPlace::AfterValue;
    layout.Gap = kControlBlockGap;
  } else if (f.Has(ofHasFlag) || f.Has(ofCommandStatus)) {
    layout.Status = TStatusPlace::BeforeValue;
  }
  // Runs after the status place is set, so a command status gets mask 0x7F before or after the
  // value alike.
  StatusBitsOf(object, layout);
  return layout;
}

TPointLayout TimeLayout(TPointValueKind kind) {
  TPointLayout layout;
  layout.Kind = kind;
  layout.ValueSize = kTimeSize;
  return layout;
}

TPointLayout OctetStringLayout(uint8_t length) {
  TPointLayout layout;
  layout.Kind = TPointValueKind::OctetString;
  // The header variation is the string length, e.g. variation 8 gives 8 octets and 0 an empty
  // string.
  layout.ValueSize = length;
  return layout;
}

}  // namespace

TPointLayout PointLayout(const TDNPValue& object, uint8_t variation) {
  const TDNPObjFlags& f = object.ObjFlags;
  if (f.Has(ofOctetString)) return OctetStringLayout(variation);
  if (f.Has(ofDateValue)) return TimeLayout(TPointValueKind::Date);
  if (f.Has(ofCommonTime)) return TimeLayout(TPointValueKind::CommonTime);
  if (f.Has(ofPacked)) return PackedLayout(object);
  // A control block is laid out as numeric even in a group below 20.
  return object.Group() < kFirstCounterGroup && !f.Has(ofControlBlock) ? DiscreteLayout(object)
                                                                        : NumericLayout(object);
}

}  // namespace zym
