// web-cb's shared agenda panel over HTTP on the loopback server: the categories, drivers and grouped
// items of the panel, the replacement of the agenda with its audit entries, a failed store that keeps
// the previous agenda, and the rights gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Fixture for the panel tests. Requests go through the server, while the checks on stored items
// and audit entries read the collections directly, so an answer and its effect are verified
// separately. The logged-in browsers outlive a test, but the data does not.
class Agenda : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    GrantEditor();
  }
  void SetUp() override {
    ScorecardServer::SetUp();
    // Emptied before a test rather than after it, so rows left by a test that stopped early cannot
    // change the counts of the next one.
    for (const char* t : {"BusinessDriverL1", "SummaryBusinessDriver", "SharedAgenda"}) Clear(t);
    ClearAcl("acl_log");
  }
  static void ClearAcl(const std::string& table) {
    // The delete has no condition, so the whole table is emptied.
    auto q = acl_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  static void AddCategory(const std::string& idx, int64_t seq) {
    // seq is also the _id, so categories within one test need different seq values.
    Insert("BusinessDriverL1", M{{"_id", seq}, {"idx", idx}, {"name", "Cat " + idx}, {"seq", seq}});
  }
  static void AddDriver(const std::string& idx, const std::string& parent, int seq) {
    // The driver hangs on its category through parentid, which holds the category's idx and not
    // its _id.
    Insert("SummaryBusinessDriver",
           M{{"_id", toolkit::ObjectId::New()}, {"Id", idx}, {"Name", "Driver " + idx}, {"Seq", seq}, {"parentid", parent}});
  }
  static M Item(const std::string& name, const std::string& scid, const std::string& bdid,
                const std::vector<std::string>& leads, const std::string& rag = "green") {
    // The order of the leads is kept, and it matters: a save that only reorders them counts as a
    // change.
    toolkit::List l;
    for (const auto& s : leads) l.push_back(Value(s));
    // Stored fields are in lower case (name, rag, scid), while the panel and the save body use
    // Name, RAG and SCId. The createdby value "seed" lets a test tell a seeded item from one
    // written by a save.
    return M{{"_id", toolkit::ObjectId::New()}, {"name", name}, {"rag", rag}, {"leads", Value(l)},
             {"scid", scid}, {"bdid", bdid}, {"seq", 1.0}, {"createdby", "seed"}};
  }
  static Answer PostAgenda(Browser& b, const std::string& route, const std::string& body) {
    return Post(b, "/web-cb/sharedagenda/" + route, body);
  }
  static Browser& Editor() {
    // Logged in on the first call and then shared by the later tests; callers get a reference to
    // the same session.
    static Browser b = Login("editor");
    return b;
  }
  static std::vector<M> Items() {
    std::vector<M> out;
    // Reads the store itself, bypassing the server. Ordering by name makes comparisons independent
    // of the order in which items were written.
    auto q = Store()->NewQuery()->From("SharedAgenda")->Order("name");
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&out, 0, true);
    q->Close();
    return out;
  }
  static std::vector<M> Audit() {
    std::vector<M> out;
    for (const M& row : AclRows("acl_log"))
      if (row.GetString("module") == "Shared Agenda") out.push_back(row);
    return out;
  }
  // The panel as it is read, turned into the body of a save.
  static std::string SaveBodyOfPanel() {
    // Flattens the items of the categories into one list. Entries with Seq -1 are the placeholders
    // of drivers without items; sending them back would turn them into nameless agenda items.
    Answer a = PostAgenda(Editor(), "getdata", "{}");
    toolkit::List items;
    for (const auto& c : DataList(a))
      for (const auto& item : c.AsM().Get("SharedAgendaDrivers").Items())
        if (item.AsM().GetFloat64("Seq") != -1) items.push_back(item);
    return toolkit::Jsonify(Value(M{{"SharedAgendaList", Value(items)}}));
  }
};

