// The module registry over HTTP: module ids from the "modules" sequence, the listing with parent
// records, the parent candidates and paths, single reads and removals, the audit of module actions,
// and the administrator gate of the writes.
#include <gtest/gtest.h>

#include "catalogue_support.h"
#include "toolkit/convert.h"

namespace duvev_modules_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Builds a record with the stored, lower-case field names, for direct insertion; requests and
// listings use names such as "Param_Name" and "Parent_ID" instead. Without a path the id supplies
// one, so M002 gets "p_M002", and the path test relies on that pattern.
M Module(const std::string& id, const std::string& type, const List& parents, const std::string& path = "") {
  return M{{"_id", id},          {"name", "Name " + id}, {"param_name", "param_" + id}, {"type", type},
           {"parent_id", Value(parents)}, {"image_src", ""}, {"path", path.empty() ? "p_" + id : path}, {"seq", 1}};
}

// The "_id" inside Data is a decoy. The id has to come from the outer "ID" or, on a create, from
// the sequence; code that took it from Data would store a module called "ignored" and fail the id
// comparisons.
M SaveBody(const std::string& mode, const std::string& id, const std::string& name) {
  return M{{"Mode", mode},
           {"ID", id},
           {"Data", Value(M{{"_id", "ignored"}, {"Name", name}, {"Type", "primary"}, {"Parent_ID", Value(List())}})}};
}

// Keeps the order of the rows, so comparing the result also checks the order of a listing, unless
// the test sorts it first.
std::vector<std::string> IdsOf(const std::vector<M>& rows) {
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(toolkit::ToString(r.Get("_id")));
  return ids;
}

class Registry : public CatalogueTest {
 protected:
  // M004 goes in before M002 and M003, so insertion order differs from id order and a listing that
  // is not sorted by id shows up. The parents cover three cases: none, one stored, and one stored
  // beside one that is absent.
  void InsertFour() {
    InsertApp("ss_modules", Module("M001", "primary", {}));
    InsertApp("ss_modules", Module("M004", "core", {}));
    InsertApp("ss_modules", Module("M002", "dependency", {Value("M001")}));
    // M404 is not stored: it stands for a removed module.
    InsertApp("ss_modules", Module("M003", "tabular_dependency", {Value("M001"), Value("M404")}));
  }
};

TEST_F(Registry, CreatesNumberModulesFromTheSequenceAndRefuseBeyondM999) {
  Browser b = Login("vera");
  Answer first = PostJson(b, "/duv-ev/modules/save", SaveBody("create", "", "First"));
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_FALSE(first.json.AsM().Get("IsError").Bool()) << first.body;
  EXPECT_EQ(first.json.AsM().GetString("Data"), "Sukses");
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M001"}));
  EXPECT_EQ(AppRows("ss_modules").front().GetString("name"), "First");

  // The sequence holds the last number given out: 998 makes the next module M999, the highest id
  // with three digits.
  SetSequence("modules", 998);
  Answer last = PostJson(b, "/duv-ev/modules/save", SaveBody("create", "", "Last"));
  EXPECT_FALSE(last.json.AsM().Get("IsError").Bool()) << last.body;
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M001", "M999"}));

  // The thousandth would be "M000" or overwrite M001 if cut to three digits: it is refused.
  SetSequence("modules", 1000);
  // The next number is now 1001. Cut to its last three digits it would be "001", the id of the
  // module "First", which is why that name is checked again at the end.
  Answer beyond = PostJson(b, "/duv-ev/modules/save", SaveBody("create", "", "Beyond"));
  EXPECT_TRUE(beyond.json.AsM().Get("IsError").Bool()) << beyond.body;
  EXPECT_NE(beyond.json.AsM().GetString("Message").find("M999"), std::string::npos) << beyond.body;
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M001", "M999"}));
  // Ids alone would not reveal an overwrite, because a replaced M001 still counts as one M001. The
  // name does.
  EXPECT_EQ(AppRows("ss_modules", M{{"_id", "M001"}}).front().GetString("name"), "First");
}

