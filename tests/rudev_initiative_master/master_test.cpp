// The initiative master's grid, inline save and removal over HTTP: the scope of each kind of rights
// (whole and paged), the 18 audit rows of a save and what it stores, the removal of every record of an
// id, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_initiative_master/master_fixture.h"
#include "toolkit/json.h"

namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_master_test::MasterTest;
using toolkit::M;
using toolkit::Value;

// Exercises the grid, the inline save and the removal through HTTP posts, comparing each answer
// with what the store and the audit log hold afterwards. GridTest stores five initiatives that
// differ in country and owner, so the rows returned to an account show which scope was applied.
// SaveTest starts with no initiatives and inserts what each test needs, then reads back with
// Stored and Audit. Failures are injected by objects that act while they are in scope, so tests
// sign in before creating them.
constexpr const char* kGrid = "/rud-ev/initiativemaster/getdata";
constexpr const char* kSave = "/rud-ev/initiativemaster/savedata";
constexpr const char* kDelete = "/rud-ev/initiativemaster/deletedata";

// Stores one initiative for each way the scope can decide. The fixture gives all of them SG and MY
// in their own "Country", so only the milestones' countries can tell them apart.
class GridTest : public MasterTest {
 protected:
  void SetUp() override {
    MasterTest::SetUp();
    // SG stands in the second milestone, next to HK, so a match must look past the first milestone
    // and accept one country of several.
    Insert("Initiative", Initiative("I-SG", "Singapore", {Milestone("Plan", {"MY"}), Milestone("Go", {"SG", "HK"})}));
    Insert("Initiative", Initiative("I-MY", "Malaysia", {Milestone("Plan", {"MY"})}));
    M owned = Initiative("I-OWN", "Owned in SG", {Milestone("Go", {"SG"})});
    // One initiative is owned through the program manager, the other through the accountable
    // executive. In the second, "coa" is not the first id of the list, so the whole list has to be
    // searched.
    owned.Set("ProgramManagerBankID", Texts({"coa"}));
    Insert("Initiative", owned);
    M ownedMy = Initiative("I-OWNMY", "Owned in MY", {Milestone("Go", {"MY"})});
    ownedMy.Set("AccountableExecutiveBankID", Texts({"x", "coa"}));
    Insert("Initiative", ownedMy);
    // Has no milestone country to match, so it must drop out as soon as a country narrows the
    // scope.
    Insert("Initiative", Initiative("I-NONE", "No milestones", {}));
  }
};

TEST_F(GridTest, EachKindOfRightsAnswersItsInitiatives) {
  // In sorted order, because Ids sorts what it is compared with.
  const std::vector<std::string> all = {"I-MY", "I-NONE", "I-OWN", "I-OWNMY", "I-SG"};
  struct Case {
    const char* login;
    const char* country;  // nullptr: none set
    std::vector<std::string> ids;
  };
  // The country narrows only the rights given at the country scope: "gra" and "rra" see all five
  // with SG set. An empty or unset country does not narrow "cra". "coa" needs both conditions:
  // with SG it loses I-OWNMY, whose milestone is in MY, and never gets I-SG, which it does not
  // own.
  const std::vector<Case> cases = {
      {"gra", "SG", all},
      {"rra", "SG", all},
      {"cra", "SG", {"I-OWN", "I-SG"}},
      {"cra", "", all},
      {"cra", nullptr, all},
      {"coa", "SG", {"I-OWN"}},
      {"coa", "", {"I-OWN", "I-OWNMY"}},
      {"noa", "SG", {}},
  };
  for (const Case& c : cases) {
    Browser b = Login(c.login);
    // An empty text is still written to the session; only nullptr leaves the key unset, so the two
    // cases stay distinct. Each case signs in with a new browser and inherits no country.
    if (c.country) SetSession(b, "country", c.country);
    Answer a = Post(b, kGrid, "{}");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << c.login << " " << a.body;
    ASSERT_TRUE(a.json.AsM().Get("Data").AsM().Get("Rows").IsList()) << a.body;
    EXPECT_EQ(Ids(a.json.AsM().Get("Data").AsM().Get("Rows")), c.ids) << c.login << " country " << (c.country ? c.country : "none");
  }
}

