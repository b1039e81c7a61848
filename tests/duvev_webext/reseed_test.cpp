/*
 * Checks how duvev::webext::ReseedCounters sets the counters in ss_sequence to the highest number
 * in use in an application's tables. A test fills the store through the Add helpers, calls Reseed,
 * which returns what was written to stderr, and reads the result back through Counters. The hex id
 * from AddApp ties the data together: it is part of the table names and of the counter names that
 * start with initiative_ and businessmetric_. The failure tests prepare their data in the same way
 * and hand a wrapped connection to Reseed alone.
 */
#include <gtest/gtest.h>

#include <map>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/duv-ev/webext/reseed.h"
#include "fixture.h"
#include "toolkit/object_id.h"

namespace duvev_webext_test {
namespace {

using duvev::controllers::BaseController;
using toolkit::M;
using toolkit::ObjectId;
using toolkit::Value;

class ReseedTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    base_.Ctx = ctx_;
  }

  // A hosted application; a period bound below 0 is left out of the record.
  std::string AddApp(int64_t from, int64_t to) {
    ObjectId id = ObjectId::New();
    M app{{"_id", Value(id)}, {"name", "app"}};
    // 0 counts as a real bound and is stored, so a test that wants no period keys passes -1.
    if (from >= 0) app.Set("periodfrom", from);
    if (to >= 0) app.Set("periodto", to);
    Insert("ss_application", Value(app));
    return id.Hex();
  }
  void AddInitiative(const std::string& appid, const Value& initiativeId) {
    M doc{{"_id", Value(ObjectId::New())}};
    // A nil id leaves the field out of the record altogether instead of storing an empty value.
    if (!initiativeId.IsNil()) doc.Set("InitiativeID", initiativeId);
    Insert("tb_" + appid + "_Initiative", Value(doc));
  }
  void AddDriver(const std::string& appid, int year, int id, const std::vector<std::string>& metricIds) {
    duvev::BusinessDriverL1Model d;
    d.Id = id;
    d.Name = "driver";
    for (const auto& m : metricIds) {
      duvev::BusinessMetric metric;
      metric.Id = m;
      d.BusinessMetric.push_back(metric);
    }
    // The year is part of the table name, so drivers of different years land in different tables;
    // id tells apart records within one year.
    Insert("tb_" + appid + "_" + std::to_string(year) + "_BusinessDriverL1", Value(&d));
  }
  // Returns the record's _id so that a test can tell an updated counter from one that was
  // replaced.
  ObjectId AddCounter(const std::string& name, int64_t last, bool locked) {
    ObjectId id = ObjectId::New();
    Insert("ss_sequence", Value(M{{"_id", Value(id)}, {"collname", name}, {"lastnumber", last}, {"locked", locked}}));
    return id;
  }
  // The stored counters by name; a name stored twice fails the test.
  std::map<std::string, M> Counters() {
    std::map<std::string, M> out;
    for (const M& row : All("ss_sequence")) {
      std::string name = row.GetString("collname");
      // The map holds one row per name and a later row would silently replace an earlier one, so
      // duplicates have to be noticed here.
      EXPECT_EQ(out.count(name), 0u) << "counter stored twice: " << name;
      out[name] = row;
    }
    return out;
  }
  std::string Reseed(const dalven::ConnectionPtr& conn) {
    Capture err(2);
    duvev::webext::ReseedCounters(base_, conn);
    return err.Stop();
  }

  BaseController base_;
};

// The readable ids are 3 and 7, so 20 must drop to 7; the text that is no number and the record
// without an id must neither count nor stop the run.
TEST_F(ReseedTest, AStoredCounterAboveTheHighestIsLoweredKeepingItsRecordAndLock) {
  std::string app = AddApp(2020, 2020);
  AddInitiative(app, Value("3"));
  AddInitiative(app, Value("7"));
  AddInitiative(app, Value("not a number"));
  AddInitiative(app, Value());
  ObjectId id = AddCounter("initiative_" + app, 20, true);

  EXPECT_EQ(Reseed(conn_), "");
  auto counters = Counters();
  ASSERT_EQ(counters.count("initiative_" + app), 1u);
  const M& c = counters["initiative_" + app];
  EXPECT_EQ(c.GetInt("lastnumber"), 7);
  EXPECT_EQ(c.Get("_id").AsObjectId(), id);
  // Find is tested before it is dereferenced, so a lost lock field fails the comparison instead of
  // crashing.
  EXPECT_EQ(c.Find("locked") && c.Find("locked")->Bool(), true);
}

