// The general configuration catalogue over HTTP: top-level codes from the "config" sequence, child
// codes from the count under the parent (free codes after removals, distinct codes for simultaneous
// creates), moves under another parent, the listing's order and category, the parent list and check,
// and the administrator gate of the writes.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "catalogue_support.h"
#include "toolkit/convert.h"

namespace duvev_modules_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

List Texts(std::initializer_list<const char*> items) {
  List l;
  for (const char* s : items) l.push_back(Value(s));
  return l;
}

// Builds a row with the stored field names, for direct inserts; SaveBody uses the posted names,
// such as Parent_ID for parent_id. An empty parent list makes a top-level item.
M Item(const std::string& id, const std::string& name, const List& parents, const List& category = List()) {
  return M{{"_id", id}, {"name", name}, {"parent_id", Value(parents)}, {"category", Value(category)}, {"enable", true}};
}

M SaveBody(const std::string& mode, const std::string& id, const std::string& name, const List& parents) {
  return M{{"Mode", mode}, {"ID", id}, {"Data", Value(M{{"Name", name}, {"Parent_ID", Value(parents)}})}};
}

// Keeps the order of the rows, unlike Ids, so it can check how the server sorted a listing.
std::vector<std::string> IdsOf(const std::vector<M>& rows) {
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(toolkit::ToString(r.Get("_id")));
  return ids;
}

// The placeholder makes a missing row fail as a plain text mismatch; calling front() on an empty
// vector would be undefined.
std::string NameOf(const std::vector<M>& rows) { return rows.empty() ? "<none>" : rows.front().GetString("name"); }

class Config : public CatalogueTest {
 protected:
  // Used where the save must succeed. The checks are EXPECT because gtest's fatal ASSERT macros
  // need a function that returns void. Tests that expect a refusal call PostJson directly.
  Answer Save(Browser& b, const M& body) {
    Answer a = PostJson(b, "/duv-ev/config/save", body);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Data"), "Sukses") << a.body;
    return a;
  }
};

TEST_F(Config, TopLevelCodesFollowTheSequence) {
  Browser b = Login("vera");
  Save(b, SaveBody("create", "", "first", List()));
  Save(b, SaveBody("create", "", "second", List()));
  // SetUp emptied ss_sequence, so numbering starts at 1 here.
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF1", "CF2"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF2"}})), "second");
  // Any other mode stores under the chosen code, also one the sequence never gives.
  Save(b, SaveBody("edit", "CF0", "chosen", List()));
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF0", "CF1", "CF2"}));
}

// The direct inserts do not touch the sequence, which is still empty when the create arrives.
// Codes 1 and 2 are taken, so the create has to pass over both and land on CF3.
TEST_F(Config, ATopLevelCreateNeverReplacesAnItemStoredUnderAChosenCode) {
  Browser b = Login("vera");
  InsertApp("ss_config_general", Item("CF1", "stored by code", List()));
  InsertApp("ss_config_general", Item("CF2", "also stored by code", List()));
  Save(b, SaveBody("create", "", "created", List()));
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF1", "CF2", "CF3"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF1"}})), "stored by code");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF2"}})), "also stored by code");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF3"}})), "created");
}

TEST_F(Config, TheParentCodeIsMatchedAsTextWithoutRegardToCase) {
  Browser b = Login("vera");
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  for (const char* id : {"CF7_0", "CF7_1"}) InsertApp("ss_config_general", Item(id, id, Texts({"CF7"})));
  // Read as a pattern, "CF." would count CF7_0 and CF7_1 and give "CF._2".
  Save(b, SaveBody("create", "", "dotted", Texts({"CF."})));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF._0"}})), "dotted");
  // The count ignores letter case: "cf7" counts the two children of CF7.
  Save(b, SaveBody("create", "", "lower", Texts({"cf7"})));
  // The new code keeps the parent's letters as posted: count 2 under "cf7" gives cf7_2, not CF7_2.
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "cf7_2"}})), "lower");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_0"}})), "CF7_0");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_1"}})), "CF7_1");
}

