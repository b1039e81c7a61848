// rud-ev's side-list saves over HTTP on the rud-ev fixture: /rud-ev/initiative/saveriskissues,
// savetraining and saveexecution posted as JSON, the stored documents read back from the embedded store
// and the audit rows from "acl_log".
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "rudev_initiative/register_writes.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Each route replaces one list of the stored initiative and leaves the others: saveriskissues goes
// with the body key RiskIssues, savetraining with Training and saveexecution with Execution.
constexpr const char* kRisks = "/rud-ev/initiative/saveriskissues";
constexpr const char* kTraining = "/rud-ev/initiative/savetraining";
constexpr const char* kExecution = "/rud-ev/initiative/saveexecution";

// Each test seeds one initiative, logs in, posts a list and then checks both the stored document
// and the audit rows. The helpers are static and keep no state of their own; what the tests share
// is the store and the audit log, which SetUp empties.
class SideLists : public rudev_initiative_test::RegisterWriteTest {
 protected:
  static void SetUpTestSuite() {
    RegisterWriteTest::SetUpTestSuite();
    // The static flag outlives one pass of the suite, so when the tests are repeated in the same
    // process the two writers are not added again, while the base setup still runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddWriter("RB_SIDES", "sid", M{{"update", true}, {"read", true}});
    // This login holds every right used here except update, so its refusal shows that update is
    // the right a save needs and that create or delete do not stand in for it.
    AddWriter("RB_SIDEREADER", "sir", M{{"read", true}, {"create", true}, {"delete", true}});
  }

  void SetUp() override {
    RegisterWriteTest::SetUp();
    // Stored() expects exactly one initiative and the tests count audit rows exactly, so leftovers
    // from an earlier test would break both.
    Clear("Initiative");
    ClearAudit();
  }

  // Builds n one-key records numbered from zero: Entries(5, "RiskName", "old risk ") gives "old
  // risk 0" to "old risk 4". With n at 0 the list is empty.
  static List Entries(int n, const std::string& key, const std::string& prefix) {
    List l;
    for (int i = 0; i < n; ++i) l.push_back(Value(M{{key.c_str(), Value(prefix + std::to_string(i))}}));
    return l;
  }
  // An initiative "I-7" with five risks, a training entry, an execution entry, a milestone, an
  // attachment and a key that no record type declares.
  static toolkit::ObjectId SeedInitiative() {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp("Initiative", M{{"_id", Value(id)}, {"InitiativeID", "I-7"}, {"ProgramName", "Side lists"},
                              {"RiskIssues", Value(Entries(5, "RiskName", "old risk "))},
                              {"Training", Value(Entries(1, "Category", "old category "))},
                              {"Execution", Value(Entries(1, "TaskName", "old task "))},
                              {"Milestones", Value(Entries(1, "Name", "milestone "))},
                              {"Attachments", Value(List{Value(M{{"filename", "plan.pdf"}, {"description", "Plan"}})})},
                              {"KeptByAnotherWriter", "stays"}});
    return id;
  }
  // Reads the initiative afresh from the store on each call. The row count is checked with EXPECT
  // because ASSERT cannot be used in a function that returns a value; with no rows an empty
  // document comes back, so front() is never called on an empty vector.
  static M Stored() {
    auto rows = AppRows("Initiative");
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? M() : rows.front();
  }
  // Collects one key from each entry in stored order, so comparing the result checks length,
  // content and order at once. A missing key or a value that is not a list gives an empty vector,
  // which shows up as a failed comparison in the caller.
  static std::vector<std::string> Names(const M& doc, const std::string& list, const std::string& key) {
    std::vector<std::string> out;
    if (!doc.Get(list).IsList()) return out;
    for (const auto& e : doc.Get(list).Items()) out.push_back(e.AsM().GetString(key));
    return out;
  }
  static void ExpectSuccess(const Answer& a) {
    // A wrong status ends this helper before the JSON is looked at, but it returns only from here:
    // the calling test goes on to its next statement.
    ASSERT_EQ(a.status, 200) << a.body;
    const M m = a.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(m.GetString("Message"), "Success") << a.body;
    EXPECT_TRUE(m.Get("Data").IsNil()) << a.body;
  }
};