TEST_F(GridTest, RowsCarryTheSelectedKeysOnly) {
  Browser b = Login("coa");
  SetSession(b, "country", "SG");
  Answer a = Post(b, kGrid, "{}");
  // Fatal, since the next line takes the first row of the list.
  ASSERT_EQ(a.json.AsM().Get("Data").AsM().Get("Rows").Len(), 1u) << a.body;
  const M row = a.json.AsM().Get("Data").AsM().Get("Rows").Items().front().AsM();
  EXPECT_EQ(row.GetString("ProgramName"), "Owned in SG");
  // The store holds these two fields as "type" and "updated_by"; the answer must carry their
  // values under the grid's spelling.
  EXPECT_EQ(row.GetString("Type"), "CBLED");
  EXPECT_EQ(row.GetString("Updated_By"), "ann");
  EXPECT_EQ(row.Get("Milestones").Len(), 1u) << a.body;
  EXPECT_EQ(row.Get("Region").Len(), 2u) << a.body;
  // The owners' bank ids are not among the grid's keys: they come empty.
  EXPECT_EQ(row.Get("ProgramManagerBankID").Len(), 0u) << a.body;
}

TEST_F(GridTest, APageComesSortedWithTheTotalOfTheScope) {
  Browser g = Login("gra");
  // By name the five are Malaysia, No milestones, Owned in MY, Owned in SG, Singapore, so a first
  // page of two ends with "No milestones".
  Answer first = Post(g, kGrid, R"({"Page": 1, "PageSize": 2, "Sort": "ProgramName"})");
  ASSERT_EQ(first.json.AsM().GetString("Status"), "OK") << first.body;
  const M page = first.json.AsM().Get("Data").AsM();
  // The total counts the whole scope, not the two rows of the page.
  EXPECT_EQ(page.GetInt("Total"), 5) << first.body;
  ASSERT_EQ(page.Get("Rows").Len(), 2u) << first.body;
  EXPECT_EQ(page.Get("Rows").Items()[0].AsM().GetString("ProgramName"), "Malaysia");
  EXPECT_EQ(page.Get("Rows").Items()[1].AsM().GetString("ProgramName"), "No milestones");
  // Two pages of two leave one row for the third. In descending order that is the smallest name,
  // Malaysia.
  Answer last = Post(g, kGrid, R"({"Page": 3, "PageSize": 2, "Sort": "ProgramName", "Desc": true})");
  ASSERT_EQ(last.json.AsM().Get("Data").AsM().Get("Rows").Len(), 1u) << last.body;
  EXPECT_EQ(last.json.AsM().Get("Data").AsM().Get("Rows").Items()[0].AsM().GetString("ProgramName"), "Malaysia");

  // The search works within the scope of a country reader.
  Browser c = Login("cra");
  SetSession(c, "country", "SG");
  // "owned" also matches "Owned in MY", so a total of 1 shows that the country scope still applies
  // under the filter and that the total follows both. The lower case letters match the capital in
  // the name.
  Answer searched = Post(c, kGrid, R"({"Page": 1, "Filter": "owned"})");
  const M s = searched.json.AsM().Get("Data").AsM();
  EXPECT_EQ(s.GetInt("Total"), 1) << searched.body;
  EXPECT_EQ(Ids(s.Get("Rows")), (std::vector<std::string>{"I-OWN"}));
  // No right: an empty page.
  Browser n = Login("noa");
  Answer none = Post(n, kGrid, R"({"Page": 1})");
  EXPECT_EQ(none.json.AsM().Get("Data").AsM().GetInt("Total"), 0) << none.body;
  // A sort the grid does not offer is refused.
  Answer bad = Post(g, kGrid, R"({"Page": 1, "Sort": "ProgramManagerBankID"})");
  EXPECT_EQ(bad.json.AsM().GetString("Status"), "NOK") << bad.body;
}

