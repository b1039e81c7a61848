// The base collections of a hosted application from its definition, the tag remapping of its
// initiatives and the collection helpers, against the embedded store.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "setup_fixture.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"

namespace duvev_app_setup_test {
namespace {

using duvev::ApplicationModel;
using toolkit::M;
using toolkit::Value;

// Drives the controller's base-data preparation, tag remapping and collection helpers against the
// embedded store and reads the written rows back. Each base-data test fills app_def_ and calls
// preparingBaseDataForApps, which also writes the ids it gives into app_def_, so a second call in
// the same test acts as a later save of the same application. Table names a collection kept once
// per application, Yearly one kept for each year of the period. Remap builds on the same fixture
// with seeded initiatives. Some tests install a write fault to see what a refused write leaves
// behind.
class BaseData : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    appID_ = NewAppID();
    // The definition must carry the same id as appID_, because Table and Yearly build collection
    // names from appID_ while the controller works from app_def_.ID.
    toolkit::ObjectId::FromHex(appID_, &app_def_.ID);
    // The period spans two years, both included, so a save has to fill a 2019 and a 2020 copy of
    // each yearly collection.
    app_def_.PeriodFrom = 2019;
    app_def_.PeriodTo = 2020;
  }
  std::string Table(const std::string& base) { return base_->AppTableNameNoKey(appID_, base); }
  std::string Yearly(int year, const std::string& base) { return base_->SCTableNameNoKey(year, appID_, base); }
  static duvev::LifeCycleModel Stage(const std::string& id, const std::string& name, int seq) {
    return duvev::LifeCycleModel{id, name, seq};
  }
  static duvev::ScorecardModel Category(const std::string& id, const std::string& name,
                                        std::vector<std::string> drivers) {
    duvev::ScorecardModel c;
    c.ID = id;
    c.Name = name;
    int seq = 0;
    // Drivers get an empty id and a sequence from 1 in list order: {"a", "b"} gives a sequence 1
    // and b sequence 2. The ids are left to the controller.
    for (const auto& d : drivers) c.BusinessDriver.push_back(duvev::BusinessDriverModel{"", d, ++seq});
    return c;
  }

  std::string appID_;
  ApplicationModel app_def_;
};

TEST_F(BaseData, StagesAreMergedKeepingTheirSubStages) {
  app_def_.LifeCycle = {Stage("", "Idea", 1), Stage("", "Build", 2), Stage("", "Run", 3)};
  // The call returns an error object that tests true when it holds an error, so ASSERT_FALSE means
  // the save went through.
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  EXPECT_EQ(app_def_.LifeCycle[2].ID, "LC3");
  auto rows = Rows(app_, Table("MasterLifeCycle"));
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, std::string> stageNames;  // stage id -> name
  // The map would fold two rows with one id into one entry, which is why the row count is asserted
  // first.
  for (const auto& r : rows) stageNames[r.GetString("Id")] = r.GetString("Name");
  EXPECT_EQ(stageNames, (std::map<std::string, std::string>{{"LC1", "Idea"}, {"LC2", "Build"}, {"LC3", "Run"}}));

  // Another part adds sub-stages to LC2; a reordering save renames it and keeps them.
  auto q = app_->NewQuery()->From(Table("MasterLifeCycle"))->Where(dalven::Eq("Id", "LC2"))->Update();
  // This writes straight to the store, past the controller, and sets sublc only on the row whose
  // Id is LC2.
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"sublc", Value(toolkit::List{Value(M{{"Id", "S1"}, {"Name", "Sub"}})})}})}}));
  q->Close();
  // LC2 now stands first with its id filled in. Were ids given again by position, "Build it" would
  // turn into LC1 and the sub-stages would hang on the wrong stage.
  app_def_.LifeCycle = {Stage("LC2", "Build it", 1), Stage("LC1", "Idea", 2), Stage("LC3", "Run", 3)};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  rows = Rows(app_, Table("MasterLifeCycle"));
  ASSERT_EQ(rows.size(), 3u);
  // Counting the matches makes the test fail when LC2 is gone or doubled, and not only when its
  // values differ.
  int renamed = 0;
  for (const auto& r : rows) {
    if (r.GetString("Id") != "LC2") continue;
    ++renamed;
    EXPECT_EQ(r.GetString("Name"), "Build it");
    EXPECT_EQ(r.GetInt("Seq"), 1);
    // The saved definition sets no sub-stages, so the one in the row survives only if the save
    // merges into the stored row instead of replacing it.
    EXPECT_EQ(r.Get("sublc").Len(), 1u);
  }
  EXPECT_EQ(renamed, 1) << "one row of LC2, kept under its id";

  // An empty list is a real instruction: it removes the stored stages rather than leaving them as
  // they were.
  app_def_.LifeCycle.clear();
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  EXPECT_TRUE(Rows(app_, Table("MasterLifeCycle")).empty());
}

