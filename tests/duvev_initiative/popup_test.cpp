// The pop-up editor over HTTP against the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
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

// Nothing in this class empties the table between tests, so each test works with InitiativeIDs of
// its own, PX1 to PX8. Reusing one would change the group sizes another test counts on.
const std::string kPopUpTable = "tb_" + kAppA + "_Initiative";

class InitiativePopUp : public ServerTest {
 protected:
  // Keeps what follows the first "=" of the encoded link, which is the form in which the requests
  // carry the application key.
  static std::string Key() {
    std::string link = base_->EncodeURL(kAppA, "initiative");
    return link.substr(link.find('=') + 1);
  }
  // Inserts straight into the store, past the controller. The entries of extra are set after the
  // defaults, so they add fields or replace them. Each call makes a new _id, so two calls with one
  // InitiativeID build a group of two records; the returned hex text lets a test recognise its
  // record later.
  static std::string Store(const std::string& id, M extra = M()) {
    toolkit::ObjectId oid = toolkit::ObjectId::New();
    M doc{{"_id", Value(oid)}, {"InitiativeID", id}, {"ProjectName", "Pop " + id}};
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    auto q = app_->NewQuery()->From(kPopUpTable)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    return oid.Hex();
  }
  // Reads the store itself, not an answer of the server. The second half of ReadAll's result is
  // dropped, which is why the tests check the size before they index into the group.
  static std::vector<M> Group(const std::string& id) {
    return duvev::controllers::ReadAll(app_, kPopUpTable, {dalven::Eq("InitiativeID", id)}).first;
  }
  // The body is taken by value, so adding the key leaves the caller's map alone and one body can
  // serve several routes.
  static Answer Call(Browser& b, const std::string& route, M body) {
    body.Set("Key", Key());
    return Post(b, "/duv-ev/initiative/" + route, toolkit::Jsonify(Value(body)));
  }
  static std::string Folder(const std::string& id) { return base_->UploadPath + "/" + kAppA + "/" + id; }
  // Matches the whole text of "do", so the expected wording must be exact, down to a trailing
  // space.
  static std::vector<M> LogOf(const std::string& doText) {
    return duvev::controllers::ReadAll(acl_, "acl_log", {dalven::Eq("do", doText)}).first;
  }
};

