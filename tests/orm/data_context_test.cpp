// The object mapper against the embedded store: hooks and their order, reads, writes and their errors.
#include "orm/data_context.h"

#include <string>
#include <vector>

#include "store_fixture.h"
#include "toolkit/json.h"

namespace ormtest {

// Fields without a bson tag are stored under their lower-cased names, so conditions and orders name
// "rank" and "name".
struct Region : orm::ModelBase {
  std::string ID;
  std::string Name;
  int Rank = 0;
  std::string TableName() const override { return "Region"; }
  toolkit::Value RecordID() override { return ID; }
};
// The tag stores ID under "_id", the key the store identifies records by; by the naming rule above
// it would otherwise be stored as "id".
PXQ_RECORD_EMBED(ormtest, Region, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Name)(Rank))

// A model whose hooks do what the test asks and record the order they ran in.
struct Hooked : orm::ModelBase {
  std::string ID;
  std::string Name;

  bool nilWhenEmpty = true;  // RecordID gives nil (not "") while ID is empty
  // An empty text switches the matching action off, so a default Hooked has hooks that only record
  // their calls.
  std::string prepareTo, preSaveTo, preSaveErr, postSaveErr;
  std::vector<std::string> calls;

  std::string TableName() const override { return "Hooked"; }
  toolkit::Value RecordID() override {
    calls.push_back("RecordID");
    // Nil and empty text differ for Save: nil means there is no id and makes it call PrepareID,
    // while "" counts as an id and goes straight to PreSave.
    if (ID.empty() && nilWhenEmpty) return {};
    return ID;
  }
  toolkit::Value PrepareID() override {
    calls.push_back("PrepareID");
    if (!prepareTo.empty()) ID = prepareTo;
    // The nil result doesn't stop a save that prepareTo has given an id: Save asks RecordID again
    // afterwards and takes the id from there.
    return {};
  }
  toolkit::Error PreSave() override {
    calls.push_back("PreSave");
    if (!preSaveErr.empty()) return toolkit::Error(preSaveErr);
    // Only an empty ID is filled, so a model saved twice keeps the id of its first save.
    if (ID.empty() && !preSaveTo.empty()) ID = preSaveTo;
    return {};
  }
  toolkit::Error PostSave() override {
    calls.push_back("PostSave");
    if (!postSaveErr.empty()) return toolkit::Error(postSaveErr);
    return {};
  }
};
// Only ID and Name are registered; the switches and the call list are test state and no part of
// the record.
PXQ_RECORD_EMBED(ormtest, Hooked, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Name))

// ModelBase's own RecordID, found through the link NewModel sets.
struct Plain : orm::ModelBase {
  std::string Id;
  std::string TableName() const override { return "Plain"; }
};
PXQ_RECORD_EMBED(ormtest, Plain, (orm::ModelBase), (Id))

