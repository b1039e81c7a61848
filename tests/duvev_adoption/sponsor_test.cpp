// The sponsor master over HTTP: listing, creating, renaming, deleting, rights and audit entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"

namespace duvev_adoption_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;

// The collection that SetUp empties, and the one whose writes the failure test makes fail.
const std::string kSponsors = "tb_" + kAppA + "_PXQSponsor";

// Drives the sponsor routes with two accounts, one holding all four rights and one that lacks
// create and delete. Sponsors are cleared between tests but audit entries are not, so the tests
// compare audit counts with a number taken beforehand.
class Sponsors : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    Grant("SPALL", Flags({"create", "read", "update", "delete"}));
    Grant("SPREAD", Flags({"read", "update"}));
    AddAccount("sponsor_admin", {kRole + "SPALL"});
    AddAccount("sponsor_reader", {kRole + "SPREAD"});
  }
  // Ties a role to the sponsor access id, with the flags at the global level and none at region or
  // country level. The role is part of the _id, so the two grants don't collide.
  static void Grant(const std::string& role, const M& global) {
    InsertAcl("acl_accessibility",
              M{{"_id", "sponsor-" + role}, {"roleid", kRole + role}, {"accessid", kRole + "PXQSPONSOR"},
                {"title", "Sponsors"}, {"allowstatus", true}, {"global", Value(global)},
                {"region", Value(Flags({}))}, {"country", Value(Flags({}))}});
  }
  // Runs before each test, so a test may expect exact lists and can't build on sponsors made by
  // another.
  void SetUp() override { RemoveAll(app_, kSponsors); }

  static std::string Key() {
    std::string link = base_->EncodeURL(kAppA, "pxqsponsor");
    return link.substr(link.find("key=") + 4);
  }
  // Returns the answer unchecked, so it also serves the requests that are meant to fail; List_ and
  // Create add the checks for success.
  static Answer Call(Browser& b, const std::string& route, const std::string& body) {
    return Post(b, "/duv-ev/pxqsponsor/" + route + "?key=" + Key(), body);
  }
  static std::vector<M> List_(Browser& b, const std::string& body) {
    Answer a = Call(b, "getdata", body);
    std::vector<M> out;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return out;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    for (const auto& r : a.json.AsM().Get("Data").Items()) out.push_back(r.AsM());
    return out;
  }
  static std::vector<std::string> Names(const std::vector<M>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.GetString("Name"));
    return out;
  }
  // An empty SponsorId is what makes a save create a record. This helper returns void, which is
  // what lets it use ASSERT_TRUE and stop before it reads a body that isn't a map.
  static void Create(Browser& b, const std::string& name) {
    Answer a = Call(b, "save", M{{"SponsorId", ""}, {"Name", name}}.ToBytes("json"));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  // Counts entries of sponsor_admin alone, so what the reader account does can't change the
  // numbers. The action text has to match exactly.
  static std::vector<M> Audits(const std::string& action) {
    auto q = acl_->NewQuery()->From("acl_log")->Where(
        dalven::And(dalven::Eq("module", "PXQ Sponsor"), dalven::Eq("do", action), dalven::Eq("userid", "sponsor_admin")));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Finds the id through the list route, since Create doesn't return it. Names may repeat, in
  // which case the first match in list order wins; the empty text means not found. The flag
  // chooses between the live and the deleted list.
  static std::string IdOf(Browser& b, const std::string& name, bool deleted = false) {
    for (const auto& r : List_(b, deleted ? R"({"IsDeleted": true})" : "{}"))
      if (r.GetString("Name") == name) return r.GetString("Id");
    return "";
  }
};

using Names_ = std::vector<std::string>;

TEST_F(Sponsors, ListsByNameAndCreations) {
  auto b = Login("sponsor_admin");
  size_t created = Audits("Create New PXQ Sponsor").size();
  Create(b, "apple");
  Create(b, "Zed");
  Create(b, "Zed");
  // Inserted straight into the store, past the save route, so it leaves no audit entry. The lists
  // select by the value of the deletion flag, and a record without the flag matches neither true
  // nor false.
  Insert(app_, kSponsors, M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "No flag"}});  // in neither list
  auto rows = List_(b, M{{"Key", Key()}}.ToBytes("json"));
  // The order goes by character code, so capitals come before small letters and "Zed" sorts ahead
  // of "apple".
  EXPECT_EQ(Names(rows), (Names_{"Zed", "Zed", "apple"}));
  // Names need not be unique: saving "Zed" twice makes two records with ids of their own. An id is
  // 12 bytes written as 24 hex digits.
  EXPECT_NE(rows[0].GetString("Id"), rows[1].GetString("Id"));
  EXPECT_EQ(rows[0].GetString("Id").size(), 24u);
  EXPECT_EQ(rows[0].GetString("Created_By"), "sponsor_admin");
  // Creation fills in the creator and leaves the updater empty, which lets the rename test see
  // when an update has stamped the record.
  EXPECT_EQ(rows[0].GetString("Updated_By"), "");
  EXPECT_TRUE(List_(b, R"({"IsDeleted": true})").empty());
  auto audits = Audits("Create New PXQ Sponsor");
  // Three saves, three entries; the repeated name is audited like the others.
  ASSERT_EQ(audits.size(), created + 3);
  EXPECT_EQ(audits.back().GetString("whatchanged"), "Name");
  EXPECT_EQ(audits.back().GetString("oldvalue"), "-");

  // The open route answers the first live sponsor.
  Answer one = Call(b, "get", "{}");
  // "apple" was saved first, so the answer follows the list's name order and not the order of
  // creation.
  EXPECT_EQ(one.json.AsM().Get("Data").AsM().GetString("Name"), "Zed") << one.body;
  // The prototype is a blank record.
  Answer proto = Call(b, "getprototype", "{}");
  EXPECT_EQ(proto.json.AsM().Get("Data").AsM().GetString("Name"), "");
  // Blank except for the id: the prototype already carries a full 24-digit one.
  EXPECT_EQ(proto.json.AsM().Get("Data").AsM().GetString("Id").size(), 24u);
}

