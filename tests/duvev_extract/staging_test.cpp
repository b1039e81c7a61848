// The grouping of raw extract rows per application, the staging of initiatives with the live rewrite,
// and the run record, against the embedded store.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/extract/extract_groups.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/shared/report_names.h"
#include "extract_fixture.h"
#include "toolkit/convert.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::ExtractSettings;
using duvev::controllers::MilestoneGroups;
using duvev::controllers::RiskGroups;
using duvev::controllers::TextListMap;
using duvev::controllers::TextSet;
using duvev_controllers_test::Capture;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// A value that is no list gives an empty result, and an element of another type becomes a marker
// text, so a wrong type shows as a failed comparison.
std::vector<std::string> ListTexts(const Value& v) {
  std::vector<std::string> out;
  if (!v.IsList()) return out;
  for (const Value& e : v.Items()) out.push_back(e.IsString() ? e.Str() : "<not a text>");
  return out;
}

// Takes its argument by value, so the caller's list keeps its order. It serves comparisons where
// the order of the result is not part of what is tested.
std::vector<std::string> SortedTexts(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

Value TextList(const std::vector<std::string>& v) { return Value(List(v.begin(), v.end())); }

// Holds the row builders and the settings for staging tests. A test inserts raw rows, calls Stage
// or single base_ methods, and then reads the stored collections. Both applications are prepared
// because they are handled differently: kAppB is listed as project-level, kAppA is not.
class Staging : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    for (const char* t : {"RawCoreExtract", "RawRisk", "RawImpactedCountry", "RawMilestones", "RawLogScheduler"}) Drop(t);
    // The per-application collections are cleared for both applications. A live record left in
    // _Initiative would turn a staging into a rewrite, and a left-over region row would change the
    // fallback regions.
    for (const std::string& app : {kAppA, kAppB})
      for (const char* base : {"_Initiative", "_Initiative_STAGING", "_Region"}) Drop("tb_" + app + base);
    settings_.AppMap = {{"Unit A", kAppA}, {"Unit B", kAppB}};
    // A project-level application keeps its raw core rows as they are, while the rows of the other
    // application are merged per programme.
    settings_.ProjectLevelApps = {kAppB};
  }
  // A raw core row as the loader stores it, with the given fields replaced.
  static M CoreDoc(const std::string& app, const std::string& program, const M& more = M()) {
    // The defaults describe one complete row. Two calls for the same programme differ in nothing
    // but _id, so a test controls the grouping entirely through the fields it replaces.
    M doc{{"_id", toolkit::ObjectId::New()},
          {"ProgramID", program},
          {"ProjectID", "PRJ-" + program},
          {"SCCategory", ""},
          {"App", app},
          {"LifeCycleId", ""},
          {"TechnologyLead", "Lead"},
          {"TechnologyLeadArray", TextList({})},
          {"TechnologyLeadID", TextList({""})},
          {"Stakeholder", ""},
          {"StakeholderID", TextList({})},
          {"ProgramName", "Programme " + program},
          {"ProjectName", "Project " + program},
          {"StartDate", Time::Date(2020, 1, 1)},
          {"FinishDate", Time::Date(2020, 12, 31)},
          {"ProjectDescription", "Description"},
          {"ProjectManager", "Manager"},
          {"ProjectManagerID", TextList({"pm"})},
          {"AccountableExecutive", "Executive"},
          {"AccountableExecutiveID", TextList({"ae"})},
          {"PlannedCost", 10.0},
          {"DisplayProgress", "3green"},
          {"ProblemStatement", "Problem"},
          {"ProjectDriver", "Driver"},
          {"ProjectDriverMulti", TextList({})},
          {"Type", "BANKWIDE"},
          {"CBLedInitiatives", false},
          {"Sponsor", "Sponsor"},
          {"InScope", TextList({"Scope"})}};
    // Set replaces the value of a key that is already present, so the overrides in more win over
    // the defaults.
    for (const auto& e : more.Entries()) doc.Set(e.key, e.value);
    return doc;
  }
  // The progress follows the status by exact text: "Completed" gives 100, while "completed" or
  // "Done" gives 0. The application is fixed to kAppA.
  static M MilestoneDoc(const std::string& program, const std::string& project, const std::string& name,
                        const std::string& status, const std::string& country = "DE") {
    return M{{"_id", toolkit::ObjectId::New()}, {"App", kAppA},          {"ProgramID", program},
             {"ProjectID", project},           {"ProjectDescription", "Desc " + project},
             {"Name", name},                   {"StartDate", Time::Date(2020, 1, 1)},
             {"EndDate", Time::Date(2020, 6, 1)}, {"Region", "Europe"},   {"Country", country},
             {"Completed", false},             {"CompletedDate", Time()}, {"Status", status},
             {"Type", "Go-Live"},              {"ProgressCompletion", status == "Completed" ? 100.0 : 0.0},
             {"RAG", ""},                      {"StatusComment", ""},     {"Owner", "Owner"},
             {"OwnerID", TextList({"o1"})},  {"PlannedCost", 0.0},      {"RevisedEndDateReasonChange", ""},
             {"Seq", 0.0}};
  }
  // Description, rating and dates are the same for every risk, so rows for the same programme,
  // project and name are duplicates apart from _id.
  static M RiskDoc(const std::string& program, const std::string& project, const std::string& name) {
    return M{{"_id", toolkit::ObjectId::New()}, {"ProgramID", program}, {"ProjectID", project},
             {"ProjectDescription", "Desc"},   {"Name", name},         {"Description", "D"},
             {"Symptoms", ""},                 {"Priority", "High"},   {"Status", "Open"},
             {"Probability", "Low"},           {"Category", ""},       {"Impact", "Medium"},
             {"TargetResolution", Time::Date(2021, 2, 3)}, {"App", kAppA}};
  }
  // Runs the grouping and the staging of the application as a run does.
  toolkit::Error Stage(const std::string& app, const TextSet& notStandAlone = {}) const {
    // The four reads supply the groups that FinalProcessAll needs beside the core rows, which it
    // is not handed as an argument.
    auto [regions, e1] = base_->GetMasterRegionApps(app);
    auto [risks, e2] = base_->GetRiskByApp(app);
    auto [countries, e3] = base_->GetImpactedCountryByProgramID(app);
    auto [milestones, e4] = base_->GetMilestoneByProgramID(app);
    // All four reads have run by now; the first error in this order is returned, and nothing is
    // staged after a failed read.
    for (const toolkit::Error& e : {e1, e2, e3, e4})
      if (e) return e;
    return base_->FinalProcessAll(app, milestones, countries, risks, regions, notStandAlone, settings_);
  }
  // Indexes the staged records by their text _id, which is the programme id, so a test can look
  // one up without relying on the stored order.
  static std::map<std::string, M> StagedOf(const std::string& app) {
    std::map<std::string, M> out;
    for (const M& r : Stored("tb_" + app + "_Initiative_STAGING")) out[r.GetString("_id")] = r;
    return out;
  }
  ExtractSettings settings_;
};

