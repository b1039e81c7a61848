// rud-ev's initiative form: a table of forms, each read from a query, a url-encoded body and a multipart
// body posted to a probe route on the rud-ev fixture, and read from the same pairs in memory; the three
// answers must be the record read in memory, and the table's checks hold on that record.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/initiative/editor_form.h"
#include "apps/rud-ev/models/initiative.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace {

using rudev::InitiativeModel;
using rudev_controllers_test::Answer;
using rudev_controllers_test::ServerTest;
namespace form = rudev::controllers::initiative;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Map row 0 read over a record that already holds OE figures of 7 (an edited initiative's), or the
// check's refusal.
toolkit::Error ReadRow(const form::EditorForm& f, InitiativeModel* r) {
  // A refused form returns before r is written, so the caller's record stays as it was
  // constructed.
  if (auto err = form::CheckForm(f)) return err;
  // The 7 is a figure no case posts, so the checks can tell a field left alone (still 7) from one
  // overwritten with a missing value (0). OEFalseKeepsTheFigures and OETrueReadsTheFigures both
  // rest on it.
  r->ImprovedEfficiencyCurrent = r->TurnAroundTimeTarget = r->CSRIncreaseCurrent = 7;
  // A fixed Id, because the record built here in memory and the one built behind the probe route
  // are compared as whole JSON; two different ids would fail every case that reads.
  toolkit::ObjectId::FromHex("5a1b0000000000000000abcd", &r->Id);
  // Row 0 alone fills the record. Later map rows matter here only through CheckForm, as in
  // ALaterShortMapRowFails.
  form::FillInitiative(f, 0, form::ReadEntries(f), r);
  return {};
}

class InitiativeFormProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  // The keys "error" and "record" must match the ones the test builds for its expected answer. A
  // refusal is returned as an ordinary value, so it too arrives with status 200.
  toolkit::Value Read(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    InitiativeModel r;
    if (auto err = ReadRow(appshared::initiative::FormOfRequest(k), &r)) return toolkit::M{{"error", err.Text()}};
    return toolkit::M{{"record", toolkit::Value(r)}};
  }
  WEFTA_CONTROLLER(InitiativeFormProbeController, AppController, (Read))
};

// Runs during static initialisation, before gtest starts any suite, so the controller is already
// added when the fixture sets up its server. The test asserts the flag first, since without the
// route every request would fail for an unrelated reason.
const bool kProbeAdded = rudev_controllers_test::AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) {
      return std::make_shared<InitiativeFormProbeController>(base);
    });

// A form that passes the check: one classification row and the three strict flags.
Pairs Valid() {
  // Map0 holds exactly seven parts between bars, the fewest the check accepts. "0" and "f" are
  // both accepted as false.
  return {{"maptotal", "1"}, {"Map0", "LC|SLC|BD|Primary|High|CBLED|Cat"}, {"EX", "0"}, {"OE", "0"}, {"IsGlobal", "f"}};
}

// The valid form with keys set (a key given again replaces its value) or, with std::nullopt, left out.
Pairs With(std::vector<std::pair<std::string, std::optional<std::string>>> changes) {
  // Starts from a fresh valid form on each call, so one case's changes cannot reach another.
  Pairs p = Valid();
  for (auto& [k, v] : changes) {
    // Erasing before appending keeps each key single in the posted form. With({{"EX", "TRUE"}})
    // drops the "0" and puts EX at the end. An empty string still posts the key with an empty
    // value, which is not the same as std::nullopt.
    std::erase_if(p, [&](const auto& kv) { return kv.first == k; });
    if (v) p.emplace_back(k, *v);
  }
  return p;
}

using Check = std::function<void(const InitiativeModel&)>;
// A case has either a check or a refusal text. Refused cases pass nullptr as check, which is never
// called because the test branches on refusedNaming; a case without a refusal text must have a
// check, or calling it throws std::bad_function_call.
struct Case {
  Case(std::string n, Pairs p, Check c, std::string refused = "")
      : name(std::move(n)), pairs(std::move(p)), check(std::move(c)), refusedNaming(std::move(refused)) {}
  std::string name;
  Pairs pairs;
  Check check;                // when the form reads
  std::string refusedNaming;  // when the check refuses: a text its error holds
};

