// The master grid's inline saves, the older save, the removal and the export helpers, over HTTP against
// the embedded store.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The application whose collection is emptied before each test, so no other suite should keep rows
// under this id.
const std::string kSaveApp = "5a1b0000000000000000d1a5";
const std::string kSaveTable = "tb_" + kSaveApp + "_Initiative";

// One block of rights: create, read, update and delete follow the argument, the other three stay
// off.
M SaveFlags(bool on) {
  return M{{"create", on}, {"read", on}, {"update", on}, {"delete", on}, {"owned", false}, {"curtain", false},
           {"upload", false}};
}

// Roles and accounts are seeded once, while the initiatives and the module's log rows are cleared
// before each test. A test can therefore count rows from zero.
class MasterSaves : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // Both roles get a row for the same access. The viewer's has every flag off, so a refusal
    // comes from missing rights and not from a missing row. EDITOR, for example, gives the _id
    // saves-EDITOR and a roleid ending in _EDITOR.
    for (const auto& [role, on] : std::vector<std::pair<std::string, bool>>{{"EDITOR", true}, {"VIEWER", false}}) {
      const std::string id = "SS_APP_" + kSaveApp + "_" + role;
      InsertAcl("acl_accessibility",
                M{{"_id", "saves-" + role}, {"roleid", id}, {"accessid", "SS_APP_" + kSaveApp + "_INITIATIVE"},
                  {"title", "t"}, {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                  {"global", Value(SaveFlags(on))}, {"region", Value(SaveFlags(false))}, {"country", Value(SaveFlags(false))},
                  {"segment", Value(SaveFlags(false))}, {"productassignment", Value(SaveFlags(false))}});
    }
    AddAccount("edna", {"SS_APP_" + kSaveApp + "_EDITOR"});
    AddAccount("vic", {"SS_APP_" + kSaveApp + "_VIEWER"});
  }
  void SetUp() override {
    // There is no condition here, so the whole collection of this application goes.
    auto d = app_->NewQuery()->From(kSaveTable)->Delete();
    d->Exec();
    d->Close();
    // The flush must come before the deletion: a row still waiting in the queue could otherwise
    // land after it and be counted by the next test.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto l = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Initiative Master"))->Delete();
    l->Exec();
    l->Close();
  }
  static std::string Key() {
    std::string link = base_->EncodeURL(kSaveApp, "initiativemaster");
    return link.substr(link.find('=') + 1);
  }
  // Stores a record with common defaults and returns its id. The InitiativeID need not be unique,
  // which lets a test store two records that differ by _id alone.
  static toolkit::ObjectId Store(const std::string& initiativeID, M fields = M()) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    M doc{{"_id", Value(id)}, {"InitiativeID", initiativeID}, {"ProjectName", "Old name"}, {"type", "CBLED"},
          {"updated_by", "someone"}, {"Milestones", Value(List{Value(M{{"Name", "M1"}})})}};
    // Given fields replace a default of the same name or are added, so {"ProjectName", "Gone"}
    // overrides "Old name".
    for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
    auto q = app_->NewQuery()->From(kSaveTable)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    return id;
  }
  // Gives an empty map when no record has the id, which is how the tests recognise a removed one.
  // A failed cursor looks the same.
  static M Stored(const toolkit::ObjectId& id) {
    auto q = app_->NewQuery()->From(kSaveTable)->Where(dalven::Eq("_id", Value(id)));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    return rows.empty() ? M() : rows.front();
  }
  // Flushes first, so that rows still in the queue are written before the read and the counts do
  // not depend on timing.
  static std::vector<M> LogRows() {
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Initiative Master"));
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    return rows;
  }
  // Builds the posted body of the inline saves. The data is taken by value, so adding the Id
  // leaves the caller's map as it was.
  static std::string Body(const toolkit::ObjectId& id, M data, const List& logs) {
    data.Set("Id", id.Hex());
    return toolkit::Jsonify(Value(M{{"InitiativeData", Value(data)}, {"Logs", Value(logs)}, {"Key", Key()}}));
  }
  // One audit note as the grid posts it: the field's label, the old value and the new one.
  static Value Log(const std::string& what, const std::string& oldV, const std::string& newV) {
    return Value(M{{"Whatchanged", what}, {"OldValue", oldV}, {"NewValue", newV}});
  }
  static Answer Send(Browser& b, const std::string& route, const std::string& body) {
    return Post(b, "/duv-ev/initiativemaster/" + route + "?key=" + Key(), body);
  }
};