TEST_F(Config, ChildCodesCountTheDescendantsOfTheParent) {
  Browser b = Login("vera");
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  Save(b, SaveBody("create", "", "name", Texts({"CF7"})));
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF7", "CF7_0"}));

  InsertApp("ss_config_general", Item("CF7_1", "start", Texts({"CF7"})));
  // The grandchild names only CF7_1 as its parent, yet it still counts towards CF7.
  InsertApp("ss_config_general", Item("CF7_1_0", "grandchild", Texts({"CF7_1"})));
  Save(b, SaveBody("create", "", "revised", Texts({"CF7"})));
  // CF7_0, CF7_1 and CF7_1_0 make three descendants, so the next code is CF7_3 and CF7_2 stays
  // unused.
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF7", "CF7_0", "CF7_1", "CF7_1_0", "CF7_3"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_3"}})), "revised");
}

TEST_F(Config, ACountedCodeThatIsTakenIsNeverOverwritten) {
  Browser b = Login("vera");
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  for (const char* id : {"CF7_0", "CF7_1", "CF7_2"}) InsertApp("ss_config_general", Item(id, id, Texts({"CF7"})));
  Answer del = PostJson(b, "/duv-ev/config/delete", M{{"id", "CF7_0"}});
  EXPECT_EQ(del.json.AsM().GetString("Status"), "OK") << del.body;
  // Two stored children count 2, and CF7_2 is taken.
  Save(b, SaveBody("create", "", "new child", Texts({"CF7"})));
  // The count proposes CF7_2, which is taken, so the code moves on to the next free one, CF7_3.
  // The removed CF7_0 is not filled again.
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF7", "CF7_1", "CF7_2", "CF7_3"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_2"}})), "CF7_2");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_3"}})), "new child");
}

TEST_F(Config, SimultaneousCreatesUnderOneParentGetDistinctCodes) {
  InsertApp("ss_config_general", Item("CF9", "parent", List()));
  constexpr int kCreates = 6;
  std::vector<Browser> browsers;
  // All logins finish before the first thread starts, so the vector no longer grows while threads
  // hold references into it.
  for (int i = 0; i < kCreates; ++i) browsers.push_back(Login("vera"));
  std::vector<std::thread> threads;
  for (int i = 0; i < kCreates; ++i) {
    // The index is captured by value because the loop changes it while threads run; each thread
    // uses its own browser and a name of its own.
    threads.emplace_back([&, i] {
      PostJson(browsers[i], "/duv-ev/config/save", SaveBody("create", "", "child " + std::to_string(i), Texts({"CF9"})));
    });
  }
  for (auto& t : threads) t.join();
  auto ids = Ids("ss_config_general");
  // Six children plus the parent give 7 rows; two creates sharing a code would leave fewer.
  EXPECT_EQ(ids.size(), static_cast<size_t>(kCreates + 1));
  std::set<std::string> names;
  for (const auto& r : AppRows("ss_config_general")) names.insert(r.GetString("name"));
  // Seven different names show that each posted child was stored, not one of them twice.
  EXPECT_EQ(names.size(), static_cast<size_t>(kCreates + 1));
}

// An edit under the same parent keeps the code, while a change of parent gives the item a new code
// counted under the new parent and removes the old one.
TEST_F(Config, EditKeepsItsCodeUnderItsParentAndMovesUnderAnother) {
  Browser b = Login("vera");
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  InsertApp("ss_config_general", Item("CF7_3", "revised", Texts({"CF7"})));
  InsertApp("ss_config_general", Item("CF33", "risks", List()));
  InsertApp("ss_config_general", Item("CF33_0", "risk name", Texts({"CF33"})));
  InsertApp("ss_config_general", Item("CF33_1", "risk description", Texts({"CF33"})));

  Save(b, SaveBody("edit", "CF7_3", "revised again", Texts({"CF7"})));
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF33", "CF33_0", "CF33_1", "CF7", "CF7_3"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF7_3"}})), "revised again");

  Save(b, SaveBody("edit", "CF7_3", "moved", Texts({"CF33"})));
  // CF33 already has two children, so the moved item becomes CF33_2 and CF7_3 is gone.
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF33", "CF33_0", "CF33_1", "CF33_2", "CF7"}));
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF33_2"}})), "moved");
  // The parent and the two older children must come through the move unchanged.
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF33"}})), "risks");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF33_0"}})), "risk name");
  EXPECT_EQ(NameOf(AppRows("ss_config_general", M{{"_id", "CF33_1"}})), "risk description");
}