// Copies into a plain vector to compare with V. Mind the difference in the expectations: V{} is no
// item, V{""} is one empty item.
std::vector<std::string> Texts(const toolkit::NullableList<std::string>& l) { return {l.begin(), l.end()}; }
using V = std::vector<std::string>;
// A default-constructed time, the expected result for a date that is missing or cannot be read.
const toolkit::Time kZero;

std::vector<Case> Table() {
  return {
      {"NoCountersGiveEmptyLists", Valid(),
       [](const InitiativeModel& r) {
         EXPECT_TRUE(r.Milestones.empty());
         EXPECT_TRUE(r.Execution.empty());
         EXPECT_TRUE(r.Training.empty());
         EXPECT_TRUE(r.RiskIssues.empty());
         EXPECT_TRUE(r.KeyMetrics.empty());
         EXPECT_TRUE(r.Region.empty());
         EXPECT_TRUE(r.Country.empty());
         // Pins the JSON form as well: a list without rows must print as [] and not as null.
         EXPECT_EQ(toolkit::Jsonify(toolkit::Value(r.Milestones)), "[]");
       }},
      {"NonIntegerCountersGiveEmptyLists",
       With({{"milestonetotal", "two"}, {"executiontotal", "1.5"}, {"trainingtotal", "-3"}, {"risktotal", ""},
             {"keymetricstotal", "0x2"}, {"regiontotal", "a"}, {"countrytotal", "1e1"}, {"MilestoneName0", "M"}}),
       [](const InitiativeModel& r) {
         // MilestoneName0 is posted, yet there is no row: rows come from the counter, not from the
         // numbered keys. A counter that is no plain whole number counts as zero and is not
         // refused, unlike one above the bound.
         EXPECT_TRUE(r.Milestones.empty());
         EXPECT_TRUE(r.Execution.empty());
         EXPECT_TRUE(r.Training.empty());
         EXPECT_TRUE(r.RiskIssues.empty());
         EXPECT_TRUE(r.KeyMetrics.empty());
         EXPECT_TRUE(r.Region.empty());
         EXPECT_TRUE(r.Country.empty());
       }},
      {"EmptyCountries",
       With({{"milestonetotal", "1"}, {"executiontotal", "1"}, {"trainingtotal", "1"}, {"risktotal", "1"},
             {"MilestoneCountry0", ""}, {"RiskCountry0", ""}, {"TrainingCountry0", ""}, {"TrainingJobFamily0", ""},
             {"ExecutionCountry0", ""}}),
       [](const InitiativeModel& r) {
         // Fatal on purpose: the lines below index into the list.
         ASSERT_EQ(r.Milestones.size(), 1u);
         // An empty milestone country gives no item, while the other lists split "" into one empty
         // item.
         EXPECT_EQ(Texts(r.Milestones[0].Country), V{});
         EXPECT_EQ(Texts(r.RiskIssues[0].Country), V{""});
         EXPECT_EQ(Texts(r.Training[0].Country), V{""});
         EXPECT_EQ(Texts(r.Training[0].JobFamily), V{""});
         EXPECT_EQ(Texts(r.Execution[0].Country), V{""});
       }},
      // The dialog posts a risk's mitigation and update back, so that its save keeps them.
      {"RiskMitigationAndUpdate",
       With({{"risktotal", "2"}, {"RiskRiskName0", "Vendor"}, {"RiskMitigation0", "Second vendor"},
             {"RiskUpdate0", "Weekly"}, {"RiskRiskName1", "Staff"}}),
       [](const InitiativeModel& r) {
         ASSERT_EQ(r.RiskIssues.size(), 2u);
         EXPECT_EQ(r.RiskIssues[0].Mitigation, "Second vendor");
         EXPECT_EQ(r.RiskIssues[0].Update, "Weekly");
         EXPECT_EQ(r.RiskIssues[1].Mitigation, "");
         EXPECT_EQ(r.RiskIssues[1].Update, "");
       }},
      {"BarListsAndNumberedRows",
       With({{"milestonetotal", "13"}, {"MilestoneCountry0", "a|b|c"}, {"MilestoneName12", "Go live"},
             {"MilestoneProjectName12", "P"}, {"risktotal", "1"}, {"RiskCountry0", "x||y"},
             {"keymetricstotal", "2"}, {"MetricId1", "m1"}, {"Type1", "Direct"}, {"regiontotal", "2"},
             {"region0", "Asia"}, {"region1", " EU "}, {"countrytotal", "1"}, {"country0", "SG|MY"}}),
       [](const InitiativeModel& r) {
         // Thirteen rows, 0 to 12, although only rows 0 and 12 have keys; the last also covers a
         // two-digit suffix.
         ASSERT_EQ(r.Milestones.size(), 13u);
         EXPECT_EQ(Texts(r.Milestones[0].Country), (V{"a", "b", "c"}));
         EXPECT_EQ(r.Milestones[12].Name, "Go live");
         EXPECT_EQ(r.Milestones[12].ProjectName, "P");
         // The empty piece between two bars is kept.
         EXPECT_EQ(Texts(r.RiskIssues[0].Country), (V{"x", "", "y"}));
         ASSERT_EQ(r.KeyMetrics.size(), 2u);
         EXPECT_EQ(r.KeyMetrics[0].MetricId, "");
         EXPECT_EQ(r.KeyMetrics[1].MetricId, "m1");
         EXPECT_EQ(r.KeyMetrics[1].Type, "Direct");
         // Regions and countries come one per numbered key, untrimmed and not split at bars, so
         // "SG|MY" stays one entry.
         EXPECT_EQ(Texts(r.Region), (V{"Asia", " EU "}));
         EXPECT_EQ(Texts(r.Country), V{"SG|MY"});
       }},
      {"MilestoneStatusAndCompletion",
       With({{"milestonetotal", "5"}, {"MilestoneStatus1", "In Progress"}, {"MilestoneCompleted2", "yes"},
             {"MilestoneStatus2", "Delayed"}, {"MilestoneCompleted3", "1"}, {"MilestoneStatus3", "In Progress"},
             {"MilestoneCompleted4", "true"}}),
       [](const InitiativeModel& r) {
         ASSERT_EQ(r.Milestones.size(), 5u);
         EXPECT_EQ(r.Milestones[0].Status, "Not Started");
         EXPECT_FALSE(r.Milestones[0].Completed);
         EXPECT_EQ(r.Milestones[1].Status, "In Progress");
         // "yes" does not count as completed, so the posted status stands.
         EXPECT_EQ(r.Milestones[2].Status, "Delayed");
         EXPECT_FALSE(r.Milestones[2].Completed);
         // Completion wins over the posted "In Progress" and sets the status to "C".
         EXPECT_EQ(r.Milestones[3].Status, "C");
         EXPECT_TRUE(r.Milestones[3].Completed);
         EXPECT_EQ(r.Milestones[4].Status, "C");
       }},
      {"Dates",
       With({{"StartDate", "2024-03-05"}, {"FinishDate", "2024/03/05"}, {"CompletedDate", "05032024"},
             {"milestonetotal", "1"}, {"MilestoneStartDate0", "20240305"}, {"MilestoneEndDate0", "20240230"},
             {"MilestoneCompletedDate0", " 20240305"}, {"risktotal", "1"}, {"RiskTargetResolutionDate0", "20241231"}}),
       [](const InitiativeModel& r) {
         // Only year, month, day without separators is read. "05032024" has eight digits too, but
         // would mean month 20.
         EXPECT_EQ(r.StartDate, kZero);
         EXPECT_EQ(r.FinishDate, kZero);
         EXPECT_EQ(r.CompletedDate, kZero);
         EXPECT_EQ(r.Milestones[0].StartDate, toolkit::Time::Date(2024, 3, 5));
         // 30 February gives the zero time; it does not roll over into March.
         EXPECT_EQ(r.Milestones[0].EndDate, kZero);
         // The leading space alone makes the date unreadable.
         EXPECT_EQ(r.Milestones[0].CompletedDate, kZero);
         EXPECT_EQ(r.Milestones[0].BaselineStartDate, kZero);
         EXPECT_EQ(r.RiskIssues[0].TargetResolutionDate, toolkit::Time::Date(2024, 12, 31));
       }},
      {"Numbers",
       With({{"PlannedCost", "1,500,000"}, {"ProgressCompletion", "1.25e2"}}),
       [](const InitiativeModel& r) {
         // Thousands separators make the number unreadable, giving 0, while an exponent is
         // accepted: 1.25e2 is 125.
         EXPECT_EQ(r.PlannedCost, 0);
         EXPECT_EQ(r.ProgressCompletion, 125);
       }},
      {"TrimmedAndPlainTexts",
       With({{"ProgramName", "  Ledger \t "}, {"TechnologyLead", " Tee "}, {"ClarityId", " C-1 "},
             {"ProgramManager", " Pam "}, {"ProjectDriver", " Growth "}, {"ProblemStatement", " why\r\n"}}),
       [](const InitiativeModel& r) {
         // Trimming takes spaces only: it stops at the tab, so the tab and the space before it
         // remain.
         EXPECT_EQ(r.ProgramName, "Ledger \t");
         EXPECT_EQ(r.TechnologyLead, " Tee ");
         EXPECT_EQ(r.ClarityId, " C-1 ");
         EXPECT_EQ(r.ProgramManager, "Pam");
         EXPECT_EQ(r.ProjectDriver, "Growth");
         EXPECT_EQ(r.ProblemStatement, " why\r\n");
       }},
      {"BankIDLists",
       With({{"ProgramManagerBankID", ""}, {"AccountableExecutiveBankID", "a, b"}}),
       [](const InitiativeModel& r) {
         EXPECT_EQ(Texts(r.ProgramManagerBankID), V{""});
         EXPECT_EQ(Texts(r.AccountableExecutiveBankID), (V{"a", " b"}));
         // This key is not posted at all, and still gives one empty item, like the empty one
         // above.
         EXPECT_EQ(Texts(r.TechnologyLeadBankID), V{""});
       }},
      {"MissingEXFails", With({{"EX", std::nullopt}}), nullptr, "EX"},
      {"BadIsGlobalFails", With({{"IsGlobal", "yes"}}), nullptr, "IsGlobal"},
      {"FlagsRead", With({{"EX", "TRUE"}, {"IsGlobal", "True"}, {"SetAsComplete", "yes"}}),
       [](const InitiativeModel& r) {
         EXPECT_TRUE(r.EX);
         EXPECT_TRUE(r.IsGlobal);
         EXPECT_FALSE(r.OE);
         // "yes" is quietly false here, whereas the strict IsGlobal refuses it.
         EXPECT_FALSE(r.SetAsComplete);
       }},
      {"OEFalseKeepsTheFigures", With({{"OE", "false"}, {"ImprovedEfficiencyCurrent", "99"}}),
       [](const InitiativeModel& r) {
         EXPECT_EQ(r.ImprovedEfficiencyCurrent, 7);
         EXPECT_EQ(r.TurnAroundTimeTarget, 7);
         EXPECT_EQ(r.CSRIncreaseCurrent, 7);
       }},
      {"OETrueReadsTheFigures", With({{"OE", "1"}, {"ImprovedEfficiencyCurrent", "99"}, {"ClientExperienceTarget", "x"}}),
       [](const InitiativeModel& r) {
         EXPECT_EQ(r.ImprovedEfficiencyCurrent, 99);
         EXPECT_EQ(r.ClientExperienceTarget, 0);
         // Not posted, so with OE true the earlier 7 is replaced by 0.
         EXPECT_EQ(r.TurnAroundTimeTarget, 0);
       }},
      {"MapRowOfEightPartsUsesSeven", With({{"Map0", "LC|SLC|BD|Secondary|Low|BANKWIDE|Cat|not-an-id"}}),
       [](const InitiativeModel& r) {
         // The eighth part is ignored, even though it is no valid id.
         EXPECT_EQ(r.LifeCycleId, "LC");
         EXPECT_EQ(r.SubLifeCycleId, "SLC");
         EXPECT_EQ(r.BusinessDriverId, "BD");
         EXPECT_EQ(r.BusinessDriverImpact, "Secondary");
         EXPECT_EQ(r.BusinessImpact, "Low");
         EXPECT_EQ(r.Type, "BANKWIDE");
         EXPECT_EQ(r.SCCategory, "Cat");
       }},
      {"MapRowOfSixPartsFails", With({{"Map0", "LC|SLC|BD|Primary|High|CBLED"}}), nullptr, "Map0"},
      {"ALaterShortMapRowFails", With({{"maptotal", "2"}, {"Map1", "LC"}}), nullptr, "Map1"},
      {"ACounterAboveTheBoundFails", With({{"milestonetotal", "100000000"}}), nullptr, "milestonetotal"},
      {"ARowCounterAboveTheBoundFails", With({{"countrytotal", "5000"}}), nullptr, "countrytotal"},
  };
}