// Two stored records and one posted element must end as one record. It mixes both sources: the
// manager and the lists come from the store, while the impact and the tracking ID come from the
// post.
TEST_F(InitiativePopUp, SaveExcelReplacesTheGroupCarryingTheStoredFields) {
  Browser b = Login("dora");
  // The dates are in two notations on purpose. The expected order is that of the texts,
  // "02-01-2019" before "2017-12-31" before "2018-03-01", although by calendar the 2019 comment
  // would come last.
  List comments{Value(M{{"DateInput", "2018-03-01"}, {"Comment", "a"}}), Value(M{{"DateInput", "2017-12-31"}, {"Comment", "b"}}),
                Value(M{{"DateInput", "02-01-2019"}, {"Comment", "c"}})};
  M first{{"Milestones", Value(List{Value(M{{"Name", "Design"}})})}, {"ProjectManager", "Ann"},
          {"BusinessImpact", "Low"}, {"BusinessImpactCode", int64_t{0}}, {"CommentList", Value(comments)},
          {"Attachments", Value(List{Value(M{{"filename", "plan.pdf"}})})},
          {"MilestonesComplete", Value(List{Value(M{{"ProjectID", "p"}})})}};
  Store("PX1", first);
  // The second record names another manager, so the "Ann" expected below shows that the carried
  // fields come from the first record, neither from this one nor from the posted "Posted".
  Store("PX1", M{{"ProjectManager", "Other"}});
  M element{{"InitiativeID", "PX1"}, {"BusinessImpact", "High"}, {"ProjectManager", "Posted"}, {"TrackingID", "T-9"}};
  Answer a = Call(b, "saveexcel", M{{"Data", Value(List{Value(element)})}});
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  std::vector<M> group = Group("PX1");
  ASSERT_EQ(group.size(), 1u);
  const M& r = group[0];
  EXPECT_EQ(r.GetString("created_by"), "GENERATEEXCEL");
  EXPECT_EQ(r.GetString("ProjectManager"), "Ann");
  EXPECT_EQ(r.GetString("TrackingID"), "T-9");
  EXPECT_EQ(r.GetString("BusinessImpact"), "High");
  EXPECT_EQ(r.GetInt("BusinessImpactCode"), 0);
  EXPECT_EQ(r.Get("Milestones").Len(), 1u);
  EXPECT_EQ(r.Get("Attachments").Len(), 1u);
  EXPECT_EQ(r.Get("MilestonesComplete").Len(), 1u);
  std::vector<std::string> order;
  for (const auto& c : r.Get("CommentList").Items()) order.push_back(c.AsM().GetString("DateInput"));
  EXPECT_EQ(order, (std::vector<std::string>{"02-01-2019", "2017-12-31", "2018-03-01"}));

  Answer bare = Call(b, "saveexcel", M{{"Data", Value(List{})}});
  ASSERT_TRUE(bare.json.IsString()) << bare.body;  // a bare JSON text, no envelope
  EXPECT_EQ(bare.json.Str(), "error");
  // An empty ID and an ID without stored records get the same answer, under a lower-case
  // "message". The failures checked through "IsError" carry their text under "Message", so the two
  // keys must not be mixed up.
  Answer noID = Call(b, "saveexcel", M{{"Data", Value(List{Value(M{{"InitiativeID", ""}})})}});
  EXPECT_EQ(noID.json.AsM().GetString("message"), "No Initiative ID");
  Answer unknown = Call(b, "saveexcel", M{{"Data", Value(List{Value(M{{"InitiativeID", "nope"}})})}});
  EXPECT_EQ(unknown.json.AsM().GetString("message"), "No Initiative ID");
  EXPECT_TRUE(Call(b, "saveexcel", M{{"Data", "x"}}).json.AsM().Get("IsError").Bool());
}

// In the four cases with differing items, item 1 is valid and item 2 is not. A save that wrote
// while it checked would already have replaced PX7 by the time it refused item 2.
TEST_F(InitiativePopUp, TheRecordsOfASaveAreCheckedWholeBeforeAnyIsWritten) {
  Browser b = Login("dora");
  Store("PX7");
  Store("PX8");
  const Value px7(M{{"InitiativeID", "PX7"}, {"ProjectManager", "Posted"}});
  // The first case holds 101 copies of one valid record, so the length alone is at fault, one past
  // the limit of 100. The item numbers in the messages count from 1.
  const std::pair<List, std::string> cases[] = {
      {List(101, px7), "The list \"Data\" holds more than 100 items"},
      {List{px7, Value(M{{"ProjectManager", "Posted"}})}, "Item 2 of \"Data\": the field \"InitiativeID\" is missing"},
      {List{px7, Value(M{{"InitiativeID", int64_t{6}}})}, "Item 2 of \"Data\": the field \"InitiativeID\" must be a text"},
      {List{px7, Value("PX7")}, "Item 2 of \"Data\": it is no object"},
      {List{px7, Value(M{{"InitiativeID", "PX8"}})},
       "Item 2 of \"Data\": the field \"InitiativeID\" names another initiative than item 1"},
  };
  for (const auto& [records, message] : cases) {
    Answer a = Call(b, "saveexcel", M{{"Data", Value(records)}});
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_EQ(a.json.AsM().GetString("Message"), message);
  }
  // Store sets no created_by, and a successful save writes GENERATEEXCEL there, so this field
  // tells whether a refused save touched a record.
  for (const char* id : {"PX7", "PX8"}) {
    std::vector<M> group = Group(id);
    ASSERT_EQ(group.size(), 1u) << id;
    EXPECT_NE(group[0].GetString("created_by"), "GENERATEEXCEL") << id;
  }
}

