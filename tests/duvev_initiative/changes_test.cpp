// The removal, the attachment routes and the risk routes over HTTP against the embedded store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests seed, read and break this table directly, so it must be the one that the routes work
// on for this app.
const std::string kChangesTable = "tb_" + kAppA + "_Initiative";

// Records are seeded and read straight from the store, while changes go through the routes with a
// logged-in browser. One initiative can have several records with the same InitiativeID, called
// its group here; app_ holds them and acl_ holds the log.
class InitiativeChanges : public ServerTest {
 protected:
  static std::string Key() {
    std::string link = base_->EncodeURL(kAppA, "initiative");
    return link.substr(link.find('=') + 1);
  }
  // Stores one record of the initiative `id`; its object id.
  static std::string Store(const std::string& id, M extra = M()) {
    // Inserting directly lets a test set up states such as several records with different lists.
    // The returned hex id names one record, whereas InitiativeID names the group; the remove route
    // takes the former.
    toolkit::ObjectId oid = toolkit::ObjectId::New();
    M doc{{"_id", Value(oid)}, {"InitiativeID", id}, {"ProjectName", "Proj " + id}};
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    auto q = app_->NewQuery()->From(kChangesTable)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    return oid.Hex();
  }
  static std::vector<M> Group(const std::string& id) {
    return duvev::controllers::ReadAll(app_, kChangesTable, {dalven::Eq("InitiativeID", id)}).first;
  }
  static std::vector<M> LogOf(const std::string& doText) {
    return duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("do", doText)}).first;
  }
  // Adds the access key to the body, so the tests pass only the fields of the route itself.
  static Answer Call(Browser& b, const std::string& route, M body) {
    body.Set("Key", Key());
    return Post(b, "/duv-ev/initiative/" + route, toolkit::Jsonify(Value(body)));
  }
  static std::string Folder(const std::string& id) { return base_->UploadPath + "/" + kAppA + "/" + id; }
  // The folder is created if needed. The content does not matter, as the tests ask only whether
  // the file exists.
  static void File(const std::string& id, const std::string& name) {
    std::filesystem::create_directories(Folder(id));
    std::ofstream(Folder(id) + "/" + name) << "x";
  }
  static M Attachment(const std::string& name) { return M{{"filename", name}, {"description", "d"}, {"id", ""}}; }
};