// Serves as both query string and url-encoded body. Names and values are escaped, so bars, spaces
// and line ends in the table survive the trip.
std::string Encoded(const Pairs& pairs) {
  std::string s;
  for (const auto& [k, v] : pairs)
    s += (s.empty() ? "" : "&") + wefta::PercentEncode(k) + "=" + wefta::PercentEncode(v);
  return s;
}

class InitiativeForm : public ServerTest {};

TEST_F(InitiativeForm, TheTableReadsAlikeFromAQueryAUrlEncodedAndAMultipartBody) {
  ASSERT_TRUE(kProbeAdded);
  const std::string route = "/rud-ev/initiativeformprobe/read";
  for (const Case& c : Table()) {
    SCOPED_TRACE(c.name);
    InitiativeModel local;
    toolkit::Error err = ReadRow(appshared::initiative::FormOfPairs(c.pairs), &local);
    if (!c.refusedNaming.empty()) {
      ASSERT_TRUE(err);
      // The error must name the offending key, so a refusal for some other reason does not pass.
      EXPECT_NE(err.Text().find(c.refusedNaming), std::string::npos) << err.Text();
    } else {
      ASSERT_FALSE(err) << err.Text();
      c.check(local);
    }
    std::string want = err ? toolkit::Jsonify(toolkit::M{{"error", err.Text()}})
                           : toolkit::Jsonify(toolkit::M{{"record", toolkit::Value(local)}});
    // The expected text is parsed and printed again, so both sides of the comparison have been
    // through the parser.
    auto [wantTree, perr] = toolkit::ParseJson(want);
    ASSERT_FALSE(perr);

    // A new browser for each case, without a login, so no session carries over between cases.
    rudev_controllers_test::Browser b;
    http_test_client::Form multipart;
    // Raw pairs, unlike the other two requests, which percent-encode them.
    multipart.values = c.pairs;
    const std::pair<const char*, Answer> answers[] = {
        {"query", Get(b, route + "?" + Encoded(c.pairs))},
        {"url-encoded", Post(b, route, Encoded(c.pairs), "application/x-www-form-urlencoded")},
        {"multipart", PostMultipart(b, route, multipart)},
    };
    for (const auto& [how, a] : answers) {
      SCOPED_TRACE(how);
      ASSERT_EQ(a.status, 200) << a.body;
      EXPECT_EQ(toolkit::Jsonify(a.json), toolkit::Jsonify(wantTree));
    }
  }
}

}  // namespace