TEST_F(Staging, CoreRowsAreGroupedPerProgramme) {
  const M key{{"ProgramID", "PRG1"}};
  // This row and the next two share every field that separates groups and differ in the merged
  // ones. The extreme values are spread over the rows, so taking everything from the first or the
  // last row would not give the expected result.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1",
                                   M{{"DisplayProgress", "3green"}, {"StartDate", Time::Date(2020, 3, 1)},
                                     {"FinishDate", Time::Date(2021, 1, 1)}, {"PlannedCost", 1.5},
                                     {"ProjectDriver", "D1"}, {"TechnologyLead", "L1"},
                                     {"TechnologyLeadID", TextList({"t1"})}, {"ProjectName", "Alpha"}}));
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1",
                                   M{{"DisplayProgress", "1red"}, {"StartDate", Time::Date(2020, 1, 15)},
                                     {"FinishDate", Time::Date(2021, 6, 30)}, {"PlannedCost", 2.25},
                                     {"ProjectDriver", "D2"}, {"TechnologyLead", "L2"},
                                     {"TechnologyLeadID", TextList({"t2", "t1"})}, {"ProjectName", "Gamma"}}));
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1",
                                   M{{"DisplayProgress", "2amber"}, {"StartDate", Time::Date(2020, 2, 1)},
                                     {"FinishDate", Time::Date(2021, 3, 1)}, {"PlannedCost", 3.0},
                                     {"ProjectDriver", "D1"}, {"TechnologyLead", "L1"},
                                     {"TechnologyLeadID", TextList({"t3"})}, {"ProjectName", "Beta"}}));
  // Same programme but another project description: this must form a second group instead of being
  // merged into the first.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1", M{{"ProjectDescription", "Other description"}}));
  Insert("RawCoreExtract", CoreDoc(kAppB, "PRJ-X", M{{"ProjectDriver", "X"}}));
  Insert("RawCoreExtract", CoreDoc(kAppB, "PRJ-Y", M{{"ProjectDriver", "Y"}}));

  auto [grouped, err] = base_->GetGroupCoreExtractByApp(kAppA, settings_);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(grouped.size(), 2u);
  const duvev::RawCoreExtractModel* three = nullptr;
  const duvev::RawCoreExtractModel* other = nullptr;
  // The order of the groups is not fixed, so the two are told apart by their description.
  for (const auto& r : grouped) (r.ProjectDescription == "Description" ? three : other) = &r;
  // Stops the test before a null pointer is read, should both groups carry the same description.
  ASSERT_TRUE(three && other);
  EXPECT_EQ(other->ProgramID, "PRG1");
  EXPECT_EQ(three->ProgramID, "PRG1");
  EXPECT_EQ(three->App, kAppA);
  // The leading digit makes the texts sort by severity, so the smallest of "3green", "1red" and
  // "2amber" is the worst state of the group.
  EXPECT_EQ(three->DisplayProgress, "1red");
  // A group spans its rows: the earliest start, 15 January 2020, comes from the second row, as
  // does the latest finish, 30 June 2021.
  EXPECT_EQ(three->StartDate.UTC().RFC3339Nano(), "2020-01-15T00:00:00Z");
  EXPECT_EQ(three->FinishDate.UTC().RFC3339Nano(), "2021-06-30T00:00:00Z");
  // The greatest name in text order is taken; Gamma was inserted between Alpha and Beta, so
  // insertion order does not explain it.
  EXPECT_EQ(three->ProjectName, "Gamma");
  // Costs are added up: 1.5 + 2.25 + 3.0 = 6.75.
  EXPECT_DOUBLE_EQ(three->PlannedCost, 6.75);
  // D1 occurs in two rows and is kept once. The list is sorted here because its order is not
  // fixed.
  EXPECT_EQ(SortedTexts({three->ProjectDriverMulti.begin(), three->ProjectDriverMulti.end()}),
            (std::vector<std::string>{"D1", "D2"}));
  EXPECT_EQ(SortedTexts({three->TechnologyLeadArray.begin(), three->TechnologyLeadArray.end()}),
            (std::vector<std::string>{"L1", "L2"}));
  // The id lists {t1}, {t2, t1} and {t3} are flattened into one list without repeats. It is
  // compared unsorted, so the order t1, t2, t3 is part of the expectation.
  EXPECT_EQ(std::vector<std::string>(three->TechnologyLeadID.begin(), three->TechnologyLeadID.end()),
            (std::vector<std::string>{"t1", "t2", "t3"}));
  EXPECT_EQ(std::vector<std::string>(three->ProjectManagerID.begin(), three->ProjectManagerID.end()),
            (std::vector<std::string>{"pm"}));
  EXPECT_EQ(three->TechnologyLead, "");  // built by the staging from TechnologyLeadArray

  // For the project-level application nothing is merged: two rows come back, each with its own
  // driver as a one-element list and with TechnologyLead still filled.
  auto [rows, perr] = base_->GetGroupCoreExtractByApp(kAppB, settings_);
  ASSERT_FALSE(perr) << perr.Text();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    ASSERT_EQ(r.ProjectDriverMulti.size(), 1u);
    EXPECT_EQ(r.ProjectDriverMulti[0], r.ProgramID == "PRJ-X" ? "X" : "Y");
    EXPECT_EQ(r.TechnologyLead, "Lead");
  }
}