TEST_F(GridTest, ABodyThatIsNoGridRequestIsRefusedBeforeAnyRead) {
  Browser g = Login("gra");
  // Used as an observer: the predicate returns false, so no operation is made to fail, but an
  // operation on "Initiative" while it is alive fails the test. Other tables are let through. It
  // is created after the sign-in.
  failing_store::FailOperations watch([](const std::string& kind, const std::string& table) {
    if (table == "Initiative") ADD_FAILURE() << kind << " " << table << " read";
    return false;
  });
  struct Case {
    const char* body;
    const char* refusal;  // a part of the message
  };
  // Four kinds of refusal: a body that is no JSON object, a field of the wrong type, a key that
  // starts with "$" at the top or nested in a value, and a page number below zero. A number sent
  // as text, "2", is not converted, and 1 is not taken for true.
  const std::vector<Case> cases = {
      {"", "no JSON object"},
      {"{", "no JSON object"},
      {"[]", "no JSON object"},
      {"[{\"Page\": 1}]", "no JSON object"},
      {"\"Page\"", "no JSON object"},
      {R"({"Page": "2"})", "\"Page\" must be a number"},
      {R"({"PageSize": [50]})", "\"PageSize\" must be a number"},
      {R"({"Page": 1, "Desc": 1})", "\"Desc\" must be true or false"},
      {R"({"Page": 1, "Sort": ["ProgramName"]})", "\"Sort\" must be a text"},
      {R"({"Page": 1, "Filter": {"$ne": ""}})", "\"Filter.$ne\" is not allowed"},
      {R"({"$where": "1", "Page": 1})", "\"$where\" is not allowed"},
      {R"({"Page": -1})", "cannot be negative"},
  };
  for (const Case& c : cases) {
    Answer a = Post(g, kGrid, c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.body << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << c.body << ": " << a.body;
    // Looks for a part of the message, so the wording around it may change.
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << c.body << ": " << a.body;
  }
}

TEST_F(GridTest, ARequestWithoutAPageGetsTheFirstPageOnly) {
  // 55 more beside the five of SetUp make 60, more than one default page of 50, so a missing limit
  // would show.
  for (int i = 0; i < 55; ++i) {
    // Pads to two digits, so 7 becomes "07" and the names sort as text in the order of their
    // numbers.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    Insert("Initiative", Initiative("I-X" + n, "Extra " + n, {}));
  }
  Browser g = Login("gra");
  // No page at all, page 0 with an empty filter, and a sort without a page must all mean the first
  // page with the default size.
  for (const char* body : {"{}", R"({"Page": 0, "Filter": ""})", R"({"Sort": "ProgramName"})"}) {
    Answer a = Post(g, kGrid, body);
    ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << body << ": " << a.body;
    const Value data = a.json.AsM().Get("Data");
    ASSERT_TRUE(data.IsMap()) << body << ": a page, not the whole list";
    EXPECT_EQ(data.AsM().GetInt("Total"), 60) << body;
    EXPECT_EQ(data.AsM().GetInt("Page"), 1) << body;
    EXPECT_EQ(data.AsM().GetInt("PageSize"), 50) << body;
    EXPECT_EQ(data.AsM().Get("Rows").Len(), 50u) << body;
  }
  // The page size asked for holds up to the grid's most.
  Answer big = Post(g, kGrid, R"({"PageSize": 100000})");
  // The size is cut to 500, which is still above the 60 stored, so every row comes back while
  // "PageSize" reports the size that was applied.
  EXPECT_EQ(big.json.AsM().Get("Data").AsM().Get("Rows").Len(), 60u) << big.body;
  EXPECT_EQ(big.json.AsM().Get("Data").AsM().GetInt("PageSize"), 500) << big.body;
}

TEST_F(GridTest, AStoreFailureAnswersNok) {
  Browser g = Login("gra");
  // From here to the end of the test each read of "Initiative" fails. The sign-in above is already
  // done and is not affected.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
  Answer a = Post(g, kGrid, "{}");
  EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << a.body;
  Answer p = Post(g, kGrid, R"({"Page": 1})");
  EXPECT_EQ(p.json.AsM().GetString("Status"), "NOK") << p.body;
}

TEST_F(GridTest, WithoutASessionNothingIsRead) {
  // This browser never signs in, so it carries no session. The answer is searched as plain text
  // for the session message.
  Browser anonymous;
  Answer a = Post(anonymous, kGrid, "");
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
}

// ---- the inline save and the removal ----

class SaveTest : public MasterTest {
 protected:
  // The body of a save: every master field changed, Region left out.
  static std::string Edited(const std::string& id) {
    // The id is pasted into the JSON as it is, so it must not need escaping. "Region" is missing
    // to show what a save does with an omitted field, and "Updated_By" carries a name that must
    // not reach the store.
    return R"({"InitiativeID": ")" + id + R"(", "ClarityId": "CL-9", "InitiativeType": "Non-ITO", "ProgramName": "Renamed",
      "ProgramManager": "Ann Lee", "AccountableExecutive": "Bo Chen", "ProblemStatement": "P", "ProgramDescription": "D",
      "ProgramClassification": "Run", "ProgressCompletion": 60.25, "PlannedCost": 99, "ProjectDriver": "Cost",
      "Country": ["TH", "VN"], "SCCategory": "CAT2", "BusinessDriverId": "DRV2", "LifeCycleId": "LC2", "Type": "RBLED",
      "BusinessImpact": "Low", "Updated_By": "mallory"})";
  }
  // Returns all records of the id in the order they were read, so a test with twins can tell the
  // first from the second.
  static std::vector<M> Stored(const std::string& id) {
    std::vector<M> out;
    for (auto& r : AppRows("Initiative"))
      if (r.GetString("InitiativeID") == id) out.push_back(r);
    return out;
  }
};