TEST_F(Registry, ACreateNeverReplacesAModuleStoredUnderAChosenId) {
  Browser b = Login("vera");
  InsertApp("ss_modules", Module("M001", "primary", {}));
  InsertApp("ss_modules", Module("M002", "core", {}));
  // The two modules were inserted without touching the sequence, which therefore still starts at
  // 1. The create has to pass over 1 and 2, both taken, and settle on 3.
  Answer a = PostJson(b, "/duv-ev/modules/save", SaveBody("create", "", "Third"));
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M001", "M002", "M003"}));
  EXPECT_EQ(AppRows("ss_modules", M{{"_id", "M001"}}).front().GetString("name"), "Name M001");
  EXPECT_EQ(AppRows("ss_modules", M{{"_id", "M003"}}).front().GetString("name"), "Third");

  // With M999 taken, the last free number is passed over too, and the create is refused.
  InsertApp("ss_modules", Module("M999", "core", {}));
  SetSequence("modules", 998);
  Answer full = PostJson(b, "/duv-ev/modules/save", SaveBody("create", "", "Nowhere"));
  EXPECT_TRUE(full.json.AsM().Get("IsError").Bool()) << full.body;
  EXPECT_EQ(AppRows("ss_modules", M{{"_id", "M999"}}).front().GetString("name"), "Name M999");
  // M001, M002, M003 and M999: the refused create has added nothing.
  EXPECT_EQ(Ids("ss_modules").size(), 4u);
}

TEST_F(Registry, TypesAndParentsAreMatchedAsValuesOnly) {
  InsertFour();
  Browser b = Login("ann");
  // Lists whose entries look like query operators list nothing (the store refuses them as values).
  const List operators{Value(M{{"$ne", ""}}), Value(M{{"$exists", true}}), Value(M{{"$regex", ".*"}})};
  Answer types = PostJson(b, "/duv-ev/modules/getdata", M{{"Type", Value(operators)}});
  // The test fixes only that an object comes back and that it lists no rows. Whether IsError is
  // set is left open here, unlike for the plain documents below.
  EXPECT_TRUE(types.json.IsMap()) << types.body;
  EXPECT_TRUE(DataRows(types).empty()) << types.body;
  Answer paths = PostJson(b, "/duv-ev/modules/getdatapath", M{{"parent", Value(operators)}});
  EXPECT_TRUE(paths.json.IsMap()) << paths.body;
  EXPECT_TRUE(DataRows(paths).empty()) << paths.body;
  // Documents without operators are compared whole: none equals a stored type or id.
  const List documents{Value(M{{"type", "primary"}}), Value(M{{"_id", "M001"}})};
  Answer whole = PostJson(b, "/duv-ev/modules/getdata", M{{"Type", Value(documents)}});
  EXPECT_FALSE(whole.json.AsM().Get("IsError").Bool()) << whole.body;
  EXPECT_TRUE(DataRows(whole).empty()) << whole.body;
  // A Type or parent that is no list ends the request with nothing.
  const std::vector<std::pair<const char*, const char*>> notLists{{"/duv-ev/modules/getdata", "Type"},
                                                                  {"/duv-ev/modules/getdatapath", "parent"}};
  // Each route is paired with its own filter key. The body is compared whole, so a JSON object
  // with empty data would not pass for "null".
  for (const auto& [route, key] : notLists) {
    Answer a = PostJson(b, route, M{{key, Value(M{{"$ne", ""}})}});
    EXPECT_EQ(a.body, "null\n") << route << " " << key;
  }
  // An id that is an operator document is refused before anything is read or removed.
  Browser dora = Login("vera");
  // "dora" is signed in as vera, who may delete modules. The refusal therefore comes from the form
  // of the id and not from the administrator check.
  for (const char* route : {"/duv-ev/modules/getdatabyid", "/duv-ev/modules/delete"}) {
    Answer a = PostJson(dora, route, M{{"id", Value(M{{"$ne", ""}})}});
    EXPECT_EQ(a.body, "null\n") << route;
  }
  // Had the "$ne" document reached the delete as a condition, it would have matched all four
  // modules.
  EXPECT_EQ(Ids("ss_modules").size(), 4u);
}

TEST_F(Registry, OnlyTheExactModeCreateMakesANewId) {
  Browser b = Login("vera");
  for (const char* mode : {"Create", "CREATE", "create ", "edit", ""}) {
    // The table is emptied in each round; otherwise the M500 of the round before would satisfy the
    // check even if this save stored nothing.
    ClearApp("ss_modules");
    Answer a = PostJson(b, "/duv-ev/modules/save", SaveBody(mode, "M500", std::string("mode ") + mode));
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << mode << " " << a.body;
    // A mode taken for a create would give a sequence number such as M001. M500 shows that the
    // save went by the id sent, also for "create " with its trailing space and for an empty mode.
    EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M500"})) << "mode '" << mode << "'";
  }
  // An edit replaces the stored module of that id.
  PostJson(b, "/duv-ev/modules/save", SaveBody("edit", "M500", "renamed"));
  auto rows = AppRows("ss_modules");
  // One row proves that the edit replaced the record and did not add a second; it also makes
  // front() valid.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().GetString("name"), "renamed");
}

