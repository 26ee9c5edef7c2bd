/*
 * Runs the C host against an A wrapper around a list of ours, then checks from the C++ side what
 * it left: three items, Alpha holding 42 with data type 7, Beta holding "gamma", and a closing row
 * marker.
 */
#include <gtest/gtest.h>

#include "common/zymParamsListIntf.h"
#include "tests/lists/CHost.h"

using namespace zym;

TEST(CHost, DrivesAListThroughThePublicHeader) {
  TzymParamsList list;
  IzymParamsListA* intf = NewParamsListIntfA(&list, true);
  EXPECT_EQ(CHostDriveList(intf), 0);
  EXPECT_EQ(intf->lpVtbl->Release(intf), 0u);

  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.GetValue("ALPHA").ToInt32(), 42);
  EXPECT_EQ(list.GetItem(0)->DataType, 7u);
  EXPECT_EQ(list.GetValue("Beta").ToWide(), u"gamma");
  EXPECT_TRUE(list.GetItem(2)->IsRowMarker());
}
