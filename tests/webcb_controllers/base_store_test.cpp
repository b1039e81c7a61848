// The base controller's reads and counters over the embedded store: the merged rights of a session's
// roles and the named id counters.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/web-cb/controllers/base/access_rows.h"
#include "apps/web-cb/controllers/base/sequence.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "webcb_models/store_fixture.h"

namespace {

using webcb::AccessibilityModel;
using webcb::controllers::AccessMap;
using webcb::controllers::NextIdSeq;
using webcb::controllers::ReadMergedAccess;

class BaseStore : public webcb_test::StoreTest {
 protected:
  // Saves one row under a fresh id, so two calls with the same role and access id leave two rows
  // to merge. A null grant saves a row without any right.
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
  // Having no roles is a successful read of nothing and not an error, so a caller has to look at
  // the rights and not only at whether a value came back.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->AllowStatus);
  EXPECT_FALSE(none->Global.Read);

  // Global Read from one role, Region Update from the other; the last row's AllowStatus (false).
  auto both = ReadMergedAccess(ctx_, {"CB_A", "CB_B"}, "DASH", "/other");
  ASSERT_TRUE(both);
  // Rights add up over the roles' rows, so one true is enough. AllowStatus does not: CB_A's row
  // says true and CB_B's says false, and the result is false.
  EXPECT_TRUE(both->Global.Read);
  EXPECT_TRUE(both->Region.Update);
  EXPECT_FALSE(both->Country.Delete);  // the access id wins over the address
  EXPECT_FALSE(both->AllowStatus);

  // By the page address, query included.
  auto byUrl = ReadMergedAccess(ctx_, {"CB_A"}, "", "/web-cb/x?year=1");
  ASSERT_TRUE(byUrl);
  EXPECT_TRUE(byUrl->Country.Upload);
  EXPECT_TRUE(byUrl->AllowStatus);
  // The stored address is compared as whole text. The row was saved with "?year=1", so the same
  // page without its query does not find it.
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
  // The merged rights belong to no single role, so RoleID stays empty in the map.
  EXPECT_EQ(map.GetString("RoleID"), "");
  EXPECT_TRUE(map.Has("AllowStatus"));
}

// The merged rights are kept between reads while "acl_accessibility" is unchanged: a saved row, a changed
// and a removed one are in the next read, for the id and for the address alike, and a map handed to one
// caller is its own.
TEST_F(BaseStore, MergedRightsFollowEveryChangeOfTheRows) {
  Row("CB_K", "KEPT", "/web-cb/kept", true, [](AccessibilityModel& m) { m.Global.Read = true; });
  // The first round reads the store and the second may be answered from what was kept, so both
  // have to show the same rights.
  for (int round = 0; round < 2; ++round) {
    auto first = ReadMergedAccess(ctx_, {"CB_K"}, "KEPT", "");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Global.Read);
    EXPECT_FALSE(first->Region.Update);
  }
  Row("CB_K", "KEPT", "/web-cb/kept", true, [](AccessibilityModel& m) { m.Region.Update = true; });
  auto added = ReadMergedAccess(ctx_, {"CB_K"}, "KEPT", "");
  ASSERT_TRUE(added);
  EXPECT_TRUE(added->Region.Update) << "a row saved after the first read";
  // The same rows are also reached by their address, so the saved row has to show on this way in
  // as well.
  auto byUrl = ReadMergedAccess(ctx_, {"CB_K"}, "", "/web-cb/kept");
  ASSERT_TRUE(byUrl);
  EXPECT_TRUE(byUrl->Region.Update);

  // This update goes round ctx_->Save, so rights dropped only when a model is saved would be stale
  // here. The filter is the role, so both of its rows change.
  auto q = ctx_->Connection->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("roleid", "CB_K"))->Update();
  // Only the field under "data" is changed; the checks further down still find Global Read true.
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"allowstatus", false}})}}));
  q->Close();
  auto changed = ReadMergedAccess(ctx_, {"CB_K"}, "KEPT", "");
  ASSERT_TRUE(changed);
  EXPECT_FALSE(changed->AllowStatus) << "rows changed straight in the store";

  // The map form has to equal the struct form passed through AccessMap, compared as JSON.
  auto map = webcb::controllers::ReadAccessMap(ctx_, {"CB_K"}, "KEPT", "");
  ASSERT_TRUE(map);
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(*map)), toolkit::Jsonify(toolkit::Value(AccessMap(*changed))));
  // Changes both a top-level value and one inside the nested "Global" map. A copy of the outer map
  // alone would pass the first check and still share "Global" with the next caller.
  map->Set("AllowStatus", true);
  map->Get("Global").AsM().Set("Read", false);
  auto again = webcb::controllers::ReadAccessMap(ctx_, {"CB_K"}, "KEPT", "");
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->Get("AllowStatus").Bool()) << "one caller's change reached the next";
  EXPECT_TRUE(again->Get("Global").AsM().Get("Read").Bool()) << "one caller's change reached the next";

  auto d = ctx_->Connection->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("roleid", "CB_K"))->Delete();
  ASSERT_FALSE(d->Exec(toolkit::M()));
  d->Close();
  // With its rows gone the role still reads successfully, now with the right false.
  auto removed = ReadMergedAccess(ctx_, {"CB_K"}, "KEPT", "");
  ASSERT_TRUE(removed);
  EXPECT_FALSE(removed->Global.Read) << "rows removed after the first read";
}

