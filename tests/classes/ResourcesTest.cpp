/*
 * Registers a three-byte resource during static initialisation and checks that lookup ignores case
 * and returns the same bytes, not a copy. It also checks that LoadResource throws for an unknown
 * name.
 */
#include "classes/Resources.h"

#include <gtest/gtest.h>

#include "classes/ClassesErrors.h"

namespace zym {
namespace {

const uint8_t kBytes[] = {1, 2, 3};
// Registration runs during static initialisation, before any test; kRegistered exists only to make
// it run.
[[maybe_unused]] const bool kRegistered = RegisterResource("TEST_RES", kBytes, sizeof kBytes);

TEST(Resources, FoundByNameIgnoringCase) {
  auto found = FindResource("test_res");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->size(), 3u);
  EXPECT_EQ(found->data(), kBytes);
  // A longer name that starts with the registered one is not found.
  EXPECT_FALSE(FindResource("TEST_RES_CODE").has_value());
  try {
    LoadResource("NOPE");
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource NOPE not found");
  }
}

}  // namespace
}  // namespace zym
