// The support operations of the extract run: store actions outside the data layer (embedded store and
// wire front), the raw collection reset, the clearing of the watched folder, extract dates and the
// fixed tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dalven/query.h"
#include "toolkit/json.h"
#include "extract_fixture.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev::controllers::kCalendarDateLayout;
using duvev::controllers::TextMap;
using duvev_controllers_test::Capture;
using toolkit::M;
using toolkit::Value;

// Adds two helpers that take the controller as an argument, so one sequence of steps can run on
// the embedded store, through the wire front or against a refused connection.
class Support : public ExtractTest {
 protected:
  // Opens and closes a connection of its own for each document. The ASSERT returns from this
  // helper alone, so a test goes on after a failed insert and its later counts fail too.
  static void InsertVia(const BaseController& b, const std::string& table, const M& doc) {
    auto [conn, err] = b.PrepareConnection();
    ASSERT_FALSE(err) << err.Text();
    auto q = conn->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    conn->Close();
  }
  // Calls MgoQuery with its other arguments empty and passes on the pair it returns, the count
  // first and the error second.
  static std::pair<int64_t, toolkit::Error> Act(const BaseController& b, const std::string& table,
                                                const std::string& action, const M& where = M()) {
    return b.MgoQuery(table, action, {}, "", "", where);
  }
};

TEST_F(Support, StoreActionsOnTheEmbeddedStoreAndThroughTheWireFront) {
  // Both passes use the same collection names. The drop near the end leaves mq_books gone, so the
  // second pass counts from zero even if both controllers reach the same data.
  for (const BaseController& b : {*base_, WireBase()}) {
    const std::string where = b.Host;
    auto [n0, missing] = Act(b, "mq_missing", "DropCollection");
    // A drop reports a missing collection as an error, while the count on the same missing
    // collection is 0 without one.
    EXPECT_EQ(missing.Text(), "ns not found") << where;
    auto [c0, cerr0] = Act(b, "mq_missing", "FindUseWhere");
    EXPECT_EQ(c0, 0) << where;
    EXPECT_FALSE(cerr0) << where;

    // Two of the three documents share k = b, so the empty filter counts 3, the filter on b counts
    // 2 and the filter on zz counts 0.
    for (const char* k : {"a", "b", "b"}) InsertVia(b, "mq_books", M{{"k", k}});
    struct Count {
      M where;
      int64_t want;
    };
    for (const Count& c : {Count{M(), 3}, Count{M{{"k", "b"}}, 2}, Count{M{{"k", "zz"}}, 0}}) {
      auto [n, err] = Act(b, "mq_books", "FindUseWhere", c.where);
      EXPECT_FALSE(err) << where;
      EXPECT_EQ(n, c.want) << where << " " << toolkit::Jsonify(Value(c.where));
    }
    // Other texts do nothing and fail nothing.
    for (const char* other : {"findusewhere", "dropcollection", "Rename", ""}) {
      auto [n, err] = Act(b, "mq_books", other);
      EXPECT_FALSE(err) << where << " " << other;
      EXPECT_EQ(n, 0) << other;
    }
    // Still 3 documents: the lower-case "dropcollection" above was not taken for the real action,
    // as action names are matched by case.
    EXPECT_EQ(Act(b, "mq_books", "FindUseWhere").first, 3) << where;

    auto [nd, dropped] = Act(b, "mq_books", "DropCollection");
    EXPECT_FALSE(dropped) << where << " " << dropped.Text();
    EXPECT_EQ(Act(b, "mq_books", "FindUseWhere").first, 0) << where;
    // A count of 0 cannot tell an emptied collection from a dropped one. The second drop failing
    // with "ns not found" shows that the collection itself went.
    EXPECT_EQ(Act(b, "mq_books", "DropCollection").second.Text(), "ns not found") << where;
  }
}

TEST_F(Support, ARefusedConnectionFailsEveryAction) {
  const BaseController refused = RefusedBase();
  // "Other" does nothing and succeeds on a working store, yet here it must fail as well: a refused
  // connection is reported whatever the action text is.
  for (const char* action : {"DropCollection", "FindUseWhere", "Other"}) {
    auto [n, err] = Act(refused, "mq_any", action);
    EXPECT_TRUE(err) << action;
    EXPECT_EQ(n, 0) << action;
  }
}

TEST_F(Support, TheRawResetDropsWhatIsThereAndStopsAtAnyOtherFailure) {
  const TextMap raw{{"core", "RawCoreExtract"}, {"risk", "RawRisk"}, {"country", "RawImpactedCountry"},
                    {"milestone", "RawMilestones"}};
  // Leftovers of earlier tests go first, so the next call meets four missing collections. Their
  // "ns not found" must not count as a failure of the reset.
  for (const auto& [k, table] : raw) Drop(table);
  EXPECT_FALSE(base_->DropAllRawTable(raw));  // none present
  for (const auto& [k, table] : raw) Insert(table, M{{"n", 1}});
  // A collection outside the map, to show that the reset drops the map's values and nothing else.
  Insert("tb_other", M{{"n", 1}});
  EXPECT_FALSE(base_->DropAllRawTable(raw));
  for (const auto& [k, table] : raw) EXPECT_TRUE(Stored(table).empty()) << table;
  EXPECT_EQ(Stored("tb_other").size(), 1u);
  // An empty map succeeds and drops nothing; it does not stand for all collections.
  EXPECT_FALSE(base_->DropAllRawTable({}));
  EXPECT_EQ(Stored("tb_other").size(), 1u);

  const BaseController refused = RefusedBase();
  Capture out(1);
  toolkit::Error err = refused.DropAllRawTable(raw);
  std::string printed = out.Stop();
  ASSERT_TRUE(err);
  // Each of the four tables would fail on the refused store. One printed line in all shows that
  // the reset stopped at the first failure.
  EXPECT_EQ(printed, "??? " + err.Text() + "\n");
}