// Fills twelve of the thirteen audited fields; the date is the thirteenth and is the caller's
// choice.
M Risk(const std::string& name, const std::string& date) {
  M r{{"ProjectName", "Refit"}, {"ProjectId", "PJ-1"}, {"RiskName", name}, {"RiskDescription", "Vendor late"},
      {"Country", Value(List{Value("SG"), Value("MY")})}, {"Impact", "High"}, {"Severity", "Major"},
      {"Priority", "P1"}, {"Status", "Open"}, {"Mitigation", "Second vendor"}, {"Probability", "Likely"},
      {"Update", "Weekly"}};
  // An empty date leaves the key out of the body altogether instead of posting an empty string,
  // which is how the tests get a risk without a date.
  if (!date.empty()) r.Set("TargetResolutionDate", Value(date));
  return r;
}

std::string Body(const std::string& id, const std::string& key, const List& list) {
  return toolkit::Jsonify(Value(M{{"InitiativeID", Value(id)}, {key.c_str(), Value(list)}}));
}

TEST_F(SideLists, TwoPostedRisksReplaceFiveInOrderWithTheirAuditRows) {
  SeedInitiative();
  Browser b = Login("sid");
  ExpectSuccess(Post(b, kRisks, Body("I-7", "RiskIssues", List{Value(Risk("first", "2017-03-05T10:00:00Z")),
                                                                  Value(Risk("second", ""))})));
  const M doc = Stored();
  EXPECT_EQ(Names(doc, "RiskIssues", "RiskName"), (std::vector<std::string>{"first", "second"}));
  const auto rows = Audit("Save Risk Issues");
  // Two risks times thirteen audited fields make 26 rows. The check must be fatal because the
  // fixed indexes below would otherwise read past the end.
  ASSERT_EQ(rows.size(), 26u);
  // The labels are compared letter for letter, spacing included, and their order is the order of
  // the rows within one risk. Row 22 is 22 % 13 = 9, the second risk's "Target Resolution Date".
  const std::vector<std::string> labels = {"Project Name", "Projec tId", "Risk Name", "Risk Description", "Country",
                                           "Impact", "Severity", "Priority", "Status", "Target Resolution Date",
                                           "Mitigation", "Probability", "Update"};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("module"), "Inititative");
    EXPECT_EQ(rows[i].GetString("whatchanged"), labels[i % 13]) << i;
    // The old value stays empty although five risks were stored before: the rows describe the
    // posted entries, not a difference from the replaced ones.
    EXPECT_EQ(rows[i].GetString("oldvalue"), "");
  }
  EXPECT_EQ(rows[2].GetString("newvalue"), "first");
  // A list value is audited as one row, its items joined by a comma without a space.
  EXPECT_EQ(rows[4].GetString("newvalue"), "SG,MY");
  EXPECT_EQ(rows[9].GetString("newvalue"), "05-03-2017");
  EXPECT_EQ(rows[13 + 2].GetString("newvalue"), "second");
  EXPECT_EQ(rows[13 + 9].GetString("newvalue"), "01-01-0001");  // no date posted
  EXPECT_EQ(rows[13 + 12].GetString("newvalue"), "Weekly");
}

TEST_F(SideLists, ADateIsAuditedAsTheDayOfItsOwnZone) {
  SeedInitiative();
  Browser b = Login("sid");
  // 5 March at the start and at the end of the day of zones east and west of UTC (in UTC the 4th and 6th).
  for (const char* date : {"2017-03-05T00:30:00+08:00", "2017-03-05T23:30:00-05:00", "2017-03-05T12:00:00Z"}) {
    SCOPED_TRACE(date);
    // Each pass must count only its own rows; without this the second date would find 26 instead
    // of 13.
    ClearAudit();
    ExpectSuccess(Post(b, kRisks, Body("I-7", "RiskIssues", List{Value(Risk("dated", date))})));
    const auto rows = Audit("Save Risk Issues");
    ASSERT_EQ(rows.size(), 13u);
    // The day comes from the posted offset, not from UTC: 00:30 at +08:00 is 16:30 UTC on 4 March,
    // and 23:30 at -05:00 is 04:30 UTC on 6 March, yet both are audited as day 05, month 03.
    EXPECT_EQ(rows[9].GetString("newvalue"), "05-03-2017");
  }
}