TEST_F(BaseData, PositionalIdsHeldByAnotherEntryAreNotGivenAgain) {
  // The first entry would get LC1 by its position, but the second already holds that id, so the
  // first gets LC2. The ids held anywhere in the list, later entries included, must be known
  // before a new one is given.
  app_def_.LifeCycle = {Stage("", "New", 1), Stage("LC1", "Kept", 2)};
  app_def_.Scorecard = {Category("", "New", {}), Category("TBD1", "Kept", {})};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  EXPECT_EQ(app_def_.LifeCycle[0].ID, "LC2");
  EXPECT_EQ(app_def_.Scorecard[0].ID, "TBD2");
  EXPECT_EQ(Rows(app_, Table("MasterLifeCycle")).size(), 2u);
  EXPECT_EQ(Rows(app_, Yearly(2019, "BusinessDriverL1")).size(), 2u);
}

TEST_F(BaseData, NewCategoryRowNeverReplacesAnotherCategorysRow) {
  // The stored row sits at _id 0, which is also the list position of the new category below.
  // Writing by position alone would overwrite it.
  Insert(app_, Yearly(2019, "BusinessDriverL1"),
         M{{"_id", 0}, {"idx", "TBD9"}, {"name", "Other"}, {"description", "keep me"}, {"seq", 5}});
  app_def_.Scorecard = {Category("", "New", {}), Category("TBD9", "Other renamed", {})};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  auto rows = RowsByID(app_, Yearly(2019, "BusinessDriverL1"));
  ASSERT_EQ(rows.size(), 2u);
  // The stored row is found by its idx, not by list position: TBD9 keeps _id 0 and its
  // description, and the new TBD1 takes the next free _id, 1.
  EXPECT_EQ(rows["0"].GetString("idx"), "TBD9");
  EXPECT_EQ(rows["0"].GetString("name"), "Other renamed");
  EXPECT_EQ(rows["0"].GetString("description"), "keep me");
  EXPECT_EQ(rows["1"].GetString("idx"), "TBD1");
  // The other year had no rows: positions are the ids.
  auto other = RowsByID(app_, Yearly(2020, "BusinessDriverL1"));
  // The same category can thus have a different _id in each year, TBD1 being 1 in 2019 and 0 in
  // 2020. Only idx links the rows across years.
  EXPECT_EQ(other["0"].GetString("idx"), "TBD1");
  EXPECT_EQ(other["1"].GetString("idx"), "TBD9");
}

