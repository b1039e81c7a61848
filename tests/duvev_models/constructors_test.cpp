// Constructors, ids, table names and sort orders of the duv-ev records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/models/access.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/duv-ev/models/scorecard.h"
#include "keys.h"
#include "toolkit/json.h"

namespace {

// Accepts exactly 24 characters out of 0-9 and a-f, the text form of a 12-byte ObjectId at two
// digits a byte. Upper-case digits are refused, although they would name the same bytes.
bool IsObjectIdHex(const std::string& s) {
  // The length check also turns away empty text, which the loop below would pass for want of a
  // character to reject.
  if (s.size() != 24) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The time is fixed so that both ends of the period can be written as plain numbers: PeriodTo is
// the year 2018 and PeriodFrom lies two years before it, 2016. The two limits and the eight metric
// flags are pinned here as well, so a changed default has to be changed in this test too.
TEST(NewApplication, DefaultsFromTheClock) {
  // Late on 31 December 2018 in a zone east of UTC: the year is the one the clock shows.
  toolkit::Time now = toolkit::Time::Date(2018, 12, 31, 23, 30, 0, 0, 8 * 3600, "SGT");
  duvev::ApplicationModel a = duvev::NewApplication(now);
  EXPECT_FALSE(a.ID.IsZero());
  EXPECT_EQ(a.PeriodFrom, 2016);
  EXPECT_EQ(a.PeriodTo, 2018);
  EXPECT_EQ(a.ProjectNameMaxLength, 30);
  EXPECT_EQ(a.InitiativeTagMaxLimit, 5);
  const auto& u = a.UserMetric.Users;
  const auto& r = a.UserMetric.Roles;
  // The flags are joined with ||, so one true flag fails the line without telling which one it
  // was.
  EXPECT_FALSE(u.Region || u.Segment || u.ProductAssignment || u.Functions);
  EXPECT_FALSE(r.IsPartOfInitiativeOwner || r.Segment || r.ProductAssignment || r.Functions);
}

TEST(NewApplication, NineEmptyListsAndTheRestNull) {
  std::string json = toolkit::Jsonify(duvev::NewApplication(toolkit::Time::Date(2018, 6, 1)));
  // The search text is the quoted key, a colon and the value, so the opening quote keeps
  // "Scorecard" from matching the tail of "ConfigScorecard". "Segment" and "ProductAssignment" are
  // also keys inside UserMetric, but there they hold truth values and can't match "[]".
  for (const char* empty : {"Modules", "LifeCycle", "Scorecard", "InitiativeTags", "AdditionalTabs", "Segment",
                            "ProductAssignment", "ConfigFilters", "ConfigSummaryFields"})
    EXPECT_NE(json.find("\"" + std::string(empty) + "\":[]"), std::string::npos) << empty << " in " << json;
  // These five lists must come out as null, not as "[]", because the two forms are different
  // values to whoever reads the JSON.
  for (const char* null : {"Geography", "ConfigScorecard", "ConductTheme", "InitiativeCategory", "PrincipleRisk"})
    EXPECT_NE(json.find("\"" + std::string(null) + "\":null"), std::string::npos) << null << " in " << json;
}

// The year is read after the record is built, so it can only be equal or later. If the record is
// built in the last moment of 2018 and the year is read in 2019, PeriodTo is 2018 and year - 1
// accepts it.
TEST(NewApplication, WithoutClockUsesTheCurrentYear) {
  duvev::ApplicationModel a = duvev::NewApplication();
  int year = toolkit::Time::Now().Year();
  EXPECT_TRUE(a.PeriodTo == year || a.PeriodTo == year - 1);  // a year may turn between the two reads
  // Compares the record with itself, so this check holds whichever side of a new year the call
  // fell on.
  EXPECT_EQ(a.PeriodFrom, a.PeriodTo - 2);
}

// These three records keep their id as text, unlike the ObjectId fields tested further down, so
// the format is checked as well as the presence.
TEST(Constructors, HexTextIdsOfFreshObjectIds) {
  std::vector<std::string> ids = {duvev::NewModules().ID, duvev::NewConfigGeneral().ID, duvev::NewConfigFilter().ID};
  for (const auto& id : ids) EXPECT_TRUE(IsObjectIdHex(id)) << id;
  EXPECT_NE(ids[0], ids[1]);
  // Two calls of the same constructor must differ too, which a constant id would not satisfy.
  EXPECT_NE(duvev::NewModules().ID, duvev::NewModules().ID);
  duvev::ModulesModel m = duvev::NewModules();
  EXPECT_TRUE(m.Name.empty() && m.Parent_ID.IsNull() && m.Seq == 0);
}

// The given time is 10:00 at an offset of 3600 seconds, which is 09:00 in UTC. The record must
// keep the same instant but carry the UTC zone, and its JSON therefore ends in "09:00:00Z".
TEST(Constructors, NewPageTakesTheIdAndUpdatesNowInUtc) {
  toolkit::Time now = toolkit::Time::Date(2019, 3, 4, 10, 0, 0, 0, 3600, "CET");
  duvev::PageModel p = duvev::NewPage("5b0c9a0e1d41c83c4c2b7a10", now);
  EXPECT_EQ(p.ID, "5b0c9a0e1d41c83c4c2b7a10");
  EXPECT_FALSE(p.PageList.IsNull());
  EXPECT_TRUE(p.PageList.empty());
  // Equal is asked about the instant, so the offset and the zone name need the two checks that
  // follow. A time left in CET would be the same instant and still be wrong here.
  EXPECT_TRUE(p.Updated_Date.Equal(now));
  EXPECT_EQ(p.Updated_Date.Offset(), 0);
  EXPECT_EQ(p.Updated_Date.Abbr(), "UTC");
  EXPECT_NE(toolkit::Jsonify(p).find(R"("PageList":[],"Updated_By":"","Updated_Date":"2019-03-04T09:00:00Z")"),
            std::string::npos);

  // Without a time argument the constructor has to read the clock itself. The 60 second bound
  // leaves room for a slow machine while still catching an unset or wrongly shifted time in the
  // past.
  duvev::PageModel q = duvev::NewPage("app");
  EXPECT_EQ(q.Updated_Date.Offset(), 0);
  EXPECT_LT(toolkit::Time::Now().Sub(q.Updated_Date).ns, 60 * toolkit::Duration::Second);
}

// Covers the constructors whose records hold an ObjectId, under the field name Id or ID. A zero id
// means that none was assigned, and two records saved with it would share one key.
TEST(Constructors, FreshObjectIdsAndEmptyFields) {
  auto fresh = [](const toolkit::ObjectId& id) { return !id.IsZero(); };
  EXPECT_TRUE(fresh(duvev::NewSequenceModel().Id));
  EXPECT_TRUE(fresh(duvev::NewRegion().Id));
  EXPECT_TRUE(fresh(duvev::NewInitiativeOwner().Id));
  EXPECT_TRUE(fresh(duvev::NewPXQSponsor().Id));
  EXPECT_TRUE(fresh(duvev::NewGeography().ID));
  EXPECT_TRUE(fresh(duvev::NewLogModel().Id));
  EXPECT_TRUE(fresh(duvev::NewUserAuditTrailModel().Id));
  EXPECT_TRUE(fresh(duvev::NewInitiativeModel().Id));
  EXPECT_TRUE(fresh(duvev::NewInitiativeExcelCBModel().Id));
  EXPECT_TRUE(fresh(duvev::NewInitiativeMasterGenerateModel().Id));
  EXPECT_TRUE(fresh(duvev::NewMasterCountryExcelModel().Id));
  EXPECT_TRUE(fresh(duvev::NewSummaryBusinessDriverModel().Id));
  EXPECT_TRUE(fresh(duvev::NewBusinessMetricsDataModel().Id));
  EXPECT_TRUE(fresh(duvev::NewBusinessMetricsDataTempModel().Id));
  EXPECT_TRUE(fresh(duvev::NewBusinessMetricsNotificationModel().Id));
  EXPECT_TRUE(fresh(duvev::NewMilestoneValue().Id));
  EXPECT_TRUE(fresh(duvev::NewTaskModel().Id));
  EXPECT_TRUE(fresh(duvev::NewFiltersModel().ID));

  duvev::RegionModel r = duvev::NewRegion();
  EXPECT_TRUE(r.Country.empty() && r.Major_Region.empty() && !r.IsDeleted);
  duvev::GeographyModel g = duvev::NewGeography();
  EXPECT_TRUE(g.Country.empty() && !g.Enable);
  // The lists of a fresh initiative are null in JSON.
  std::string json = toolkit::Jsonify(duvev::NewInitiativeModel());
  // A list that was never filled is null while a text that was never filled is "", so the two
  // kinds of empty field look different to a reader.
  EXPECT_NE(json.find(R"("Milestones":null)"), std::string::npos);
  EXPECT_NE(json.find(R"("ProjectName":"")"), std::string::npos);
}

// The id is the year, the country and the metric id joined by "|". With year 0 and two empty texts
// that gives "0||". The id is a stored copy, so code that changes one of the three fields has to
// call SetID afterwards or the record keeps its old key.
TEST(ScorecardPeriod, IdFromYearCountryAndMetric) {
  duvev::ScorecardPeriod p = duvev::NewScorecardPeriod();
  EXPECT_EQ(p.Id, "0||");
  p.Year = 2018;
  p.Country = "Singapore";
  p.BMId = "BM12";
  EXPECT_EQ(p.Id, "0||");  // only SetID changes it
  p.SetID();
  EXPECT_EQ(p.Id, "2018|Singapore|BM12");
}

// The record is built with plain braces, so the fixed id must come from the type itself and not
// from a constructor function. Every such record starts with the same key.
TEST(LogScheduler, AlwaysTheSchedulerId) {
  EXPECT_EQ(duvev::LogSchedulerModel{}.Id, "Scheduler");
}

// Pins the collection name of each record, since a changed name would point reads and writes at
// another collection. Some records are different views of one collection: four map to "Initiative"
// and two to "RawRisk", so a change to such data concerns each of them.
TEST(TableNames, BaseNamesOfTheCollections) {
  struct Case {
    std::string got, want;
  };
  std::vector<Case> cases = {
      {duvev::ApplicationModel{}.TableName(), "ss_application"},
      {duvev::ModulesModel{}.TableName(), "ss_modules"},
      {duvev::PageModel{}.TableName(), "ss_pages"},
      {duvev::ConfigGeneralModel{}.TableName(), "ss_config_general"},
      {duvev::ConfigFilterModel{}.TableName(), "ss_config_filter"},
      {duvev::ConfigFilterNewModel{}.TableName(), "ConfigFilter"},
      {duvev::ConfigSummaryFieldModel{}.TableName(), "ss_config_summary_field"},
      {duvev::SequenceModel{}.TableName(), "ss_sequence"},
      {duvev::RegionModel{}.TableName(), "Region"},
      {duvev::ApiLifeCycleModel{}.TableName(), "MasterLifeCycle"},
      {duvev::InitiativeCategoryModel{}.TableName(), "InitiativeCategory"},
      {duvev::SegmentModel{}.TableName(), "ss_segment"},
      {duvev::ProductAssignmentModel{}.TableName(), "ss_product_assignment"},
      {duvev::FunctionsModel{}.TableName(), "ss_functions"},
      {duvev::ConductThemeModel{}.TableName(), "ConductTheme"},
      {duvev::PrincipleRiskModel{}.TableName(), "PrincipleRisk"},
      {duvev::RiskSubtypeModel{}.TableName(), "ss_RiskSubtype"},
      {duvev::InitiativeTagsModel{}.TableName(), "InitiativeTags"},
      {duvev::InitiativeOwnerModel{}.TableName(), "InitiativeOwner"},
      {duvev::PXQSponsorModel{}.TableName(), "PXQSponsor"},
      {duvev::GeographyModel{}.TableName(), "ss_geography"},
      {duvev::AccessibilityModel{}.TableName(), "acl_accessibility"},
      {duvev::ActionModel{}.TableName(), "acl_action"},
      {duvev::LogModel{}.TableName(), "acl_log"},
      {duvev::UserAuditTrailModel{}.TableName(), "acl_useraudittrail"},
      {duvev::MasterUserModel{}.TableName(), "acl_users"},
      {duvev::GPDNotificationModel{}.TableName(), "GPDNotification"},
      {duvev::InitiativeModel{}.TableName(), "Initiative"},
      {duvev::InitiativeExcelCBModel{}.TableName(), "Initiative"},
      {duvev::InitiativeExcelStagingModel{}.TableName(), "Initiative_STAGING"},
      {duvev::InitiativePopUpModel{}.TableName(), "Initiative"},
      {duvev::InitiativeMasterLiveModel{}.TableName(), "Initiative"},
      {duvev::LogCommentModel{}.TableName(), "LogComment"},
      {duvev::InscopeModel{}.TableName(), "Inscope"},
      {duvev::RawCoreExtractModel{}.TableName(), "RawCoreExtract"},
      {duvev::ImpactedCountryRawModel{}.TableName(), "RawImpactedCountry"},
      {duvev::MilestoneRawModel{}.TableName(), "RawMilestones"},
      {duvev::RiskRawModel{}.TableName(), "RawRisk"},
      {duvev::RiskNewModel{}.TableName(), "RawRisk"},
      {duvev::InitiativeMasterGenerateModel{}.TableName(), "MasterInitiativeGenerate"},
      {duvev::MasterCountryExcelModel{}.TableName(), "MasterExcel"},
      {duvev::LogSchedulerModel{}.TableName(), "RawLogScheduler"},
      {duvev::LogUserViewModel{}.TableName(), "RawLogSchedulerUser"},
      {duvev::BusinessDriverL1Model{}.TableName(), "BusinessDriverL1"},
      {duvev::SummaryBusinessDriverModel{}.TableName(), "SummaryBusinessDriver"},
      {duvev::BusinessMetricsDataModel{}.TableName(), "BusinessMetricsData"},
      {duvev::BusinessMetricsDataTempModel{}.TableName(), "BusinessMetricsDataTemp"},
      {duvev::BusinessMetricsNotificationModel{}.TableName(), "BusinessMetricsNotification"},
      {duvev::ScorecardPeriod{}.TableName(), "ScorecardPeriod"},
      {duvev::SharedAgendaModel{}.TableName(), "SharedAgenda"},
      {duvev::MilestoneValueModel{}.TableName(), "MilestoneValue"},
      {duvev::TaskModel{}.TableName(), "Task"},
      {duvev::ActionitemsModel{}.TableName(), "Actionitems"},
      {duvev::FiltersModel{}.TableName(), "Filters"},
      {duvev::ImageDashboardModel{}.TableName(), "ImageDashboard"},
  };
  // A mismatch prints both names but not the type, so the wanted name is the clue to the failing
  // row.
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// RecordID carries the id in its own kind: text, ObjectId or integer. Each case reads it back with
// the accessor for that kind, so an id turned into text on the way would be noticed.
TEST(RecordId, GivesTheIdField) {
  duvev::ConfigGeneralModel c;
  c.ID = "CF7";
  EXPECT_EQ(c.RecordID().Str(), "CF7");
  duvev::InitiativeModel i = duvev::NewInitiativeModel();
  EXPECT_EQ(i.RecordID().AsObjectId(), i.Id);
  duvev::BusinessDriverL1Model l1;
  l1.Id = 3;
  EXPECT_EQ(l1.RecordID().Int(), 3);
  duvev::InitiativeExcelStagingModel s;
  s.Id = "STG-1";
  EXPECT_EQ(s.RecordID().Str(), "STG-1");
  duvev::ActionModel a;
  a.Id = toolkit::ObjectId::New();
  EXPECT_EQ(a.RecordID().AsObjectId(), a.Id);
}

// Ids compare as text, character by character, not by the number in them. "CF10" comes before
// "CF2" because '1' is below '2', "CF1" comes before "CF10" as its prefix, and "cf0" is last
// because lower-case letters follow upper-case ones in ASCII.
TEST(ConfigGeneralList, TextOrderOfIds) {
  duvev::ConfigGeneralList list;
  for (const char* id : {"CF7_2", "CF2", "CF7_10", "CF10", "CF1", "cf0"}) {
    duvev::ConfigGeneralModel m;
    m.ID = id;
    list.push_back(m);
  }
  duvev::SortConfigGeneralList(list);
  std::vector<std::string> ids;
  for (const auto& m : list) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"CF1", "CF10", "CF2", "CF7_10", "CF7_2", "cf0"}));
}