TEST_F(Staging, RisksOncePerProjectWithNewSharedIds) {
  // The same risk is inserted twice, as happens when raw rows repeat; it must end up as one detail
  // of PRJ1.
  Insert("RawRisk", RiskDoc("PRG1", "PRJ1", "R1"));
  Insert("RawRisk", RiskDoc("PRG1", "PRJ1", "R1"));
  Insert("RawRisk", RiskDoc("PRG1", "PRJ1", "R2"));
  Insert("RawRisk", RiskDoc("PRG1", "PRJ2", "R3"));
  auto [risks, err] = base_->GetRiskByApp(kAppA);
  ASSERT_FALSE(err) << err.Text();
  // Grouped holds one entry per project of the programme, here PRJ1 with R1 and R2, and PRJ2 with
  // R3.
  ASSERT_EQ(risks.Grouped["PRG1"].size(), 2u);
  std::map<std::string, std::string> idOfGrouped;  // "project/name" -> id
  for (const duvev::RiskNewModel& g : risks.Grouped["PRG1"]) {
    EXPECT_EQ(g.ProgramID, "PRG1");
    EXPECT_EQ(g.Details.size(), g.ProjectID == "PRJ1" ? 2u : 1u);
    for (const auto& d : g.Details) {
      EXPECT_FALSE(d.Id.IsZero());
      EXPECT_EQ(d.Description, "D");
      EXPECT_EQ(d.TargetResolution.UTC().RFC3339Nano(), "2021-02-03T00:00:00Z");
      // The grouped form keeps the bare name while the flat form prefixes the project, so the key
      // is built as "PRJ1 - R1" to make the two maps comparable.
      idOfGrouped[g.ProjectID + " - " + d.Name] = d.Id.Hex();
    }
  }
  std::map<std::string, std::string> idOfFlat;
  for (const auto& f : risks.Flat["PRG1"]) idOfFlat[f.Name] = f.Id.Hex();
  // Both forms of a risk must carry the same generated id; otherwise an entry in one list could
  // not be matched with its entry in the other.
  EXPECT_EQ(idOfFlat, idOfGrouped);
  EXPECT_EQ(idOfFlat.size(), 3u);
  EXPECT_EQ(idOfFlat.count("PRJ1 - R1"), 1u);

  auto [again, err2] = base_->GetRiskByApp(kAppA);
  ASSERT_FALSE(err2);
  // The ids are made during the read and not taken from the raw rows, so a second read of
  // unchanged data gives different ones.
  for (const auto& f : again.Flat["PRG1"]) EXPECT_NE(f.Id.Hex(), idOfFlat[f.Name]) << f.Name;
}

TEST_F(Staging, MilestonesCountriesAndRegions) {
  // This row and the next describe one milestone in two countries. They must merge into a single
  // M1 whose country list holds DE and FR.
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ1", "M1", "Completed", "DE"));
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ1", "M1", "Completed", "FR"));
  // The lower-case status is deliberate: completion is matched by exact text, so this milestone
  // counts as ongoing, as does "Done" below.
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ1", "M2", "completed"));
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ1", "M3", "Done"));
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ2", "M4", "Completed"));
  // A milestone without a programme id is left out, which is why All has a single key.
  Insert("RawMilestones", MilestoneDoc("", "PRJ3", "M5", "Completed"));
  auto [m, err] = base_->GetMilestoneByProgramID(kAppA);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(m.All.size(), 1u);
  std::vector<std::string> names;
  for (const auto& ms : m.All["PRG1"]) names.push_back(ms.Name);
  // In All the names carry their project, so equal milestone names in different projects stay
  // distinct.
  EXPECT_EQ(SortedTexts(names), (std::vector<std::string>{"PRJ1 - M1", "PRJ1 - M2", "PRJ1 - M3", "PRJ2 - M4"}));
  for (const auto& ms : m.All["PRG1"])
    if (ms.Name == "PRJ1 - M1") {
      EXPECT_EQ(SortedTexts({ms.Country.begin(), ms.Country.end()}), (std::vector<std::string>{"DE", "FR"}));
      // Both rows name Europe, and the merged milestone lists it once.
      EXPECT_EQ(std::vector<std::string>(ms.Region.begin(), ms.Region.end()), (std::vector<std::string>{"Europe"}));
      EXPECT_EQ(ms.Owner, "Owner");
      EXPECT_DOUBLE_EQ(ms.ProgressCompletion, 100);
      EXPECT_EQ(ms.EndDate.UTC().RFC3339Nano(), "2020-06-01T00:00:00Z");
    }
  // Collects the milestone names of one project entry. They are bare here, unlike the prefixed
  // names in All.
  auto namesOf = [](const duvev::MilestoneExcel& e) {
    std::vector<std::string> n;
    for (const auto& ms : e.DataMilestones) n.push_back(ms.Name);
    return SortedTexts(n);
  };
  std::map<std::string, std::vector<std::string>> complete, ongoing;
  for (const auto& e : m.Complete["PRG1"]) complete[e.ProjectID] = namesOf(e);
  for (const auto& e : m.Ongoing["PRG1"]) ongoing[e.ProjectID] = namesOf(e);
  // Complete and Ongoing split the milestones by project. PRJ1 appears in both, since M1 is
  // finished and M2 and M3 are not; PRJ2 has nothing ongoing and so gets no entry there.
  EXPECT_EQ(complete, (std::map<std::string, std::vector<std::string>>{{"PRJ1", {"M1"}}, {"PRJ2", {"M4"}}}));
  EXPECT_EQ(ongoing, (std::map<std::string, std::vector<std::string>>{{"PRJ1", {"M2", "M3"}}}));
  EXPECT_EQ(m.Complete["PRG1"][0].ProjectDescription, "Desc " + m.Complete["PRG1"][0].ProjectID);

  Insert("RawImpactedCountry", M{{"_id", toolkit::ObjectId::New()}, {"ProgramID", "PRG1"}, {"ProjectID", "PRJ1"},
                                 {"Country", "Germany"}, {"Region", "Europe"}, {"App", kAppA}});
  Insert("RawImpactedCountry", M{{"_id", toolkit::ObjectId::New()}, {"ProgramID", "PRG1"}, {"ProjectID", "PRJ2"},
                                 {"Country", "France"}, {"Region", "Europe"}, {"App", kAppA}});
  // This row has the same programme and project but belongs to kAppB, so Japan and Asia must not
  // reach the result for kAppA.
  Insert("RawImpactedCountry", M{{"_id", toolkit::ObjectId::New()}, {"ProgramID", "PRG1"}, {"ProjectID", "PRJ2"},
                                 {"Country", "Japan"}, {"Region", "Asia"}, {"App", kAppB}});
  Capture out(1);
  auto [countries, cerr] = base_->GetImpactedCountryByProgramID(kAppA);
  EXPECT_EQ(out.Stop(), "1 ===\n");
  ASSERT_FALSE(cerr);
  // Countries of all projects of the programme are joined under "Country" plus the programme id;
  // Europe, named by two rows, appears once under the matching "Region" key.
  EXPECT_EQ(SortedTexts(countries["CountryPRG1"]), (std::vector<std::string>{"France", "Germany"}));
  EXPECT_EQ(countries["RegionPRG1"], (std::vector<std::string>{"Europe"}));

  // An application without region rows gives an empty map and no error.
  auto [none, rerr] = base_->GetMasterRegionApps(kAppA);
  ASSERT_FALSE(rerr);
  EXPECT_TRUE(none.empty());
  Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "EMEA"}, {"Country", "Germany"}});
  Insert("tb_" + kAppA + "_Region",
         M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "APAC"}, {"Country", "Japan"}, {"isdeleted", true}});
  auto [regions, rerr2] = base_->GetMasterRegionApps(kAppA);
  ASSERT_FALSE(rerr2);
  // The row flagged isdeleted counts as well, so APAC and Japan are part of the expected lists.
  EXPECT_EQ(SortedTexts(regions["Region"]), (std::vector<std::string>{"APAC", "EMEA"}));
  EXPECT_EQ(SortedTexts(regions["Country"]), (std::vector<std::string>{"Germany", "Japan"}));
}