// Makes the second of two writes fail, after the first has gone through, and expects the group to
// be as it was before the save.
TEST_F(InitiativePopUp, AFailedStoreLeavesTheOldRecords) {
  Browser b = Login("dora");
  std::vector<std::string> old = {Store("PX2"), Store("PX2")};
  M e{{"InitiativeID", "PX2"}};
  Answer a;
  {
    // The inner block ends the life of fail before the group is read back, so the injected failure
    // covers the save alone.
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", kPopUpTable, 2));
    a = Call(b, "saveexcel", M{{"Data", Value(List{Value(e), Value(e)})}});
  }
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  std::vector<M> group = Group("PX2");
  ASSERT_EQ(group.size(), 2u);
  // The count of 2 alone would also fit two new records, so the _ids are compared with those Store
  // returned.
  for (const auto& r : group) EXPECT_NE(std::find(old.begin(), old.end(), r.Get("_id").AsObjectId().Hex()), old.end());
}

TEST_F(InitiativePopUp, AttachmentsUploadRemoveAndDescribe) {
  Browser b = Login("dora");
  duvev_controllers_test::Form f;
  f.values = {{"Key", Key()}, {"InitiativeID", "PX3"}, {"filetotal", "2"}, {"FileDescription0", "one"},
              {"FileDescription1", "two"}};
  // Both files have one name. The second must be kept as "1 - plan.pdf", or it would overwrite the
  // first. The numbers in the field names start at 0 and filetotal gives their count.
  f.files = {{"FileUpload0", "plan.pdf", "a"}, {"FileUpload1", "plan.pdf", "b"}};
  // No record yet: the files are written, nothing stored, success with an empty record.
  Answer none = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/saveattachementexcel", f);
  ASSERT_TRUE(none.json.AsM().Get("success").Bool()) << none.body;
  EXPECT_TRUE(std::filesystem::exists(Folder("PX3") + "/plan.pdf"));
  EXPECT_TRUE(std::filesystem::exists(Folder("PX3") + "/1 - plan.pdf"));
  // The upload is logged even without a record; the name is then empty and the text ends after the
  // colon and space.
  EXPECT_EQ(LogOf("Initiative Attachement ID : PX3, Initiative Name : ").size(), 1u);

  Store("PX4", M{{"Attachments", Value(List{Value(M{{"filename", "x.pdf"}, {"description", "old"}})})}, {"Extra", "kept"}});
  Store("PX4", M{{"Attachments", Value(List{Value(M{{"filename", "x.pdf"}, {"description", "old"}})})}});
  std::filesystem::create_directories(Folder("PX4"));
  // The stream is a temporary, closed at the end of this statement, so the file is complete on
  // disk before any request looks for it.
  std::ofstream(Folder("PX4") + "/x.pdf") << "x";
  duvev_controllers_test::Form zero;
  zero.values = {{"Key", Key()}, {"InitiativeID", "PX4"}, {"filetotal", "0"}};
  Answer z = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/saveattachementexcel", zero);
  ASSERT_TRUE(z.json.AsM().Get("success").Bool()) << z.body;
  std::vector<M> audit = LogOf("Initiative Attachement ID : PX4, Initiative Name : Pop PX4");
  // One request gives one log row, though the group has two records. With filetotal 0 there are no
  // files to name, and newvalue is empty.
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].GetString("newvalue"), "");

  // The description: stored on both; an unchanged description writes no row.
  M body{{"Attachment", Value(M{{"filename", "x.pdf"}})}, {"InitiativeID", "PX4"}, {"Initiative_id", "i4"},
         {"Description", "same"}, {"OldDescription", "same"}};
  Answer d = Call(b, "updatedescriptionattacmentexcel", body);
  ASSERT_FALSE(d.json.AsM().Get("IsError").Bool()) << d.body;
  for (const auto& r : Group("PX4")) EXPECT_EQ(r.Get("Attachments").Items()[0].AsM().GetString("description"), "same");
  // The stored description was "old" and did change to "same", yet no row appears: what counts is
  // the OldDescription sent in the body, which equals the new Description.
  EXPECT_TRUE(LogOf("Update Attachment Desc ID : i4").empty());

  // The removal drops it from both records; the file goes once, missing the second time is no failure.
  Answer r = Call(b, "removeattacmentexcel", body);
  ASSERT_FALSE(r.json.AsM().Get("IsError").Bool()) << r.body;
  EXPECT_FALSE(std::filesystem::exists(Folder("PX4") + "/x.pdf"));
  for (const auto& g : Group("PX4")) EXPECT_EQ(g.Get("Attachments").Len(), 0u);
  // Only the first PX4 record was given Extra, so finding it in any one of the group is enough to
  // show that the removal kept the other fields.
  bool extraKept = false;
  for (const auto& g : Group("PX4")) extraKept = extraKept || g.GetString("Extra") == "kept";
  EXPECT_TRUE(extraKept);

  // An ID with "../" would lead out of the application's upload folder, so both the removal and
  // the upload must answer with an error.
  body.Set("InitiativeID", "../x");
  EXPECT_TRUE(Call(b, "removeattacmentexcel", body).json.AsM().Get("IsError").Bool());
  duvev_controllers_test::Form bad;
  bad.values = {{"Key", Key()}, {"InitiativeID", "../x"}, {"filetotal", "0"}};
  EXPECT_TRUE(duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/saveattachementexcel", bad)
                  .json.AsM().Get("IsError").Bool());
  Browser ann = Login("ann");
  EXPECT_EQ(Call(ann, "saveexcel", M{{"Data", Value(List{Value(M{{"InitiativeID", "PX4"}})})}}).json.AsM().GetString("Message"),
            "Access denied");
}