// The rows are inserted in a different order from the one expected, so a listing that merely
// returned them as stored would fail.
TEST_F(Config, ListingIsSortedByCodeAndNarrowedByCategory) {
  InsertApp("ss_config_general", Item("CF2", "two", List(), Texts({"Finance"})));
  InsertApp("ss_config_general", Item("CF7_2", "seven two", Texts({"CF7"}), Texts({"2024"})));
  InsertApp("ss_config_general", Item("CF10", "ten", List(), Texts({"Finance", "Risk"})));
  InsertApp("ss_config_general", Item("CF7_10", "seven ten", Texts({"CF7"})));
  Browser b = Login("ann");
  // Codes compare as text: "CF10" precedes "CF2" because '1' is less than '2', and "CF7_10"
  // precedes "CF7_2" for the same reason.
  const std::vector<std::string> all{"CF10", "CF2", "CF7_10", "CF7_2"};
  Answer plain = Get(b, "/duv-ev/config/getdata");
  EXPECT_EQ(plain.json.AsM().GetString("Status"), "OK") << plain.body;
  EXPECT_EQ(IdsOf(DataRows(plain)), all);
  // An empty category does not narrow the listing, the same as leaving the parameter out.
  EXPECT_EQ(IdsOf(DataRows(Get(b, "/duv-ev/config/getdata?category="))), all);
  // One matching entry is enough: CF10 also carries Risk and is still listed.
  EXPECT_EQ(IdsOf(DataRows(Get(b, "/duv-ev/config/getdata?category=Finance"))),
            (std::vector<std::string>{"CF10", "CF2"}));
  EXPECT_EQ(IdsOf(DataRows(Get(b, "/duv-ev/config/getdata?category=2024"))), (std::vector<std::string>{"CF7_2"}));
  EXPECT_TRUE(DataRows(Get(b, "/duv-ev/config/getdata?category=Nothing")).empty());
  // A category is a value, never an operator or a pattern.
  for (const char* category : {"%7B%22%24ne%22%3A%22%22%7D", "Fin.*", "%24exists"}) {
    Answer a = Get(b, std::string("/duv-ev/config/getdata?category=") + category);
    // The status is checked too, since DataRows would also give an empty list for an error answer.
    EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
    EXPECT_TRUE(DataRows(a).empty()) << category << " " << a.body;
  }
}

TEST_F(Config, TopLevelItemsAndTheParentCheck) {
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  InsertApp("ss_config_general", Item("CF7_0", "name", Texts({"CF7"})));
  InsertApp("ss_config_general", Item("CF8", "progress", List()));
  Browser b = Login("ann");
  Answer top = Post(b, "/duv-ev/config/getdataparentid", "");
  // This answer is a bare list without the Data envelope. ASSERT stops the test here, because the
  // lines below read its items.
  ASSERT_TRUE(top.json.IsList()) << top.body;
  std::set<std::string> values;
  for (const auto& row : top.json.Items()) {
    values.insert(row.AsM().GetString("value"));
    // A row holds just value and text, the code and the name; any further stored field in the
    // answer would fail this.
    EXPECT_EQ(row.AsM().Len(), 2u) << top.body;
  }
  EXPECT_EQ(values, (std::set<std::string>{"CF7", "CF8"}));
  // The set above ignores order, so this line is what pins CF7 as the first row.
  EXPECT_EQ(top.json.Items()[0].AsM().GetString("text"), "milestones");

  auto check = [&](const M& body) {
    Answer a = PostJson(b, "/duv-ev/config/checkparent", body);
    // The answer must be a bare JSON boolean, so the kind is checked before the value is read.
    EXPECT_TRUE(a.json.Kind() == toolkit::Kind::Bool) << a.body;
    return a.json.Bool();
  };
  // True means the item has no parent. CF7_0 has one and gives false, and so does a body without
  // an id.
  EXPECT_TRUE(check(M{{"id", "CF7"}}));
  EXPECT_FALSE(check(M{{"id", "CF7_0"}}));
  EXPECT_FALSE(check(M()));
}