TEST_F(SideLists, AnEmptyListClearsTheStoredOneWithoutAuditRows) {
  SeedInitiative();
  Browser b = Login("sid");
  ExpectSuccess(Post(b, kRisks, Body("I-7", "RiskIssues", List())));
  EXPECT_EQ(Stored().Get("RiskIssues").Len(), 0u);
  ExpectSuccess(Post(b, kExecution, R"({"InitiativeID": "I-7"})"));  // a missing list empties it too
  EXPECT_EQ(Stored().Get("Execution").Len(), 0u);
  // Rows are written per posted entry, so zero entries give zero rows even though five risks and
  // one task were removed.
  EXPECT_TRUE(Audit("Save Risk Issues").empty());
  EXPECT_TRUE(Audit("Save Execution").empty());
}

TEST_F(SideLists, TrainingAndExecutionWriteTheirOwnLabelsAndLeaveTheOtherListsAlone) {
  SeedInitiative();
  Browser b = Login("sid");
  // All eleven audited training fields are set. The start date is midnight at +08:00, still 31
  // March in UTC, and is expected as 01-04-2017.
  const List training{Value(M{{"ProjectName", "Refit"}, {"ProjectId", "PJ-1"}, {"Category", "Sales"},
                              {"JobFamily", Value(List{Value("Teller"), Value("Advisor")})},
                              {"TrainingDescription", "Desk"}, {"TrainingType", "Class"}, {"TimeCommitment", "2h"},
                              {"Country", Value(List{Value("SG")})}, {"Status", "Planned"},
                              {"StartDate", "2017-04-01T00:00:00+08:00"}, {"EndDate", "2017-04-02T00:00:00+08:00"}})};
  ExpectSuccess(Post(b, kTraining, Body("I-7", "Training", training)));
  // This copy is taken before the execution save below, so "old task 0" is still the right content
  // for Execution here.
  const M doc = Stored();
  EXPECT_EQ(Names(doc, "Training", "Category"), (std::vector<std::string>{"Sales"}));
  EXPECT_EQ(doc.Get("RiskIssues").Len(), 5u);
  EXPECT_EQ(Names(doc, "Execution", "TaskName"), (std::vector<std::string>{"old task 0"}));
  EXPECT_EQ(Names(doc, "Milestones", "Name"), (std::vector<std::string>{"milestone 0"}));
  EXPECT_EQ(Names(doc, "Attachments", "filename"), (std::vector<std::string>{"plan.pdf"}));
  // No record type declares this key, so a save that rebuilt the whole document from typed records
  // would lose it.
  EXPECT_EQ(doc.GetString("KeptByAnotherWriter"), "stays");
  EXPECT_EQ(doc.GetString("ProgramName"), "Side lists");
  const auto rows = Audit("Save Training");
  ASSERT_EQ(rows.size(), 11u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Project Name", "Refit"}, {"Project Id", "PJ-1"},       {"Category", "Sales"},
      {"Job Family", "Teller,Advisor"}, {"Training Description", "Desk"}, {"Training Type", "Class"},
      {"Time Commitment", "2h"}, {"Country", "SG"},           {"Status", "Planned"},
      {"Start Date", "01-04-2017"}, {"End Date", "02-04-2017"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("whatchanged"), want[i].first);
    EXPECT_EQ(rows[i].GetString("newvalue"), want[i].second) << want[i].first;
  }

  // StartDate and EndDate are left out on purpose of the count: seven posted keys still give nine
  // rows, because a field that was not posted gets its row too.
  const List execution{Value(M{{"ProjectName", "Refit"}, {"ProjectId", "PJ-2"}, {"TaskName", "Train"},
                               {"Country", Value(List{Value("MY")})}, {"SupportRequired", "IT"},
                               {"Progress", "50"}, {"Description", "Half"}})};
  ExpectSuccess(Post(b, kExecution, Body("I-7", "Execution", execution)));
  const auto exec = Audit("Save Execution");
  ASSERT_EQ(exec.size(), 9u);
  // The second label differs from the "Project Id" of the training rows, so the label lists cannot
  // be shared between the two saves.
  const std::vector<std::string> labels = {"Project Name", "Projec tId", "Task Name", "Country", "Start Date",
                                           "End Date", "Support Required", "Progress", "Description"};
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(exec[i].GetString("whatchanged"), labels[i]);
  EXPECT_EQ(exec[1].GetString("newvalue"), "PJ-2");
  EXPECT_EQ(Names(Stored(), "Execution", "TaskName"), (std::vector<std::string>{"Train"}));
  // Training still holds the entry from the first save, which shows that the second one touched
  // only Execution.
  EXPECT_EQ(Names(Stored(), "Training", "Category"), (std::vector<std::string>{"Sales"}));
}