TEST_F(InitiativeChanges, RemovalDeletesTheGroupAndWritesTheTrailAfterwards) {
  Browser b = Login("dora");
  Answer missing = Call(b, "remove", M{{"Id", toolkit::ObjectId::New().Hex()}, {"SCYear", 2024}});
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool()) << missing.body;
  // The store's own text stays in the log; the page reads what went wrong.
  EXPECT_EQ(missing.json.AsM().GetString("Message"), "Not found: the record may have been removed meanwhile.");
  EXPECT_TRUE(Call(b, "remove", M{{"Id", "5a1b00000000000000000c3"}}).json.AsM().Get("IsError").Bool());

  // Two records; the named one has one completed milestone with a revised-date reason.
  M milestone{{"Name", "Design"}, {"Completed", true}, {"RevisedEndDateReasonChange", "late"},
              {"Country", Value(List{Value("DE")})}};
  // This record is completed and has a reason, so its milestone has the longest set of rows. The
  // second record of the group has neither milestone nor cost.
  const std::string named = Store("RM1", M{{"Milestones", Value(List{Value(milestone)})}, {"PlannedCost", 1500000.0}});
  Store("RM1");
  File("RM1", "plan.pdf");
  // Eq matches the whole text, so only opening rows are counted, not those that go on with "ID :
  // RM1".
  const size_t before = LogOf("Remove Initiative").size();
  Answer a = Call(b, "remove", M{{"Id", named}, {"SCYear", 0}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Group("RM1").empty());
  // The removal deletes the records but leaves the uploaded files in place.
  EXPECT_TRUE(std::filesystem::exists(Folder("RM1") + "/plan.pdf"));
  EXPECT_EQ(LogOf("Remove Initiative").size(), before + 1);
  std::vector<M> trail = LogOf("Remove Initiative ID : RM1, Initiative Name : Proj RM1");
  // 33 field rows and 11 for the milestone. They describe the record named by Id; the other record
  // of the group adds none although it is deleted too.
  EXPECT_EQ(trail.size(), 33u + 11u);
  for (const auto& r : trail) {
    // A removal runs from the stored value to "-", so fields that were empty get a row as well,
    // with "" as the old value.
    EXPECT_EQ(r.GetString("newvalue"), "-");
    if (r.GetString("whatchanged") == "Planned Cost") {
      EXPECT_EQ(r.GetString("oldvalue"), "1.5E+06");
    }
    if (r.GetString("whatchanged") == "Scorecard Category") {
      EXPECT_EQ(r.GetString("oldvalue"), "");
    }
    if (r.GetString("whatchanged") == "Region") {
      EXPECT_EQ(r.GetString("oldvalue"), "");
    }
  }

  // A failed delete answers the failure and leaves no removal rows.
  const std::string kept = Store("RM2");
  {
    // The DELETE fails only within this block, so the same record can be used again for the access
    // checks below.
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", kChangesTable));
    Answer f = Call(b, "remove", M{{"Id", kept}});
    EXPECT_TRUE(f.json.AsM().Get("IsError").Bool()) << f.body;
  }
  EXPECT_EQ(Group("RM2").size(), 1u);
  // The field rows are written once the delete has succeeded, so the log never claims a removal
  // that did not happen here.
  EXPECT_TRUE(LogOf("Remove Initiative ID : RM2, Initiative Name : Proj RM2").empty());

  // Without the Delete right: refused, nothing removed.
  Browser ann = Login("ann");
  EXPECT_EQ(Call(ann, "remove", M{{"Id", kept}}).json.AsM().GetString("Message"), "Access denied");
  Browser none;
  // A browser that never logged in is redirected with 307, unlike ann, who has a session and gets
  // a message.
  EXPECT_EQ(Call(none, "remove", M{{"Id", kept}}).status, 307);
  EXPECT_EQ(Group("RM2").size(), 1u);
}