TEST_F(MasterSaves, InlineSaveSetsTheEditedFieldsAndAuditsTheChanges) {
  // None of these three fields is posted below. They must survive, which shows that the save
  // changes single fields and does not replace the record.
  toolkit::ObjectId id = Store("7", M{{"MilestonesComplete", Value(List{Value(M{{"ProjectID", "p"}})})},
                                      {"MilestonesOnGoing", Value(List{})}, {"Unshaped", "kept"}});
  // Has the same InitiativeID on purpose: the save must find its record by _id and leave this one
  // alone.
  toolkit::ObjectId sibling = Store("7");
  Browser b = Login("edna");
  // Mixes fields the save takes with Type, Milestones and CommentList, which it must ignore. Blank
  // list entries are to be dropped: A and a blank become just A, and a lone blank becomes an empty
  // list.
  M data{{"ProjectName", "New name"}, {"ProductAssignment", Value(List{Value("A"), Value("")})},
         {"Functions", Value(List{Value("")})}, {"IsGlobal", true}, {"Region", Value(List{Value("ASIA")})},
         {"Type", "BANKWIDE"}, {"Milestones", Value(List{})}, {"CommentList", Value(List{Value(M{{"Comment", "x"}})})}};
  // The three notes give two audit rows. "Same" goes from x to x and is skipped, while the note
  // whose label is a dash is kept although its values are equal too.
  Answer a = Send(b, "initiativemastersave",
                  Body(id, data, List{Log("Project Name", "Old name", "New name"), Log("Same", "x", "x"), Log("-", "-", "-")}));
  ASSERT_EQ(a.status, 200) << a.body;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  M s = Stored(id);
  EXPECT_EQ(s.GetString("ProjectName"), "New name");
  EXPECT_EQ(toolkit::Jsonify(s.Get("ProductAssignment")), R"(["A"])");
  EXPECT_EQ(toolkit::Jsonify(s.Get("Functions")), "[]");
  EXPECT_EQ(toolkit::Jsonify(s.Get("Region")), R"(["ASIA"])");
  EXPECT_TRUE(s.Get("IsGlobal").Bool());
  EXPECT_EQ(s.GetString("type"), "CBLED");  // the plain save keeps the stored type
  // The save leaves updated_by alone, even though edna is the one saving.
  EXPECT_EQ(s.GetString("updated_by"), "someone");
  // The posted empty list did not wipe the stored milestone.
  EXPECT_EQ(s.Get("Milestones").Items().size(), 1u);
  EXPECT_FALSE(s.Has("CommentList"));
  EXPECT_TRUE(s.Has("MilestonesComplete"));
  EXPECT_TRUE(s.Has("MilestonesOnGoing"));
  EXPECT_EQ(s.GetString("Unshaped"), "kept");
  EXPECT_EQ(Stored(sibling).GetString("ProjectName"), "Old name");
  auto logs = LogRows();
  // Asserted, because the lines below index into the list.
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].GetString("whatchanged"), "Project Name");
  EXPECT_EQ(logs[0].GetString("oldvalue"), "Old name");
  EXPECT_EQ(logs[0].GetString("newvalue"), "New name");
  EXPECT_EQ(logs[0].GetString("do"), "Save updated data on Initiative Master");
  EXPECT_EQ(logs[1].GetString("whatchanged"), "-");

  // The Excel shape stores the posted type and keeps the workbook milestones too.
  Answer x = Send(b, "initiativemastersaveexcel", Body(id, M{{"ProjectName", "Third"}, {"Type", "BANKWIDE"}}, List{}));
  EXPECT_FALSE(x.json.AsM().Get("IsError").Bool()) << x.body;
  // Read again from the store, since s still holds the record as it was before the second save.
  M sx = Stored(id);
  EXPECT_EQ(sx.GetString("type"), "BANKWIDE");
  EXPECT_TRUE(sx.Has("MilestonesComplete"));
  EXPECT_EQ(sx.GetString("Unshaped"), "kept");
}