TEST_F(Registry, EditWithoutIdStoresNothing) {
  Browser b = Login("vera");
  // Only a create may come without an id. An edit must neither draw a number nor store a record
  // under an empty id.
  Answer a = PostJson(b, "/duv-ev/modules/save", SaveBody("edit", "", "no id"));
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Ids("ss_modules").empty());
}

TEST_F(Registry, ListingByTypeCarriesTheParentRecords) {
  InsertFour();
  Browser b = Login("ann");
  Answer primary = PostJson(b, "/duv-ev/modules/getdata", M{{"Type", Value(List{Value("primary")})}});
  ASSERT_FALSE(primary.json.AsM().Get("IsError").Bool()) << primary.body;
  auto rows = DataRows(primary);
  ASSERT_EQ(IdsOf(rows), (std::vector<std::string>{"M001"})) << primary.body;
  // The record is stored with "param_name", but this listing returns it as "Param_Name".
  EXPECT_EQ(rows[0].GetString("Param_Name"), "param_M001");
  EXPECT_EQ(rows[0].Get("Parents").Len(), 0u) << primary.body;

  Answer tab = PostJson(b, "/duv-ev/modules/getdata", M{{"Type", Value(List{Value("tabular_dependency")})}});
  rows = DataRows(tab);
  ASSERT_EQ(IdsOf(rows), (std::vector<std::string>{"M003"})) << tab.body;
  // Both entries stay in Parent_ID; only the stored parent has a record.
  EXPECT_EQ(rows[0].Get("Parent_ID").Len(), 2u) << tab.body;
  // Parents can be shorter than Parent_ID, so the two lists must not be paired by position. The
  // assertion also guards the access to element 0 that follows.
  ASSERT_EQ(rows[0].Get("Parents").Len(), 1u) << tab.body;
  EXPECT_EQ(toolkit::ToString(rows[0].Get("Parents").Items()[0].AsM().Get("_id")), "M001");
  EXPECT_EQ(rows[0].Get("Parents").Items()[0].AsM().GetString("Name"), "Name M001");
}

TEST_F(Registry, ListingWithoutTypesHoldsEveryModuleById) {
  InsertFour();
  Browser b = Login("ann");
  const std::vector<std::string> all{"M001", "M002", "M003", "M004"};
  // Three ways of giving no filter have to mean the same: an empty list, a body without the key
  // and an empty body.
  EXPECT_EQ(IdsOf(DataRows(PostJson(b, "/duv-ev/modules/getdata", M{{"Type", Value(List())}}))), all);
  EXPECT_EQ(IdsOf(DataRows(PostJson(b, "/duv-ev/modules/getdata", M()))), all);
  EXPECT_EQ(IdsOf(DataRows(Post(b, "/duv-ev/modules/getdata", ""))), all);
  auto two = DataRows(PostJson(b, "/duv-ev/modules/getdata",
                               M{{"Type", Value(List{Value("core"), Value("dependency")})}}));
  // The request names "core" first and M004 was inserted first, yet M002 leads: the order is by id
  // and follows neither the filter nor the insertion.
  EXPECT_EQ(IdsOf(two), (std::vector<std::string>{"M002", "M004"}));
}

TEST_F(Registry, ParentCandidatesNeverHoldTabularDependencies) {
  InsertFour();
  Browser b = Login("ann");
  Answer a = Post(b, "/duv-ev/modules/getdataparentid", "");
  auto ids = IdsOf(DataRows(a));
  // The order of the candidates is not part of what is tested, so they are sorted before the
  // comparison. M003 is the one left out, being a tabular dependency.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"M001", "M002", "M004"})) << a.body;
  // These rows carry the stored lower-case "name" and no type, unlike those of the listing by
  // type.
  for (const auto& r : DataRows(a)) {
    EXPECT_TRUE(r.Has("name")) << a.body;
    EXPECT_FALSE(r.Has("type")) << a.body;
  }
}

