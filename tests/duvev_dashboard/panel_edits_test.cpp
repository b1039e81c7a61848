// The initiative panel's edits over HTTP: moving an initiative, saving a business driver, both comment
// saves with their audit entries, the comment log; rights, bad input and refused writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// This application belongs to this suite alone. Its tests share it and the rows they leave in it,
// so each test seeds initiative ids of its own: MV1, CM1, CX1.
const std::string kEditApp = "5a1b0000000000000000ed17";
// The role with the rights to change things; each test logs in as its user first.
const std::string kEditor = "SS_APP_" + kEditApp + "_EDITOR";
// The role used for the refused calls. It can read but has no Update right.
const std::string kLooker = "SS_APP_" + kEditApp + "_LOOKER";
// The table of initiatives that Seed writes and Stored reads, both directly in the store.
const std::string kEditInitiatives = "tb_" + kEditApp + "_Initiative";

// Sends edits to the dashboard's routes as a logged-in user and compares the answer with what the
// store holds afterwards. Seed puts initiatives in, Call posts a request, Stored and Rows read the
// result back past the server, and Audits finds the log entries the request left. Most refusals
// are checked twice, by their answer and by the rows or log entries being as they were. Tables and
// log live on from test to test, so counts are always taken for a test's own ids.
class PanelEditsTest : public DashboardTest {
 protected:
  // This hides the base class's function of the same name, so that one is called by hand, and
  // first, since the seeding needs what it sets up. The static flag keeps a repeated run in the
  // same process from inserting the same fixed ids again.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kEditApp, "Edited");
    M all{{"create", true}, {"read", true}, {"update", true}, {"delete", true}, {"owned", false}};
    // The role is created with an empty list; its rights come from the acl_accessibility rows
    // written next.
    AddRole(kEditor, kEditApp, {});
    // Initiative edits and driver edits are tested with rights on these two entries. The row's _id
    // joins the role and the access id, so each pair has one row.
    for (const char* access : {"INITIATIVE", "SCORECARD"}) {
      const std::string id = "SS_APP_" + kEditApp + "_" + access;
      InsertAcl("acl_accessibility", M{{"_id", kEditor + "#" + id}, {"roleid", kEditor}, {"accessid", id},
                                       {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                       {"global", Value(all)}, {"region", Value(all)}, {"country", Value(all)}});
    }
    AddRole(kLooker, kEditApp, {});
    // The same two entries for the second role. The denied calls at the end of the tests depend on
    // its having no Update right here.
    AddRights(kLooker, "SS_APP_" + kEditApp + "_INITIATIVE", false, true);
    AddRights(kLooker, "SS_APP_" + kEditApp + "_SCORECARD", false, true);
    AddAccount("editor", {kEditor});
    AddAccount("looker", {kLooker});
  }
  static std::string Key() { return KeyOf(kEditApp, "overview"); }
  // Takes the body by value, so adding the key does not change the caller's map; CommentSaves uses
  // one body for several calls. Line ends are cut from the body so that tests can compare it with
  // an exact text such as "[]".
  static Answer Call(Browser& b, const std::string& route, M body) {
    body.Set("Key", Key());
    Answer a = Post(b, "/duv-ev/dashboard/" + route, toolkit::Jsonify(Value(body)));
    while (!a.body.empty() && a.body.back() == '\n') a.body.pop_back();  // the writer's line end
    return a;
  }
  // Returns the new row's object id. Calling it twice with the same initiativeID gives two rows of
  // one initiative, which the comment tests need. The stage is "LC1" unless the caller's doc has
  // one.
  static toolkit::ObjectId Seed(const std::string& initiativeID, M doc = M()) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    doc.Set("_id", Value(id));
    doc.Set("InitiativeID", initiativeID);
    if (!doc.Has("LifeCycleId")) doc.Set("LifeCycleId", "LC1");
    doc.Set("ProjectStatus", "Live");  // a key the initiative records do not declare
    auto q = app_->NewQuery()->From(kEditInitiatives)->Insert();
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns one.
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    return id;
  }
  // Reads the store directly, so what it gives does not depend on the rights or the answers of the
  // server. An error leaves the result empty.
  static std::vector<M> Rows(const std::string& table, const dalven::FilterPtr& where) {
    auto q = app_->NewQuery()->From(table)->Where(where);
    std::vector<M> rows;
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // A row that is not there gives a nil map, so a test's comparison fails on it without an access
  // past the end of the vector.
  static M Stored(const toolkit::ObjectId& id) {
    auto rows = Rows(kEditInitiatives, dalven::Eq("_id", Value(id)));
    return rows.empty() ? M::Nil() : rows.front();
  }
  static std::string Json(const Value& v) { return toolkit::Jsonify(v); }
  // Picks one field out of each comment and keeps the stored order, so comparing the result with a
  // list checks the sorting too.
  static std::vector<std::string> Texts(const Value& comments, const char* key) {
    std::vector<std::string> out;
    for (const auto& c : comments.Items()) out.push_back(c.AsM().GetString(key));
    return out;
  }
  // Builds comments in the order given, without sorting. The Id comes from the text, so two
  // comments with the same text share one: "same" gives "c-same" both times.
  static Value Comments(const std::vector<std::pair<std::string, std::string>>& dateAndText) {
    List out;
    for (const auto& [date, text] : dateAndText)
      out.push_back(Value(M{{"Id", "c-" + text}, {"Username", "editor"}, {"DateInput", date}, {"Comment", text}}));
    return Value(out);
  }
  // The module name is matched in exactly this spelling. The comma after the id is part of the
  // search, so CM1 does not also find an entry for CM10. Tests read the result by position and so
  // count on the rows coming in the order they were written.
  static std::vector<M> Audits(const std::string& initiativeID) {
    std::vector<M> out;
    for (auto& r : AclRowsWhere("acl_log", "module", "Inititative"))
      if (r.GetString("do").find(" ID : " + initiativeID + ",") != std::string::npos) out.push_back(r);
    return out;
  }
};