// A page's maps read together are each the map read on its own (by access id, by the page address for
// an empty id, the roles of other applications passed over), and follow a change of the rows at once.
TEST_F(BaseStore, MapsReadTogetherAreTheMapsReadOneByOne) {
  Row("CB_P", "PAGE_A", "/web-cb/a", true, [](AccessibilityModel& m) { m.Global.Read = true; });
  Row("CB_P", "PAGE_B", "/web-cb/b", false, [](AccessibilityModel& m) { m.Region.Update = true; });
  Row("CB_P", "", "/web-cb/by-address", true, [](AccessibilityModel& m) { m.Country.Upload = true; });
  // Grants Delete on the same access id as CB_P's row. The right must not show up in the merged
  // map although the session holds this role too.
  Row("DV_P", "PAGE_A", "/web-cb/a", true, [](AccessibilityModel& m) { m.Global.Delete = true; });
  // The four kinds of lookup: two ids with a row, the empty id that goes by the page address, and
  // an id no row has. Answers come back by position, so together[i] belongs to ids[i].
  const std::vector<std::string_view> ids = {"PAGE_A", "PAGE_B", "", "NONE"};
  // Reads the maps in one call and then one by one, twice over, so that kept answers are compared
  // as well as fresh ones. Its ASSERTs leave only the lambda, not the test.
  const auto expectSame = [&](const std::vector<std::string>& groups, const char* when) {
    for (int round = 0; round < 2; ++round) {
      auto together = webcb::controllers::ReadSharedAccessMaps(ctx_, groups, ids, "/web-cb/by-address");
      ASSERT_EQ(together.size(), ids.size()) << when;
      for (size_t i = 0; i < ids.size(); ++i) {
        auto alone = webcb::controllers::ReadSharedAccessMap(ctx_, groups, std::string(ids[i]), "/web-cb/by-address");
        ASSERT_TRUE(alone && together[i]) << when << " " << ids[i];
        EXPECT_EQ(toolkit::Jsonify(toolkit::Value(*together[i])), toolkit::Jsonify(toolkit::Value(*alone)))
            << when << " " << ids[i];
      }
    }
  };
  expectSame({"CB_P", "DV_P"}, "as saved");
  auto read = webcb::controllers::ReadSharedAccessMaps(ctx_, {"CB_P", "DV_P"}, ids, "/web-cb/by-address");
  EXPECT_TRUE(read[0]->Get("Global").AsM().Get("Read").Bool());
  EXPECT_FALSE(read[0]->Get("Global").AsM().Get("Delete").Bool()) << "another application's role";
  EXPECT_TRUE(read[1]->Get("Region").AsM().Get("Update").Bool());
  EXPECT_TRUE(read[2]->Get("Country").AsM().Get("Upload").Bool()) << "the empty id by the page address";
  // An id without rows still gets a map in its place, with AllowStatus false, and not a null that
  // would have to be checked for.
  EXPECT_FALSE(read[3]->Get("AllowStatus").Bool());
  expectSame({}, "no roles");

  auto q = ctx_->Connection->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("accessid", "PAGE_B"))->Update();
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"allowstatus", true}})}}));
  q->Close();
  // PAGE_B was saved with AllowStatus false, so true here can only come from the update just made.
  auto changed = webcb::controllers::ReadSharedAccessMaps(ctx_, {"CB_P"}, ids, "/web-cb/by-address");
  ASSERT_TRUE(changed[1]);
  EXPECT_TRUE(changed[1]->Get("AllowStatus").Bool()) << "a row changed after the maps were kept";
  expectSame({"CB_P"}, "after the change");
}

TEST_F(BaseStore, CountersAdvanceAtomically) {
  webcb::SequenceModel s = webcb::NewSequenceModel();
  s.Collname = "initiative";
  // Lastnumber is the last number given out, so the next call returns 41 + 1 = 42 and stores 42
  // back.
  s.Lastnumber = 41;
  ASSERT_FALSE(ctx_->Save(s));
  auto [n, err] = NextIdSeq(ctx_, "initiative");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 42);
  webcb::SequenceModel back;
  ASSERT_FALSE(ctx_->GetById(back, s.RecordID()));
  EXPECT_EQ(back.Lastnumber, 42);

  // Guards only the vector. NextIdSeq is called before the lock is taken, so the fifty calls
  // really do compete for the counter.
  std::mutex mu;
  std::vector<int64_t> got;
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i)
    threads.emplace_back([&] {
      auto [v, verr] = NextIdSeq(ctx_, "initiative");
      std::lock_guard lock(mu);
      // A failed call is recorded as -1, which sorts to the front and fails the comparison with
      // 43.
      got.push_back(verr ? -1 : v);
    });
  for (auto& t : threads) t.join();
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got.size(), 50u);
  // After 42 the fifty calls must give 43 to 92, each once. A number given out twice or skipped
  // would shift the sorted list against the expected run.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], 43 + static_cast<int64_t>(i));

  // An unknown counter is not started at some first number: the caller gets -9999 together with
  // the error, and has to check the error before using the number.
  auto [missing, merr] = NextIdSeq(ctx_, "nosuchcounter");
  EXPECT_EQ(missing, -9999);
  ASSERT_TRUE(merr);
  EXPECT_EQ(merr.Text(), "Not found");
  EXPECT_EQ(C("Sequence").Count(mongo::Document()).first, 1);  // nothing created
}

}  // namespace