TEST_F(MasterSaves, TheNotesOfASaveAreCheckedWholeBeforeAnythingIsWritten) {
  toolkit::ObjectId id = Store("7");
  // The whole record as text, so a change to any field shows in the comparison at the end.
  const std::string before = toolkit::Jsonify(Value(Stored(id)));
  Browser b = Login("edna");
  List many;
  // One more than the limit of 100, with every note valid in itself, so the length alone is the
  // cause of the refusal.
  for (int i = 0; i < 101; ++i) many.push_back(Log("Project Name", "a", "b"));
  // In the second case the first note is valid and the second lacks its label. The refusal must
  // come before the first is written, and it counts items from 1. The third posts a list where a
  // text is expected.
  const struct {
    List logs;
    const char* refusal;  // a part of the message
  } cases[] = {
      {many, "The list \"Logs\" holds more than 100 items"},
      {List{Log("Project Name", "a", "b"), Value(M{{"NewValue", "b"}})}, "Item 2 of \"Logs\": the field \"Whatchanged\" is missing"},
      {List{Value(M{{"Whatchanged", List{}}})}, "the field \"Whatchanged\" must be a text"},
  };
  for (const char* route : {"initiativemastersave", "initiativemastersaveexcel"})
    for (const auto& c : cases) {
      // Names the route and the case in a failure message, as the same checks run for six
      // combinations.
      SCOPED_TRACE(std::string(route) + " " + c.refusal);
      // The data itself would be accepted, so a write that came before the check of the notes
      // would show as a changed name or type.
      Answer a = Send(b, route, Body(id, M{{"ProjectName", "New name"}, {"Type", "BANKWIDE"}}, c.logs));
      ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
      EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
    }
  EXPECT_EQ(toolkit::Jsonify(Value(Stored(id))), before);
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(MasterSaves, WhatIsRefusedWritesNothing) {
  toolkit::ObjectId id = Store("8");
  Browser b = Login("edna");
  // No record with the id: null, no audit row.
  Answer none = Send(b, "initiativemastersave", Body(toolkit::ObjectId::New(), M{{"ProjectName", "x"}},
                                                      List{Log("Project Name", "a", "b")}));
  // An unknown id gives null and not an error, and its valid note must not reach the log.
  EXPECT_TRUE(none.json.IsNil()) << none.body;
  // Not JSON, and an id that is not 24 hexadecimal digits.
  Answer bad = Send(b, "initiativemastersave", "{not json");
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
  Answer shortId = Send(b, "initiativemastersave",
                        toolkit::Jsonify(Value(M{{"InitiativeData", Value(M{{"Id", "12ab"}, {"ProjectName", "x"}})}, {"Key", Key()}})));
  // Two forms of refusal pass: an answer that is not a map, or a map with IsError set. The test on
  // the shape comes first so that AsM is called on maps alone.
  EXPECT_TRUE(!shortId.json.IsMap() || shortId.json.AsM().Get("IsError").Bool() || shortId.json.IsNil()) << shortId.body;
  // Without the right, and without a session.
  Browser v = Login("vic");
  Answer denied = Send(v, "initiativemastersave", Body(id, M{{"ProjectName", "x"}}, List{Log("Project Name", "a", "b")}));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  // The removal expects another body than the save: the key at the top and the record's id under
  // Data.
  Answer removeDenied = Send(v, "initiativemasterremove", toolkit::Jsonify(Value(M{{"Key", Key()}, {"Data", Value(M{{"Id", id.Hex()}})}})));
  EXPECT_EQ(removeDenied.json.AsM().GetString("Message"), "Access denied") << removeDenied.body;
  Browser anonymous;
  Answer out = Send(anonymous, "initiativemastersave", Body(id, M{{"ProjectName", "x"}}, List{}));
  EXPECT_EQ(out.status, 307);
  // Checked once at the end, so it covers every refused call above, the removal included.
  EXPECT_EQ(Stored(id).GetString("ProjectName"), "Old name");
  EXPECT_TRUE(LogRows().empty());
}

TEST_F(MasterSaves, RemovalDeletesOneRecordAndLeavesItsTrail) {
  // The name is overridden so that the trail's text can be traced to this record and not to the
  // sibling.
  toolkit::ObjectId id = Store("9", M{{"ProjectName", "Gone"}});
  toolkit::ObjectId sibling = Store("9");
  Browser b = Login("edna");
  // Kept in a variable because the answer must echo exactly the key that was sent.
  const std::string key = Key();
  const std::string body = toolkit::Jsonify(Value(M{{"Key", key}, {"Data", Value(M{{"Id", id.Hex()}})}}));
  Answer a = Send(b, "initiativemasterremove", body);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Key"), key) << a.body;
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Id"), id.Hex());
  EXPECT_TRUE(Stored(id).Entries().empty());
  // Same InitiativeID, different _id: the removal must not take it along.
  EXPECT_FALSE(Stored(sibling).Entries().empty());
  auto logs = LogRows();
  ASSERT_EQ(logs.size(), 1u);
  // The request carries just the _id, so the number 9 and the name Gone must come from the stored
  // record, read before it is lost.
  EXPECT_EQ(logs[0].GetString("do"), "Remove Initiative ID : 9, Initiative Name : Gone");
  // Again: the payload is echoed, no row is written.
  Answer again = Send(b, "initiativemasterremove", body);
  EXPECT_TRUE(again.json.IsMap()) << again.body;
  // Still one row: a removal that finds no record adds nothing to the trail.
  EXPECT_EQ(LogRows().size(), 1u);
}

TEST_F(MasterSaves, OlderSaveStoresTheWholeRecordIntoTheTypesCollection) {
  Browser b = Login("edna");
  Answer empty = Send(b, "initiativemastersaveold", R"({"ProjectName": "x"})");
  // Without an Id the route answers with the plain JSON string error. The check on the type keeps
  // Str from being called on another kind of value.
  EXPECT_EQ(empty.json.IsString() ? empty.json.Str() : "", "error") << empty.body;
  toolkit::ObjectId id = toolkit::ObjectId::New();
  // This route takes the fields at the top level, not under InitiativeData, and gets no notes.
  Answer a = Send(b, "initiativemastersaveold",
                  toolkit::Jsonify(Value(M{{"Id", id.Hex()}, {"ProjectName", "Old route"}, {"IsGlobal", true},
                                           {"Region", Value(List{Value("ASIA")})}, {"Country", Value(List{Value("SG")})}})));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  // The record lands in a collection without the application's prefix. SetUp does not clear that
  // one, so the test looks up its own fresh id and does not count rows.
  auto q = app_->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", Value(id)));
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  std::vector<M> rows;
  cur->Fetch(&rows, 0, true);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Old route");
  // The posted region and country are not kept for a record marked global. The default covers a
  // missing field, so an absent list and an empty one both pass.
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("Region", Value(List{}))), "[]");
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("Country", Value(List{}))), "[]");
}