TEST_F(Staging, ANewProgrammeIsStagedAsAWholeRecord) {
  Insert("RawCoreExtract",
         CoreDoc(kAppA, "PRG1",
                 M{{"TechnologyLeadArray", TextList({"Lead"})}, {"TechnologyLeadID", TextList({"tl"})},
                   {"DisplayProgress", "2amber"}, {"ProjectDriver", "Driver"}, {"PlannedCost", 12.5}}));
  Insert("RawMilestones", MilestoneDoc("PRG1", "PRJ1", "M1", "Completed"));
  Insert("RawRisk", RiskDoc("PRG1", "PRJ1", "R1"));
  // No impacted countries are inserted for PRG1, so its region and country must come from this
  // table.
  Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "EMEA"}, {"Country", "Germany"}});
  // Taken before the staging as the lower bound for updated_date, which is checked at the end.
  const Time before = Time::Now();
  Capture out(1);
  toolkit::Error err = Stage(kAppA);
  // The output is collected before the error is asserted, so the capture has ended whichever way
  // the check goes.
  std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_NE(printed.find("==Insert Initiative Process== tb_" + kAppA + "_Initiative_STAGING\n0 <<\n==END Initiative Process==\n"),
            std::string::npos)
      << printed;

  std::vector<M> staged = Stored("tb_" + kAppA + "_Initiative_STAGING");
  // Guards the access to staged[0] on the next line.
  ASSERT_EQ(staged.size(), 1u);
  const M& doc = staged[0];
  // A time that was never set is stored as year 1, not as null, so unset dates are expected with
  // this text.
  const std::string zero = "\"0001-01-01T00:00:00Z\"";
  // Pairs of field name and expected JSON, in the order the record must have. An empty text marks
  // a field whose name and place are checked here but whose value is checked separately below.
  // Several values show a conversion: "2amber" becomes "amber", the driver gains its " \n "
  // ending, and the search text is in lower case.
  const std::vector<std::pair<std::string, std::string>> golden = {
      {"_id", "\"PRG1\""}, {"TrackingID", "\"\""}, {"ProjectName", "\"Programme PRG1\""}, {"LifeCycleId", "\"\""},
      {"SubLifeCycleId", "\"\""}, {"SCCategory", "\"\""}, {"BusinessDriverId", "\"\""},
      {"BusinessDriverImpact", "\"Primary\""}, {"CBLedInitiatives", "false"}, {"ProductAssignment", "[]"},
      {"Functions", "[]"}, {"PrincipleRisk", "[]"}, {"RiskSubtype", "[]"}, {"ConductTheme", "[]"},
      {"ConductSubtype", "[]"}, {"InitiativeCategory", "[]"}, {"InitiativeSubCategory", "[]"},
      {"MapCategory", "\"\""}, {"MapCriticalityRating", "\"\""}, {"MapSource", "\"\""}, {"Segment", "[]"},
      {"SubSegment", "[]"}, {"FiveShifts", "[]"}, {"EX", "false"}, {"OE", "false"}, {"Tag1", "false"},
      {"Tag2", "false"}, {"Tag3", "false"}, {"Tag4", "false"}, {"Tag5", "false"}, {"Tag6", "false"},
      {"Tag7", "false"}, {"Tag8", "false"}, {"Tag9", "false"}, {"Tag10", "false"},
      {"StartDate", "\"2020-01-01T00:00:00Z\""}, {"FinishDate", "\"2020-12-31T00:00:00Z\""}, {"RevisedEndDate", zero},
      {"RevisedEndDateReasonChange", "\"\""}, {"ProblemStatement", "\"Problem\""},
      {"ProjectDescription", "\"Description\""}, {"ProjectManager", "\"Manager\""}, {"ProjectManagerID", "[\"pm\"]"},
      {"BusinessImpact", "\"Medium\""}, {"InvestmentId", "\"PRG1\""}, {"AccountableExecutive", "\"Executive\""},
      {"AccountableExecutiveID", "[\"ae\"]"}, {"TechnologyLead", "\"Lead\""}, {"TechnologyLeadID", "[\"tl\"]"},
      {"Stakeholder", "\"\""}, {"StakeholderID", "[]"}, {"ProgressCompletion", "0"}, {"PlannedCost", "12.5"},
      {"ProjectClassification", "\"Medium\""}, {"Attachments", "[]"}, {"DeletedAttachments", "[]"},
      {"InitiativeType", "\"KeyEnablers\""}, {"ProjectDriver", "\"Driver \\n \""}, {"IsGlobal", "false"},
      {"Region", "[\"EMEA\"]"}, {"Country", "[\"Germany\"]"}, {"CommentList", "[]"}, {"type", "\"BANKWIDE\""},
      {"SetAsComplete", "false"}, {"CompletedDate", zero}, {"DisplayProgress", "\"amber\""},
      {"Sponsor", "\"Sponsor\""}, {"IsInitiativeTracked", "false"}, {"MetricBenchmark", "\"\""},
      {"AdoptionScoreDenomination", "\"\""}, {"UsefulResources", "\"\""}, {"Milestones", ""},
      {"MilestonesComplete", ""}, {"MilestonesOnGoing", "[]"}, {"KeyMetrics", "[]"}, {"RiskIssuesClarity", ""},
      {"RiskIssues", ""}, {"ImprovedEfficiencyCurrent", "0"}, {"ImprovedEfficiencyTarget", "0"},
      {"ClientExperienceCurrent", "0"}, {"ClientExperienceTarget", "0"}, {"OperationalImprovementCurrent", "0"},
      {"OperationalImprovementTarget", "0"}, {"CSRIncreaseCurrent", "0"}, {"CSRIncreaseTarget", "0"},
      {"TurnAroundTimeCurrent", "0"}, {"TurnAroundTimeTarget", "0"}, {"updated_date", ""},
      {"updated_by", "\"\""}, {"created_by", "\"GENERATEEXCEL\""}, {"RAGComment", "\"\""}, {"Status", "\"LIVE\""},
      {"IsTask", "false"}, {"BusinessImpactCode", "1"},
      {"SearchIndex", "\"manager executive project prg1 lead problem description\""}, {"StandAlone", "true"},
      {"AnnualizedFinancialBenefit", "[]"}, {"InitiativePilar", "[]"}, {"TechnologyOptions", "\"\""},
      {"InScope", "[\"Scope\"]"}, {"OutofScope", "\"\""}, {"BenefitStatement", "\"\""}};
  std::vector<std::string> wantKeys;
  for (const auto& [k, v] : golden) wantKeys.push_back(k);
  // The key lists are compared as sequences, so a missing, additional or moved field fails here,
  // and new fields of the record have to be added to the table at their place.
  EXPECT_EQ(doc.KeyList(), wantKeys);
  for (const auto& [k, v] : golden)
    if (!v.empty()) {
      EXPECT_EQ(toolkit::Jsonify(doc.Get(k)), v) << k;
    }
  // The values checked apart: the moment of building, and the extract's lists.
  EXPECT_FALSE(doc.Get("updated_date").AsTime().Before(Time::Unix(before.UnixSec())));
  ASSERT_EQ(doc.Get("Milestones").Len(), 1u);
  // The staged lists are the ones built by the reads in Stage: names with the project prefix in
  // Milestones and RiskIssues, entries per project in MilestonesComplete and RiskIssuesClarity.
  EXPECT_EQ(doc.Get("Milestones").Items()[0].AsM().GetString("Name"), "PRJ1 - M1");
  ASSERT_EQ(doc.Get("MilestonesComplete").Len(), 1u);
  EXPECT_EQ(doc.Get("MilestonesComplete").Items()[0].AsM().GetString("ProjectID"), "PRJ1");
  ASSERT_EQ(doc.Get("RiskIssues").Len(), 1u);
  EXPECT_EQ(doc.Get("RiskIssues").Items()[0].AsM().GetString("Name"), "PRJ1 - R1");
  ASSERT_EQ(doc.Get("RiskIssuesClarity").Len(), 1u);
  EXPECT_EQ(doc.Get("RiskIssuesClarity").Items()[0].AsM().GetString("ProjectID"), "PRJ1");
}

