/*
 * Builds the user data and link frame of a read request. The transport and application header
 * octets come first. Then each object gets its group and variation octets with its qualifier and
 * range, sized to the smallest width its largest value fits. A request that carries a prepared
 * APDU gets only the two header octets in front.
 */
#include "dnp3/master/RequestBuilder.h"

#include <algorithm>

#include "base/zymOctets.h"
#include "dnp3/link/LinkFrame.h"

namespace zym {

namespace {

// 0, 1 or 2: the qualifier increment for 1-, 2- or 4-octet values.
uint8_t WidthStep(uint32_t largest) { return largest > 0xFFFF ? 2 : largest > 0xFF ? 1 : 0; }

size_t WidthOctets(uint8_t step) { return size_t{1} << step; }

uint32_t LargestIndex(const std::vector<int32_t>& indexes) {
  uint32_t largest = 0;
  for (int32_t index : indexes) largest = std::max(largest, static_cast<uint32_t>(index));
  return largest;
}

// The wider of Start and End sets the width of both: a range of 10 to 300 sends two two-octet
// values.
uint8_t RangeStep(const TRequestParameters& p) {
  return WidthStep(std::max(static_cast<uint32_t>(p.Start), static_cast<uint32_t>(p.End)));
}

// Appends the qualifier octet sent and the range, count or indexes after it.
void AppendObjectRange(TOctetWriter& out, const TRequestParameters& p) {
  switch (p.Qualifier) {
    case kQualifierStartStop:
    case kQualifierVirtualRange: {
      const uint8_t step = RangeStep(p);
      // The step is added to the qualifier, so the qualifier names the width the range is sent in.
      out.U8(static_cast<uint8_t>(p.Qualifier + step));
      out.UInt(static_cast<uint32_t>(p.Start), WidthOctets(step));
      out.UInt(static_cast<uint32_t>(p.End), WidthOctets(step));
      break;
    }
    case kQualifierQuantity: {
      // The quantity goes out in full: count qualifier 0x07, 0x08 or 0x09
      // with one, two or four octets.
      const uint32_t quantity = static_cast<uint32_t>(p.Start);
      const uint8_t step = WidthStep(quantity);
      out.U8(static_cast<uint8_t>(kQualifierQuantity + step));
      out.UInt(quantity, WidthOctets(step));
      break;
    }
    case kQualifierIndexList: {
      const uint8_t step = WidthStep(LargestIndex(p.Indexes));
      // For an index list, the width goes in the qualifier's upper nibble. The count that follows
      // is always one octet.
      out.U8(static_cast<uint8_t>(kQualifierIndexList + 0x10 * step));
      out.U8(static_cast<uint8_t>(p.Indexes.size()));
      for (int32_t index : p.Indexes) out.UInt(static_cast<uint32_t>(index), WidthOctets(step));
      break;
    }
    default:
      out.U8(p.Qualifier);
      break;
  }
}

}  // namespace

std::vector<uint8_t> BuildReadUserData(const TRequestParameters& p, uint16_t seqNo) {
  // Memory's high octet goes first and its low octet second: 0x0102 sends 0x01, then 0x02.
  std::vector<uint8_t> data = {
      kTransportFirstFinal,
      static_cast<uint8_t>(kAppControlFirstFinal | (seqNo & 0x0F)),
      kFunctionRead,
      static_cast<uint8_t>(p.Memory >> 8),
      static_cast<uint8_t>(p.Memory & 0xFF),
  };
  TOctetWriter out(data);
  AppendObjectRange(out, p);
  for (const TRequestParameters& more : p.MoreObjects) {
    out.U8(static_cast<uint8_t>(more.Memory >> 8));
    out.U8(static_cast<uint8_t>(more.Memory & 0xFF));
    AppendObjectRange(out, more);
  }
  return data;
}

std::vector<uint8_t> BuildReadRequest(const TRequestItem& request, uint16_t ownAddress) {
  std::vector<uint8_t> userData;
  // An empty Apdu means the request is built from its parameters. Otherwise the stored APDU goes
  // out behind freshly numbered headers.
  if (request.Apdu.empty()) {
    userData = BuildReadUserData(request.Params, request.SeqNo);
  } else {
    userData = {kTransportFirstFinal, static_cast<uint8_t>(kAppControlFirstFinal | (request.SeqNo & 0x0F))};
    userData.insert(userData.end(), request.Apdu.begin(), request.Apdu.end());
  }
  return MakeLinkFrame(kCtrlUnconfirmedData, request.Params.Address, ownAddress, userData);
}

// The sequence number changes only the low nibble of one octet, so 0 gives the same length as any
// other number.
size_t ReadUserDataLength(const TRequestParameters& params) { return BuildReadUserData(params, 0).size(); }

}  // namespace zym
