/*
 * Derives a point's layout from a catalogue record. Groups below 20 go to DiscreteLayout, which
 * chooses a status octet or packed bits. All other groups go to NumericLayout, which sets the flag
 * octet, the time, and the value width and kind from the flags.
 */
#include "dnp3/PointLayout.h"

namespace zym {

namespace {

constexpr uint8_t kFirstCounterGroup = 20;  // groups below hold discrete points

TPointTime TimeOf(const TDNPValue& object) {
  if (object.ObjFlags.Has(ofWithTime)) return TPointTime::Absolute;
  if (object.ObjFlags.Has(ofRelativeTime)) return TPointTime::Relative;
  return TPointTime::None;
}

TPointValueKind IntegerKind(const TDNPValue& object) {
  return object.ObjFlags.Has(ofSigned) ? TPointValueKind::Signed : TPointValueKind::Unsigned;
}

TPointLayout DiscreteLayout(const TDNPValue& object) {
  TPointLayout layout;
  // A status octet counts as a 1-octet value. Packed bits keep ValueSize 0 and no time, so Size()
  // is 0.
  if (object.ObjFlags.Has(ofWithStatus) || object.ObjFlags.Has(ofEventStatus)) {
    layout.Kind = TPointValueKind::StatusOctet;
    layout.ValueSize = 1;
    layout.Time = TimeOf(object);
  } else {
    layout.Kind = TPointValueKind::PackedBit;
  }
  return layout;
}

TPointLayout NumericLayout(const TDNPValue& object) {
  const TDNPObjFlags& f = object.ObjFlags;
  TPointLayout layout;
  layout.FlagOctet = f.Has(ofHasFlag);
  layout.Time = TimeOf(object);
  // The order of the checks decides the result: ofFloat64 wins over any width, so 30.6, which also
  // carries of16Bit, reads 8 octets, and ofFloat32 wins over of32Bit.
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
  } else {
    // Objects without a width of their own (class data) count odd
    // variations as 32-bit and even ones as 16-bit.
    layout.ValueSize = (object.Variation() & 1) ? 4 : 2;
  }
  return layout;
}

}  // namespace

TPointLayout PointLayout(const TDNPValue& object) {
  // For example, 10.2 is laid out as discrete and 20.1 as numeric.
  return object.Group() < kFirstCounterGroup ? DiscreteLayout(object) : NumericLayout(object);
}

}  // namespace zym