TEST_F(MasterSaves, ExportHelpers) {
  using C = duvev::controllers::InitiativeMasterController;
  // The separator, with its space, stands between items alone: one item comes back bare and no
  // items give an empty text.
  EXPECT_EQ(C::getSeparatorComma({"a", "b"}), "a, b");
  EXPECT_EQ(C::getSeparatorComma({"a"}), "a");
  EXPECT_EQ(C::getSeparatorComma({}), "");
  const std::map<std::string, std::string> names{{"1", "A"}, {"2", "B"}, {"3", "C"}};
  EXPECT_EQ(C::getDataMultiSelect(names, {"1", "2"}), "A,B");
  // An id without a name keeps its place as an empty text, hence the two commas. This helper joins
  // without a space.
  EXPECT_EQ(C::getDataMultiSelect(names, {"1", "x", "3"}), "A,,C");
  EXPECT_EQ(C::getDataMultiSelect(names, {}), "");

  // The helpers above are static, but the next one is called on an instance, so the registered
  // controller is fetched. The cast gives null for another type, which the assertion catches.
  auto controller = std::dynamic_pointer_cast<C>(wefta::Apps().at("duv-ev")->Controllers().at("initiativemastercontroller"));
  ASSERT_TRUE(controller);
  // Each year has its own collection, with the year between the application id and the name, such
  // as 2019_BusinessDriverL1.
  for (int year : {2019, 2020}) {
    auto q = app_->NewQuery()->From("tb_" + kSaveApp + "_" + std::to_string(year) + "_BusinessDriverL1")->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(int64_t{1})},
                                            {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"DataPoint", "Heading " + std::to_string(year)}})})}})}}));
    q->Close();
  }
  // Starts with an entry of its own to show that the helper adds to the map and does not clear it.
  std::map<std::string, std::string> out{{"keep", "me"}};
  controller->getDataSummaryBusinessDriverL1Sources(out, kSaveApp, "BusinessDriverL1", 2019);
  controller->getDataSummaryBusinessDriverL1Sources(out, kSaveApp, "BusinessDriverL1", 2020);
  controller->getDataSummaryBusinessDriverL1Sources(out, kSaveApp, "BusinessDriverL1", 1990);  // no collection
  // The year leads the key, so BM1 of 2019 and BM1 of 2020 stay apart. The call for 1990 found no
  // collection and added nothing.
  EXPECT_EQ(out, (std::map<std::string, std::string>{{"2019_BM1", "Heading 2019"}, {"2020_BM1", "Heading 2020"}, {"keep", "me"}}));
}

}  // namespace