TEST_F(Staging, ValuesTakenFromTheRows) {
  // Regions: PRG-C has impacted countries, PRG-N falls back to the region table.
  Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "EMEA"}, {"Country", "Germany"}});
  Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "APAC"}, {"Country", "Japan"}});
  Insert("RawImpactedCountry", M{{"_id", toolkit::ObjectId::New()}, {"ProgramID", "PRG-C"}, {"ProjectID", "P"},
                                 {"Country", "France"}, {"Region", "Europe"}, {"App", kAppA}});
  // An empty progress has no digit to strip and must stay an empty text.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG-C", M{{"DisplayProgress", ""}}));
  // Three projects of PRG-N with three technology leads.
  for (const char* lead : {"A", "B", "C"})
    Insert("RawCoreExtract",
           CoreDoc(kAppA, "PRG-N",
                   M{{"ProblemStatement", "Fix_x000D_\nnow_x000D_"}, {"ProjectDescription", "a_x000D_\n_x000D_\nb"},
                     {"TechnologyLead", lead}, {"ProjectManager", "ÉQUIPE ÉTÉ"}}));
  // A single lead must come out without any separator.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG-ONE", M{{"TechnologyLead", "Solo"}}));
  // Two grouped rows of one programme: the second staged record stays.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG-TWICE", M{{"ProjectDescription", "first"}}));
  // The differing description puts the two rows into separate groups, yet both are saved under the
  // same _id, so the later one replaces the earlier.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG-TWICE", M{{"ProjectDescription", "second"}}));
  Insert("RawCoreExtract",
         CoreDoc(kAppB, "PRJ-B", M{{"TechnologyLead", "Own lead"}, {"TechnologyLeadArray", TextList({"X", "Y"})}}));
  // The set holds the application and the programme id joined without a separator. PRG-N is named
  // in it and loses StandAlone, while PRG-C is not and keeps it.
  ASSERT_FALSE(Stage(kAppA, TextSet{kAppA + "PRG-N"}));
  ASSERT_FALSE(Stage(kAppB));

  std::map<std::string, M> a = StagedOf(kAppA);
  // The six kAppA rows give four records: PRG-N merges three rows and PRG-TWICE writes the same
  // record twice.
  ASSERT_EQ(a.size(), 4u);
  // With impacted countries of its own, the programme does not receive Germany or Japan from the
  // region table.
  EXPECT_EQ(ListTexts(a["PRG-C"].Get("Country")), (std::vector<std::string>{"France"}));
  EXPECT_EQ(ListTexts(a["PRG-C"].Get("Region")), (std::vector<std::string>{"Europe"}));
  EXPECT_EQ(a["PRG-C"].GetString("DisplayProgress"), "");
  EXPECT_TRUE(a["PRG-C"].Get("StandAlone").Bool());
  EXPECT_EQ(SortedTexts(ListTexts(a["PRG-N"].Get("Country"))), (std::vector<std::string>{"Germany", "Japan"}));
  EXPECT_EQ(SortedTexts(ListTexts(a["PRG-N"].Get("Region"))), (std::vector<std::string>{"APAC", "EMEA"}));
  EXPECT_FALSE(a["PRG-N"].Get("StandAlone").Bool());
  // "_x000D_" is the spreadsheet escape for a carriage return. It is removed where a line break
  // follows, so the one at the end of the text stays.
  EXPECT_EQ(a["PRG-N"].GetString("ProblemStatement"), "Fix\nnow_x000D_");
  // Both escapes stand before a line break and go, while the two breaks themselves remain.
  EXPECT_EQ(a["PRG-N"].GetString("ProjectDescription"), "a\n\nb");
  // The distinct leads of the programme (in no fixed order) joined by " ; ".
  const std::string leads = a["PRG-N"].GetString("TechnologyLead");
  // Three one-letter leads and two separators of three characters make nine, which puts the leads
  // at positions 0, 4 and 8.
  ASSERT_EQ(leads.size(), 9u) << leads;
  EXPECT_EQ(leads.substr(1, 3), " ; ");
  EXPECT_EQ(leads.substr(5, 3), " ; ");
  EXPECT_EQ(SortedTexts({leads.substr(0, 1), leads.substr(4, 1), leads.substr(8, 1)}),
            (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(a["PRG-N"].GetString("DisplayProgress"), "green");
  std::string lowerLeads = leads;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : lowerLeads) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The search text also lowers the accented capitals, so É becomes é. It is built from the
  // cleaned texts: the line breaks stay, and the escape left at the end of the problem statement
  // appears in lower case.
  EXPECT_EQ(a["PRG-N"].GetString("SearchIndex"),
            "équipe été executive project prg-n " + lowerLeads + " fix\nnow_x000d_ a\n\nb");
  EXPECT_EQ(a["PRG-ONE"].GetString("TechnologyLead"), "Solo");
  EXPECT_EQ(a["PRG-TWICE"].GetString("ProjectDescription"), "second");

  std::map<std::string, M> b = StagedOf(kAppB);
  ASSERT_EQ(b.size(), 1u);
  // The project-level row keeps the lead it was stored with; joining its TechnologyLeadArray would
  // have given "X ; Y".
  EXPECT_EQ(b["PRJ-B"].GetString("TechnologyLead"), "Own lead");
}