TEST_F(Registry, PathsOfTheListedModulesOnly) {
  InsertFour();
  Browser b = Login("ann");
  // No filter means no rows here, the opposite of the listing by type, where it means every
  // module. Ids that match nothing give the same result: no error, and an empty list in Data, not
  // null.
  for (const M& body : {M(), M{{"parent", Value(List{Value("M777"), Value("M888")})}}}) {
    Answer a = PostJson(b, "/duv-ev/modules/getdatapath", body);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsList()) << a.body;
    EXPECT_EQ(a.json.AsM().Get("Data").Len(), 0u) << a.body;
  }
  Answer a = PostJson(b, "/duv-ev/modules/getdatapath", M{{"parent", Value(List{Value("M002"), Value("M001")})}});
  auto rows = DataRows(a);
  ASSERT_EQ(rows.size(), 2u) << a.body;
  // Each path is checked against the id in its own row, such as "p_M001" for M001, so the order of
  // the two rows does not matter.
  for (const auto& r : rows) EXPECT_EQ(r.GetString("path"), "p_" + toolkit::ToString(r.Get("_id")));
}

TEST_F(Registry, SingleReadsAndRemovals) {
  InsertFour();
  Browser dora = Login("vera");
  Answer known = PostJson(dora, "/duv-ev/modules/getdatabyid", M{{"id", "M002"}});
  EXPECT_EQ(known.json.AsM().GetString("Status"), "OK") << known.body;
  EXPECT_EQ(known.json.AsM().Get("Data").AsM().GetString("Name"), "Name M002") << known.body;

  Answer unknown = PostJson(dora, "/duv-ev/modules/getdatabyid", M{{"id", "M900"}});
  EXPECT_EQ(unknown.json.AsM().GetString("Status"), "OK") << unknown.body;
  // An unknown id is no error. Data may be null or left out altogether; both count as "no module".
  EXPECT_TRUE(unknown.json.AsM().Get("Data").IsNil() || unknown.json.AsM().Get("Data").IsAbsent()) << unknown.body;

  Answer noID = PostJson(dora, "/duv-ev/modules/getdatabyid", M());
  EXPECT_EQ(noID.json.AsM().GetString("Status"), "NOK");
  // The read's message ends with a full stop and the delete's below does not. Both are compared
  // exactly, so they cannot share one text.
  EXPECT_EQ(noID.json.AsM().GetString("Message"), "Parameter ID is not defined.");
  Answer badBody = Post(dora, "/duv-ev/modules/getdatabyid", "{not json");
  EXPECT_EQ(badBody.json.AsM().GetString("Status"), "NOK") << badBody.body;

  Answer noIDDelete = PostJson(dora, "/duv-ev/modules/delete", M());
  EXPECT_EQ(noIDDelete.json.AsM().GetString("Status"), "NOK");
  EXPECT_EQ(noIDDelete.json.AsM().GetString("Message"), "Parameter ID is not defined");
  // A body that cannot be parsed is answered like one without an id, and nothing is removed.
  Answer badDelete = Post(dora, "/duv-ev/modules/delete", "{not json");
  EXPECT_EQ(badDelete.json.AsM().GetString("Message"), "Parameter ID is not defined") << badDelete.body;

  // Removing an id that is not stored succeeds and changes nothing, so repeating a delete does no
  // harm.
  Answer gone = PostJson(dora, "/duv-ev/modules/delete", M{{"id", "M900"}});
  EXPECT_EQ(gone.json.AsM().GetString("Status"), "OK") << gone.body;
  EXPECT_EQ(Ids("ss_modules").size(), 4u);

  Answer removed = PostJson(dora, "/duv-ev/modules/delete", M{{"id", "M001"}});
  EXPECT_EQ(removed.json.AsM().GetString("Status"), "OK") << removed.body;
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M002", "M003", "M004"}));
  // The dependants keep their reference; the listing finds no parent record for it.
  auto rows = DataRows(PostJson(dora, "/duv-ev/modules/getdata", M{{"Type", Value(List{Value("dependency")})}}));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Get("Parent_ID").Len(), 1u);
  EXPECT_EQ(rows[0].Get("Parents").Len(), 0u);
}