TEST_F(PanelEditsTest, Moves) {
  Browser b = Login("editor");
  const toolkit::ObjectId id = Seed("MV1", M{{"ProjectName", "Mover"}});
  // An empty stage changes nothing.
  Answer same = Call(b, "moveupdate", M{{"ID", id.Hex()}, {"Data", Value(M{{"LifeCycleId", ""}})}});
  EXPECT_EQ(same.body, R"({"Res":"OK"})");
  EXPECT_EQ(Stored(id).GetString("LifeCycleId"), "LC1");
  // A move changes the stage alone; undeclared keys stay.
  Answer moved = Call(b, "moveupdate", M{{"ID", id.Hex()}, {"Data", Value(M{{"LifeCycleId", "LC3"}})}});
  EXPECT_EQ(moved.body, R"({"Res":"OK"})");
  M stored = Stored(id);
  EXPECT_EQ(stored.GetString("LifeCycleId"), "LC3");
  EXPECT_EQ(stored.GetString("ProjectStatus"), "Live");
  EXPECT_EQ(stored.GetString("ProjectName"), "Mover");
  // The five keys are _id, InitiativeID, LifeCycleId, ProjectStatus and ProjectName. A sixth would
  // mean that the move had written fields the request did not send.
  EXPECT_EQ(stored.Len(), 5u) << Json(Value(stored));
  // No such initiative; no object id; a refused write.
  Answer missing = Call(b, "moveupdate", M{{"ID", toolkit::ObjectId::New().Hex()}, {"Data", Value(M{{"LifeCycleId", "LC2"}})}});
  ASSERT_TRUE(missing.json.IsMap()) << missing.body;
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool());
  // The first letter is left out so that both "Not found" and "not found" match.
  EXPECT_NE(missing.json.AsM().GetString("Message").find("ot found"), std::string::npos) << missing.body;
  // "abc" cannot be read as an object id. The answer is then nil, unlike the error map given for a
  // well-formed id that has no row.
  Answer noId = Call(b, "moveupdate", M{{"ID", "abc"}, {"Data", Value(M{{"LifeCycleId", "LC2"}})}});
  EXPECT_TRUE(noId.json.IsNil()) << noId.body;
  {
    // The guard makes UPDATE commands fail while it is in scope. The block ends it before the next
    // read and the calls after it.
    failing_store::FailWrites fail([](const std::string& command, const std::string&) { return command == "UPDATE"; });
    Answer refused = Call(b, "moveupdate", M{{"ID", id.Hex()}, {"Data", Value(M{{"LifeCycleId", "LC2"}})}});
    ASSERT_TRUE(refused.json.IsMap()) << refused.body;
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body;
  }
  EXPECT_EQ(Stored(id).GetString("LifeCycleId"), "LC3");
  // Without the Update right.
  Browser looker = Login("looker");
  // "LC9" is used nowhere else in this test, so it could not be mistaken for the result of an
  // earlier move.
  Answer denied = Call(looker, "moveupdate", M{{"ID", id.Hex()}, {"Data", Value(M{{"LifeCycleId", "LC9"}})}});
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  EXPECT_EQ(Stored(id).GetString("LifeCycleId"), "LC3");
}