// Five characters against a limit of 3: the upload must be refused before a file or an attachment
// entry is left behind.
TEST_F(InitiativePopUp, AnOversizedUploadStoresNothing) {
  Browser b = Login("dora");
  Store("PX6", M{{"Attachments", Value(List{})}});
  const int64_t limit = duvev::controllers::InitiativeController::AttachmentLimit();
  duvev::controllers::InitiativeController::SetAttachmentLimit(3);
  duvev_controllers_test::Form f;
  f.values = {{"Key", Key()}, {"InitiativeID", "PX6"}, {"filetotal", "1"}};
  f.files = {{"FileUpload0", "big.pdf", "12345"}};
  Answer a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/initiative/saveattachementexcel", f);
  // The limit is static and outlives the test, so it is put back before anything is checked; left
  // at 3 it would make later uploads fail.
  duvev::controllers::InitiativeController::SetAttachmentLimit(limit);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_FALSE(std::filesystem::exists(Folder("PX6") + "/big.pdf"));
  EXPECT_EQ(Group("PX6")[0].Get("Attachments").Len(), 0u);
}

TEST_F(InitiativePopUp, ReadInThePopUpShape) {
  Browser b = Login("dora");
  Store("PX5", M{{"Milestones", Value(List{})}, {"MilestonesComplete", Value(List{})}, {"InScope", Value(List{Value("x")})}});
  Answer a = Call(b, "getbyinitiativeidexcel", M{{"Id", "PX5"}});
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  ASSERT_EQ(a.json.AsM().Get("Data").Len(), 1u);
  M r = a.json.AsM().Get("Data").Items()[0].AsM();
  // Milestones and InScope were stored above and must still be absent here, so they are taken out
  // on reading. MilestonesOnGoing is the reverse: never stored, yet expected in the answer.
  for (const char* k : {"Milestones", "StandAlone", "InitiativePilar", "TechnologyOptions", "AnnualizedFinancialBenefit",
                        "InScope", "OutofScope", "BenefitStatement"})
    EXPECT_FALSE(r.Has(k)) << k;
  EXPECT_TRUE(r.Has("MilestonesComplete"));
  EXPECT_TRUE(r.Has("MilestonesOnGoing"));
}

}  // namespace