// By seq the categories are C2 (0), TBD3 (1), C1 (2) and C0 (3). TBD3 is left out although it has
// a driver and an item, and C0 for want of drivers, so C2 and C1 remain in that order.
TEST_F(Agenda, ThePanelGroupsItemsByDriverWithPlaceholders) {
  AddCategory("C1", 2);
  AddCategory("TBD3", 1);
  AddCategory("C0", 3);  // no drivers: left out
  AddCategory("C2", 0);
  // B2 goes in before B1, so the order checked below must come from Seq and not from insertion.
  AddDriver("B2", "C1", 2);
  AddDriver("B1", "C1", 1);
  AddDriver("T1", "TBD3", 1);
  AddDriver("B3", "C2", 1);
  Insert("SharedAgenda", Item("first", "C1", "B1", {"ann"}));
  Insert("SharedAgenda", Item("second", "C1", "B1", {"bob"}));
  // B9 is not a driver of C1, so this item has no group to appear in.
  Insert("SharedAgenda", Item("stray", "C1", "B9", {"cy"}));
  Insert("SharedAgenda", Item("hidden", "TBD3", "T1", {"dee"}));
  Insert("SharedAgenda", Item("c2-item", "C2", "B3", {}));

  Answer a = PostAgenda(Editor(), "getdata", "");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const toolkit::List cats = DataList(a);
  ASSERT_EQ(cats.size(), 2u) << a.body;
  EXPECT_EQ(cats[0].AsM().GetString("Idx"), "C2");
  const M c1 = cats[1].AsM();
  EXPECT_EQ(c1.GetString("Idx"), "C1");
  EXPECT_EQ(c1.GetString("Name"), "Cat C1");
  const toolkit::List drivers = c1.Get("BusinessDriverList").Items();
  ASSERT_EQ(drivers.size(), 2u);
  EXPECT_EQ(drivers[0].AsM().GetString("Idx"), "B1");
  EXPECT_EQ(drivers[1].AsM().GetString("Parentid"), "C1");
  const toolkit::List items = c1.Get("SharedAgendaDrivers").Items();
  // Two items under B1, then one placeholder for B2, which has no item.
  ASSERT_EQ(items.size(), 3u) << a.body;
  EXPECT_EQ(items[0].AsM().GetString("Name"), "first");
  EXPECT_EQ(items[1].AsM().GetString("Name"), "second");
  const M placeholder = items[2].AsM();
  EXPECT_EQ(placeholder.GetFloat64("Seq"), -1);
  EXPECT_EQ(placeholder.GetString("BDId"), "B2");
  EXPECT_EQ(placeholder.GetString("SCId"), "C1");
  EXPECT_EQ(placeholder.GetString("SCName"), "Cat C1");
  EXPECT_EQ(placeholder.GetString("Name"), "");
  // Find tells a missing key from an empty list: the placeholder must carry Leads as a list of
  // length 0. The assertion also guards the pointer used on the next line.
  const Value* leads = placeholder.Find("Leads");
  ASSERT_NE(leads, nullptr);
  EXPECT_TRUE(leads->IsList() && leads->Len() == 0) << a.body;
  // Searching the raw body shows that the names appear nowhere in the answer, not merely outside
  // the lists checked above.
  EXPECT_EQ(a.body.find("hidden"), std::string::npos);
  EXPECT_EQ(a.body.find("stray"), std::string::npos);
}

// A save replaces the stored documents even if nothing differs: the items get new ids, a new
// creator and a new creation date, while the audit stays empty because it records differences and
// not saves.
TEST_F(Agenda, AnUnchangedSaveWritesNoAuditButRenewsEveryItem) {
  AddCategory("C1", 1);
  AddDriver("B1", "C1", 1);
  AddDriver("B2", "C1", 2);
  M one = Item("one", "C1", "B1", {"ann", "bob"});
  M two = Item("two", "C1", "B2", {"cy"});
  // An old date makes the renewal visible, as the year checked below must be later than 2020.
  one.Set("createddate", Value(toolkit::Time::Date(2020, 1, 1)));
  Insert("SharedAgenda", one);
  Insert("SharedAgenda", two);
  Answer a = PostAgenda(Editor(), "save", SaveBodyOfPanel());
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Audit().empty());
  const std::vector<M> items = Items();
  ASSERT_EQ(items.size(), 2u);
  for (const M& item : items) {
    // Compared with both old ids, so an id moved from one item to the other would be caught too.
    EXPECT_FALSE(item.Get("_id").AsObjectId() == one.Get("_id").AsObjectId());
    EXPECT_FALSE(item.Get("_id").AsObjectId() == two.Get("_id").AsObjectId());
    EXPECT_EQ(item.GetString("createdby"), "editor");
    EXPECT_GT(item.Get("createddate").AsTime().Year(), 2020);
  }
  EXPECT_EQ(items[0].GetString("name"), "one");
  EXPECT_EQ(items[0].GetString("rag"), "green");
}