TEST_F(PanelEditsTest, DriverSaves) {
  Browser b = Login("editor");
  // The year is part of the table's name, so it must be the same as the SCYear sent in each
  // request.
  const std::string table = "tb_" + kEditApp + "_2030_SummaryBusinessDriver";
  // The empty Id asks for a new driver. The names change on the way to the store: Idx "D7" is
  // later found under "Id", and Parentid under "parentid".
  M driver{{"Id", ""}, {"Idx", "D7"}, {"Name", "Faster"}, {"Seq", 1}, {"Type", "Key Enablers"},
           {"BusinessMetrics", Value(List())}, {"Parentid", "C1"}};
  // Saving the same driver twice gives two rows, because neither request carries an id; an equal
  // Idx does not make them one.
  for (int i = 0; i < 2; ++i) {
    Answer a = Call(b, "summarybusinessdriversave", M{{"SCYear", 2030}, {"Data", Value(driver)}});
    // The answer is a JSON string, so the quotes belong to the expected body.
    EXPECT_EQ(a.body, R"("success")");
  }
  auto rows = Rows(table, dalven::Eq("Id", Value("D7")));
  ASSERT_EQ(rows.size(), 2u);
  // The empty list is not stored at all, rather than stored as an empty list.
  EXPECT_FALSE(rows[0].Has("BusinessMetrics"));
  EXPECT_EQ(rows[0].GetString("parentid"), "C1");
  // An id under "_id" is not read: a third driver.
  M underscored = driver;
  underscored = M{{"_id", rows[0].Get("_id").AsObjectId().Hex()}, {"Idx", "D7"}, {"Name", "Again"}};
  Call(b, "summarybusinessdriversave", M{{"SCYear", 2030}, {"Data", Value(underscored)}});
  EXPECT_EQ(Rows(table, dalven::Eq("Id", Value("D7"))).size(), 3u);
  // The same id replaces.
  M replaced{{"Id", rows[0].Get("_id").AsObjectId().Hex()}, {"Idx", "D7"}, {"Name", "Renamed"}};
  EXPECT_EQ(Call(b, "summarybusinessdriversave", M{{"SCYear", 2030}, {"Data", Value(replaced)}}).body, R"("success")");
  EXPECT_EQ(Rows(table, dalven::Eq("Name", Value("Renamed"))).size(), 1u);
  EXPECT_EQ(Rows(table, dalven::Eq("Id", Value("D7"))).size(), 3u);
  {
    // Drivers are written with a SAVE command, so that is what has to fail here; the moves fail on
    // UPDATE. The store's own error text comes through as the message.
    failing_store::FailWrites fail([](const std::string& command, const std::string&) { return command == "SAVE"; });
    Answer refused = Call(b, "summarybusinessdriversave", M{{"SCYear", 2030}, {"Data", Value(driver)}});
    ASSERT_TRUE(refused.json.IsMap()) << refused.body;
    EXPECT_EQ(refused.json.AsM().GetString("Message"), "injected failure");
  }
  Browser looker = Login("looker");
  EXPECT_EQ(Call(looker, "summarybusinessdriversave", M{{"SCYear", 2030}, {"Data", Value(driver)}}).json.AsM().GetString("Message"),
            "Access denied");
  // Still the two first saves and the "_id" one: neither the failed write nor the denied call
  // added a row.
  EXPECT_EQ(Rows(table, dalven::Eq("Id", Value("D7"))).size(), 3u);
}

