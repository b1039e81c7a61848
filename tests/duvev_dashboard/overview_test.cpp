// The overview page's shell over HTTP.
#include <gtest/gtest.h>

#include <string>

#include "dashboard_support.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

class OverviewTest : public DashboardTest {};

// The guard of the page (its rendering needs the views, which this fixture has not).
TEST_F(OverviewTest, RefusesWithoutSessionOrRole) {
  Browser nobody;
  Answer refused = Get(nobody, "/duv-ev/overview/default?key=" + QueryKey(kAppA, "overview"));
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.location, "/duv-ev/acluser/default");

  Browser ann = Login("ann");
  // A key of an application the user holds no role in is refused by the guard.
  Answer other = Get(ann, "/duv-ev/overview/default?key=" + QueryKey(kAppB, "overview"));
  EXPECT_EQ(other.status, 307);
  EXPECT_EQ(other.location, "/duv-ev/acluser/default");
}

}  // namespace
}  // namespace duvev_dashboard_test