TEST_F(SaveTest, ASaveWritesTheMasterFieldsOntoTheFirstRecordOnly) {
  M first = Initiative("I-1", "Alpha", {Milestone("Go", {"SG"})});
  // A key the application does not know, to show that a save updates fields in place and does not
  // replace the document.
  first.Set("Undeclared", "kept");
  Insert("Initiative", first);
  Insert("Initiative", Initiative("I-1", "Alpha twin", {}));
  Browser ed = Login("eda");
  Answer a = Post(ed, kSave, Edited("I-1"));
  ASSERT_EQ(a.status, 200);
  // Compares only the start of the body, so a line end after the value does not matter.
  EXPECT_EQ(a.body.substr(0, 4), "true") << a.body;

  const std::vector<M> rows = Stored("I-1");
  ASSERT_EQ(rows.size(), 2u);
  const M& s = rows[0];
  EXPECT_EQ(s.GetString("ProgramName"), "Renamed");
  EXPECT_EQ(s.GetString("type"), "RBLED");
  EXPECT_EQ(s.GetFloat64("ProgressCompletion"), 60.25);
  EXPECT_EQ(toolkit::Jsonify(s.Get("Country", Value())), R"(["TH","VN"])");
  EXPECT_EQ(s.Get("Region", Value()).Len(), 0u) << toolkit::Jsonify(Value(s));  // left out: the empty list
  // An empty list and an absent key both have length 0; Find shows that the key was written.
  EXPECT_TRUE(s.Find("Region") != nullptr);
  EXPECT_EQ(s.GetString("Undeclared"), "kept");
  // The body asked for "mallory", so the old value shows that the client's "Updated_By" is not
  // written.
  EXPECT_EQ(s.GetString("updated_by"), "ann");
  EXPECT_EQ(s.Get("Milestones").Len(), 1u);
  // The id is shared by two records, but a save touches only one of them.
  EXPECT_EQ(rows[1].GetString("ProgramName"), "Alpha twin");

  const std::vector<M> log = Audit("Update Initiative Master");
  // One row for each field that can be edited, in the order of the labels below, so log[2] is
  // "ProgramName" and log[11] is "Region". Later checks address rows by these positions.
  ASSERT_EQ(log.size(), 18u);
  const std::vector<std::string> labels = {
      "ClarityId", "InitiativeType", "ProgramName", "ProgramManager", "AccountableExecutive", "ProblemStatement",
      "ProgramDescription", "ProgramClassification", "ProgressCompletion", "PlannedCost", "ProjectDriver", "Region",
      "Country", "SCCategory", "BusinessDriverId", "LifeCycleId", "Type", "BusinessImpact"};
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(log[i].GetString("whatchanged"), labels[i]) << i;
  EXPECT_EQ(log[2].GetString("oldvalue"), "Alpha");
  EXPECT_EQ(log[2].GetString("newvalue"), "Renamed");
  // Figures are logged with six decimals, so 42.5 reads "42.500000" and the whole number 99 reads
  // "99.000000".
  EXPECT_EQ(log[8].GetString("oldvalue"), "42.500000");
  EXPECT_EQ(log[8].GetString("newvalue"), "60.250000");
  EXPECT_EQ(log[9].GetString("newvalue"), "99.000000");
  // The log joins lists with a comma and a blank, unlike the workbook's bare comma. A field left
  // out of the body is logged as changed to an empty text.
  EXPECT_EQ(log[11].GetString("oldvalue"), "ASA, AME");
  EXPECT_EQ(log[11].GetString("newvalue"), "");
  EXPECT_EQ(log[12].GetString("newvalue"), "TH, VN");
  EXPECT_EQ(log[16].GetString("oldvalue"), "CBLED");
  EXPECT_EQ(log[16].GetString("newvalue"), "RBLED");
}

TEST_F(SaveTest, ASaveThatChangesNothingStillWritesEighteenEqualRows) {
  Insert("Initiative", Initiative("I-2", "Same", {}));
  Browser ed = Login("eda");
  Answer grid = Post(ed, kGrid, "{}");
  // The row goes back to the save exactly as the grid gave it, so this also shows that the save
  // accepts the grid's own key names and value forms.
  const Value row = grid.json.AsM().Get("Data").AsM().Get("Rows").Items().front();
  Answer a = Post(ed, kSave, toolkit::Jsonify(row));
  EXPECT_EQ(a.body.substr(0, 4), "true") << a.body;
  const std::vector<M> log = Audit("Update Initiative Master");
  ASSERT_EQ(log.size(), 18u);
  // The rows are written whether or not a value changed, so equal old and new values are expected.
  // A value altered on its way through the grid would show here.
  for (const M& r : log) EXPECT_EQ(r.GetString("oldvalue"), r.GetString("newvalue")) << r.GetString("whatchanged");
  EXPECT_EQ(Stored("I-2")[0].GetString("ProgramName"), "Same");
}