TEST_F(Sponsors, RenameAndDelete) {
  auto b = Login("sponsor_admin");
  Create(b, "Acme");
  std::string id = IdOf(b, "Acme");
  ASSERT_EQ(id.size(), 24u);
  // Both counts are taken before the first change, so each later check can state exactly how many
  // entries its step added.
  size_t updates = Audits("Update PXQ Sponsor").size(), deletes = Audits("Delete PXQ Sponsor").size();

  // A rename to the same name rewrites the stamps and leaves no audit record.
  Answer same = Call(b, "save", M{{"SponsorId", id}, {"Name", "Acme"}}.ToBytes("json"));
  EXPECT_FALSE(same.json.AsM().Get("IsError").Bool()) << same.body;
  auto rows = List_(b, "{}");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Updated_By"), "sponsor_admin");
  // rfind with position 0 tests for a prefix, so the check says that the date does not start with
  // 0001-01-01, the zero date.
  EXPECT_NE(rows[0].GetString("Updated_Date").rfind("0001-01-01", 0), 0u);
  EXPECT_EQ(Audits("Update PXQ Sponsor").size(), updates);

  // Capital digits name the same record; the delete body's key in another case works.
  std::string upper = toolkit::UpperText(id);
  for (int round = 0; round < 2; ++round) {  // deleting twice writes, audits and answers twice
    Answer del = Call(b, "delete", M{{"SponsorId", upper}}.ToBytes("json"));
    // The second round finds the record already marked and must still answer with it. Deleting
    // sets a flag and keeps the record, which is why the later rename can find it.
    ASSERT_TRUE(del.json.IsMap()) << del.body;
    EXPECT_TRUE(del.json.AsM().Get("Data").AsM().Get("IsDeleted").Bool()) << del.body;
  }
  EXPECT_EQ(Audits("Delete PXQ Sponsor").size(), deletes + 2);
  // The audit keeps the id as the request spelled it, in capitals, not in the stored form. Anyone
  // searching the log by id has to allow for that.
  EXPECT_EQ(Audits("Delete PXQ Sponsor").back().GetString("oldvalue"), upper);
  EXPECT_TRUE(List_(b, "{}").empty());

  // A renamed deleted sponsor stays deleted under its new name.
  Call(b, "save", M{{"SponsorId", upper}, {"Name", "Acme Two"}}.ToBytes("json"));
  EXPECT_EQ(Names(List_(b, R"({"IsDeleted": true})")), (Names_{"Acme Two"}));
  // This time the name really changes, so exactly one update entry is added, on a deleted record
  // as on a live one.
  EXPECT_EQ(Audits("Update PXQ Sponsor").size(), updates + 1);

  // Malformed and unknown ids answer null and change nothing.
  for (const std::string& bad : {std::string("xyz"), toolkit::ObjectId::New().Hex()}) {
    Answer a = Call(b, "delete", M{{"SponsorID", bad}}.ToBytes("json"));
    EXPECT_TRUE(a.json.IsNil() || a.json.IsAbsent()) << a.body;
    Answer s = Call(b, "save", M{{"SponsorId", bad}, {"Name", "x"}}.ToBytes("json"));
    EXPECT_TRUE(s.json.IsNil() || s.json.IsAbsent()) << s.body;
  }
  EXPECT_EQ(Names(List_(b, R"({"IsDeleted": true})")), (Names_{"Acme Two"}));
}