// The removal's field rows come in the order of the record's labels, then each milestone's rows: 8 for
// one without a revised-date reason, 9 when it is completed, 10 with a reason, 11 with both.
TEST_F(InitiativeChanges, RemovalRowsComeInOrderWithEachMilestoneVariant) {
  Browser b = Login("dora");
  auto milestone = [](const std::string& name, bool completed, const std::string& reason) {
    return Value(M{{"Name", name}, {"Completed", completed}, {"RevisedEndDateReasonChange", reason},
                   {"Owner", "Kim"}, {"Country", Value(List{Value("DE"), Value("FR")})}});
  };
  // The four milestones stand in the same order as the entries of variants below, since the loop
  // pairs them by number.
  const std::string id = Store("RM3", M{{"Milestones", Value(List{milestone("Plain", false, ""), milestone("Done", true, ""),
                                                                 milestone("Moved", false, "late"),
                                                                 milestone("Both", true, "late")})}});
  ASSERT_FALSE(Call(b, "remove", M{{"Id", id}, {"SCYear", 0}}).json.AsM().Get("IsError").Bool());
  // The labels are compared letter by letter and in order, in the spelling that the log holds.
  std::vector<std::string> want = {
      "Initiative ID", "Project Name", "Clarity ID", "Tracking ID", "Map Category", "Map Criticality Rating",
      "Map Source", "Start Date", "End Date", "Set As Complete", "Project Manager", "Accountable Executive",
      "Technology Lead", "PXQ Sponsor", "Problem Statement", "Project Description", "Project Status",
      "Planned Cost", "Project Driver", "Project Classification", "Is Global", "Region", "Country",
      "Scorecard Category", "Life Cycle Stage", "Initaitive Type", "Impact on Business Driver", "Product",
      "Conduct Theme", "Functions", "Initiative Category", "Risk Subtype", "Segment"};
  ASSERT_EQ(want.size(), 33u);
  struct Variant {
    bool reason, completed;
    size_t rows;
  };
  const Variant variants[] = {{false, false, 8}, {false, true, 9}, {true, false, 10}, {true, true, 11}};
  for (int n = 1; n <= 4; ++n) {
    const Variant& v = variants[n - 1];
    std::vector<std::string> base = {"Milestone Name", "Milestone Start Date", "Milestone End Date"};
    // The reason rows go directly after the end date and the completed date directly after its
    // flag, so the order in which base is filled is part of the expectation. For the last variant
    // 8 + 2 + 1 gives 11.
    if (v.reason) base.insert(base.end(), {"Milestone Revised End Date", "Milestone Revised End Date Reason"});
    base.push_back("Milestone Completed");
    if (v.completed) base.push_back("Milestone Completed Date");
    base.insert(base.end(), {"Milestone Country", "Milestone Owner", "Milestone Status Comment", "Milestone Status"});
    ASSERT_EQ(base.size(), v.rows) << n;
    for (const auto& label : base) want.push_back("#" + std::to_string(n) + " " + label);
  }
  std::vector<std::string> got;
  // The map forgets order and repeats, so it serves only to look up old values; got keeps both for
  // the comparison. The number in front of each milestone label keeps the keys of the four apart.
  std::map<std::string, std::string> old;
  for (const auto& r : LogOf("Remove Initiative ID : RM3, Initiative Name : Proj RM3")) {
    got.push_back(r.GetString("whatchanged"));
    old[r.GetString("whatchanged")] = r.GetString("oldvalue");
    EXPECT_EQ(r.GetString("newvalue"), "-");
  }
  // Comparing the whole lists relies on the log being read back in the order in which it was
  // written.
  EXPECT_EQ(got, want);
  EXPECT_EQ(old["#1 Milestone Name"], "Plain");
  EXPECT_EQ(old["#2 Milestone Completed"], "Yes");
  EXPECT_EQ(old["#3 Milestone Revised End Date Reason"], "late");
  EXPECT_EQ(old["#4 Milestone Country"], "DE,FR");
  EXPECT_EQ(old["#4 Milestone Owner"], "Kim");
}