TEST_F(BaseData, DriverIdsRunOverAllCategoriesAndSummaryRowsAreRebuilt) {
  app_def_.Scorecard = {Category("", "Growth", {"a", "b"}), Category("", "Cost", {"c"})};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  // Numbering does not start again with each category: a is BD1, b is BD2, and c, the first driver
  // of the second category, is BD3.
  EXPECT_EQ(app_def_.Scorecard[1].BusinessDriver[0].ID, "BD3");
  auto y19 = RowsByID(app_, Yearly(2019, "SummaryBusinessDriver"));
  auto y20 = RowsByID(app_, Yearly(2020, "SummaryBusinessDriver"));
  ASSERT_EQ(y19.size(), 3u);
  std::set<std::string> ids19, ids20;
  for (const auto& [id, r] : y19) ids19.insert(id);
  for (const auto& [id, r] : y20) ids20.insert(id);
  // A driver's summary row has the same _id in both years, so the ids are made once per save and
  // not once per year.
  EXPECT_EQ(ids19, ids20);
  for (const auto& [id, r] : y19) {
    EXPECT_EQ(r.GetString("Type"), "Key Enablers");
    if (r.GetString("Id") == "BD3") {
      EXPECT_EQ(r.GetString("Name"), "c");
      EXPECT_EQ(r.GetString("parentid"), "TBD2");
      EXPECT_EQ(r.GetString("parentname"), "Cost");
    }
  }

  // Removing a moves b from BD2 to BD1 and c from BD3 to BD2. Driver ids follow the position even
  // where an entry already holds one, unlike the stage and category ids, which stay with their
  // entry.
  app_def_.Scorecard[0].BusinessDriver.erase(app_def_.Scorecard[0].BusinessDriver.begin());
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  EXPECT_EQ(app_def_.Scorecard[0].BusinessDriver[0].ID, "BD1");
  EXPECT_EQ(app_def_.Scorecard[1].BusinessDriver[0].ID, "BD2");
  for (int year : {2019, 2020}) {
    auto rows = RowsByID(app_, Yearly(year, "SummaryBusinessDriver"));
    ASSERT_EQ(rows.size(), 2u) << year;
    std::map<std::string, std::string> names;  // driver id -> name
    for (const auto& [id, r] : rows) {
      // ids19 serves for both years, since the two id sets were compared as equal above.
      EXPECT_FALSE(ids19.count(id)) << "summary rows are made anew";
      names[r.GetString("Id")] = r.GetString("Name");
    }
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"BD1", "b"}, {"BD2", "c"}})) << year;
  }
}

TEST_F(BaseData, ReversedPeriodTouchesNoYearlyCollectionButFillsIds) {
  Insert(app_, Yearly(2020, "BusinessDriverL1"), M{{"_id", 0}, {"idx", "TBD7"}, {"name", "Old"}});
  Insert(app_, Yearly(2020, "SummaryBusinessDriver"), M{{"_id", "x"}, {"Id", "BD9"}});
  // A period from 2021 to 2020 contains no year, so no yearly collection is cleared or written.
  // The rows seeded in 2020 would show it if one were.
  app_def_.PeriodFrom = 2021;
  app_def_.PeriodTo = 2020;
  app_def_.Scorecard = {Category("", "Growth", {"a"})};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  // Ids are given to the definition itself and do not depend on there being a year to write.
  EXPECT_EQ(app_def_.Scorecard[0].ID, "TBD1");
  EXPECT_EQ(app_def_.Scorecard[0].BusinessDriver[0].ID, "BD1");
  EXPECT_EQ(Rows(app_, Yearly(2020, "BusinessDriverL1")).size(), 1u);
  EXPECT_EQ(Rows(app_, Yearly(2020, "SummaryBusinessDriver")).size(), 1u);
  EXPECT_TRUE(Rows(app_, Yearly(2021, "BusinessDriverL1")).empty());
}

TEST_F(BaseData, SegmentsAndAssignmentsFollowTheirSwitches) {
  Insert(app_, Table("ss_segment"), M{{"_id", "old"}, {"name", "Old"}});
  duvev::SegmentModel seg;
  seg.Name = "Retail";
  duvev::ProductAssignmentModel pa;
  pa.Name = "Cards";
  app_def_.Segment = {seg};
  app_def_.ProductAssignment = {pa};
  // Roles.ProductAssignment alone writes no assignment rows; they appear below once
  // Users.ProductAssignment is on as well. Segments follow Roles.Segment, which is still off here.
  app_def_.UserMetric.Roles.ProductAssignment = true;
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  // The old segment row goes although the switch is off: clearing happens either way, and the
  // switch decides only whether new rows are written.
  EXPECT_TRUE(Rows(app_, Table("ss_segment")).empty());
  EXPECT_TRUE(Rows(app_, Table("ss_product_assignment")).empty());

  app_def_.UserMetric.Roles.Segment = true;
  app_def_.UserMetric.Users.ProductAssignment = true;
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  // The save puts the new id into the definition, and the stored row is looked up under that same
  // id below.
  ASSERT_FALSE(app_def_.Segment[0].ID.IsZero());
  auto segs = RowsByID(app_, Table("ss_segment"));
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[app_def_.Segment[0].ID.Hex()].GetString("name"), "Retail");
  auto pas = RowsByID(app_, Table("ss_product_assignment"));
  ASSERT_EQ(pas.size(), 1u);
  EXPECT_EQ(pas[app_def_.ProductAssignment[0].ID.Hex()].GetString("name"), "Cards");
}