TEST_F(PanelEditsTest, CommentSaves) {
  Browser b = Login("editor");
  // Two rows share the InitiativeID "CM1". The request names only the first one's id, yet the new
  // list has to reach both.
  const toolkit::ObjectId one = Seed("CM1", M{{"ProjectName", "Commented"}, {"CommentList", Comments({{"01-01-2000", "old"}})}});
  const toolkit::ObjectId two = Seed("CM1", M{{"ProjectName", "Commented"}});
  // Dates are written day first. The rows are expected with 05-01-2019 before 31-12-2018, which is
  // the order of the texts and not of the days.
  const Value list = Comments({{"31-12-2018", "later text"}, {"05-01-2019", "earlier text"}});
  M body{{"Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM1"}, {"ProjectName", "Commented"}, {"CommentList", list}})},
         {"Action", "Insert"}, {"Comment", "earlier text"}};
  Answer a = Call(b, "commentsave", body);
  ASSERT_TRUE(a.json.IsList()) << a.body;
  ASSERT_EQ(a.json.Len(), 2u);
  // The answer shows the lists as they were.
  EXPECT_EQ(Texts(a.json.Items()[0].AsM().Get("CommentList"), "Comment"), std::vector<std::string>{"old"});
  for (const auto& id : {one, two}) {
    M s = Stored(id);
    EXPECT_EQ(Texts(s.Get("CommentList"), "DateInput"), (std::vector<std::string>{"05-01-2019", "31-12-2018"}));
    EXPECT_EQ(s.GetString("ProjectStatus"), "Live");
  }
  auto audits = Audits("CM1");
  // One request writes one audit entry, although it changed two rows.
  ASSERT_EQ(audits.size(), 1u);
  EXPECT_EQ(audits[0].GetString("do"), "Insert Initiative Comment ID : CM1, Initiative Name : Commented");
  EXPECT_EQ(audits[0].GetString("whatchanged"), "Initiative Comment");
  EXPECT_EQ(audits[0].GetString("oldvalue"), "-");
  EXPECT_EQ(audits[0].GetString("newvalue"), "earlier text");

  // Update to the same text: stored, no audit entry; Delete: old text, "-"; an empty list empties.
  body.Set("Action", "Update");
  // Comment is still "earlier text" from the first request, so old and new text are equal.
  body.Set("OldComment", "earlier text");
  Call(b, "commentsave", body);
  EXPECT_EQ(Audits("CM1").size(), 1u);
  body.Set("Action", "Delete");
  // Only Data is replaced; Comment and OldComment keep their values, and the removed text appears
  // in the audit entry as the old value.
  body.Set("Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM1"}, {"ProjectName", "Commented"}, {"CommentList", Value(List())}}));
  Call(b, "commentsave", body);
  audits = Audits("CM1");
  ASSERT_EQ(audits.size(), 2u);
  EXPECT_EQ(audits[1].GetString("oldvalue"), "earlier text");
  EXPECT_EQ(audits[1].GetString("newvalue"), "-");
  EXPECT_EQ(Stored(two).Get("CommentList").Len(), 0u);

  // No id: "error", nothing written; an unknown initiative: [] and one audit entry.
  Answer noId = Call(b, "commentsave", M{{"Data", Value(M{{"InitiativeID", "CM1"}, {"CommentList", list}})}, {"Action", "Insert"}});
  EXPECT_EQ(noId.body, R"("error")");
  EXPECT_EQ(Stored(two).Get("CommentList").Len(), 0u);
  // The Id belongs to a row that exists, but no row has the InitiativeID "CM-none", so nothing
  // matches: rows are found by InitiativeID and not by Id.
  Answer unknown = Call(b, "commentsave", M{{"Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM-none"}, {"CommentList", list}})},
                                            {"Action", "Insert"}, {"Comment", "x"}});
  EXPECT_EQ(unknown.body, "[]");
  EXPECT_EQ(Audits("CM-none").size(), 1u);

  // A list past what one initiative holds, or a comment without its text: refused, nothing written.
  List many(1001, Value(M{{"DateInput", "01-01-2020"}, {"Comment", "many"}}));
  // Each pair holds a list and the exact message expected for it. Items are counted from 1 in the
  // message, so the first comment is "Item 1".
  for (const auto& [comments, message] :
       {std::pair<List, std::string>{many, "The list \"CommentList\" holds more than 1000 items"},
        {List{Value(M{{"DateInput", "01-01-2020"}})}, "Item 1 of \"CommentList\": the field \"Comment\" is missing"}}) {
    Answer refused = Call(b, "commentsave", M{{"Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM1"}, {"CommentList", Value(comments)}})},
                                              {"Action", "Insert"}, {"Comment", "many"}});
    ASSERT_TRUE(refused.json.IsMap()) << refused.body.substr(0, 300);
    EXPECT_EQ(refused.json.AsM().GetString("Message"), message);
  }
  EXPECT_EQ(Stored(two).Get("CommentList").Len(), 0u);
  // The two entries are those of the Insert and the Delete above; the refused requests left none.
  EXPECT_EQ(Audits("CM1").size(), 2u);

  // A failing read writes nothing; no Update right: refused.
  {
    // Only reads of the initiatives' table fail here, so the login and the check of rights are not
    // touched by it.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", kEditInitiatives));
    Answer failed = Call(b, "commentsave", M{{"Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM1"}, {"CommentList", list}})},
                                             {"Action", "Insert"}, {"Comment", "never"}});
    EXPECT_TRUE(failed.json.IsMap() && failed.json.AsM().Get("IsError").Bool()) << failed.body;
  }
  Browser looker = Login("looker");
  Answer denied = Call(looker, "commentsave", M{{"Data", Value(M{{"Id", one.Hex()}, {"InitiativeID", "CM1"}, {"CommentList", list}})},
                                                {"Action", "Insert"}, {"Comment", "never"}});
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Stored(one).Get("CommentList").Len(), 0u);
  EXPECT_EQ(Audits("CM1").size(), 2u);
  // A body that is not JSON.
  Answer notJson = Post(b, "/duv-ev/dashboard/commentsave?key=" + QueryKey(kEditApp, "overview"), "{nope");
  EXPECT_TRUE(notJson.json.IsMap() && notJson.json.AsM().Get("IsError").Bool()) << notJson.body;
}

