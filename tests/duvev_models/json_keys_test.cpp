// The JSON form of every record of duv-ev: the keys in declaration order, the JSON names the records
// declare, and the three states of a list.
#include <gtest/gtest.h>

#include <functional>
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

namespace {

using duvev_test::JsonKeys;
using Keys = std::vector<std::string>;

// One row of the key table: the name shown when a check fails, a function that builds a blank
// record, and the keys its JSON must have, in order. A new record needs a row here to be covered
// by the key test.
struct JsonCase {
  const char* type;
  // Wraps the record as a toolkit::Value, so rows for unrelated types fit into one vector. The
  // record is built when the function is called, not when the table is filled.
  std::function<toolkit::Value()> make;
  Keys keys;
};

// Gives a function that builds T with empty braces. No New... function runs, so the expected keys
// must appear for a record whose fields are still at their defaults, null lists and empty texts
// included.
template <class T>
std::function<toolkit::Value()> Blank() {
  return [] { return toolkit::Value(T{}); };
}

// Fields 3-72, 74-94 and 95-101 of an initiative, by their JSON names (the field names).
const Keys kInitiativeCore = {
    "TrackingID", "ProjectName", "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId",
    "BusinessDriverImpact", "CBLedInitiatives", "ProductAssignment", "Functions", "PrincipleRisk", "RiskSubtype",
    "ConductTheme", "ConductSubtype", "InitiativeCategory", "InitiativeSubCategory", "MapCategory",
    "MapCriticalityRating", "MapSource", "Segment", "SubSegment", "FiveShifts", "EX", "OE", "Tag1", "Tag2", "Tag3",
    "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "StartDate", "FinishDate", "RevisedEndDate",
    "RevisedEndDateReasonChange", "ProblemStatement", "ProjectDescription", "ProjectManager", "ProjectManagerID",
    "BusinessImpact", "InvestmentId", "AccountableExecutive", "AccountableExecutiveID", "TechnologyLead",
    "TechnologyLeadID", "Stakeholder", "StakeholderID", "ProgressCompletion", "PlannedCost", "ProjectClassification",
    "Attachments", "DeletedAttachments", "InitiativeType", "ProjectDriver", "IsGlobal", "Region", "Country",
    "CommentList", "Type", "SetAsComplete", "CompletedDate", "DisplayProgress", "Sponsor", "IsInitiativeTracked",
    "MetricBenchmark", "AdoptionScoreDenomination", "UsefulResources"};
// The second run of 21 shared keys. It is kept apart from the first because the records put
// different milestone keys between the two: InitiativeModel has "Milestones", the Excel records
// have three such keys and the pop-up record has two.
const Keys kInitiativeTracking = {
    "KeyMetrics", "RiskIssuesClarity", "RiskIssues", "ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget",
    "ClientExperienceCurrent", "ClientExperienceTarget", "OperationalImprovementCurrent",
    "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget", "TurnAroundTimeCurrent",
    "TurnAroundTimeTarget", "Updated_Date", "Updated_By", "Created_By", "RAGComment", "Status", "IsTask",
    "BusinessImpactCode", "SearchIndex"};

// Appends the parts in the order given and keeps duplicates, so the result is the exact key order
// of a record. Join({{"Id"}, {"Name", "Seq"}}) gives Id, Name, Seq. An empty part adds nothing.
Keys Join(std::initializer_list<Keys> parts) {
  Keys out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives twelve keys in calendar order with the prefix in front: Months("NA") runs from "NAJan" to
// "NADec", and an empty prefix leaves the bare month names. MilestoneValueModel uses five such
// runs, which makes 60 of its keys.
Keys Months(const std::string& prefix) {
  Keys out;
  for (const char* m : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    out.push_back(prefix + m);
  return out;
}

// Shared by BusinessMetricsDataModel and BusinessMetricsDataTempModel, which must write the same
// 38 keys in the same order. A field added to one of them alone fails the row of the other or its
// own, so both records and this list change together.
const Keys kMetricValue = {
    "Id", "Period", "Year", "BusinessName", "SCId", "ScorecardCategory", "BMId", "BusinessMetric",
    "BusinessMetricDescription", "MajorRegion", "Region", "Country", "CountryCode", "Baseline", "Actual", "ActualYTD",
    "FullYearForecast", "Target", "CreatedDate", "CreatedBy", "UpdatedDate", "UpdatedBy", "IsCurrent", "SourceUID",
    "Source", "NABaseline", "NAActual", "NATarget", "RAG", "NABudget", "Budget", "RemainingBudget",
    "RemainingBudgetOpposite", "BudgetStr", "ActualYTDStr", "BaselineStr", "TargetStr", "FullYearForecastStr"};

// Builds the table afresh on each call. The key lists above are constants of this file that are
// set up before a test runs, so the rows can copy them freely. The using directive stays inside
// the function and lets the rows name the records without their namespace.
std::vector<JsonCase> Cases() {
  using namespace duvev;
  // The keys are those found in the JSON, which need not match the spelling of the C++ members:
  // some records write "_id" and others "Id" or "ID", and several masters use lower-case names.
  // The initiative rows differ in small ways. The staging row has no "InitiativeID", and the Excel
  // rows put "AnnualizedFinancialBenefit" right after "StandAlone", where InitiativeModel has it
  // two places later. Copying one row over another would therefore break the order.
  return {
      // Hosted applications, pages and modules.
      {"ApplicationModel", Blank<ApplicationModel>(),
       {"ID", "Name", "Logo", "Modules", "Geography", "LifeCycle", "Scorecard", "InitiativePopUp", "AdditionalTabs",
        "InitiativeTags", "UserMetric", "ConfigFilters", "ConfigSummaryFields", "ConfigScorecard", "PeriodFrom",
        "PeriodTo", "ProjectNameMaxLength", "InitiativeTagMaxLimit", "Description", "Segment", "ProductAssignment",
        "ConductTheme", "InitiativeCategory", "PrincipleRisk", "Created_Date", "Created_By", "Updated_Date",
        "Updated_By"}},
      {"LifeCycleModel", Blank<LifeCycleModel>(), {"ID", "Name", "Seq"}},
      {"ScorecardModel", Blank<ScorecardModel>(), {"ID", "Name", "Seq", "BusinessDriver"}},
      {"BusinessDriverModel", Blank<BusinessDriverModel>(), {"ID", "Name", "Seq"}},
      {"InitiativeTagModel", Blank<InitiativeTagModel>(),
       {"ID", "Icon", "Name", "Position", "EnableAdditionalDetail", "Enable"}},
      {"UserMetricModel", Blank<UserMetricModel>(), {"Users", "Roles"}},
      {"UsersConfigurationModel", Blank<UsersConfigurationModel>(), {"Region", "Segment", "ProductAssignment", "Functions"}},
      {"RolesConfigurationModel", Blank<RolesConfigurationModel>(),
       {"IsPartOfInitiativeOwner", "Segment", "ProductAssignment", "Functions"}},
      {"ModulesModel", Blank<ModulesModel>(), {"_id", "Name", "Param_Name", "Type", "Parent_ID", "Image_Src", "Path", "Seq"}},
      {"ModuleExtendedModel", Blank<ModuleExtendedModel>(),
       {"_id", "Name", "Param_Name", "Type", "Parent_ID", "Image_Src", "Path", "Seq", "Parents"}},
      {"PageModel", Blank<PageModel>(), {"_id", "PageList", "Updated_By", "Updated_Date"}},
      {"PageContent", Blank<PageContent>(), {"Name", "Icon", "Path", "Is_Custom", "Modules"}},
      {"PageModule", Blank<PageModule>(), {"ID", "Name"}},
      // Configuration.
      {"ConfigGeneralModel", Blank<ConfigGeneralModel>(),
       {"_id", "Name", "Parent_ID", "ListOptions", "List", "SpecialList", "Value", "Description", "DisplayOptions",
        "Type", "Category", "Enable", "IsRequired"}},
      {"ConfigList", Blank<ConfigList>(), {"Text", "Value"}},
      {"ConfigListExtended", Blank<ConfigListExtended>(),
       {"Text", "Value", "Alias", "Color", "Icon", "DisplayOption", "Description"}},
      {"ConfigFilterModel", Blank<ConfigFilterModel>(), {"_id", "Name", "Option", "Description", "Enable"}},
      {"ConfigFilterNewModel", Blank<ConfigFilterNewModel>(), {"ID", "Name", "Option", "Enable"}},
      {"ConfigSummaryFieldModel", Blank<ConfigSummaryFieldModel>(), {"_id", "Name", "Option", "Enable"}},
      {"SequenceModel", Blank<SequenceModel>(), {"Id", "Collname", "Lastnumber", "Locked"}},
      // Masters.
      {"RegionModel", Blank<RegionModel>(), {"Id", "Major_Region", "Region", "Country", "CountryCode", "IsDeleted"}},
      {"ApiLifeCycleModel", Blank<ApiLifeCycleModel>(), {"Id", "LifeCycleId", "Name", "Seq", "SubLC"}},
      {"ApiSubLifeCycleModel", Blank<ApiSubLifeCycleModel>(), {"Id", "Name"}},
      {"InitiativeCategoryModel", Blank<InitiativeCategoryModel>(), {"_id", "name", "subcategory"}},
      {"InitiativeSubCategoryModel", Blank<InitiativeSubCategoryModel>(), {"_id", "name"}},
      {"SegmentModel", Blank<SegmentModel>(), {"_id", "name", "subsegment"}},
      {"SubSegmentModel", Blank<SubSegmentModel>(), {"_id", "name"}},
      {"ProductAssignmentModel", Blank<ProductAssignmentModel>(), {"ID", "Name"}},
      {"FunctionsModel", Blank<FunctionsModel>(), {"ID", "Name"}},
      {"ConductThemeModel", Blank<ConductThemeModel>(), {"_id", "name", "subtype"}},
      {"ConductSubtypeModel", Blank<ConductSubtypeModel>(), {"_id", "name"}},
      {"PrincipleRiskModel", Blank<PrincipleRiskModel>(), {"_id", "name", "risksubtype"}},
      {"RiskSubtypeModel", Blank<RiskSubtypeModel>(), {"_id", "name"}},
      {"InitiativeTagsModel", Blank<InitiativeTagsModel>(), {"Id", "Icon", "Name", "Enable"}},
      {"InitiativeOwnerModel", Blank<InitiativeOwnerModel>(),
       {"Id", "LoginID", "Name", "Created_By", "Created_Date", "Updated_By", "Updated_Date", "IsDeleted"}},
      {"PXQSponsorModel", Blank<PXQSponsorModel>(),
       {"Id", "Name", "Created_By", "Created_Date", "Updated_By", "Updated_Date", "IsDeleted"}},
      {"GeographyModel", Blank<GeographyModel>(),
       {"ID", "Country", "Country_Abbreviation", "Region", "Region_Abbreviation", "Region_Cluster", "Enable"}},
      // Access control.
      {"AccessibilityModel", Blank<AccessibilityModel>(),
       {"ID", "RoleID", "AccessID", "Title", "Url", "ParentID", "AllowStatus", "IsLandingPage", "Global", "Region",
        "Country", "Segment", "ProductAssignment"}},
      {"AccessibilityValueModel", Blank<AccessibilityValueModel>(),
       {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Upload"}},
      {"ActionModel", Blank<ActionModel>(), {"Id", "App", "Modules", "Name"}},
      {"LogModel", Blank<LogModel>(),
       {"Id", "UserID", "FullName", "FirstName", "LastName", "Country", "CountryCode", "Group", "GroupDescription",
        "Module", "Do", "WhatChanged", "OldValue", "NewValue", "DateAccess", "SessionID", "LoginTime", "ExpiredTime",
        "SourceType", "Sources", "RequestURI", "IPAddress"}},
      {"UserAuditTrailModel", Blank<UserAuditTrailModel>(),
       {"Id", "UserID", "Group", "SessionID", "ActionTime", "TypeOfChange", "UserIDChanged", "FieldChanged",
        "OldValue", "NewValue", "Application"}},
      {"MasterUserModel", Blank<MasterUserModel>(), {"Loginid", "Fullname", "Groups"}},
      {"GPDNotificationModel", Blank<GPDNotificationModel>(),
       {"Id", "SenderPSID", "ReceiverPSID", "SendingDate_DB", "DashboardReport_ID", "URL", "Name", "IsRead_DB",
        "Message", "NotificationType", "Event"}},
      // Initiatives.
      {"InitiativeModel", Blank<InitiativeModel>(),
       Join({{"Id", "InitiativeID"}, kInitiativeCore, {"Milestones"}, kInitiativeTracking,
             {"StandAlone", "InitiativePilar", "TechnologyOptions", "AnnualizedFinancialBenefit", "InScope",
              "OutofScope", "BenefitStatement"}})},
      {"InitiativeExcelCBModel", Blank<InitiativeExcelCBModel>(),
       Join({{"Id", "InitiativeID"}, kInitiativeCore, {"Milestones", "MilestonesComplete", "MilestonesOnGoing"},
             kInitiativeTracking,
             {"StandAlone", "AnnualizedFinancialBenefit", "InitiativePilar", "TechnologyOptions", "InScope",
              "OutofScope", "BenefitStatement"}})},
      {"InitiativeExcelStagingModel", Blank<InitiativeExcelStagingModel>(),
       Join({{"Id"}, kInitiativeCore, {"Milestones", "MilestonesComplete", "MilestonesOnGoing"}, kInitiativeTracking,
             {"StandAlone", "AnnualizedFinancialBenefit", "InitiativePilar", "TechnologyOptions", "InScope",
              "OutofScope", "BenefitStatement"}})},
      {"InitiativePopUpModel", Blank<InitiativePopUpModel>(),
       Join({{"Id", "InitiativeID"}, kInitiativeCore, {"MilestonesComplete", "MilestonesOnGoing"}, kInitiativeTracking})},
      {"InitiativeMasterLiveModel", Blank<InitiativeMasterLiveModel>(),
       {"_id", "InitiativeID", "LifeCycleId", "SCCategory", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5",
        "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "KeyMetrics", "Sponsor", "Stakeholder", "StakeholderID", "FiveShifts",
        "IsInitiativeTracked", "MetricBenchmark", "AdoptionScoreDenomination", "UsefulResources",
        "AnnualizedFinancialBenefit", "InitiativePilar", "TechnologyOptions", "InScope", "OutofScope",
        "BenefitStatement"}},
      {"Milestone", Blank<Milestone>(),
       {"Name", "StartDate", "EndDate", "RevisedEndDate", "Region", "Country", "Completed", "CompletedDate", "Status",
        "Type", "ProgressCompletion", "RAG", "StatusComment", "IsScorecardDeliverable", "Owner", "OwnerID",
        "PlannedCost", "RevisedEndDateReasonChange", "FiveShift", "Seq"}},
      {"MilestoneExcel", Blank<MilestoneExcel>(), {"ProjectID", "ProjectDescription", "DataMilestones"}},
      {"KeyMetric", Blank<KeyMetric>(), {"BMId", "Name", "DirectIndirect", "SCYear"}},
      {"RiskIssue", Blank<RiskIssue>(),
       {"_id", "Name", "Description", "Symptoms", "Priority", "Status", "Probability", "Category", "Impact",
        "TargetResolution"}},
      {"Comment", Blank<Comment>(), {"Id", "Username", "DateInput", "Comment", "Updated_Date", "Updated_By"}},
      {"Attachment", Blank<Attachment>(), {"Id", "FileName", "Description", "Updated_Date", "Updated_By"}},
      {"AnualizedAttribute", Blank<AnualizedAttribute>(), {"Id", "AnnualizedFinancialBenefitValue", "BenefitCategory"}},
      {"LogCommentModel", Blank<LogCommentModel>(), {"Id", "IdInitiative", "Comment", "Action"}},
      {"InscopeModel", Blank<InscopeModel>(), {"_id"}},
      // Extract rows.
      {"RawCoreExtractModel", Blank<RawCoreExtractModel>(),
       {"_id", "ProgramID", "ProjectID", "SCCategory", "App", "LifeCycleId", "TechnologyLead", "TechnologyLeadArray",
        "TechnologyLeadID", "Stakeholder", "StakeholderID", "ProgramName", "ProjectName", "StartDate", "FinishDate",
        "ProjectDescription", "ProjectManager", "ProjectManagerID", "AccountableExecutive", "AccountableExecutiveID",
        "PlannedCost", "DisplayProgress", "ProblemStatement", "ProjectDriver", "ProjectDriverMulti", "Type",
        "CBLedInitiatives", "Sponsor", "InScope"}},
      {"ImpactedCountryRawModel", Blank<ImpactedCountryRawModel>(),
       {"_id", "ProgramID", "ProjectID", "Country", "Region", "App"}},
      {"MilestoneRawModel", Blank<MilestoneRawModel>(),
       {"_id", "App", "ProgramID", "ProjectID", "ProjectDescription", "Name", "StartDate", "EndDate", "Region",
        "Country", "Completed", "CompletedDate", "Status", "Type", "ProgressCompletion", "RAG", "StatusComment",
        "Owner", "OwnerID", "PlannedCost", "RevisedEndDateReasonChange", "Seq"}},
      {"RiskRawModel", Blank<RiskRawModel>(),
       {"_id", "ProgramID", "ProjectID", "ProjectDescription", "Name", "Description", "Symptoms", "Priority", "Status",
        "Probability", "Category", "Impact", "TargetResolution", "App"}},
      {"RiskNewModel", Blank<RiskNewModel>(), {"ProgramID", "ProjectID", "ProjectDescription", "Details"}},
      {"InitiativeMasterGenerateModel", Blank<InitiativeMasterGenerateModel>(),
       {"_id", "ProgramID", "SCCategory", "App", "LifeCycleId", "TechnologyLead", "TechnologyLeadID", "Stakeholder",
        "StakeholderID"}},
      {"MasterCountryExcelModel", Blank<MasterCountryExcelModel>(), {"_id", "App", "Type", "Oldval", "Newval", "Region"}},
      {"LogSchedulerModel", Blank<LogSchedulerModel>(), {"_id", "SystemLog", "SystemLogStr"}},
      {"LogUserViewModel", Blank<LogUserViewModel>(), {"_id", "UserLog", "UserLogStr"}},
      // Scorecard.
      {"BusinessDriverL1Model", Blank<BusinessDriverL1Model>(),
       {"Id", "Idx", "Name", "Description", "UpdatedBy", "UpdatedDate", "BusinessMetric", "Seq"}},
      {"BusinessMetric", Blank<BusinessMetric>(),
       {"Id", "DataPoint", "DecimalFormat", "MetricType", "BDId", "Description", "ValueType", "MetricDirection", "Type",
        "TargetPeriod", "TargetPeriodStr", "TargetValue", "BaseLinePeriod", "BaseLinePeriodStr", "BaseLineValue",
        "CurrentPeriod", "CurrentPeriodStr", "CurrentValue", "CurrentYTDValue", "CurrentYTDValueVsBudget",
        "ToTargetYTD", "Display", "ChainId", "ChainName", "ChainYear", "NABaseline", "NAActual", "NATarget", "NABudget",
        "NAToTargetYTD", "RegionalData", "CountryData", "ActualData", "MetricFiles", "OrderIndex", "PreviousValue",
        "UpdatedDate", "BaseLineValueStr", "TargetValueStr", "CurrentYTDValueStr", "CurrentValueStr", "Weightage"}},
      {"MetricPartialData", Blank<MetricPartialData>(),
       {"Name", "Baseline", "CurrentYTDValue", "CurrentYTDValueVsBudget", "ToTargetYTD", "Target", "NABaseline",
        "NAActual", "NABudget", "NATarget", "NAToTargetYTD", "Rag", "BaselineStr", "TargetStr", "CurrentYTDValueStr",
        "CurrentValueStr"}},
      {"ActualValue", Blank<ActualValue>(), {"Period", "PeriodStr", "Value", "Flag"}},
      {"MetricFile", Blank<MetricFile>(), {"FileName", "OriginalFileName", "MonthYear", "UploadedAt", "UploaderName"}},
      {"SummaryBusinessDriverModel", Blank<SummaryBusinessDriverModel>(),
       {"Id", "Idx", "Name", "Seq", "Type", "Completion", "BusinessMetrics", "Parentid", "Parentname", "Category",
        "SeqParent"}},
      {"UISummaryInitiative", Blank<UISummaryInitiative>(), {"Id", "Sources"}},
      {"UISummaryInitiative_Sources", Blank<UISummaryInitiative_Sources>(), {"Id", "Idx", "Name", "Seq", "Initiatives"}},
      // Metric values.
      {"BusinessMetricsDataModel", Blank<BusinessMetricsDataModel>(), kMetricValue},
      {"BusinessMetricsDataTempModel", Blank<BusinessMetricsDataTempModel>(), kMetricValue},
      {"BusinessMetricsNotificationModel", Blank<BusinessMetricsNotificationModel>(),
       {"Id", "BMId", "BMName", "BMData", "Period", "Type", "Updated_Date", "Source", "Updated_By", "HasOpen_By"}},
      {"ScorecardPeriod", Blank<ScorecardPeriod>(), {"Id", "Year", "Country", "BMId", "Actual_Data", "Period"}},
      {"ScorecardActual", Blank<ScorecardActual>(), {"Period", "PeriodStr", "Value"}},
      // Agenda, adoption, tasks, action items.
      {"SharedAgendaModel", Blank<SharedAgendaModel>(),
       {"Id", "Name", "RAG", "Leads", "CreatedDate", "CreatedBy", "UpdatedDate", "UpdatedBy", "SCId", "SCName", "BDId",
        "BusinessDriverName", "Seq", "IsDeleted"}},
      {"MilestoneValueModel", Blank<MilestoneValueModel>(),
       Join({{"_id", "InitiativeId", "MetricId", "MetricName", "Denomination", "Description", "ActualValue",
              "TotalValue", "RAGValue", "Country", "CountryCode", "Year"},
             Months(""), Months("NA"), Months("Total"), Months("NATotal"), Months("RAG"),
             {"LatestRAG", "PeriodRAG", "Created_By", "Created_Date", "Updated_By", "Updated_Date"}})},
      {"TaskModel", Blank<TaskModel>(),
       {"Id", "Name", "Owner", "Statement", "Description", "DateCreated", "DateUpdated", "LifeCycleId",
        "BusinessDriverId", "TaskType", "SCCategory", "IsGlobal", "Region", "Country"}},
      {"ActionitemsModel", Blank<ActionitemsModel>(),
       {"_id", "ActionId", "Action", "RelatedInitiativeScorecardMetric", "Owner", "Status", "Updated_Date",
        "Updated_By"}},
      // Dashboard.
      {"FiltersModel", Blank<FiltersModel>(),
       {"_id", "Name", "StartDate", "EndDate", "Region", "Country", "InitiativeCategory", "Segment",
        "ProductAssignment", "Functions", "PrincipleRisk", "ConductTheme", "ConductSubtype", "InitiativeType", "AE",
        "PM", "AEPM", "FiveShifts", "ProjectStatus", "Impact", "DisplayProgress", "Calendar", "Type",
        "InitiativePilar", "Remaining", "YTDComplete", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8",
        "Tag9", "Tag10", "Updated_Date", "Updated_By", "IsDefault", "Founded"}},
      {"ImpactList", Blank<ImpactList>(), {"Low", "Medium", "High"}},
      {"DisplayProgressList", Blank<DisplayProgressList>(), {"Red", "Green", "Amber", "Grey"}},
      {"ImageDashboardModel", Blank<ImageDashboardModel>(),
       {"_id", "FileName", "AssignedTo", "IsActive", "FileType", "Updated_Date", "Updated_By"}},
  };
}

// Compares whole vectors, so a missing key, an extra one, a changed spelling and two swapped
// neighbours each fail. The check is an EXPECT, so the loop goes on after a mismatch and one run
// names each record that differs.
TEST(RecordJson, KeysInDeclarationOrder) {
  for (const auto& c : Cases()) EXPECT_EQ(JsonKeys(c.make()), c.keys) << c.type;
}

// The counts guard against an error made on both sides: a field dropped from a record and from its
// key list together would pass the test above but not this one.
TEST(RecordJson, FieldCountsOfTheLongRecords) {
  // The sum is 2 id keys, 70 core keys, 1 for the milestones, 21 tracking keys and 7 at the end,
  // which makes 101.
  EXPECT_EQ(JsonKeys(duvev::InitiativeModel{}).size(), 101u);
  EXPECT_EQ(JsonKeys(duvev::InitiativeMasterLiveModel{}).size(), 30u);
  // The sum is 12 leading keys, 5 runs of 12 months and 6 closing keys, which makes 78.
  EXPECT_EQ(JsonKeys(duvev::MilestoneValueModel{}).size(), 78u);
  EXPECT_EQ(JsonKeys(duvev::FiltersModel{}).size(), 40u);
  EXPECT_EQ(JsonKeys(duvev::BusinessMetricsDataModel{}).size(), 38u);
}

// The type text is the package name "duvev", a dot and the record name, with no C++ "::" in it.
// Code that tells values apart by this text depends on the exact form, so renaming a record or its
// namespace must not change it unnoticed.
TEST(RecordJson, TypeTextsNameThePackage) {
  EXPECT_EQ(toolkit::Value(duvev::InitiativeModel{}).TypeName(), "duvev.InitiativeModel");
  EXPECT_EQ(toolkit::Value(duvev::ConfigListExtended{}).TypeName(), "duvev.ConfigListExtended");
}

// The two kinds of id take different JSON forms: an ObjectId becomes a quoted text of 24 hex
// digits, an integer id a bare number. A reader that expects one form can't take the other.
TEST(RecordJson, ObjectIdsAreHexTextsAndIntegerIdsNumbers) {
  duvev::ApplicationModel a;
  // ASSERT ends the test when the text can't be parsed, because the comparison below would then
  // say nothing about the JSON form.
  ASSERT_TRUE(toolkit::ObjectId::FromHex("5b0c9a0e1d41c83c4c2b7a10", &a.ID));
  EXPECT_EQ(duvev_test::JsonTree(a).GetString("ID"), "5b0c9a0e1d41c83c4c2b7a10");
  duvev::BusinessDriverL1Model c;
  c.Id = 7;
  // The pattern starts at the brace and ends at the comma, so it fixes three things: "Id" is the
  // first key, 7 has no quotes, and no further digit follows it.
  EXPECT_NE(toolkit::Jsonify(c).find("{\"Id\":7,"), std::string::npos) << toolkit::Jsonify(c);
}

// Text and Value stand at the same level as Alias and must not be wrapped in an object of their
// own. The whole text is compared, so the order counts too, and the three fields left unset must
// appear as "" instead of being left out.
TEST(RecordJson, ExtendedOptionWritesItsTextAndValueBesideAlias) {
  duvev::ConfigListExtended o;
  o.Text = "High";
  o.Value = "H";
  o.Alias = "Hi";
  o.Color = "red";
  EXPECT_EQ(toolkit::Jsonify(o),
            R"({"Text":"High","Value":"H","Alias":"Hi","Color":"red","Icon":"","DisplayOption":"","Description":""})");
}

// Type is a map with free keys, unlike the records with their fixed key lists. It is read back
// from the JSON tree, so the test sees what was written and not the member itself.
TEST(RecordJson, FilterTypeIsAMapOfTruthValues) {
  duvev::FiltersModel f;
  f.Type = {{"KeyEnablers", true}, {"SupportingEnablers", false}};
  toolkit::M type = duvev_test::JsonTree(f).Get("Type").AsM();
  // A nil map has no entries to look up, so the test stops here if Type did not come back as a
  // map.
  ASSERT_FALSE(type.IsNil());
  EXPECT_TRUE(type.Get("KeyEnablers").Bool());
  // An entry holding false must still be written. Has asks for the presence of the key, which a
  // look at its truth value could not tell apart from a missing entry.
  EXPECT_TRUE(type.Has("SupportingEnablers"));
}

// Value can hold a number, a text or nothing, and each must keep its kind: 12.5 without quotes,
// "N/A" with quotes, and an empty toolkit::Value as null. Turning them all into numbers or texts
// on the way would lose that difference.
TEST(RecordJson, ScorecardActualKeepsAnyValue) {
  duvev::ScorecardPeriod p;
  // The first member, Period, is left at its default with empty braces. The search texts begin at
  // "PeriodStr", so the test does not depend on how an unset time is written.
  p.Actual_Data = {duvev::ScorecardActual{{}, "201801", toolkit::Value(12.5)},
                   duvev::ScorecardActual{{}, "201802", toolkit::Value("N/A")},
                   duvev::ScorecardActual{{}, "201803", toolkit::Value()}};
  std::string json = toolkit::Jsonify(p);
  // The closing brace in the pattern shows that 12.5 is the complete number and that Value is the
  // last key of the entry. Without it, 12.50 or 12.51 would match as well.
  EXPECT_NE(json.find(R"("PeriodStr":"201801","Value":12.5})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("PeriodStr":"201802","Value":"N/A"})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("PeriodStr":"201803","Value":null})"), std::string::npos) << json;
}

// The three states of a list: null, empty, filled.
TEST(NullableList, StatesInJson) {
  // One list is taken through the states in turn, so the order of the steps matters: null at
  // first, empty after MakeEmptyList, filled after push_back, and null again after Clear.
  duvev::PageContent p;
  EXPECT_TRUE(p.Modules.IsNull());
  EXPECT_NE(toolkit::Jsonify(p).find(R"("Modules":null)"), std::string::npos);
  // Changes null to a list without entries. The size is 0 in both states, so code that must tell
  // them apart has to ask IsNull, not empty or size.
  p.Modules.MakeEmptyList();
  EXPECT_FALSE(p.Modules.IsNull());
  EXPECT_NE(toolkit::Jsonify(p).find(R"("Modules":[])"), std::string::npos);
  p.Modules.push_back({"M001", "Dashboard"});
  EXPECT_NE(toolkit::Jsonify(p).find(R"("Modules":[{"ID":"M001","Name":"Dashboard"}])"), std::string::npos);
  // Clear goes back to null, not to the empty list, which differs from clear on a std::vector.
  // Code that empties a list and still wants "[]" in the JSON needs MakeEmptyList instead.
  p.Modules.Clear();
  EXPECT_TRUE(p.Modules.IsNull());
}

// Covers the ways to fill a list without MakeEmptyList. What counts is that a value was given, not
// that it has entries: an empty std::vector makes an empty list, which is written as "[]", while a
// list that was never given anything stays null.
TEST(NullableList, FilledFromAVectorOrEntriesIsAList) {
  duvev::NullableList<std::string> fromVector = std::vector<std::string>{};
  EXPECT_FALSE(fromVector.IsNull());
  duvev::NullableList<std::string> filled{"a", "b"};
  EXPECT_EQ(filled.size(), 2u);
  duvev::NullableList<std::string> grown;
  // Starting from null, the first push_back makes it a list, so callers need no preparing call
  // before they add entries.
  grown.push_back("x");
  EXPECT_FALSE(grown.IsNull());
  // The list is wrapped in a toolkit::Value by hand, which shows that it also converts on its own
  // and not just as a field of a record.
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(grown)), R"(["x"])");
  const std::vector<std::string>& plain = filled;  // usable wherever a std::vector is asked for
  // The entries keep the order in which they were given, so the last one is "b".
  EXPECT_EQ(plain.back(), "b");
}

}  // namespace