namespace {

using toolkit::M;
using toolkit::Value;
using Calls = std::vector<std::string>;

class DataContextTest : public StoreTest {
 protected:
  // The base SetUp runs first because the context is built on conn_, which belongs to the base
  // fixture.
  void SetUp() override {
    StoreTest::SetUp();
    ctx_ = orm::New(conn_);
  }
  // Stores r1 to rn, each with a rank equal to its number, so tests can work out ids from ranks. A
  // failed ASSERT here leaves only this helper, and the calling test goes on.
  void SeedRegions(int n) {
    for (int i = 1; i <= n; ++i) {
      Region r;
      r.ID = "r" + std::to_string(i);
      r.Name = "Region " + std::to_string(i);
      r.Rank = i;
      ASSERT_FALSE(ctx_->Insert(r));
    }
  }
  // The empty Region only tells the mapper which collection to read. A failed Find is recorded and
  // gives an empty list, so the caller's comparison still runs without touching a null cursor. The
  // count 0 given to Fetch sets no bound: the first case of FindSettings gets all seven records
  // this way.
  std::vector<Region> FindAll(const M& settings) {
    auto [cur, err] = ctx_->Find(Region{}, settings);
    EXPECT_FALSE(err) << err.Text();
    std::vector<Region> out;
    if (!cur) return out;
    EXPECT_FALSE(cur->Fetch(&out, 0, true));
    return out;
  }
  std::shared_ptr<orm::DataContext> ctx_;
};

TEST_F(DataContextTest, SaveRunsTheHooksInOrderAndStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    bool nilWhenEmpty;
    std::string prepareTo, preSaveTo, preSaveErr, postSaveErr;
    std::string wantErr;  // exact text, or a prefix ending in "] " for the driver's own text
    Calls wantCalls;
    std::string wantStoredId;  // empty: nothing stored
  };
  // The call lists trace the path through Save: RecordID, then PrepareID and RecordID again if the
  // first answer was nil, then PreSave, the write and PostSave. A failure ends the path where it
  // happens. A PostSave error therefore comes with a stored record (p3), while an id the driver
  // refuses shows PreSave but no PostSave.
  std::vector<Case> cases = {
      {"no id after PrepareID",
       true,
       "",
       "",
       "",
       "",
       "[quenmar.orm.DataContext.Save] No ID",
       {"RecordID", "PrepareID", "RecordID"},
       ""},
      {"PrepareID sets the id",
       true,
       "p1",
       "",
       "",
       "",
       "",
       {"RecordID", "PrepareID", "RecordID", "PreSave", "PostSave"},
       "p1"},
      {"empty text id skips PrepareID, PreSave gives the id",
       false,
       "",
       "s1",
       "",
       "",
       "",
       {"RecordID", "PreSave", "PostSave"},
       "s1"},
      {"PreSave refuses",
       true,
       "p2",
       "",
       "duplicate name",
       "",
       "[quenmar.orm.DataContext.Hooked.PreSave] duplicate name",
       {"RecordID", "PrepareID", "RecordID", "PreSave"},
       ""},
      {"PostSave fails after the write",
       true,
       "p3",
       "",
       "",
       "late",
       "[quenmar.orm.DataContext.Hooked,PostSave] late",
       {"RecordID", "PrepareID", "RecordID", "PreSave", "PostSave"},
       "p3"},
      {"empty text id reaches the driver",
       false,
       "",
       "",
       "",
       "",
       "[quenmar.orm.DataContext.Save] ",
       {"RecordID", "PreSave"},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A null filter removes every record, so the counts below see only what the current case
    // stored.
    ASSERT_FALSE(ctx_->DeleteMany(Hooked{}, nullptr));
    Hooked h;
    h.Name = c.name;
    h.nilWhenEmpty = c.nilWhenEmpty;
    h.prepareTo = c.prepareTo;
    h.preSaveTo = c.preSaveTo;
    h.preSaveErr = c.preSaveErr;
    h.postSaveErr = c.postSaveErr;
    toolkit::Error err = ctx_->Save(h);
    // The empty text must be ruled out first, because back() on an empty string is undefined.
    if (c.wantErr.empty()) {
      EXPECT_FALSE(err) << err.Text();
    } else if (c.wantErr.back() == ' ') {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. The size check after it requires that some text of the driver follows the prefix.
      EXPECT_EQ(err.Text().rfind(c.wantErr, 0), 0u) << err.Text();
      EXPECT_GT(err.Text().size(), c.wantErr.size());
    } else {
      EXPECT_EQ(err.Text(), c.wantErr);
    }
    EXPECT_EQ(h.calls, c.wantCalls);
    if (c.wantStoredId.empty()) {
      EXPECT_EQ(Stored("Hooked"), 0);
    } else {
      Hooked back;
      back.nilWhenEmpty = false;
      // Reading by the expected id shows which hook's id the record was stored under, which the
      // count alone would not.
      ASSERT_FALSE(ctx_->GetById(back, c.wantStoredId));
      EXPECT_EQ(back.Name, c.name);
    }
  }
}

TEST_F(DataContextTest, SecondSaveReplacesTheRecordItStored) {
  Hooked h;
  // With nil, the first Save would stop at "No ID" before PreSave could give the id "n1".
  h.nilWhenEmpty = false;
  h.preSaveTo = "n1";
  h.Name = "first";
  ASSERT_FALSE(ctx_->Save(h));
  EXPECT_EQ(h.ID, "n1");
  h.Name = "second";
  // ID now holds "n1", so PreSave leaves it alone and the write hits the same record: the count
  // stays 1 and the name changes.
  ASSERT_FALSE(ctx_->Save(h));
  EXPECT_EQ(Stored("Hooked"), 1);
  Hooked back;
  ASSERT_FALSE(ctx_->GetById(back, "n1"));
  EXPECT_EQ(back.Name, "second");
}

TEST_F(DataContextTest, GetOfAMissingIdFailsAndLeavesTheModel) {
  SeedRegions(2);
  Region r;
  // No seeded record has these values, so even a partly filled model would show.
  r.ID = "keep";
  r.Name = "unchanged";
  r.Rank = 42;
  toolkit::Error err = ctx_->GetById(r, "nope");
  ASSERT_TRUE(err);
  // The error names Get although the test calls GetById, so callers that match on the text must
  // expect that prefix.
  EXPECT_EQ(err.Text().rfind("[quenmar.orm.DataContext.Get] ", 0), 0u) << err.Text();
  EXPECT_TRUE(err.Text().ends_with("Not found")) << err.Text();
  EXPECT_EQ(r.ID, "keep");
  EXPECT_EQ(r.Name, "unchanged");
  EXPECT_EQ(r.Rank, 42);
}

TEST_F(DataContextTest, GetFillsTheModel) {
  SeedRegions(3);
  Region r;
  ASSERT_FALSE(ctx_->GetById(&r, "r2"));
  EXPECT_EQ(r.Name, "Region 2");
  EXPECT_EQ(r.Rank, 2);
  // Ranks 2 and 3 pass the filter and "-rank" sorts downwards, so the first record is r3;
  // ascending order would give r2.
  Region top;
  ASSERT_FALSE(
      ctx_->Get(top, M{{"where", Value(dalven::Gte("rank", 2))}, {"order", Value(std::vector<std::string>{"-rank"})}}));
  EXPECT_EQ(top.ID, "r3");
  // A "where" that is not a filter is refused instead of reading the first record.
  Region none;
  EXPECT_EQ(ctx_->Get(none, M{{"where", "Rank > 2"}}).Text(),
            "[quenmar.orm.DataContext.Get] Setting where is not a filter");
  EXPECT_TRUE(none.ID.empty());
}

TEST_F(DataContextTest, FindSettings) {
  SeedRegions(7);
  struct Case {
    const char* name;
    M settings;
    std::vector<std::string> wantIds;
  };
  // Cases that expect several records set an order, since the list is compared position by
  // position. Sorting comes first, then skip, then limit: "-rank" gives r7, r6, r5, r4 and so on,
  // skip 2 drops r7 and r6, and limit 2 leaves r5 and r4.
  std::vector<Case> cases = {
      {"skip 0 and limit 0 add nothing",
       M{{"skip", 0}, {"limit", 0}, {"order", Value(std::vector<std::string>{"rank"})}},
       {"r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
      {"limit 5", M{{"limit", 5}, {"order", Value(std::vector<std::string>{"rank"})}}, {"r1", "r2", "r3", "r4", "r5"}},
      {"skip and limit",
       M{{"skip", 2}, {"limit", 2}, {"order", Value(std::vector<std::string>{"-rank"})}},
       {"r5", "r4"}},
      {"where",
       M{{"where", Value(dalven::Lt("rank", 3))}, {"order", Value(std::vector<std::string>{"rank"})}},
       {"r1", "r2"}},
      {"empty order list",
       M{{"where", Value(dalven::Eq("rank", 4))}, {"order", Value(std::vector<std::string>{})}},
       {"r4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const auto& r : FindAll(c.settings)) ids.push_back(r.ID);
    EXPECT_EQ(ids, c.wantIds);
  }
}

TEST_F(DataContextTest, FindSelectSplitsAtCommas) {
  SeedRegions(1);
  // The list uses the stored, lower-cased names. Taken as one key, "name,rank" would match no
  // field and both values would come back empty.
  auto rows = FindAll(M{{"select", "name,rank"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Name, "Region 1");
  EXPECT_EQ(rows[0].Rank, 1);
  // A setting of the wrong type is an error of Find itself, not silently ignored.
  auto [cur, err] = ctx_->Find(Region{}, M{{"select", 5}});
  EXPECT_EQ(err.Text(), "[quenmar.orm.DataContext.Find] Setting select is not a text");
}

TEST_F(DataContextTest, DeleteAndDeleteMany) {
  SeedRegions(5);
  // Delete needs only the id; name and rank are left at their defaults and don't have to match the
  // stored record.
  Region r3;
  r3.ID = "r3";
  ASSERT_FALSE(ctx_->Delete(r3));
  EXPECT_EQ(Stored("Region"), 4);
  // A record that is not stored: the driver's error, nothing removed.
  Region ghost;
  ghost.ID = "ghost";
  EXPECT_TRUE(ctx_->Delete(ghost));
  EXPECT_EQ(Stored("Region"), 4);
  // A model without an id names no record.
  Region noId;
  // Region's RecordID gives an empty text here, not nil, and Delete refuses that itself, whereas
  // Save passes an empty text on to the driver.
  EXPECT_EQ(ctx_->Delete(noId).Text(), "[quenmar.orm.DataContext.Delete] No ID");
  EXPECT_EQ(Stored("Region"), 4);

  // With r3 gone, ranks 1, 2, 4 and 5 are left, so this removes r4 and r5.
  ASSERT_FALSE(ctx_->DeleteMany(Region{}, dalven::Gte("rank", 4)));
  EXPECT_EQ(Stored("Region"), 2);
  ASSERT_FALSE(ctx_->DeleteMany(Region{}, nullptr));
  EXPECT_EQ(Stored("Region"), 0);
}

TEST_F(DataContextTest, InsertBulkAndInsertOut) {
  EXPECT_EQ(ctx_->InsertBulk(std::vector<Region>{}).Text(), "[quenmar.orm.DataContext.InsertBulk] No Data");
  std::vector<Region> many(3);
  // Each record needs its own id, as the store refuses a second record with the same one.
  for (int i = 0; i < 3; ++i) many[i].ID = "b" + std::to_string(i);
  toolkit::Error err = ctx_->InsertBulk(many);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Stored("Region"), 3);
  auto [n, oerr] = ctx_->InsertOut(many[0]);
  EXPECT_EQ(n, 0);
  // The text is searched for as a part, so the test doesn't depend on what stands around it.
  EXPECT_NE(oerr.Text().find("Method is not yet implemented"), std::string::npos) << oerr.Text();
}

TEST_F(DataContextTest, InsertNeedsNoIdAndRunsNoHook) {
  Hooked h;
  h.ID = "i1";
  // This would make the insert fail if PreSave ran. The empty call list below also shows that
  // Insert doesn't ask RecordID for the id.
  h.preSaveErr = "never";
  ASSERT_FALSE(ctx_->Insert(h));
  EXPECT_TRUE(h.calls.empty());
  EXPECT_EQ(Stored("Hooked"), 1);
  EXPECT_TRUE(ctx_->Insert(h));  // the same id twice: the store refuses
}

TEST_F(DataContextTest, PoolingAndModelLink) {
  EXPECT_FALSE(ctx_->Pooling());
  // SetPooling returns the context, so calls can be chained. The insert and read that follow check
  // that the context still works with pooling on.
  EXPECT_TRUE(ctx_->SetPooling(true).Pooling());
  SeedRegions(1);
  Region r;
  ASSERT_FALSE(ctx_->GetById(r, "r1"));

  Plain p;
  p.Id = "x";
  EXPECT_TRUE(p.RecordID().IsAbsent());  // not linked
  ctx_->NewModel(p);
  EXPECT_EQ(p.LinkedModel(), &p);
  EXPECT_EQ(p.RecordID().Str(), "x");
  // A link carried over by the copy would still point at p, not at the copy, and would dangle once
  // p was gone.
  Plain copy = p;  // a copy is a new model, not linked to the first
  EXPECT_EQ(copy.LinkedModel(), nullptr);
  // The link is not stored.
  EXPECT_EQ(toolkit::Jsonify(Value(p)), R"({"Id":"x"})");
}

}  // namespace
}  // namespace ormtest