TEST_F(PanelEditsTest, JoinedCommentSave) {
  Browser b = Login("editor");
  const toolkit::ObjectId one = Seed("CX1", M{{"ProjectName", "Joined"}});
  Seed("CX1");
  // Two of the three comments have the same text, to show that a change by text reaches both. The
  // list is in falling order of date.
  const Value list = Comments({{"2019-10-01", "same"}, {"2019-09-01", "same"}, {"2019-08-01", "third"}});
  // Every call sends the same original list with another action, so each result is worked out from
  // that list and not from what the call before had stored. Data has no Id here, which this route
  // does not ask for.
  auto save = [&](const std::string& action, const std::string& comment, const std::string& old) {
    return Call(b, "commentsaveexcel", M{{"Data", Value(M{{"InitiativeID", "CX1"}, {"ProjectName", "Joined"}, {"CommentList", list}})},
                                         {"Action", action}, {"Comment", comment}, {"OldComment", old}});
  };
  Answer updated = save("Update", "renamed", "same");
  ASSERT_TRUE(updated.json.IsList()) << updated.body;
  EXPECT_EQ(updated.json.Len(), 2u);
  // Both comments equal to OldComment "same" get the new text. Sorted by date, August comes first,
  // then September and October: "third", "renamed", "renamed".
  EXPECT_EQ(Texts(Stored(one).Get("CommentList"), "Comment"), (std::vector<std::string>{"third", "renamed", "renamed"}));
  EXPECT_EQ(Stored(one).GetString("ProjectStatus"), "Live");
  save("Delete", "same", "");
  // A Delete takes out every comment whose text equals Comment, so of the three only "third" is
  // left.
  EXPECT_EQ(Texts(Stored(one).Get("CommentList"), "Comment"), std::vector<std::string>{"third"});
  // A lower-case update is no update: stored as sent (sorted), audited as a removal.
  save("update", "renamed", "same");
  EXPECT_EQ(Texts(Stored(one).Get("CommentList"), "Comment"), (std::vector<std::string>{"third", "same", "same"}));
  auto audits = Audits("CX1");
  ASSERT_EQ(audits.size(), 3u);
  // The old value is the Comment that was sent, "renamed", and not the OldComment "same".
  EXPECT_EQ(audits[2].GetString("oldvalue"), "renamed");
  EXPECT_EQ(audits[2].GetString("newvalue"), "-");
  EXPECT_EQ(Call(b, "commentsaveexcel", M{{"Data", Value(M{{"CommentList", list}})}, {"Action", "Insert"}}).body, R"("error")");
  EXPECT_EQ(Audits("CX1").size(), 3u);
  // Without the Update right nothing is stored or audited.
  Browser looker = Login("looker");
  // The empty list would have cleared the stored comments, so the three still there below show
  // that nothing was written.
  Answer denied = Call(looker, "commentsaveexcel", M{{"Data", Value(M{{"InitiativeID", "CX1"}, {"CommentList", Value(List())}})},
                                                     {"Action", "Insert"}, {"Comment", "x"}});
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Stored(one).Get("CommentList").Len(), 3u);
  EXPECT_EQ(Audits("CX1").size(), 3u);
}