// No initiative or driver is added, so there is no number to find and the old 5 and 9 must not
// survive.
TEST_F(ReseedTest, AnEmptyOrMissingTableGivesZero) {
  std::string app = AddApp(2020, 2021);
  AddCounter("initiative_" + app, 5, false);
  AddCounter("businessmetric_" + app, 9, false);
  Reseed(conn_);
  auto counters = Counters();
  EXPECT_EQ(counters["initiative_" + app].GetInt("lastnumber"), 0);
  EXPECT_EQ(counters["businessmetric_" + app].GetInt("lastnumber"), 0);
}

// The first application has BM4 in year 0 and BM40 in 2020; a result of 4 shows that 2020 was not
// read. The second has no driver table at all, so its 3 becomes 0.
TEST_F(ReseedTest, WithoutPeriodKeysOnlyYearZeroIsRead) {
  std::string withYearZero = AddApp(-1, -1);
  AddDriver(withYearZero, 0, 1, {"BM4"});
  AddDriver(withYearZero, 2020, 1, {"BM40"});
  std::string without = AddApp(-1, -1);
  AddCounter("businessmetric_" + without, 3, false);
  Reseed(conn_);
  auto counters = Counters();
  EXPECT_EQ(counters["businessmetric_" + withYearZero].GetInt("lastnumber"), 4);
  EXPECT_EQ(counters["businessmetric_" + without].GetInt("lastnumber"), 0);
}

// The first BM is removed wherever it stands and the rest must be a number: 1BM2 becomes 12, while
// BMBM5 leaves BM5 and counts as 0. Each id gets its own application, because a shared one would
// show the highest number alone.
TEST_F(ReseedTest, KeyMetricIdsCountWithoutTheirFirstBM) {
  const struct {
    const char* id;
    int64_t number;
  } cases[] = {{"BM12", 12}, {"12", 12}, {"BM", 0}, {"BMx", 0}, {"1BM2", 12}, {"BMBM5", 0}, {"", 0}};
  std::vector<std::string> apps;
  for (const auto& c : cases) {
    apps.push_back(AddApp(2020, 2020));
    AddDriver(apps.back(), 2020, 1, {c.id});
  }
  Reseed(conn_);
  auto counters = Counters();
  for (size_t i = 0; i < apps.size(); ++i)
    EXPECT_EQ(counters["businessmetric_" + apps[i]].GetInt("lastnumber"), cases[i].number) << cases[i].id;
}

// Both ends of the period belong to it: 2020 and 2021 hold 3, 15, 7 and 9, while 99 and 98 lie
// just outside. The comparison is by number, since as text BM9 would beat BM15.
TEST_F(ReseedTest, TheHighestKeyMetricIsTakenOverEveryRecordOfTheYearsOfThePeriod) {
  std::string app = AddApp(2020, 2021);
  AddDriver(app, 2019, 1, {"BM99"});
  AddDriver(app, 2020, 1, {"BM3", "BM15"});
  AddDriver(app, 2020, 2, {"BM7"});
  AddDriver(app, 2021, 1, {"BM9"});
  AddDriver(app, 2022, 1, {"BM98"});
  // A period that ends before it starts covers no year, so BM5 is not read and the counter goes
  // from 8 to 0.
  std::string reversed = AddApp(2021, 2020);
  AddDriver(reversed, 2020, 1, {"BM5"});
  AddCounter("businessmetric_" + reversed, 8, false);
  Reseed(conn_);
  auto counters = Counters();
  EXPECT_EQ(counters["businessmetric_" + app].GetInt("lastnumber"), 15);
  EXPECT_EQ(counters["businessmetric_" + reversed].GetInt("lastnumber"), 0);
}