// Two saves in a row, where the second is compared with what the first one stored. One difference
// gives one entry, and a closing entry follows the differences: 1 + 1 = 2 for the first save, 2 +
// 1 = 3 for the second.
TEST_F(Agenda, ChangesAreAuditedOncePerDifferenceAndClosed) {
  AddCategory("C1", 1);
  AddDriver("B1", "C1", 1);
  Insert("SharedAgenda", Item("one", "C1", "B1", {"ann", "bob"}));
  // Same name, RAG and ids as the seeded item; the two leads merely change places.
  const std::string body =
      R"({"SharedAgendaList":[{"Name":"one","RAG":"green","Leads":["bob","ann"],"SCId":"C1","BDId":"B1"}]})";
  Answer a = PostAgenda(Editor(), "save", body);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  std::vector<M> audit = Audit();
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].GetString("do"), "Update Shared Agenda");
  EXPECT_EQ(audit[0].GetString("whatchanged"), "Shared Agenda Drivers");
  EXPECT_EQ(audit[0].GetString("oldvalue"), "ann,bob");
  EXPECT_EQ(audit[0].GetString("newvalue"), "bob,ann");
  EXPECT_EQ(audit[1].GetString("do"), "Save Changes for Shared Agenda");
  EXPECT_EQ(audit[1].GetString("whatchanged"), "");

  // The log is cleared but the agenda is not, so the leads are already "bob,ann" and the second
  // save differs in name and RAG alone.
  ClearAcl("acl_log");
  const std::string renamed =
      R"({"SharedAgendaList":[{"Name":"uno","RAG":"red","Leads":["bob","ann"],"SCId":"C1","BDId":"B1"}]})";
  a = PostAgenda(Editor(), "save", renamed);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  audit = Audit();
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0].GetString("oldvalue"), "one");
  EXPECT_EQ(audit[0].GetString("newvalue"), "uno");
  EXPECT_EQ(audit[1].GetString("oldvalue"), "green");
  EXPECT_EQ(audit[1].GetString("newvalue"), "red");
  EXPECT_EQ(audit[2].GetString("do"), "Save Changes for Shared Agenda");
}

// An empty list is a valid replacement and not a request to do nothing. No categories or drivers
// are set up, so the save does not depend on them.
TEST_F(Agenda, AnEmptyListEmptiesTheAgenda) {
  Insert("SharedAgenda", Item("one", "C1", "B1", {"ann"}));
  Insert("SharedAgenda", Item("two", "C1", "B2", {"ann"}));
  Answer a = PostAgenda(Editor(), "save", R"({"SharedAgendaList":[]})");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Items().empty());
}

TEST_F(Agenda, AFailedStoreLeavesThePreviousAgendaWhole) {
  Insert("SharedAgenda", Item("one", "C1", "B1", {"ann"}));
  Insert("SharedAgenda", Item("two", "C1", "B2", {"bob"}));
  const std::string body = R"({"SharedAgendaList":[{"Name":"new-a","BDId":"B1","SCId":"C1"},)"
                           R"({"Name":"new-b","BDId":"B2","SCId":"C1"},{"Name":"new-c","BDId":"B3","SCId":"C1"}]})";
  {
    // The second of three stores fails, at a point where one new item may already have been
    // written. The block ends the injector's lifetime before the store is read back.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "SharedAgenda", 2));
    Answer a = PostAgenda(Editor(), "save", body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure");
  }
  std::vector<std::string> names;
  for (const M& item : Items()) names.push_back(item.GetString("name"));
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two"}));
}

// Here the new items can be stored but removing the old ones fails. Leaving both sets would double
// the agenda, so the outcome must be the old set alone.
TEST_F(Agenda, AFailedRemovalOfTheOldItemsLeavesOneWholeSet) {
  Insert("SharedAgenda", Item("one", "C1", "B1", {"ann"}));
  Insert("SharedAgenda", Item("two", "C1", "B2", {"bob"}));
  const std::string body = R"({"SharedAgendaList":[{"Name":"new-a","BDId":"B1","SCId":"C1"},)"
                           R"({"Name":"new-b","BDId":"B2","SCId":"C1"}]})";
  // A lambda rather than a stored list, because the names are read afresh after the failure and
  // again after the retry.
  auto names = [] {
    std::vector<std::string> out;
    for (const M& item : Items()) out.push_back(item.GetString("name"));
    return out;
  };
  {
    failing_store::FailOperations fail(failing_store::FailNth("DELETE", "SharedAgenda", 1));
    Answer a = PostAgenda(Editor(), "save", body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"one", "two"})) << "the old set, whole, and nothing of the new";
  EXPECT_TRUE(Audit().empty()) << "a failed save writes no audit";
  // The same body succeeds once the failure is gone, so the failed attempt left nothing behind
  // that blocks or duplicates the retry.
  Answer a = PostAgenda(Editor(), "save", body);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(names(), (std::vector<std::string>{"new-a", "new-b"}));
}

TEST_F(Agenda, WithoutTheAgendaRightTheSaveIsRefused) {
  Insert("SharedAgenda", Item("one", "C1", "B1", {"ann"}));
  static Browser ann = Login("ann");
  // For the editor this body would empty the agenda, so the one item still stored below shows that
  // the refusal came before any removal.
  Answer a = PostAgenda(ann, "save", R"({"SharedAgendaList":[]})");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Items().size(), 1u);
}

}  // namespace
}  // namespace webcb_scorecard_test