TEST_F(Staging, TextHelpers) {
  // The separator gets a space on both sides and stands between elements, not after the last one.
  EXPECT_EQ(base_->ArrayToString({"A", "B", "C"}, ";"), "A ; B ; C");
  EXPECT_EQ(base_->ArrayToString({"A"}, ";"), "A");
  EXPECT_EQ(base_->ArrayToString({}, ";"), "");
  EXPECT_EQ(base_->ProjectDriverFormat({"D"}), "D \n ");
  // Unlike ArrayToString, this one ends every driver with " \n ", the last included, and an empty
  // list gives an empty text.
  EXPECT_EQ(base_->ProjectDriverFormat({"D", "E"}), "D \n E \n ");
  EXPECT_EQ(base_->ProjectDriverFormat({}), "");
}

TEST_F(Staging, ALiveInitiativeKeepsWhatTheExtractDoesNotOwn) {
  const std::string live = "tb_" + kAppA + "_Initiative";
  // Two live records are made for the same programme, because the rewrite must reach every record
  // with that InitiativeID and not stop at the first.
  const toolkit::ObjectId id1 = toolkit::ObjectId::New(), id2 = toolkit::ObjectId::New();
  // Builds a live record whose values differ from what a new staging would write, so each check
  // below can tell a kept value from an overwritten one. LifeCycleId is the one content field that
  // differs between the two records.
  auto liveDoc = [&](const toolkit::ObjectId& id, const std::string& lifeCycle) {
    return M{{"_id", id},
             {"InitiativeID", "PRG1"},
             {"ProjectName", "Old name"},
             {"LifeCycleId", lifeCycle},
             {"SCCategory", "SC-1"},
             {"BusinessImpact", "High"},
             {"Stakeholder", "Stake Holder"},
             {"StakeholderID", TextList({"sh1"})},
             {"Tag3", true},
             {"KeyMetrics", Value(List{Value(M{{"BMId", "bm1"}, {"Name", "Metric"}, {"DirectIndirect", 1}, {"SCYear", 2020}})})},
             {"FiveShifts", TextList({"shift"})},
             {"CommentList", Value(List{Value(M{{"id", "c1"}, {"Comment", "kept comment"}})})},
             {"Attachments", Value(List{Value(M{{"id", "a1"}, {"filename", "f.pdf"}})})},
             {"ProgressCompletion", 42.0},
             {"SetAsComplete", true},
             {"TrackingID", "TRK"},
             {"Segment", TextList({"Retail"})},
             {"Sponsor", "Live sponsor"},
             {"InScope", TextList({"Live scope"})},
             {"CustomKey", "no shape declares me"},
             {"Status", "DRAFT"},
             {"created_by", "someone"}};
  };
  Insert(live, liveDoc(id1, "LC-1"));
  Insert(live, liveDoc(id2, "LC-2"));
  // Sponsor and InScope are given in the extract too, to show that the live values still win for
  // these fields.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1", M{{"Sponsor", "Extract sponsor"}, {"InScope", TextList({"Extract scope"})}}));
  Capture out(1);
  toolkit::Error err = Stage(kAppA);
  std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  // Both lines carry index 0 because one extract row matched two live records.
  EXPECT_NE(printed.find("0 <<Exist\n0 <<Exist\n"), std::string::npos) << printed;
  // A programme that is already live is rewritten in place and must not appear in the staging
  // collection as well.
  EXPECT_TRUE(Stored("tb_" + kAppA + "_Initiative_STAGING").empty());

  std::vector<M> docs = Stored(live);
  ASSERT_EQ(docs.size(), 2u);
  for (const M& d : docs) {
    // The stored order is not assumed; the id tells which of the two records this is.
    const bool first = d.Get("_id").AsObjectId().Hex() == id1.Hex();
    EXPECT_TRUE(first || d.Get("_id").AsObjectId().Hex() == id2.Hex());
    // Each record keeps its own life cycle, so the rewrite merges into every record separately and
    // does not copy one over the other.
    EXPECT_EQ(d.GetString("LifeCycleId"), first ? "LC-1" : "LC-2");
    // ProjectName, Status and created_by are taken over from the extract although the live record
    // had values for them.
    EXPECT_EQ(d.GetString("ProjectName"), "Programme PRG1");
    EXPECT_EQ(d.GetString("Status"), "LIVE");
    EXPECT_EQ(d.GetString("created_by"), "GENERATEEXCEL");
    EXPECT_EQ(d.GetString("InitiativeID"), "PRG1");
    EXPECT_EQ(d.GetString("SCCategory"), "SC-1");
    EXPECT_EQ(d.GetString("BusinessImpact"), "High");
    EXPECT_EQ(d.GetString("Stakeholder"), "Stake Holder");
    EXPECT_EQ(ListTexts(d.Get("StakeholderID")), (std::vector<std::string>{"sh1"}));
    EXPECT_TRUE(d.Get("Tag3").Bool());
    EXPECT_EQ(d.Get("KeyMetrics").Len(), 1u);
    EXPECT_EQ(ListTexts(d.Get("FiveShifts")), (std::vector<std::string>{"shift"}));
    ASSERT_EQ(d.Get("CommentList").Len(), 1u);
    EXPECT_EQ(d.Get("CommentList").Items()[0].AsM().GetString("Comment"), "kept comment");
    EXPECT_EQ(d.Get("Attachments").Len(), 1u);
    EXPECT_DOUBLE_EQ(d.GetFloat64("ProgressCompletion"), 42);
    EXPECT_TRUE(d.Get("SetAsComplete").Bool());
    EXPECT_EQ(d.GetString("TrackingID"), "TRK");
    EXPECT_EQ(ListTexts(d.Get("Segment")), (std::vector<std::string>{"Retail"}));
    EXPECT_EQ(d.GetString("Sponsor"), "Live sponsor");
    EXPECT_EQ(ListTexts(d.Get("InScope")), (std::vector<std::string>{"Live scope"}));
    // A key that the record type does not declare must survive, so the rewrite may not replace the
    // document with just the declared fields.
    EXPECT_EQ(d.GetString("CustomKey"), "no shape declares me");
    // The live record had no manager, driver impact or impact code; the rewrite adds them.
    EXPECT_EQ(d.GetString("ProjectManager"), "Manager");
    EXPECT_EQ(d.GetString("BusinessDriverImpact"), "Primary");
    EXPECT_EQ(d.GetInt("BusinessImpactCode"), 1);
  }
}