TEST_F(SaveTest, AnUnknownIdIsNoDataAndWritesNoAuditRow) {
  Browser ed = Login("eda");
  Answer a = Post(ed, kSave, Edited("I-404"));
  EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "No data found");
  // The record must be found before anything is logged; otherwise an unknown id would leave 18
  // rows about nothing. The empty table also shows that a save does not create a record.
  EXPECT_TRUE(Audit("Update Initiative Master").empty());
  EXPECT_TRUE(AppRows("Initiative").empty());
}

TEST_F(SaveTest, RefusalsChangeNothing) {
  Insert("Initiative", Initiative("I-3", "Kept", {}));
  // "gra" may read every initiative but has neither "update" nor "delete", so the refusals come
  // from the missing right and not from the scope.
  Browser reader = Login("gra");
  Answer save = Post(reader, kSave, Edited("I-3"));
  EXPECT_EQ(save.json.AsM().GetString("Status"), "NOK") << save.body;
  EXPECT_EQ(save.json.AsM().GetString("Message"), "Access denied");
  Answer remove = Post(reader, kDelete, R"({"InitiativeID": "I-3"})");
  EXPECT_EQ(remove.json.AsM().GetString("Message"), "Access denied") << remove.body;
  Browser ed = Login("eda");
  // "eda" has the rights, so these bodies are refused for their content: no id, an id that is a
  // number, an empty id, a list, and a progress that is no number. The last names a stored record,
  // so a lookup alone would have let it through.
  for (const char* body : {R"({"ProgramName": "x"})", R"({"InitiativeID": 7})", R"({"InitiativeID": ""})", "[1]",
                           R"({"InitiativeID": "I-3", "ProgressCompletion": "lots"})"}) {
    Answer a = Post(ed, kSave, body);
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << body << " " << a.body;
  }
  // "Id" is not taken as another name for "InitiativeID", so the removal has no id and must not
  // run.
  Answer noId = Post(ed, kDelete, R"({"Id": "I-3"})");
  EXPECT_EQ(noId.json.AsM().GetString("Status"), "NOK") << noId.body;
  ASSERT_EQ(Stored("I-3").size(), 1u);
  EXPECT_EQ(Stored("I-3")[0].GetString("ProgramName"), "Kept");
  // Neither the denied requests nor the malformed ones may leave audit rows.
  EXPECT_TRUE(Audit("Update Initiative Master").empty());
  EXPECT_TRUE(Audit("Remove Initiative Master").empty());
}

TEST_F(SaveTest, TheRemovalRemovesEveryRecordOfTheIdAfterItsAuditRow) {
  Insert("Initiative", Initiative("I-4", "One", {}));
  Insert("Initiative", Initiative("I-4", "Two", {}));
  Insert("Initiative", Initiative("I-5", "Other", {}));
  Browser ed = Login("eda");
  // The key is written in lower case and must still be recognised.
  Answer a = Post(ed, kDelete, R"({"initiativeid": "I-4"})");
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Data"), "ok");
  EXPECT_TRUE(Stored("I-4").empty());
  EXPECT_EQ(Stored("I-5").size(), 1u);
  // Unlike a save, a removal of an unknown id answers "ok", and it is logged too, which gives the
  // second of the two rows below.
  Answer unknown = Post(ed, kDelete, R"({"InitiativeID": "I-404"})");
  EXPECT_EQ(unknown.json.AsM().GetString("Data"), "ok") << unknown.body;
  const std::vector<M> log = Audit("Remove Initiative Master");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].GetString("whatchanged"), "InitiativeID");
  EXPECT_EQ(log[0].GetString("oldvalue"), "I-4");
  EXPECT_EQ(log[1].GetString("oldvalue"), "I-404");

  // A failed removal still leaves its audit row.
  failing_store::FailOperations fail(failing_store::FailEvery("DELETE", "Initiative"));
  // I-5 is still stored, so there is a record to remove when the delete fails. The log then grows
  // from two rows to three, since the audit row is written before the delete.
  Answer failed = Post(ed, kDelete, R"({"InitiativeID": "I-5"})");
  EXPECT_EQ(failed.json.AsM().GetString("Status"), "NOK") << failed.body;
  EXPECT_EQ(Audit("Remove Initiative Master").size(), 3u);
}

}  // namespace