duvev::GeographyModel Geo(const std::string& country, const std::string& code, bool enable) {
  duvev::GeographyModel g;
  g.Country = country;
  g.Country_Abbreviation = code;
  // The texts within one entry differ from each other, so a value copied into the wrong column of
  // the region row shows up.
  g.Region = "Region of " + country;
  g.Region_Abbreviation = "R";
  g.Region_Cluster = "Cluster";
  g.Enable = enable;
  return g;
}

TEST_F(BaseData, RegionRowsComeFromTheGeographyRows) {
  app_def_.Geography = {Geo("Kenya", "KE", true), Geo("Ghana", "GH", false)};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  auto rows = RowsByID(app_, Table("Region"));
  ASSERT_EQ(rows.size(), 2u);
  // A region row shares its _id with the geography entry it comes from.
  const M& ghana = rows[app_def_.Geography[1].ID.Hex()];
  EXPECT_EQ(ghana.GetString("Country"), "Ghana");
  EXPECT_EQ(ghana.GetString("CountryCode"), "GH");
  EXPECT_EQ(ghana.GetString("Major_Region"), "Cluster");
  EXPECT_EQ(ghana.GetString("Region"), "Region of Ghana");
  // The flag is the reverse of Enable: Ghana, with Enable false, is marked deleted, and Kenya is
  // not.
  EXPECT_TRUE(ghana.Get("isdeleted").Bool());
  EXPECT_FALSE(rows[app_def_.Geography[0].ID.Hex()].Get("isdeleted").Bool());
  EXPECT_FALSE(ghana.Has("Region_Abbreviation"));

  app_def_.Geography.erase(app_def_.Geography.begin());
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  // A country taken out of the definition loses its region row altogether. Only a disabled one
  // stays as a row marked deleted.
  EXPECT_EQ(Rows(app_, Table("Region")).size(), 1u);
}

TEST_F(BaseData, FailingRegionWriteLeavesThePreviousRegionRows) {
  app_def_.Geography = {Geo("Kenya", "KE", true), Geo("Ghana", "GH", true)};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  auto before = RowsByID(app_, Table("Region"));
  int writes = 0;
  const std::string table = Table("Region");
  duvev::controllers::ApplicationController::SetWriteFault([&](const std::string& collection, const Value&) {
    // The counter moves only for the region collection, so other writes cannot shift the failure.
    // The first new region row goes in and the second is refused; an empty error lets a write
    // pass.
    if (collection == table && ++writes == 2) return toolkit::Error("region write refused");
    return toolkit::Error();
  });
  ApplicationModel next = app_def_;
  next.Geography = {Geo("Chad", "TD", true), Geo("Mali", "ML", true)};
  auto err = ctl_->preparingBaseDataForApps(next);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "region write refused");
  auto after = RowsByID(app_, Table("Region"));
  // Each earlier row must still be there after the failure, so old rows may be removed only once
  // all new ones are stored. Rows of the failed attempt may remain beside them, which is why the
  // counts are not compared.
  for (const auto& [id, row] : before) EXPECT_TRUE(after.count(id)) << id;
}