TEST_F(Staging, NoCoreRowsPrintsOnlyTheFrameAndFailuresAreReturned) {
  {
    Capture out(1);
    // Without core rows nothing is staged, and empty groups are valid input. The two frame lines
    // are still printed, with no row line between them.
    EXPECT_FALSE(base_->FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_));
    EXPECT_EQ(out.Stop(), "==Insert Initiative Process== tb_" + kAppA + "_Initiative_STAGING\n==END Initiative Process==\n");
  }
  for (const char* p : {"PRG1", "PRG2", "PRG3"}) Insert("RawCoreExtract", CoreDoc(kAppA, p));
  const std::string staging = "tb_" + kAppA + "_Initiative_STAGING";
  {
    // Every record saved by itself: the second save fails.
    base_->ExtractSaveBatch = 1;
    // The rule applies while this object lives, so the enclosing block limits the failure to the
    // one call.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", staging, 2));
    EXPECT_EQ(base_->FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_).Text(),
              "injected failure");
    // Restores batching, which the next block depends on: with a batch of 1 it would not reach the
    // insert it refuses.
    base_->ExtractSaveBatch = 500;
  }
  // PRG1 was saved before the failure and stays; the run does not undo it, and PRG3 was not
  // attempted.
  EXPECT_EQ(Stored(staging).size(), 1u);
  // Removes PRG1 again, so that the next block starts with programmes that are all new.
  Drop(staging);
  {
    // In a batch: the refused insert is saved again record by record, and the second save fails.
    auto saves = std::make_shared<std::atomic<int>>(0);  // the rule is copied into every connection
    failing_store::FailOperations fail([saves](const std::string& kind, const std::string& table) {
      // The counter moves for saves to the staging collection alone, since the conditions before
      // it are evaluated first. Every insert is refused, which forces the fallback to single
      // saves; the second of them is PRG2.
      return table == "tb_" + kAppA + "_Initiative_STAGING" && (kind == "INSERT" || (kind == "SAVE" && ++*saves == 2));
    });
    EXPECT_EQ(base_->FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_).Text(),
              "injected failure");
  }
  // As without batching, one record is left, so the outcome of a failure does not depend on the
  // batch size.
  ASSERT_EQ(Stored(staging).size(), 1u);
  EXPECT_EQ(Stored(staging)[0].GetString("_id"), "PRG1");

  Drop(staging);
  // A refused connection must come back as an error and leave the staging collection untouched.
  EXPECT_TRUE(RefusedBase().FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_));
  EXPECT_TRUE(Stored(staging).empty());
}

// In a batch, a failed save ends the run at its row: the rows before it are written and printed,
// nothing after it is printed or stays written, and a live programme after it is not rewritten.
TEST_F(Staging, ABatchedFailureStopsAtTheFailingRow) {
  const std::string staging = "tb_" + kAppA + "_Initiative_STAGING";
  const std::string live = "tb_" + kAppA + "_Initiative";
  // Each case fixes what is staged beforehand and which write fails. This moves the failure to
  // different points of a batch of five programmes.
  struct Case {
    std::vector<std::string> stagedBefore;  // programmes staged before the run
    const char* failKind;                   // the kind of write that fails ...
    int failNth;                            // ... the n-th of it
    size_t written;                         // rows written before the failing one
  } cases[] = {
      // PRG1 new, PRG2 staged already: the insert of the new ones passes, PRG2's save fails.
      {{"PRG2"}, "SAVE", 1, 1},
      // PRG1 and PRG3 staged already: PRG1's replacement passes, PRG3's fails; PRG2 and PRG4 were inserted.
      {{"PRG1", "PRG3"}, "SAVE", 2, 2},
      // The insert is refused; each is saved in turn and the second save (PRG2) fails.
      {{}, "INSERT", 1, 0},
  };
  for (const Case& c : cases) {
    // The cases share one store, so every collection involved is cleared before the next case.
    Drop("RawCoreExtract");
    Drop(staging);
    Drop(live);
    for (const char* p : {"PRG1", "PRG2", "PRG3", "PRG4", "PRG5"}) Insert("RawCoreExtract", CoreDoc(kAppA, p));
    // These records carry the field Old, which the run does not write; it later shows whether a
    // record was replaced.
    for (const std::string& p : c.stagedBefore) Insert(staging, M{{"_id", p}, {"Old", "before the run"}});
    // PRG5 comes after the failing row in every case, so its live record must keep "Old name".
    Insert(live, M{{"_id", toolkit::ObjectId::New()}, {"InitiativeID", "PRG5"}, {"ProjectName", "Old name"}});
    // The counters are shared pointers because the rule is copied; separate copies with plain
    // integers would each count from zero.
    auto saves = std::make_shared<std::atomic<int>>(0);
    auto inserts = std::make_shared<std::atomic<int>>(0);
    const std::string kind = c.failKind;
    const int nth = c.failNth;
    // This is a zero-based index. In the SAVE cases it equals the rows written before, 1 for PRG2
    // and 2 for PRG3. When the insert is refused, nothing was written by it, but the second single
    // save fails, so the index is 1 again.
    const size_t failing = kind == "INSERT" ? 1 : c.written;  // the row whose save fails
    std::string printed;
    toolkit::Error err;
    {
      failing_store::FailOperations fail([=](const std::string& k, const std::string& table) {
        if (table != staging) return false;
        // Two failures are needed here: the refused insert starts the single saves, and then the
        // second save ends the run.
        if (kind == "INSERT") return (k == "INSERT" && ++*inserts == nth) || (k == "SAVE" && ++*saves == 2);
        return k == "SAVE" && ++*saves == nth;
      });
      Capture out(1);
      err = base_->FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_);
      printed = out.Stop();
    }
    ASSERT_EQ(err.Text(), "injected failure") << printed;
    std::string want = "==Insert Initiative Process== " + staging + "\n";
    // One line per row before the failing one, then the error text. The closing frame line is
    // absent because the run ends there.
    for (size_t i = 0; i < failing; ++i) want += std::to_string(i) + " <<\n";
    want += "injected failure\n";
    EXPECT_EQ(printed, want) << c.failKind << c.failNth;
    // The rows before the failing one hold the run's record, the failing one and those after it what
    // they held before.
    std::map<std::string, std::string> held;
    // Reduces every stored record to "old" or "new", depending on whether the marker from before
    // the run is still in it.
    for (const M& d : Stored(staging)) held[d.GetString("_id")] = d.Has("Old") ? "old" : "new";
    for (size_t i = 0; i < 5; ++i) {
      const std::string id = "PRG" + std::to_string(i + 1);
      const bool before = std::find(c.stagedBefore.begin(), c.stagedBefore.end(), id) != c.stagedBefore.end();
      // In the second case PRG1 and PRG2 must be new and PRG3 old. PRG4 had gone in with the batch
      // insert but lies after the failure, so it must be absent again, like PRG5.
      const std::string expect = i < failing ? "new" : before ? "old" : "";
      EXPECT_EQ(held.count(id) ? held[id] : "", expect) << id << " " << c.failKind << c.failNth;
    }
    // Guards the access to the first record; the live collection must still hold just the one
    // inserted above.
    ASSERT_EQ(Stored(live).size(), 1u);
    EXPECT_EQ(Stored(live)[0].GetString("ProjectName"), "Old name");
  }
}