TEST_F(Registry, AnIdThatIsNoTextEndsTheRequestWithNothing) {
  InsertFour();
  Browser dora = Login("vera");
  // A number is a third case beside a valid and a missing id: the answer is a bare null with
  // status 200, without the "not defined" message.
  Answer a = PostJson(dora, "/duv-ev/modules/delete", M{{"id", 1}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "null\n");
  EXPECT_EQ(Ids("ss_modules").size(), 4u);
}

TEST_F(Registry, SaveLogAuditsOnlyActionsThatDiffer) {
  Browser b = Login("ann");
  // Two equal texts are not logged, and neither are two missing ones. The answer is "Sukses" in
  // either case, so only the table shows whether an entry was written.
  Answer same = PostJson(b, "/duv-ev/modules/savelog", M{{"Modules", "Overview"}, {"Comment", "Overview"}});
  EXPECT_EQ(same.json.AsM().GetString("Data"), "Sukses") << same.body;
  Answer none = PostJson(b, "/duv-ev/modules/savelog", M());
  EXPECT_EQ(none.json.AsM().GetString("Data"), "Sukses") << none.body;
  EXPECT_TRUE(AclRows("acl_log").empty());

  // The keys are in lower case this time, and both values still reach the log: "modules" ends up
  // in the field "module", "comment" in "do".
  Answer differ = PostJson(b, "/duv-ev/modules/savelog", M{{"modules", "Module Tree"}, {"comment", "Open Tree"}});
  EXPECT_EQ(differ.json.AsM().GetString("Data"), "Sukses") << differ.body;
  auto log = AclRows("acl_log");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("module"), "Module Tree");
  EXPECT_EQ(log[0].GetString("do"), "Open Tree");
}

TEST_F(Registry, NoAdministratorNoChange) {
  InsertFour();
  Browser ann = Login("ann");
  // A refusal has two shapes: a save reports it through IsError, a delete through the Status
  // "NOK". The message is the same in both.
  Answer save = PostJson(ann, "/duv-ev/modules/save", SaveBody("edit", "M001", "taken over"));
  EXPECT_TRUE(save.json.AsM().Get("IsError").Bool()) << save.body;
  EXPECT_EQ(save.json.AsM().GetString("Message"), "Access denied");
  Answer create = PostJson(ann, "/duv-ev/modules/save", SaveBody("create", "", "new"));
  EXPECT_TRUE(create.json.AsM().Get("IsError").Bool()) << create.body;
  Answer del = PostJson(ann, "/duv-ev/modules/delete", M{{"id", "M002"}});
  EXPECT_EQ(del.json.AsM().GetString("Status"), "NOK") << del.body;
  EXPECT_EQ(del.json.AsM().GetString("Message"), "Access denied");
  EXPECT_EQ(Ids("ss_modules"), (std::vector<std::string>{"M001", "M002", "M003", "M004"}));
  EXPECT_EQ(AppRows("ss_modules", M{{"_id", "M001"}}).front().GetString("name"), "Name M001");
  // The refused create must be stopped before it draws a number. A check made after that would
  // leave a sequence record behind and a gap in the ids.
  EXPECT_TRUE(AppRows("ss_sequence").empty());
}

TEST_F(Registry, PrototypeIsABlankModuleWithAFreshId) {
  Browser b = Login("ann");
  // ann, who may not save, can still fetch a prototype. Its id is no M number: a create numbers
  // the module itself.
  Answer one = Post(b, "/duv-ev/modules/getprototype", "");
  Answer two = Post(b, "/duv-ev/modules/getprototype", "");
  std::string a = toolkit::ToString(one.json.AsM().Get("Data").AsM().Get("_id"));
  std::string c = toolkit::ToString(two.json.AsM().Get("Data").AsM().Get("_id"));
  EXPECT_EQ(a.size(), 24u) << one.body;
  EXPECT_NE(a, c);
  EXPECT_EQ(one.json.AsM().Get("Data").AsM().GetString("Name"), "");
}

TEST_F(Registry, RoutesNeedASession) {
  // This browser has never signed in. Both the read and the write are answered with a redirect and
  // not with a JSON error, so the status is what gets checked.
  Browser nobody;
  Answer a = PostJson(nobody, "/duv-ev/modules/getdata", M());
  EXPECT_EQ(a.status, 307);
  Answer s = PostJson(nobody, "/duv-ev/modules/save", SaveBody("create", "", "x"));
  EXPECT_EQ(s.status, 307);
  EXPECT_TRUE(Ids("ss_modules").empty());
}

}  // namespace
}  // namespace duvev_modules_test