TEST_F(BaseData, TagRowsHoldExactlyTheConfiguredTags) {
  Insert(app_, Table("InitiativeTags"), M{{"_id", "stale"}, {"Name", "stale"}});
  duvev::InitiativeTagModel t;
  t.ID = "mine";
  t.Name = "Digital";
  t.Icon = "d.png";
  t.Enable = true;
  app_def_.InitiativeTags = {t};
  ASSERT_FALSE(ctl_->preparingBaseDataForApps(app_def_));
  auto rows = Rows(app_, Table("InitiativeTags"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("name"), "Digital");
  EXPECT_EQ(rows[0].GetString("icon"), "d.png");
  // The id in the definition is not used as the row's _id; a tag row gets one of its own.
  EXPECT_NE(toolkit::ToString(rows[0].Get("_id")), "mine");
}

// ---- tags of initiatives ----

class Remap : public BaseData {
 protected:
  void SeedInitiatives() {
    M all{{"_id", "i1"}, {"InitiativeID", "I-1"}, {"ProjectName", "First"}, {"Milestones", Value(toolkit::List{})}};
    // The first initiative carries all ten flags and the second only Tag1, so the second shows
    // whether flags are written where none were set.
    for (int n = 1; n <= 10; ++n) all.Set("Tag" + std::to_string(n), Value(true));
    Insert(app_, Table("Initiative"), all);
    Insert(app_, Table("Initiative"), M{{"_id", "i2"}, {"InitiativeID", "I-2"}, {"ProjectName", "Plain"},
                                        {"Tag1", Value(true)}});
  }
  void Tags(int n) {
    app_def_.InitiativeTags.clear();
    for (int i = 0; i < n; ++i) {
      duvev::InitiativeTagModel t;
      // The flags go by position: TagN belongs to the Nth configured tag, so only the number of
      // tags matters to these tests.
      t.Name = "T" + std::to_string(i + 1);
      app_def_.InitiativeTags.push_back(t);
    }
  }
};

TEST_F(Remap, FlagsBeyondTheConfiguredTagsAreClearedAndNothingElse) {
  const struct {
    int tags;
    // Three tags clear Tag4 to Tag10, no tags clear all ten, and ten tags clear nothing.
    int lastKept;  // Tag1..lastKept stay true on the first initiative
  } cases[] = {{3, 3}, {0, 0}, {10, 10}};
  for (const auto& c : cases) {
    // Each round inserts i1 and i2 again, so the rows of the round before must go first.
    Clear(app_, Table("Initiative"));
    SeedInitiatives();
    Tags(c.tags);
    ASSERT_FALSE(ctl_->remapInitiativeTags(app_def_)) << c.tags;
    auto rows = RowsByID(app_, Table("Initiative"));
    const M& first = rows["i1"];
    for (int n = 1; n <= 10; ++n)
      EXPECT_EQ(first.Get("Tag" + std::to_string(n)).Bool(), n <= c.lastKept) << c.tags << " Tag" << n;
    EXPECT_EQ(first.GetString("ProjectName"), "First");
    EXPECT_EQ(first.GetString("InitiativeID"), "I-1");
    EXPECT_TRUE(first.Has("Milestones"));
    const M& plain = rows["i2"];
    // The seeded row has four fields, _id included. With no tags its Tag1 turns false but stays a
    // field, and Tag2 to Tag10 must not be added, so the count is 4 in each case.
    EXPECT_EQ(plain.Len(), 4u) << "an initiative without flags to clear is not written";
    EXPECT_EQ(plain.Get("Tag1").Bool(), c.tags >= 1);
  }
}

TEST_F(Remap, FailedWriteIsReturned) {
  SeedInitiatives();
  // Two tags leave Tag3 to Tag10 of the first initiative to clear, so there is a write to refuse.
  // With ten tags nothing would be written and no error could come back.
  Tags(2);
  duvev::controllers::ApplicationController::SetWriteFault(
      [](const std::string&, const Value&) { return toolkit::Error("initiative write refused"); });
  auto err = ctl_->remapInitiativeTags(app_def_);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "initiative write refused");
}

// ---- collection helpers ----

TEST_F(BaseData, ClearTableOnlyWithItsFlag) {
  const std::string table = Table("Scratch");
  Insert(app_, table, M{{"_id", "a"}});
  EXPECT_FALSE(ctl_->isTableEmpty(table));
  // The result is true even when the flag is off and the rows stay, so it does not tell whether
  // anything was removed.
  EXPECT_TRUE(ctl_->clearTable(table, false));
  EXPECT_EQ(Rows(app_, table).size(), 1u);
  EXPECT_TRUE(ctl_->clearTable(table, true));
  EXPECT_TRUE(Rows(app_, table).empty());
  EXPECT_TRUE(ctl_->isTableEmpty(table));
}

}  // namespace
}  // namespace duvev_app_setup_test