// The sort must be stable. M001 and M002 share Seq 1, M003 and M006 share Seq 2, and each pair
// stays in the order it was added. The negative Seq of M005 puts it first, so -1 gets no special
// treatment.
TEST(ModulesList, BySeqKeepingTheReadOrderOfEqualSeq) {
  duvev::ModulesList list;
  auto add = [&](const char* id, int seq) {
    duvev::ModulesModel m;
    m.ID = id;
    m.Seq = seq;
    list.push_back(m);
  };
  add("M004", 3);
  add("M001", 1);
  add("M003", 2);
  add("M002", 1);
  add("M005", -1);
  add("M006", 2);
  duvev::SortModulesList(list);
  std::vector<std::string> ids;
  for (const auto& m : list) ids.push_back(m.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"M005", "M001", "M002", "M003", "M006", "M004"}));
}

// Compares the whole JSON text after a copy, so a field that is written to JSON and lost in
// copying shows up. After the move b is not read again, and the nested Region list and the flag
// are looked up in c.
TEST(Records, CopiesKeepEveryField) {
  duvev::InitiativeModel a = duvev::NewInitiativeModel();
  a.ProjectName = "Onboarding";
  a.Milestones.push_back(duvev::Milestone{});
  a.Milestones[0].Region = {"ASEAN"};
  a.Tag3 = true;
  duvev::InitiativeModel b = a;
  EXPECT_EQ(toolkit::Jsonify(b), toolkit::Jsonify(a));
  duvev::InitiativeModel c = std::move(b);
  EXPECT_EQ(c.Milestones[0].Region, std::vector<std::string>{"ASEAN"});
  EXPECT_TRUE(c.Tag3);
}

}  // namespace