TEST_F(Sponsors, RightsFailuresAndThePageVisit) {
  auto reader = Login("sponsor_reader");
  // The role has update but not create. An empty SponsorId asks for a creation, so the create
  // right decides and the save is refused.
  Answer denied = Call(reader, "save", M{{"SponsorId", ""}, {"Name", "Nope"}}.ToBytes("json"));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  // Shows two things at once: the reader may still list, and the refused save stored nothing.
  EXPECT_TRUE(List_(reader, "{}").empty());

  auto b = Login("sponsor_admin");
  size_t created = Audits("Create New PXQ Sponsor").size();
  {
    // The failure lasts as long as this object, so it has to go out of scope before the list below
    // is read.
    failing_store::FailOperations failing(failing_store::FailEvery("SAVE", kSponsors));
    Answer failed = Call(b, "save", M{{"SponsorId", ""}, {"Name", "Broken"}}.ToBytes("json"));
    EXPECT_TRUE(failed.json.AsM().Get("IsError").Bool()) << failed.body;
  }
  // The audit entry depends on the write: a save that fails must not leave a record of a creation
  // that never happened.
  EXPECT_EQ(Audits("Create New PXQ Sponsor").size(), created);
  EXPECT_TRUE(List_(b, "{}").empty());

  // A text where a boolean belongs fails the whole request; it is not taken as true, nor ignored
  // in favour of the live list.
  Answer decode = Call(b, "getdata", R"({"IsDeleted": "yes"})");
  EXPECT_TRUE(decode.json.AsM().Get("IsError").Bool()) << decode.body;

  // The page visit hands on empty texts: no audit record. (The suite's server has no views folder;
  // the page is rendered in the browser test.)
  auto visits = [] {
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", "Open PXQ Sponsor Master Page"));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  };
  // Counted before and after, with equality expected. The country analysis page differs: it hands
  // on dashes, and its visit is recorded.
  size_t before = visits();
  Get(b, "/duv-ev/pxqsponsor/default?key=" + Key());
  EXPECT_EQ(visits(), before);
}

}  // namespace
}  // namespace duvev_adoption_test