TEST_F(ReseedTest, AMissingCounterRecordIsCreatedUnlocked) {
  std::string app = AddApp(2020, 2020);
  AddInitiative(app, Value("41"));
  AddDriver(app, 2020, 1, {"BM6"});
  Reseed(conn_);
  auto counters = Counters();
  ASSERT_EQ(counters.size(), 2u);
  for (const auto& [name, number] : std::map<std::string, int64_t>{{"initiative_" + app, 41}, {"businessmetric_" + app, 6}}) {
    const M& c = counters[name];
    EXPECT_EQ(c.GetInt("lastnumber"), number) << name;
    EXPECT_TRUE(c.Has("locked")) << name;
    EXPECT_FALSE(c.Find("locked")->Bool()) << name;
    EXPECT_FALSE(c.Get("_id").AsObjectId().IsZero()) << name;
  }
  // Two records created in the same run must not share an _id.
  EXPECT_NE(counters["initiative_" + app].Get("_id").AsObjectId(),
            counters["businessmetric_" + app].Get("_id").AsObjectId());
}

// The 2020 drivers can be read and hold BM2, but 2021 fails, so the metric counter must stay at
// 30: a highest number from part of the years could be too low. The second application shows that
// the run goes on after a failure.
TEST_F(ReseedTest, AFailedReadOfATableLeavesItsCounterAsStored) {
  std::string failing = AddApp(2020, 2021);
  AddInitiative(failing, Value("2"));
  AddDriver(failing, 2020, 1, {"BM2"});
  AddCounter("initiative_" + failing, 20, false);
  AddCounter("businessmetric_" + failing, 30, false);
  std::string healthy = AddApp(2020, 2020);
  AddInitiative(healthy, Value("5"));
  AddCounter("initiative_" + healthy, 50, false);

  std::string log = Reseed(FailingReads(
      conn_, {"tb_" + failing + "_Initiative", "tb_" + failing + "_2021_BusinessDriverL1"}));
  auto counters = Counters();
  EXPECT_EQ(counters["initiative_" + failing].GetInt("lastnumber"), 20);
  EXPECT_EQ(counters["businessmetric_" + failing].GetInt("lastnumber"), 30);
  EXPECT_EQ(counters["initiative_" + healthy].GetInt("lastnumber"), 5);
  EXPECT_NE(log.find(" injected read failure of tb_" + failing + "_Initiative\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" injected read failure of tb_" + failing + "_2021_BusinessDriverL1\n"), std::string::npos) << log;
}

// A failed read must not be taken for a missing counter. A second record of the same name is
// caught inside Counters, and the size of 1 also rules out a new businessmetric_ counter.
TEST_F(ReseedTest, AFailedReadOfTheCountersCreatesNoSecondRecord) {
  std::string app = AddApp(2020, 2020);
  AddInitiative(app, Value("2"));
  AddCounter("initiative_" + app, 20, false);
  std::string log = Reseed(FailingReads(conn_, {"ss_sequence"}));
  auto counters = Counters();
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(counters["initiative_" + app].GetInt("lastnumber"), 20);
  EXPECT_NE(log.find("injected read failure of ss_sequence"), std::string::npos) << log;
}

TEST_F(ReseedTest, AFailedReadOfTheApplicationsChangesNothing) {
  std::string app = AddApp(2020, 2020);
  AddInitiative(app, Value("2"));
  std::string log = Reseed(FailingReads(conn_, {"ss_application"}));
  EXPECT_TRUE(Counters().empty());
  EXPECT_NE(log.find("injected read failure of ss_application"), std::string::npos) << log;
}

TEST_F(ReseedTest, AQueryWithoutACursorIsLoggedAndChangesNothing) {
  std::string app = AddApp(2020, 2020);
  AddInitiative(app, Value("2"));
  AddCounter("initiative_" + app, 20, false);
  // ss_sequence is listed as well, so no metric counter may appear although the driver table is
  // not listed.
  std::string log = Reseed(CursorlessReads(conn_, {"tb_" + app + "_Initiative", "ss_sequence"}));
  auto counters = Counters();
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_EQ(counters["initiative_" + app].GetInt("lastnumber"), 20);
  EXPECT_NE(log.find("No cursor"), std::string::npos) << log;
}

}  // namespace
}  // namespace duvev_webext_test
