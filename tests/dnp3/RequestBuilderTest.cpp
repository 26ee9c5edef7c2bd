/*
 * Checks READ frames built from the shared fixture requests, the user data length, bounds wider
 * than one octet, and object codes outside the catalogue.
 */
#include "dnp3/master/RequestBuilder.h"

#include <gtest/gtest.h>

#include "dnp3/link/LinkFrame.h"
#include "tests/dnp3/RequestFixtures.h"

namespace zym {
namespace {

TEST(RequestBuilder, FramesOfEveryReadModeAndWidth) {
  for (const test::TRequestCase& c : test::RequestCases()) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(BuildReadRequest(c.Request, 1), c.Frame);
    // Octet 2 of the frame is the link length field, so the user data length plus kLinkLenOverhead
    // must equal it.
    EXPECT_EQ(ReadUserDataLength(c.Request.Params), c.Frame[2] - kLinkLenOverhead);
  }
}

TEST(RequestBuilder, ValuesAreCutToTheirWidth) {
  // A negative index taken as unsigned needs four octets.
  TRequestItem r = test::MakeRequest(0x0101, kQualifierStartStop, -1, 2);
  // The sequence number's low four bits go into the second octet, so 0x12 gives C2. A start of -1
  // forces qualifier 02 with four-octet bounds: FF FF FF FF, then 02 00 00 00.
  EXPECT_EQ(BuildReadUserData(r.Params, 0x12),
            (std::vector<uint8_t>{0xC0, 0xC2, 0x01, 0x01, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00}));
  // 256 doesn't fit one octet, so both bounds take two octets, low first: FF 00 and 00 01.
  r = test::MakeRequest(0x0101, kQualifierVirtualRange, 255, 256);
  EXPECT_EQ(BuildReadUserData(r.Params, 0),
            (std::vector<uint8_t>{0xC0, 0xC0, 0x01, 0x01, 0x01, 0x04, 0xFF, 0x00, 0x00, 0x01}));
}

TEST(RequestBuilder, MemoryOutsideTheCatalogueIsSentAsConfigured) {
  const TRequestItem r = test::MakeRequest(0x4605, kQualifierAll);
  EXPECT_EQ(BuildReadUserData(r.Params, 0), (std::vector<uint8_t>{0xC0, 0xC0, 0x01, 0x46, 0x05, 0x06}));
}

}  // namespace
}  // namespace zym