TEST_F(SideLists, KeysOfTheBodyMatchInAnyLetterCase) {
  SeedInitiative();
  Browser b = Login("sid");
  // The body is written out by hand because Body() and Risk() produce the usual spelling of the
  // keys. The entry's own key is in lower case as well, so matching is checked at both levels.
  ExpectSuccess(Post(b, kRisks, R"({"initiativeid": "I-7", "riskissues": [{"riskname": "lower"}]})"));
  EXPECT_EQ(Names(Stored(), "RiskIssues", "RiskName"), (std::vector<std::string>{"lower"}));
}

TEST_F(SideLists, RefusalsWriteNothing) {
  // The seeded five risks and one training entry are the baseline that the counts at the end
  // compare with.
  SeedInitiative();
  Browser b = Login("sid");
  struct Case {
    const char* what;
    const char* route;
    std::string body;
    const char* text;
  };
  const Case cases[] = {
      {"an unknown InitiativeID", kRisks, Body("I-8", "RiskIssues", List{Value(Risk("x", ""))}), "ot found"},
      {"no InitiativeID", kTraining, R"({"Training": []})", "InitiativeID"},
      {"a list of the wrong type", kRisks, R"({"InitiativeID": "I-7", "RiskIssues": "none"})", ""},
      {"a body that is no JSON", kExecution, "not json", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectFailure(Post(b, c.route, c.body), c.text);
  }
  Browser reader = Login("sir");  // Read, Create and Delete, but no Update
  ExpectFailure(Post(reader, kRisks, Body("I-7", "RiskIssues", List())), "Access denied");
  Browser none;
  // This browser never logged in, so the refusal comes from the session check, and it is looked
  // for in the raw body.
  const Answer a = Post(none, kRisks, Body("I-7", "RiskIssues", List()));
  EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  // The two refused posts just above carried an empty list, which would have brought this count to
  // 0 had either been carried out.
  EXPECT_EQ(Stored().Get("RiskIssues").Len(), 5u);
  EXPECT_EQ(Stored().Get("Training").Len(), 1u);
  // The whole log is read here, not the rows of one action, so a refused save may not leave a row
  // under any name.
  EXPECT_TRUE(AclRows("acl_log").empty());
}

TEST_F(SideLists, TwoSavesOfOneInitiativeAtOnceKeepBothLists) {
  SeedInitiative();
  // One round may happen to run the two saves one after the other; repeating gives them more
  // chances to overlap. A save that read the whole document and wrote it all back could then undo
  // the other's list.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // The round number goes into both names, so a list left over from the previous round cannot
    // pass for this round's result.
    const std::string tag = std::to_string(round);
    // Each thread logs in with its own Browser, so no session object is shared. The lambdas
    // capture tag by reference, which requires both joins to come before the end of the round.
    std::thread risks([&] {
      Browser b = Login("sid");
      ExpectSuccess(Post(b, kRisks, Body("I-7", "RiskIssues", List{Value(Risk("risk " + tag, ""))})));
    });
    std::thread training([&] {
      Browser b = Login("sid");
      ExpectSuccess(Post(b, kTraining, Body("I-7", "Training", List{Value(M{{"Category", "cat " + tag}})})));
    });
    risks.join();
    training.join();
    // The document is read only after both joins, when both posts have been answered.
    const M doc = Stored();
    EXPECT_EQ(Names(doc, "RiskIssues", "RiskName"), (std::vector<std::string>{"risk " + tag}));
    EXPECT_EQ(Names(doc, "Training", "Category"), (std::vector<std::string>{"cat " + tag}));
  }
}

}  // namespace
