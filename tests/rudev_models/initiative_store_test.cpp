// The initiative records of rud-ev through the object mapper, on both backends: every field kind of the
// initiative, its embedded entries, the extract row and the comment log read back as saved, under exactly
// the stored keys the register and the extract loader use; keys of other writers survive a save of a read
// record.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "rudev_models/record_round_trip.h"

namespace {

using rudev_test::DocKeys;
using rudev_test::DocType;
using rudev_test::Keys;
using rudev_test::Instant;

// A record with at least one entry in each embedded list, shared by most tests here. Several
// assertions quote its literals, so a changed value must be changed there too. FinishDate is
// deliberately absent from the assignments: StoredFieldKinds expects it to be stored as the zero
// time.
rudev::InitiativeModel FilledInitiative() {
  const toolkit::Time t = Instant();
  // Each call gets a fresh id from NewInitiativeModel, so two filled records never share a
  // document.
  rudev::InitiativeModel m = rudev::NewInitiativeModel();
  m.InitiativeID = "INI-0042";
  m.ProgramName = "Branch onboarding";
  m.StartDate = t;
  m.ClarityId = "PR00311";
  m.ProgramManager = "Ann Lee";
  m.ProgramManagerBankID = {"1001", "1002"};
  m.AccountableExecutiveBankID = {"2001"};
  // An empty list may read back as null or as empty; the round trip compares both as [].
  m.TechnologyLeadBankID = {};
  m.ProjectIds = {"PJ1", "PJ2"};
  // Entries are filled by position, in the order of the key lists in kInitiativeEntries. Here the
  // four dates after the countries are baseline start, baseline end, start and end, and the one
  // after true is the completion date. The second country, HK, is read back later as
  // Milestones.0.Country.1.
  m.Milestones = {rudev::Milestone{"Core", "PJ1", "Go-live", {"SG", "HK"}, t, t, t, t, "Open", true, t, "Go-Live"}};
  m.RiskIssues = {rudev::RiskIssues{"Core", "PJ1", "Vendor delay", "late kit", {"SG"}, "High", "S1", "P2", "Open",
                                    t, "second vendor", "Likely", "chased"}};
  m.Training = {
      rudev::Training{"Core", "PJ1", "Branch", {"Teller"}, "desk course", "Classroom", "2h", t, t, {"SG"}, "Planned"}};
  // Progress is text in this entry ("50%"), unlike the initiative's own ProgressCompletion, which
  // is a number.
  m.Execution = {rudev::Execution{"Core", "PJ1", "Install", {"HK"}, t, t, "none", "50%", "racks"}};
  m.MilestonesProject = {rudev::MilestonesProject{"Core", "PJ1"}};
  m.RiskIssuesProject = {rudev::RiskIssuesProject{"Core", "PJ1"}};
  m.TrainingProject = {rudev::TrainingProject{"Core", "PJ1"}};
  m.ExecutionProject = {rudev::ExecutionProject{"Core", "PJ1"}};
  m.KeyMetrics = {rudev::KeyMetric{"BM12", "Direct"}};
  m.ProgressCompletion = 37.5;
  // A whole number on purpose of the kind check: 1250000 must still be stored as a BSON double,
  // not as an integer.
  m.TotalCapexApproved = 1.25e6;
  m.Region = {"ASA"};
  m.Country = {"SG", "HK"};
  m.InitiativeType = "Non-ITO";
  // Stored under the lower-case key "type", while InitiativeType keeps its spelling; the two
  // values differ so that a mix-up of the fields shows.
  m.Type = "BANKWIDE";
  m.EX = true;
  m.Updated_Date = t;
  m.Updated_By = "ann";
  m.Attachments = {rudev::Attachment{"3 - plan.pdf", "plan", t, "ann"}};
  // The second member is a date typed as text and must stay a string in the store; the date-time
  // after "on track" is the update stamp. Author and updater differ, so the two names can be told
  // apart.
  m.CommentList = {rudev::Comment{"ann", "01/03/2024", "on track", t, "bob"}};
  m.TurnAroundTimeTarget = -2.5;
  m.SetAsComplete = true;
  m.CompletedDate = t;
  return m;
}

// Sets just a few fields of a long row. The others keep their defaults, and the key list in the
// shape test still names them, so unset fields must be stored as well.
rudev::InitiativeDataModel FilledExtractRow() {
  rudev::InitiativeDataModel row = rudev::NewInitiativeDataModel();
  row.PortfolioID = "PF1";
  row.ProjectClasification = "Run";
  row.ProjectStartDate = Instant();
  row.TotalOpexSpend = 12.75;
  row.HXVBenefitStatus = "Green";
  return row;
}

rudev::LogCommentModel FilledCommentLog() {
  rudev::LogCommentModel log;
  // The log record is default-constructed, so its own id has to be set before the save; the
  // initiative's id is a second, unrelated one, and no initiative is stored for it.
  log.Id = toolkit::ObjectId::New();
  log.IdInitiative = toolkit::ObjectId::New();
  log.Comment = rudev::Comment{"ann", "02/03/2024", "moved", Instant(), "ann"};
  log.Action = "Edit";
  return log;
}

// The keys of the initiative's embedded entries, each the first of its list.
const std::vector<std::pair<std::string, Keys>> kInitiativeEntries = {
    {"Milestones.0",
     {"ProjectName", "ProjectId", "Name", "Country", "BaselineStartDate", "BaselineEndDate", "StartDate", "EndDate",
      "Status", "Completed", "CompletedDate", "Type"}},
    {"RiskIssues.0",
     {"ProjectName", "ProjectId", "RiskName", "RiskDescription", "Country", "Impact", "Severity", "Priority", "Status",
      "TargetResolutionDate", "Mitigation", "Probability", "Update"}},
    {"Training.0",
     {"ProjectName", "ProjectId", "Category", "JobFamily", "TrainingDescription", "TrainingType", "TimeCommitment",
      "StartDate", "EndDate", "Country", "Status"}},
    {"Execution.0",
     {"ProjectName", "ProjectId", "TaskName", "Country", "StartDate", "EndDate", "SupportRequired", "Progress",
      "Description"}},
    {"MilestonesProject.0", {"ProjectName", "ProjectId"}},
    {"RiskIssuesProject.0", {"ProjectName", "ProjectId"}},
    {"TrainingProject.0", {"ProjectName", "ProjectId"}},
    {"ExecutionProject.0", {"ProjectName", "ProjectId"}},
    {"KeyMetrics.0", {"MetricId", "Type"}},
    {"Attachments.0", {"filename", "description", "updated_date", "updated_by"}},
    {"CommentList.0", {"Username", "DateInput", "Comment", "updated_date", "updated_by"}},
};

// An own class gives the suite its name: with the line below, a test runs as
// Backends/InitiativeStore.StoredFieldKinds/embedded and again with /wire at the end.
class InitiativeStore : public rudev_test::RecordTrip {};
RUDEV_BOTH_BACKENDS(InitiativeStore);

// One case per record type: the filled record's round trip, its stored keys in order, and the keys of
// the embedded entries.
TEST_P(InitiativeStore, EveryRecordTypeStoresItsDeclaredKeysAndReadsBackWhole) {
  // Key lists are compared as vectors, so a reordered, added or dropped field fails just like a
  // renamed one. A new field in a model needs its stored key at the matching place here.
  rudev_test::ExpectStoredShapes({
      {"InitiativeModel",
       [&] {
         // A named local is needed because RoundTrip takes its record by non-const reference,
         // which a temporary can't bind to.
         rudev::InitiativeModel m = FilledInitiative();
         return RoundTrip(m);
       },
       Keys{"_id", "InitiativeID", "ProgramName", "StartDate", "FinishDate", "ClarityId", "ProgramManager",
            "AccountableExecutive", "TechnologyLead", "ProgramManagerBankID", "AccountableExecutiveBankID",
            "TechnologyLeadBankID", "BusinessImpact", "ProgramClassification", "ProblemStatement",
            "ProgramDescription", "ProjectIds", "Milestones", "RiskIssues", "Training", "Execution",
            "MilestonesProject", "RiskIssuesProject", "TrainingProject", "ExecutionProject", "KeyMetrics",
            "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId", "ProgressCompletion", "DisplayProgress",
            "TotalCapexApproved", "TotalOpexApproved", "PlannedCost", "Region", "Country", "ProjectDriver",
            "InitiativeType", "type", "CBLedInitiatives", "EX", "OE", "updated_date", "updated_by", "Attachments",
            "CommentList", "InvestmentId", "ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget",
            "ClientExperienceCurrent", "ClientExperienceTarget", "OperationalImprovementCurrent",
            "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget", "TurnAroundTimeCurrent",
            "TurnAroundTimeTarget", "BusinessDriverImpact", "IsGlobal", "SetAsComplete", "CompletedDate"},
       kInitiativeEntries},
      {"InitiativeDataModel",
       [&] {
         rudev::InitiativeDataModel m = FilledExtractRow();
         return RoundTrip(m);
       },
       Keys{"_id", "PortfolioID", "PortfolioName", "PortfolioPMOName", "PortfolioPMOBankID", "ProgramID",
            "ProgramName", "ProgramManagerName", "ProgramManagerBankID", "ProgramSponsorName", "ProgramSponsorBankID",
            "ProgramAEName", "ProgramAEBankID", "ProgramPMOName", "ProgramPMOBankID", "ProjectInternalID", "ProjectID",
            "ProjectName", "ProjectManagerName", "ProjectManagerBankID", "ProjectAEName", "ProjectAEBankID",
            "ProjectSponsorName", "ProjectSponsorBankID", "ProjectPMOName", "ProjectPMOBankID", "ProjectClasification",
            "ProjectDriver", "ProjectCategory", "ProjectType", "ProjectStartDate", "ProjectFinishDate",
            "BaselineStartDate", "BaselineFinishDate", "ProjectFinancialDepartment", "ProjectFinancialLocation",
            "ProjectObjective", "TotalCapexApproved", "TotalOpexApproved", "TotalCapexSpend", "TotalOpexSpend",
            "OpporProbStatement", "ProposedSolution", "Assumptions", "KeyDeliverables", "OverallStatus",
            "ScheduleStatus", "HXVBenefitStatus", "CostStatus"},
       {}},
      {"LogCommentModel",
       [&] {
         // The log's own keys are all lower case, whereas the comment nested in it keeps the same
         // mixed-case keys as in the initiative's CommentList.
         rudev::LogCommentModel m = FilledCommentLog();
         return RoundTrip(m);
       },
       {"_id", "idinitiative", "comment", "action"},
       {{"comment", {"Username", "DateInput", "Comment", "updated_date", "updated_by"}}}},
  });
}

// The initiative's field kinds as stored, "type" for its `Type` and the lower-case update stamp; the
// extract row's dates and decimals; the comment log's initiative id.
TEST_P(InitiativeStore, StoredFieldKinds) {
  rudev::InitiativeModel m = FilledInitiative();
  mongo::Document d = RoundTrip(m);
  EXPECT_EQ(d.GetString("type").value_or(""), "BANKWIDE");
  EXPECT_EQ(d.GetString("InitiativeType").value_or(""), "Non-ITO");
  EXPECT_EQ(d.GetString("updated_by").value_or(""), "ann");

  // Field kinds as stored.
  struct Kind {
    // A dotted path into the stored document; a number picks an array element, so
    // Milestones.0.Country is the country list of the first milestone.
    const char* path;
    bson_type_t type;
  };
  const Kind kinds[] = {
      {"_id", BSON_TYPE_OID},
      {"StartDate", BSON_TYPE_DATE_TIME},
      {"FinishDate", BSON_TYPE_DATE_TIME},
      {"updated_date", BSON_TYPE_DATE_TIME},
      {"ProgressCompletion", BSON_TYPE_DOUBLE},
      {"TotalCapexApproved", BSON_TYPE_DOUBLE},
      {"EX", BSON_TYPE_BOOL},
      {"ProgramManagerBankID", BSON_TYPE_ARRAY},
      {"Milestones.0.Country", BSON_TYPE_ARRAY},
      {"Milestones.0.Completed", BSON_TYPE_BOOL},
      {"RiskIssues.0.TargetResolutionDate", BSON_TYPE_DATE_TIME},
      {"CommentList.0.DateInput", BSON_TYPE_UTF8},
  };
  for (const Kind& k : kinds) EXPECT_EQ(DocType(d, k.path), k.type) << k.path;
  EXPECT_EQ(d.GetString("Milestones.0.Country.1").value_or(""), "HK");

  // A date-time never set is stored as the year one, to the millisecond.
  bson_iter_t it;
  // ASSERT rather than EXPECT, since the iterator may be read only after the key was found. The
  // kind table has already shown that the value is a date-time, which bson_iter_date_time
  // requires.
  ASSERT_TRUE(bson_iter_init_find(&it, d.Bson(), "FinishDate"));
  // BSON dates count milliseconds from the Unix epoch, hence the factor 1000 on a constant in
  // seconds.
  EXPECT_EQ(bson_iter_date_time(&it), toolkit::Time::kZeroUnix * 1000);
  ASSERT_TRUE(bson_iter_init_find(&it, d.Bson(), "StartDate"));
  EXPECT_EQ(bson_iter_date_time(&it), rudev_test::kInstantMs);

  rudev::InitiativeDataModel row = FilledExtractRow();
  mongo::Document r = RoundTrip(row);
  EXPECT_EQ(DocType(r, "ProjectStartDate"), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(DocType(r, "TotalOpexSpend"), BSON_TYPE_DOUBLE);
  EXPECT_EQ(r.GetString("ProjectClasification").value_or(""), "Run");

  rudev::LogCommentModel log = FilledCommentLog();
  mongo::Document l = RoundTrip(log);
  // The reference to the initiative must be stored as an object id, not as its hex text, or a
  // lookup by object id would not match it.
  EXPECT_EQ(DocType(l, "idinitiative"), BSON_TYPE_OID);
  EXPECT_EQ(DocType(l, "comment.updated_date"), BSON_TYPE_DATE_TIME);
}

// JSON uses the C++ field names and the store uses its own keys. The two sets differ for Id and
// _id, Type and type, Updated_By and updated_by, FileName and filename, and neither may leak into
// the other.
TEST_P(InitiativeStore, InitiativeJsonCarriesTheFieldNames) {
  rudev::InitiativeModel m = FilledInitiative();
  const std::string json = toolkit::Jsonify(toolkit::Value(&m));
  // The std::string wrappers give all elements one type, which a braced list in a range-for needs.
  // The expected time shows the pinned zone: 09:30:15.123 UTC plus 5:30 is 15:00:15.123.
  for (const std::string& key :
       {"\"Id\":\"" + m.Id.Hex() + "\"", std::string("\"Type\":\"BANKWIDE\""), std::string("\"Updated_By\":\"ann\""),
        std::string("\"Updated_Date\":\"2024-03-01T15:00:15.123+05:30\""),
        std::string("\"FileName\":\"3 - plan.pdf\"")})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  // The search covers the whole text and is case-sensitive, so a stored key inside an embedded
  // entry fails it too, while "Type" does not count as "type".
  for (const char* stored : {"\"_id\"", "\"type\"", "\"updated_by\"", "\"filename\""})
    EXPECT_EQ(json.find(stored), std::string::npos) << stored;
}

// The register's save of an initiative read whole writes only its declared keys: a key that another
// writer put on the document stays, and the changed fields are written.
TEST_P(InitiativeStore, InitiativeReadAndSavedKeepsKeysOfOtherWriters) {
  rudev::InitiativeModel seed = FilledInitiative();
  ASSERT_FALSE(Ctx(rudev::Database::Application).Save(seed));
  // The saved document is fetched before the delete below, with one key added that the model
  // doesn't declare. Starting from a real save keeps the rest of the document in the mapper's own
  // form.
  const mongo::Document withExtra =
      rudev_test::WithTextKey(Stored("Initiative", seed.RecordID()), "LoaderBatch", "B-17");
  // Removes the plain copy, so that the count of 1 at the end can only be the document with the
  // extra key.
  ASSERT_FALSE(Ctx(rudev::Database::Application).Delete(seed));

  mongo::Document d = ReadChangeSave<rudev::InitiativeModel>(withExtra, seed.RecordID(), [](rudev::InitiativeModel& m) {
    // Checked before the change, to show that the record was really filled from the document and
    // not left blank.
    EXPECT_EQ(m.ProgramName, "Branch onboarding");
    m.ProgramName = "Branch onboarding II";
    // Emptying a list must reach the store as well: the old entry may not survive merely because
    // the new list has nothing to write.
    m.Milestones.clear();
  });
  EXPECT_EQ(d.GetString("LoaderBatch").value_or(""), "B-17");
  EXPECT_EQ(d.GetString("ProgramName").value_or(""), "Branch onboarding II");
  EXPECT_EQ(d.GetString("type").value_or(""), "BANKWIDE");
  // Array elements are keyed by index, so the old milestone would show up here as "0".
  EXPECT_EQ(DocKeys(d, "Milestones"), Keys{});
  // The save has to update the document with the same id; a second insert would make this 2.
  EXPECT_EQ(Count("Initiative"), 1);
}

TEST_P(InitiativeStore, ConstructorsGiveFreshIdsAndNothingElse) {
  const rudev::InitiativeModel a = rudev::NewInitiativeModel(), b = rudev::NewInitiativeModel();
  EXPECT_FALSE(a.Id.IsZero());
  EXPECT_NE(a.Id, b.Id);
  // With the id blanked, the copy must give the same JSON as a default-constructed record, so a
  // default added to NewInitiativeModel later will fail here.
  rudev::InitiativeModel blank = a;
  blank.Id = toolkit::ObjectId();
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(&blank)), toolkit::Jsonify(toolkit::Value(rudev::InitiativeModel())));
  EXPECT_FALSE(rudev::NewInitiativeDataModel().Id.IsZero());
  // RoundTrip picks both the context and the raw lookup from kDatabase, so a record moved to the
  // other database would still pass it; these checks pin the choice at compile time.
  static_assert(rudev::InitiativeModel::kDatabase == rudev::Database::Application);
  static_assert(rudev::InitiativeDataModel::kDatabase == rudev::Database::Application);
  static_assert(rudev::LogCommentModel::kDatabase == rudev::Database::Application);
  // Likewise, RoundTrip looks in whatever table TableName answers, so the literal names are pinned
  // here.
  EXPECT_EQ(rudev::InitiativeModel().TableName(), "Initiative");
  EXPECT_EQ(rudev::InitiativeDataModel().TableName(), "InitiativeData");
  EXPECT_EQ(rudev::LogCommentModel().TableName(), "LogComment");
}

}  // namespace