TEST_F(Config, SingleReadsAndRemovals) {
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  InsertApp("ss_config_general", Item("CF7_0", "name", Texts({"CF7"})));
  Browser b = Login("vera");
  Answer known = PostJson(b, "/duv-ev/config/getdatabyid", M{{"id", "CF7"}});
  // The answer spells the field Name, although it is stored as name.
  EXPECT_EQ(known.json.AsM().Get("Data").AsM().GetString("Name"), "milestones") << known.body;
  Answer unknown = PostJson(b, "/duv-ev/config/getdatabyid", M{{"id", "CF99"}});
  EXPECT_EQ(unknown.json.AsM().GetString("Status"), "OK") << unknown.body;
  // An unknown id is not an error; Data may be either null or left out.
  EXPECT_TRUE(unknown.json.AsM().Get("Data").IsNil() || unknown.json.AsM().Get("Data").IsAbsent());
  EXPECT_EQ(PostJson(b, "/duv-ev/config/getdatabyid", M()).json.AsM().GetString("Message"),
            "Parameter ID is not defined.");
  // This message has no final full stop, unlike the one from getdatabyid, and both are compared
  // exactly.
  EXPECT_EQ(PostJson(b, "/duv-ev/config/delete", M()).json.AsM().GetString("Message"), "Parameter ID is not defined");
  // Deleting an id that does not exist still answers OK.
  EXPECT_EQ(PostJson(b, "/duv-ev/config/delete", M{{"id", "CF99"}}).json.AsM().GetString("Status"), "OK");
  // Removing a parent leaves its children.
  EXPECT_EQ(PostJson(b, "/duv-ev/config/delete", M{{"id", "CF7"}}).json.AsM().GetString("Status"), "OK");
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF7_0"}));
}

TEST_F(Config, NoAdministratorNoChange) {
  InsertApp("ss_config_general", Item("CF7", "milestones", List()));
  Browser ann = Login("ann");
  Answer create = PostJson(ann, "/duv-ev/config/save", SaveBody("create", "", "x", List()));
  EXPECT_TRUE(create.json.AsM().Get("IsError").Bool()) << create.body;
  EXPECT_EQ(create.json.AsM().GetString("Message"), "Access denied");
  Answer edit = PostJson(ann, "/duv-ev/config/save", SaveBody("edit", "CF7", "taken over", List()));
  EXPECT_TRUE(edit.json.AsM().Get("IsError").Bool()) << edit.body;
  Answer del = PostJson(ann, "/duv-ev/config/delete", M{{"id", "CF7"}});
  // A refused delete is reported through Status, whereas a refused save sets IsError.
  EXPECT_EQ(del.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(del.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Ids("ss_config_general"), (std::vector<std::string>{"CF7"}));
  // The name shows that the refused edit did not reach the row; the id list alone would look the
  // same after an overwrite.
  EXPECT_EQ(NameOf(AppRows("ss_config_general")), "milestones");
  // The refused create must not use up a number either, so the sequence collection has to stay
  // empty.
  EXPECT_TRUE(AppRows("ss_sequence").empty());
}

TEST_F(Config, PrototypeIsABlankFilter) {
  Browser b = Login("ann");
  Answer a = Post(b, "/duv-ev/config/getprototype", "");
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  M data = a.json.AsM().Get("Data").AsM();
  // An ObjectId written as hexadecimal text has 24 characters. The value is not fixed, so only its
  // length is checked.
  EXPECT_EQ(toolkit::ToString(data.Get("_id")).size(), 24u) << a.body;
  EXPECT_TRUE(data.Has("Option")) << a.body;
}

}  // namespace
}  // namespace duvev_modules_test
