// The base controller's reads and counters over the embedded store: the merged rights of a session's
// roles and the named id counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/web-cb/controllers/base/access_rows.h"
#include "apps/web-cb/controllers/base/sequence.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/masters.h"
#include "webcb_models/store_fixture.h"

namespace {

using webcb::AccessibilityModel;
using webcb::controllers::AccessMap;
using webcb::controllers::NextIdSeq;
using webcb::controllers::ReadMergedAccess;

class BaseStore : public webcb_test::StoreTest {
 protected:
  void Row(const std::string& role, const std::string& accessID, const std::string& url, bool allow,
           void (*grant)(AccessibilityModel&)) {
    AccessibilityModel m;
    m.ID = toolkit::ObjectId::New();
    m.RoleID = role;
    m.AccessID = accessID;
    m.Url = url;
    m.AllowStatus = allow;
    if (grant) grant(m);
    ASSERT_FALSE(ctx_->Save(m));
  }
};

TEST_F(BaseStore, MergedRights) {
  Row("CB_A", "DASH", "/web-cb/dashboard/default", true, [](AccessibilityModel& m) { m.Global.Read = true; });
  Row("CB_B", "DASH", "/web-cb/dashboard/default", false, [](AccessibilityModel& m) { m.Region.Update = true; });
  Row("CB_A", "", "/web-cb/x?year=1", true, [](AccessibilityModel& m) { m.Country.Upload = true; });
  Row("CB_A", "", "/other", true, [](AccessibilityModel& m) { m.Country.Delete = true; });
  Row("CB_C", "", "", true, [](AccessibilityModel& m) { m.Global.Curtain = true; });

  // No roles: every right false, AllowStatus false.
  auto none = ReadMergedAccess(ctx_, {}, "DASH", "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->AllowStatus);
  EXPECT_FALSE(none->Global.Read);

  // Global Read from one role, Region Update from the other; the last row's AllowStatus (false).
  auto both = ReadMergedAccess(ctx_, {"CB_A", "CB_B"}, "DASH", "/other");
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->Global.Read);
  EXPECT_TRUE(both->Region.Update);
  EXPECT_FALSE(both->Country.Delete);  // the access id wins over the address
  EXPECT_FALSE(both->AllowStatus);

  // By the page address, query included.
  auto byUrl = ReadMergedAccess(ctx_, {"CB_A"}, "", "/web-cb/x?year=1");
  ASSERT_TRUE(byUrl);
  EXPECT_TRUE(byUrl->Country.Upload);
  EXPECT_TRUE(byUrl->AllowStatus);
  auto noQuery = ReadMergedAccess(ctx_, {"CB_A"}, "", "/web-cb/x");
  ASSERT_TRUE(noQuery);
  EXPECT_FALSE(noQuery->Country.Upload);

  // An empty id with an empty or "#" address looks up "accessid" "".
  for (const char* address : {"", "#"}) {
    auto empty = ReadMergedAccess(ctx_, {"CB_C"}, "", address);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Global.Curtain) << address;
  }

  toolkit::M map = AccessMap(*both);
  EXPECT_TRUE(map.Get("Global").AsM().Get("Read").Bool());
  EXPECT_TRUE(map.Get("Region").AsM().Get("Update").Bool());
  EXPECT_EQ(map.GetString("RoleID"), "");
  EXPECT_TRUE(map.Has("AllowStatus"));
}

TEST_F(BaseStore, CountersAdvanceAtomically) {
  webcb::SequenceModel s = webcb::NewSequenceModel();
  s.Collname = "initiative";
  s.Lastnumber = 41;
  ASSERT_FALSE(ctx_->Save(s));
  auto [n, err] = NextIdSeq(ctx_, "initiative");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 42);
  webcb::SequenceModel back;
  ASSERT_FALSE(ctx_->GetById(back, s.RecordID()));
  EXPECT_EQ(back.Lastnumber, 42);

  std::mutex mu;
  std::vector<int64_t> got;
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&] {
      auto [v, verr] = NextIdSeq(ctx_, "initiative");
      std::lock_guard lock(mu);
      got.push_back(verr ? -1 : v);
    });
  for (auto& t : threads) t.join();
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 50u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 43 + static_cast<int64_t>(i));

  auto [missing, merr] = NextIdSeq(ctx_, "nosuchcounter");
  EXPECT_EQ(missing, -9999);
  ASSERT_TRUE(merr);
  EXPECT_EQ(merr.Text(), "Not found");
  EXPECT_EQ(C("Sequence").Count(mongo::Document()).first, 1);  // nothing created
}

}  // namespace