TEST_F(Staging, BatchedStagingStoresWhatSavingEachRecordStores) {
  // A programme split over two groups, a programme already staged, and new ones.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1", M{{"ProjectManager", "Manager 1"}}));
  // PRG2 stands between the two groups of PRG1, so a batch has to deal with a staged programme
  // amid new ones and with a programme that occurs twice.
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG2"));
  Insert("RawCoreExtract", CoreDoc(kAppA, "PRG1", M{{"ProjectManager", "Manager 2"}}));
  for (const char* p : {"PRG3", "PRG4", "PRG5"}) Insert("RawCoreExtract", CoreDoc(kAppA, p));
  const std::string staging = "tb_" + kAppA + "_Initiative_STAGING";
  // Runs the staging with the given batch size from the same starting state and returns the stored
  // records as text together with the printed output, so two runs can be compared in one step.
  auto run = [&](size_t batch) {
    Drop(staging);
    // PRG2 is met by the run and must be replaced; OTHER has no core row and must not be touched.
    // Their insertion order matters for the checks on position below.
    Insert(staging, M{{"_id", "PRG2"}, {"Old", "replaced whole"}});
    Insert(staging, M{{"_id", "OTHER"}, {"Old", "kept"}});
    base_->ExtractSaveBatch = batch;
    Capture out(1);
    EXPECT_FALSE(base_->FinalProcessAll(kAppA, MilestoneGroups(), {}, RiskGroups(), {}, {}, settings_));
    const std::string printed = out.Stop();
    base_->ExtractSaveBatch = 500;
    std::vector<std::string> rows;
    for (const M& d : Stored(staging)) {
      std::string text;
      // Keys are joined in stored order, so a different field order counts as a difference. The
      // moment of building is skipped because it changes from run to run.
      for (const std::string& k : d.KeyList())
        if (k != "updated_date") text += k + "=" + toolkit::ToString(d.Get(k)) + ";";
      rows.push_back(text);
    }
    return std::pair{rows, printed};
  };
  // A batch of 1 saves every record by itself and serves as the reference. A batch of 2 splits the
  // programmes over several batches, and 500 takes them all at once.
  const auto one = run(1);
  EXPECT_EQ(run(2), one);
  EXPECT_EQ(run(500), one);
  // Reads what the last run, the one with a batch of 500, left behind.
  const std::vector<M> stored = Stored(staging);
  std::vector<std::string> ids;
  for (const M& d : stored) ids.push_back(d.GetString("_id"));
  // Six records are expected at least: PRG2 and OTHER from before, and PRG1, PRG3, PRG4 and PRG5
  // as new ones.
  ASSERT_GE(ids.size(), 6u);
  // Replacing a record keeps its place in the collection, so PRG2 is still first although PRG1 was
  // new in this run.
  EXPECT_EQ(ids[0], "PRG2");
  EXPECT_EQ(ids[1], "OTHER");
  // The old field is gone, which shows that the record was replaced as a whole and not merged.
  EXPECT_FALSE(stored[0].Has("Old"));
  EXPECT_EQ(stored[1].GetString("Old"), "kept");
}

TEST_F(Staging, TheRunRecordHoldsTheLocalTimeAndReplacesThePrevious) {
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  // In a POSIX zone text the sign is reversed, so "JST-9" means nine hours ahead of UTC. The time
  // taken here is the lower bound for the stored moment.
  const Time before = Time::Now();
  toolkit::Error first = base_->LogScheduler();
  // The second call must replace the record of the first, which works because both use the fixed
  // id "Scheduler".
  toolkit::Error second = base_->LogScheduler();
  const Time after = Time::Now();
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // The errors are checked after the zone is back at UTC; a failed assertion leaves the test at
  // once and would otherwise hand the changed zone to later tests.
  ASSERT_FALSE(first) << first.Text();
  ASSERT_FALSE(second) << second.Text();
  std::vector<M> rows = Stored("RawLogScheduler");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("_id"), "Scheduler");
  const Time stored = rows[0].Get("SystemLog").AsTime();
  // Both bounds are widened to whole seconds, downwards here and upwards below, so lost fractions
  // in the stored time do not fail the check.
  EXPECT_FALSE(stored.Before(Time::Unix(before.UnixSec())));
  EXPECT_FALSE(Time::Unix(after.UnixSec() + 1).Before(stored));
  // Nine hours ahead of UTC, on the 24-hour clock.
  EXPECT_EQ(rows[0].GetString("SystemLogStr"), appshared::ReportTimeStamp(Time::Unix(stored.UnixSec()).In(9 * 3600, "JST")));
  // The same moment formatted without the shift must differ, which proves that the text holds
  // local time and not UTC.
  EXPECT_NE(rows[0].GetString("SystemLogStr"), appshared::ReportTimeStamp(Time::Unix(stored.UnixSec())));
}

}  // namespace
}  // namespace duvev_extract_test