TEST_F(Support, RemovingTheFolderEntriesAndTheLock) {
  namespace fs = std::filesystem;
  auto exists = [&](const std::string& name) { return fs::exists(Folder() + "/" + name); };
  WriteFile("a.txt", "a");
  WriteFile("b.txt", "b");
  WriteFile("DoNotBotherMe.lock", "");
  {
    Capture out(1);
    // The listing is empty, so the lock is the one thing removed. Files are taken from the names
    // passed in, not from what the folder holds.
    EXPECT_FALSE(base_->RemoveFiles({}, Folder()));
    EXPECT_EQ(out.Stop(), ">>Process Done, Removing Files now ...\n");
  }
  EXPECT_FALSE(exists("DoNotBotherMe.lock"));
  EXPECT_TRUE(exists("a.txt"));
  EXPECT_TRUE(exists("b.txt"));
  // The lock is gone already: its removal fails.
  EXPECT_TRUE(base_->RemoveFiles({}, Folder()));

  // Folders in the listing, one holding a file and one empty, and a link to a file outside: the folders
  // are named and left alone, the files, the link (not its target) and the lock go.
  fs::create_directory(Folder() + "/sub");
  fs::create_directory(Folder() + "/empty");
  WriteFile("sub/inner.txt", "i");
  WriteFile("DoNotBotherMe.lock", "");
  fs::create_symlink(Folder() + "/sub/inner.txt", Folder() + "/link.csv");
  {
    Capture out(1);
    // The folder is passed with a trailing "//.", but the messages show it tidied, as in Folder()
    // + "/empty". They follow the order of the listing, and b.txt, after the folder sub, is still
    // removed.
    EXPECT_FALSE(base_->RemoveFiles({"a.txt", "empty", "link.csv", "sub", "b.txt"}, Folder() + "//."));
    EXPECT_EQ(out.Stop(), ">>Process Done, Removing Files now ...\n"
                          "Not a file, left in the extract folder : " + Folder() + "/empty\n"
                          "Not a file, left in the extract folder : " + Folder() + "/sub\n");
  }
  EXPECT_FALSE(exists("a.txt"));
  EXPECT_FALSE(exists("b.txt"));
  // fs::exists follows links and would also answer false for a link left dangling, so the link
  // itself is asked for.
  EXPECT_FALSE(fs::is_symlink(Folder() + "/link.csv"));
  EXPECT_TRUE(exists("sub/inner.txt"));
  EXPECT_TRUE(exists("empty"));
  EXPECT_FALSE(exists("DoNotBotherMe.lock"));
}

TEST_F(Support, DatesOfTheExtracts) {
  struct Case {
    std::string text;
    toolkit::Time want;
  };
  const toolkit::Time zero;
  // The results agree with reading the first ten characters as a strict date: "2019-03-05 23:59"
  // gives 5 March at midnight, while "2019-3-5 10:00" would be cut to "2019-3-5 1" and gives the
  // zero time. 30 February is refused and not carried over into March.
  for (const Case& c : {Case{"", zero}, Case{"2019-03-0", zero}, Case{"05-03-2019", zero}, Case{"2019-3-5", zero},
                        Case{"2019-3-5 10:00", zero}, Case{"2019/03/05", zero}, Case{"2019-02-30", zero},
                        Case{"2019-03-05", toolkit::Time::Date(2019, 3, 5)},
                        Case{"2019-03-05T10:00:00", toolkit::Time::Date(2019, 3, 5)},
                        Case{"2019-03-05 23:59", toolkit::Time::Date(2019, 3, 5)},
                        Case{"2020-02-29", toolkit::Time::Date(2020, 2, 29)}}) {
    toolkit::Time got = base_->DateByFormat(c.text, kCalendarDateLayout);
    // Compared as text down to the nanosecond, so a time of day that slipped through would show,
    // and a failure prints both values.
    EXPECT_EQ(got.RFC3339Nano(), c.want.RFC3339Nano()) << "\"" << c.text << "\"";
    EXPECT_EQ(got.Offset(), 0) << c.text;
  }
}

TEST_F(Support, EachCallGivesAFreshTable) {
  TextMap risk = base_->MappingRiskIssue();
  EXPECT_EQ(risk.size(), 8u);
  EXPECT_EQ(risk.at("cancelled"), "Canceled");
  // The change stays in this map: the next call must still answer "High".
  risk["HIGH"] = "changed";
  EXPECT_EQ(base_->MappingRiskIssue().at("HIGH"), "High");
  EXPECT_EQ(base_->MappingMilestone(), (TextMap{{"Started", "Started"}, {"C", "Completed"}, {"Not Started", "Not Started"}}));
  // The leading digit makes the values sort as text in the order red, amber, green; the bare words
  // would sort amber, green, red.
  EXPECT_EQ(base_->MappingProjectStatus(), (TextMap{{"red", "1red"}, {"amber", "2amber"}, {"green", "3green"}}));
}

}  // namespace
}  // namespace duvev_extract_test