TEST_F(PanelEditsTest, CommentLog) {
  Browser b = Login("editor");
  const std::string table = "tb_" + kEditApp + "_LogComment";
  M comment{{"Username", "editor"}, {"DateInput", "2026-01-02"}, {"Comment", "logged"}};
  // The log is looked up by the comment itself. Without a match the answer is still "OK", with an
  // empty list and not null.
  Answer none = Call(b, "logcommentget", M{{"Data", Value(comment)}});
  EXPECT_EQ(none.body, R"({"Data":[],"Res":"OK"})");
  // The id sent with the entry is kept so that it can be compared with the one the entry is stored
  // under.
  const std::string own = toolkit::ObjectId::New().Hex();
  Answer saved = Call(b, "logcommentsave", M{{"Data", Value(M{{"Id", own}, {"IdInitiative", toolkit::ObjectId::New().Hex()},
                                                               {"Comment", Value(comment)}, {"Action", "Insert"}})}});
  EXPECT_EQ(saved.body, R"({"Res":"OK"})");
  Answer listed = Call(b, "logcommentget", M{{"Data", Value(comment)}});
  ASSERT_EQ(listed.json.AsM().Get("Data").Len(), 1u) << listed.body;
  M entry = listed.json.AsM().Get("Data").Items()[0].AsM();
  EXPECT_NE(entry.GetString("Id"), own);  // stored under an id of its own
  EXPECT_EQ(entry.Get("Comment").AsM().GetString("Comment"), "logged");
  {
    // The block makes the SAVE of the log entry fail; the store's message is passed on in the
    // answer.
    failing_store::FailWrites fail([](const std::string& command, const std::string&) { return command == "SAVE"; });
    Answer refused = Call(b, "logcommentsave", M{{"Data", Value(M{{"Comment", Value(comment)}, {"Action", "Insert"}})}});
    EXPECT_EQ(refused.json.AsM().GetString("Message"), "injected failure") << refused.body;
  }
  Browser looker = Login("looker");
  EXPECT_EQ(Call(looker, "logcommentsave", M{{"Data", Value(M{{"Comment", Value(comment)}})}}).json.AsM().GetString("Message"),
            "Access denied");
  // Only the first save left a row with this action. The field is "action" in the store, though
  // the request sends "Action".
  EXPECT_EQ(Rows(table, dalven::Eq("action", Value("Insert"))).size(), 1u);
}

}  // namespace
}  // namespace duvev_dashboard_test