TEST_F(InitiativeChanges, AttachmentRemovalMatchesAndKeepsOtherKeys) {
  Browser b = Login("dora");
  // The names cover four cases: a prefix before "+", a "+" in the name itself, the same name
  // twice, and a listed file that is not on disk.
  List stored{Value(Attachment("abc+plan.pdf")), Value(Attachment("a+b.pdf")), Value(Attachment("twice.pdf")),
              Value(Attachment("twice.pdf")), Value(Attachment("gone.pdf"))};
  M extra{{"Attachments", Value(stored)}, {"MilestonesComplete", Value(List{Value("kept")})}};
  Store("AT1", extra);
  // This record starts with an empty list but ends up with the same four entries as the first: the
  // new list is made once and written to the whole group.
  Store("AT1", M{{"Attachments", Value(List{})}});
  File("AT1", "abc+plan.pdf");
  File("AT1", "a+b.pdf");
  File("AT1", "twice.pdf");

  // The page sends the plain name and the prefix apart; "abc" and "plan.pdf" together match the
  // stored "abc+plan.pdf".
  Answer a = Call(b, "removeattacment",
                  M{{"Attachment", Value(M{{"filename", "plan.pdf"}})}, {"InitiativeID", "AT1"}, {"Initiative_id", "abc"}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_FALSE(std::filesystem::exists(Folder("AT1") + "/abc+plan.pdf"));
  // The answer lists the records as read, the removed attachment still in the first.
  EXPECT_NE(a.body.find("abc+plan.pdf"), std::string::npos);
  for (const auto& r : Group("AT1")) {
    EXPECT_EQ(r.Get("Attachments").Len(), 4u) << toolkit::Jsonify(Value(r));
  }
  // Only the attachments are replaced; a key that has nothing to do with them must still be on the
  // record.
  EXPECT_EQ(Group("AT1")[0].Get("MilestonesComplete").Len(), 1u);

  // Without Initiative_id the name is matched as it stands, including its "+".
  Call(b, "removeattacment", M{{"Attachment", Value(M{{"filename", "a+b.pdf"}})}, {"InitiativeID", "AT1"}});
  EXPECT_FALSE(std::filesystem::exists(Folder("AT1") + "/a+b.pdf"));
  // One call removes both entries of this name. The list goes from 5 to 4, 3, 1 and, after
  // "gone.pdf", to 0.
  Call(b, "removeattacment", M{{"Attachment", Value(M{{"filename", "twice.pdf"}})}, {"InitiativeID", "AT1"}});
  EXPECT_FALSE(std::filesystem::exists(Folder("AT1") + "/twice.pdf"));
  // The entry is dropped even though the file is already gone, and that is not an error.
  Answer missingFile =
      Call(b, "removeattacment", M{{"Attachment", Value(M{{"filename", "gone.pdf"}})}, {"InitiativeID", "AT1"}});
  EXPECT_FALSE(missingFile.json.AsM().Get("IsError").Bool()) << missingFile.body;
  for (const auto& r : Group("AT1")) EXPECT_EQ(r.Get("Attachments").Len(), 0u);
  // A name that matches no entry is answered without an error too.
  Answer nothing =
      Call(b, "removeattacment", M{{"Attachment", Value(M{{"filename", "none.pdf"}})}, {"InitiativeID", "AT1"}});
  EXPECT_FALSE(nothing.json.AsM().Get("IsError").Bool());

  // The InitiativeID becomes part of the folder path, so one that steps out of its folder is
  // refused.
  Answer bad = Call(b, "removeattacment", M{{"Attachment", Value(M{{"filename", "x"}})}, {"InitiativeID", "../x"}});
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
}

TEST_F(InitiativeChanges, DescriptionChangeAnswersTheNewList) {
  Browser b = Login("dora");
  Store("DS1", M{{"Attachments", Value(List{Value(Attachment("a.pdf")), Value(Attachment("b.pdf"))})}});
  Answer a = Call(b, "updatedescriptionattacment",
                  M{{"Attachment", Value(M{{"filename", "b.pdf"}})}, {"InitiativeID", "DS1"}, {"Description", "new"}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Value list = Group("DS1")[0].Get("Attachments");
  ASSERT_EQ(list.Len(), 2u);
  // Only the entry whose name matches changes; its neighbour keeps the description "d".
  EXPECT_EQ(list.Items()[0].AsM().GetString("description"), "d");
  EXPECT_EQ(list.Items()[1].AsM().GetString("description"), "new");
  EXPECT_EQ(a.json.AsM().Get("Data").Len(), 2u);
}

// When the read of the group's records breaks off part way, only the records read take the new list;
// a removal still removes the matching file.
TEST_F(InitiativeChanges, AGroupReadThatBreaksOffChangesOnlyTheRecordsRead) {
  Browser b = Login("dora");
  for (const std::string route : {"updatedescriptionattacment", "removeattacment"}) {
    // Each route gets a group of its own, so the second run does not start from records changed by
    // the first.
    const std::string id = route == "removeattacment" ? "PW2" : "PW1";
    const List stored{Value(Attachment("a.pdf")), Value(Attachment("b.pdf"))};
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(Store(id, M{{"Attachments", Value(stored)}}));
    File(id, "b.pdf");
    Answer a;
    {
      // The first read of the group is the stored list; the second, the records to change, hands over one.
      int reads = 0;
      // The table is tested first, so reads of other tables do not move the counter. The first
      // read of this table makes it 1 and passes, the second makes it 2 and breaks off after one
      // record, and later ones pass again.
      failing_store::FailFetches fail(
          [&](const std::string& table, const dalven::Filters&) { return table == kChangesTable && ++reads == 2; }, 1);
      a = Call(b, route, M{{"Attachment", Value(M{{"filename", "b.pdf"}})}, {"InitiativeID", id}, {"Description", "new"}});
    }
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
    size_t changed = 0;
    // The failing object is gone by now, so this read returns all three records.
    for (const auto& r : Group(id)) {
      Value list = r.Get("Attachments");
      // The sign of the new list depends on the route: one entry left after a removal, or the
      // changed description on the second entry.
      const bool isNew = route == "removeattacment" ? list.Len() == 1u
                                                    : list.Items().at(1).AsM().GetString("description") == "new";
      if (isNew) {
        ++changed;
        // The record handed over before the break is the first one stored, so that is the one that
        // must have changed.
        EXPECT_EQ(r.Get("_id").AsObjectId().Hex(), ids[0]) << route;
      } else {
        EXPECT_EQ(toolkit::Jsonify(list), toolkit::Jsonify(Value(stored))) << route;
      }
    }
    EXPECT_EQ(changed, 1u) << route;
    if (route == "removeattacment") {
      EXPECT_FALSE(std::filesystem::exists(Folder(id) + "/b.pdf"));
    }
  }
}

TEST_F(InitiativeChanges, RisksChangeEveryRecordOfTheGroup) {
  Browser b = Login("dora");
  // In the risk routes InitiativeID carries the object id of one record and IDInitiative the name
  // of the group. Mixing them up leads to the id errors tested at the end.
  const std::string first = Store("RK1", M{{"RiskIssues", Value(List{})}});
  Store("RK1", M{{"RiskIssues", Value(List{})}});
  // There is no _id, which makes the save an insert; the id it creates comes back in the answer as
  // 24 hex digits.
  M risk{{"Name", "Vendor"}, {"Priority", "High"}, {"Impact", "Big"}, {"TargetResolution", "2024-03-05T00:00:00Z"}};
  M body{{"InitiativeID", first}, {"IDInitiative", "RK1"}, {"ProjectName", "Proj RK1"}, {"Data", Value(risk)}};
  Answer ins = Call(b, "saveriskissues", body);
  ASSERT_EQ(ins.json.AsM().GetString("Status"), "OK") << ins.body;
  const std::string riskID = ins.json.AsM().Get("Data").AsM().GetString("_id");
  EXPECT_EQ(riskID.size(), 24u);
  for (const auto& r : Group("RK1")) EXPECT_EQ(r.Get("RiskIssues").Len(), 1u);
  std::vector<M> insertRows = LogOf("Insert Initiative Risk & Issues ID : RK1, Initiative Name : Proj RK1");
  // Seven rows for the risk as a whole, although two records took it: the rows are written once
  // and not per record. Fields that were not sent have their row too.
  EXPECT_EQ(insertRows.size(), 7u);
  for (const auto& r : insertRows)
    if (r.GetString("whatchanged") == "Risk Target Resolution") {
      EXPECT_EQ(r.GetString("newvalue"), "05-03-2024");
    }

  // An update of the priority alone writes one row.
  risk.Set("_id", riskID);
  risk.Set("Priority", "Low");
  body.Set("Data", Value(risk));
  Answer upd = Call(b, "saveriskissues", body);
  ASSERT_EQ(upd.json.AsM().GetString("Status"), "OK") << upd.body;
  std::vector<M> updateRows = LogOf("Update Initiative Risk & Issues ID : RK1, Initiative Name : Proj RK1");
  ASSERT_EQ(updateRows.size(), 1u);
  EXPECT_EQ(updateRows[0].GetString("whatchanged"), "Risk Priority");
  EXPECT_EQ(updateRows[0].GetString("oldvalue"), "High");
  EXPECT_EQ(updateRows[0].GetString("newvalue"), "Low");

  // An unknown id: an update is refused, a removal answers OK; neither changes anything or writes a row.
  M unknown{{"_id", toolkit::ObjectId::New().Hex()}, {"Name", "Vendor"}, {"Priority", "Low"}};  // maps share: a fresh one
  body.Set("Data", Value(unknown));
  EXPECT_EQ(Call(b, "saveriskissues", body).json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(Call(b, "removeriskissues", body).json.AsM().GetString("Status"), "OK");
  EXPECT_TRUE(LogOf("Remove Initiative Risk & Issues ID : RK1, Initiative Name : Proj RK1").empty());
  EXPECT_EQ(LogOf("Update Initiative Risk & Issues ID : RK1, Initiative Name : Proj RK1").size(), 1u);

  // A following editor save keeps the risk.
  duvev_controllers_test::Form f;
  // The form carries no risks at all, so the risk found afterwards must come from the stored
  // records.
  f.values = {{"Key", Key()}, {"mode", "edit"}, {"InitiativeID", "RK1"}, {"maptotal", "1"}, {"Map0", "a|b|c|d|e|f|g|"}};
  for (const char* flag : {"CBLedInitiatives", "EX", "OE", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                           "Tag8", "Tag9", "Tag10", "IsGlobal"})
    f.values.push_back({flag, "false"});
  Answer saved = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/save", f);
  ASSERT_TRUE(saved.json.AsM().Get("success").Bool()) << saved.body;
  std::vector<M> group = Group("RK1");
  // With one Map field the save leaves one record where the group had two.
  ASSERT_EQ(group.size(), 1u);
  ASSERT_EQ(group[0].Get("RiskIssues").Len(), 1u);
  EXPECT_EQ(group[0].Get("RiskIssues").Items()[0].AsM().GetString("Priority"), "Low");
  // The id must still be the same plain text after the save, or the removal below would not find
  // the risk.
  EXPECT_EQ(toolkit::Jsonify(group[0].Get("RiskIssues").Items()[0].AsM().Get("_id")), "\"" + riskID + "\"")
      << toolkit::Jsonify(group[0].Get("RiskIssues"));

  // The removal writes the stored risk's values.
  body.Set("InitiativeID", group[0].Get("_id").AsObjectId().Hex());
  M sent{{"_id", riskID}, {"Name", "what the page shows"}, {"Priority", "Low"}};
  body.Set("Data", Value(sent));
  EXPECT_EQ(Call(b, "removeriskissues", body).json.AsM().GetString("Status"), "OK");
  EXPECT_EQ(Group("RK1")[0].Get("RiskIssues").Len(), 0u);
  std::vector<M> removeRows = LogOf("Remove Initiative Risk & Issues ID : RK1, Initiative Name : Proj RK1");
  EXPECT_EQ(removeRows.size(), 7u);
  for (const auto& r : removeRows)
    if (r.GetString("whatchanged") == "Risk Name") {
      EXPECT_EQ(r.GetString("oldvalue"), "Vendor");
    }

  // Bad ids.
  body.Set("InitiativeID", toolkit::ObjectId::New().Hex());
  Answer none = Call(b, "saveriskissues", body);
  EXPECT_EQ(none.json.AsM().GetString("Status"), "NOK");
  EXPECT_NE(none.json.AsM().GetString("Message").find("Not found"), std::string::npos) << none.body;
  body.Set("InitiativeID", "not-an-id");
  Answer badID = Call(b, "saveriskissues", body);
  EXPECT_EQ(badID.json.AsM().GetString("Status"), "NOK");
  EXPECT_NE(badID.json.AsM().GetString("Message").find("invalid ObjectId in JSON: "), std::string::npos) << badID.body;

  Browser ann = Login("ann");
  Answer denied = Call(ann, "saveriskissues", body);
  EXPECT_EQ(denied.json.AsM().GetString("Status"), "NOK");
  // The body still holds the malformed id, yet the answer is about access: the right is checked
  // before the id is read.
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
}

}  // namespace
