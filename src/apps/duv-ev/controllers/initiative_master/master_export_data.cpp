// What the initiative master workbook export reads before it writes: the scoped initiatives, the
// application's configuration, its roles and users, the reference tables as id-to-name maps and the
// headings of the linked key metrics.
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/master_export.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"

namespace duvev::controllers {

namespace {

// The route accepts exactly these spellings. A kind added here also needs its name in the refusal
// text of GetDataExportXLS, and in the type test at the end of GatherMasterExport if it shows key
// metric headings.
const char* const kMasterXlsKinds[] = {"UI", "MILESTONES", "INITIATIVEMILESTONES", "METRICS", "RISKISSUE"};

// The options of a configuration entry, value -> text.
void MasterXlsOptions(const ConfigGeneralModel& entry, MasterTextMap* out) {
  // Adds to the map without clearing it, so when a value occurs twice the later text replaces the
  // earlier one.
  for (const auto& o : entry.List) (*out)[o.Value] = o.Text;
}

// A failure answered as a "NOK" Result, or as a ResultInfo with IsError.
MasterExportGathered MasterXlsNok(const std::string& text) {
  // Starts from a fresh result instead of the half-filled one in GatherMasterExport, so a failed
  // gathering hands back no partial data. Callers have to test Failed before they use Data.
  MasterExportGathered g;
  g.Failed = true;
  g.Answer = NokResult(text);
  return g;
}
MasterExportGathered MasterXlsErrorInfo(const BaseController& base, const std::string& text) {
  MasterExportGathered g;
  g.Failed = true;
  g.Answer = toolkit::Value(base.ErrorResultInfo(text));
  return g;
}

// The id-to-name maps are keyed by this hex text, so a lookup has to use the same form of the id.
std::string MasterXlsHex(const toolkit::ObjectId& id) { return id.Hex(); }

}  // namespace

// The comparison is exact, letter case included: "METRICS" passes, "metrics" and an empty type do
// not.
bool IsMasterExportKind(const std::string& type) {
  for (const char* k : kMasterXlsKinds)
    if (type == k) return true;
  return false;
}

// A code that is not configured counts as off, the same as one that is configured but disabled.
bool MasterExportData::On(const std::string& code) const {
  auto it = configSummary.find(code);
  return it != configSummary.end() && it->second;
}

// Tells whether a code or any of its "_" variants is configured, whatever its enabled flag says;
// On answers for the flag. The map is sorted, so every key beginning with the family text lies in
// one run starting at lower_bound.
bool MasterExportData::Sets(const std::string& family) const {
  for (auto it = configSummary.lower_bound(family); it != configSummary.end(); ++it) {
    // The underscore keeps longer codes apart: for "CF1", the keys "CF1" and "CF1_2" match but
    // "CF10" does not.
    if (it->first == family || it->first.rfind(family + "_", 0) == 0) return true;
    // A key such as "CF10" still begins with "CF1", so the scan goes on past it; "CF10" sorts
    // before "CF1_2", and stopping there would miss the variant. The first key without the prefix
    // ends the run.
    if (it->first.rfind(family, 0) != 0) break;
  }
  return false;
}

// An unknown code gives an empty text, which a caller cannot tell from a label configured as
// empty.
std::string MasterExportData::Label(const std::string& code) const {
  auto it = configSummaryLabel.find(code);
  return it == configSummaryLabel.end() ? std::string() : it->second;
}

toolkit::Time MasterExportThreshold() { return toolkit::Time::Date(2001, 1, 1).UTC(); }

// The projection for the initiative query in GatherMasterExport. A field that a column or a later
// step reads has to be listed here; KeyMetrics, for one, supplies the years for the headings. The
// list is built once, on the first call, and shared by reference afterwards.
const std::vector<std::string>& MasterExportFields() {
  static const std::vector<std::string> fields = {
      "_id", "InvestmentId", "InitiativeID", "TrackingID", "ProjectName", "StartDate", "FinishDate", "RevisedEndDate",
      "RevisedEndDateReasonChange", "ProjectManager", "Milestones", "RAGComment", "AccountableExecutive",
      "TechnologyLead", "Stakeholder", "ProblemStatement", "ProgramDescription", "ProgressCompletion", "PlannedCost",
      "IsGlobal", "Region", "Country", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
      "Tag8", "Tag9", "Tag10", "SCCategory", "ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget",
      "ClientExperienceCurrent", "ClientExperienceTarget", "OperationalImprovementCurrent",
      "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget", "TurnAroundTimeCurrent",
      "TurnAroundTimeTarget", "LifeCycleId", "BusinessDriverId", "KeyMetrics", "UsefulResources", "MetricBenchmark",
      "IsInitiativeTracked", "FiveShifts", "ProjectClassification", "ProjectDriver", "Sponsor",
      "AdoptionScoreDenomination", "DisplayProgress", "type", "ProductAssignment", "Functions", "PrincipleRisk",
      "FunctionalOwner", "RiskSubtype", "ConductTheme", "ConductSubtype", "InitiativeCategory",
      "InitiativeSubCategory", "MapCriticalityRating", "MapSource", "ProjectDescription", "Segment", "SubSegment",
      "SetAsComplete", "CommentList", "RiskIssues", "updated_by", "updated_date", "created_by"};
  return fields;
}

// Puts the access conditions first and adds the grid's own filter, so a request can narrow what
// the user may see but not replace it. The caller joins the entries of Where with And.
MasterExportQuery MasterExportConditions(const MasterExportScope& scope) {
  MasterExportQuery q;
  q.Where = MasterScopeConditions(scope.Access, scope.Login, scope.FullName, scope.Region, scope.Country);
  GridConditions grid = InitiativeMasterController::GridRequestConditions(scope.Body);
  q.Refused = grid.Refused;
  q.WrongKind = grid.WrongKind;
  // On this return Where holds the access conditions alone, without the requested filter. The
  // caller therefore has to look at WrongKind and Refused before running a query from it.
  if (grid.Failed()) return q;
  if (grid.Filter) q.Where.push_back(grid.Filter);
  q.Sort = std::move(grid.Sort);
  return q;
}

// Reads in order: application, initiatives, roles and users, configuration, reference tables, key
// metric headings. The first failed read ends the gathering with an answer in place of the data.
// Some failures come back as a "NOK" Result and others as a ResultInfo, so moving a read between
// the two helpers changes the shape the client receives.
MasterExportGathered GatherMasterExport(const InitiativeMasterController& controller, const dalven::ConnectionPtr& app,
                                        const dalven::ConnectionPtr& acl, const MasterExportScope& scope) {
  const BaseController& base = *controller.Base;
  MasterExportGathered out;
  MasterExportData& d = out.Data;

  // The application record.
  toolkit::ObjectId appOID;
  // An id of any length other than 24 characters is turned away before it is parsed or any query
  // runs.
  if (scope.AppID.size() != 24 || !toolkit::ObjectId::FromHex(scope.AppID, &appOID))
    return MasterXlsNok("The page key names no application");
  std::vector<ApplicationModel> apps;
  if (auto err = ReadAll(app->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", toolkit::Value(appOID))), &apps))
    return MasterXlsErrorInfo(base, err.Text());
  if (apps.empty()) return MasterXlsNok("The application " + scope.AppID + " is not configured");
  // A reference into apps, which has to stay alive and unchanged until the configuration maps are
  // filled further down.
  const ApplicationModel& application = apps.front();

  // The initiatives in scope.
  MasterExportQuery cond = MasterExportConditions(scope);
  // Tested before Refused because this case carries no answer text: both flags are set, Answer
  // stays unset, and the route replies with an empty value.
  if (cond.WrongKind) {
    out.Failed = out.WrongKind = true;
    return out;
  }
  if (!cond.Refused.empty()) return MasterXlsNok(cond.Refused);
  auto q = app->NewQuery()->From(base.AppTableName(scope.Key, "Initiative"))->Select(MasterExportFields());
  // And is built only when there is something to join; with no conditions the query runs without a
  // filter.
  if (!cond.Where.empty()) q->Where(dalven::And(cond.Where));
  if (!cond.Sort.empty()) q->Order(cond.Sort);
  if (auto err = ReadAll(q, &d.Rows)) return MasterXlsNok(err.Text());

  // Roles and users of the application.
  auto [groups, gerr] = FetchAll(acl->NewQuery()
                                     ->From("acl_groups")
                                     ->Select("_id", "id", "title")
                                     ->Where(dalven::Eq("applications", toolkit::Value(base.CreateAppName(scope.AppID)))));
  if (gerr) return MasterXlsErrorInfo(base, gerr.Text());
  for (const auto& g : groups) {
    const std::string title = g.GetString("title");
    // The title is stored under both identifiers, so a user's group entry resolves whichever of
    // the two it holds. Empty identifiers are skipped so that they do not create an entry under an
    // empty key.
    if (!g.GetString("_id").empty()) d.get_groupname[g.GetString("_id")] = title;
    if (!g.GetString("id").empty()) d.get_groupname[g.GetString("id")] = title;
  }
  auto [users, uerr] = FetchAll(acl->NewQuery()
                                    ->From("acl_users")
                                    ->Select("loginid", "fullname", "groups")
                                    ->Where(dalven::Startwith("groups", "SS_APP_" + scope.AppID + "_")));
  if (uerr) return MasterXlsNok(uerr.Text());
  for (const auto& u : users) {
    const std::string login = u.GetString("loginid");
    d.userFullNames[login] = u.GetString("fullname");
    toolkit::Value gl = u.Get("groups").Deref();
    // The list checks have to come before front(), which needs at least one element. Only the
    // first group decides the role: a user whose first group is not among the groups read above
    // gets a full name but no userRoles entry.
    if (gl.IsList() && !gl.IsNil() && !gl.Items().empty() && gl.Items().front().IsString()) {
      auto t = d.get_groupname.find(gl.Items().front().Str());
      if (t != d.get_groupname.end()) d.userRoles[login] = t->second;
    }
  }

  // Configuration maps.
  for (const auto& f : application.ConfigSummaryFields) {
    // Disabled fields are stored too, which is what lets Sets see a configured code that On
    // reports as off.
    d.configSummary[f.ID] = f.Enable;
    d.configSummaryLabel[f.ID] = f.Name;
    d.configSummaryValue[f.ID] = f.Value;
    // Only these two summary fields have their options kept; the options of CF17 come from the
    // filter list below.
    if (f.ID == "CF19") MasterXlsOptions(f, &d.configSummaryCF19);
    if (f.ID == "CF43") MasterXlsOptions(f, &d.configSummaryCF43);
  }
  for (const auto& f : application.ConfigFilters)
    if (f.ID == "CF17") MasterXlsOptions(f, &d.configFiltersCF17);
  d.Tags.assign(application.InitiativeTags.begin(), application.InitiativeTags.end());

  // Reference maps, each table read once.
  auto table = [&](const char* name) { return base.AppTableName(scope.Key, name); };
  {
    std::vector<BusinessDriverL1Model> rows;
    if (auto err = ReadAll(app->NewQuery()->From(base.SCTableName(scope.SCYear, scope.Key, "BusinessDriverL1"))->Select("idx", "name"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) d.ScorecardCategoryList[r.Idx] = r.Name;
  }
  {
    std::vector<ApiLifeCycleModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("MasterLifeCycle"))->Select("Id", "Name"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) d.LifecycleList[r.LifeCycleId] = r.Name;
  }
  {
    std::vector<SummaryBusinessDriverModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(base.SCTableName(scope.SCYear, scope.Key, "SummaryBusinessDriver"))->Select("Id", "Name"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) d.SBDList[r.Idx] = r.Name;
  }
  {
    std::vector<ProductAssignmentModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("ss_product_assignment"))->Select("_id", "name"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) d.ProductAssignmentList[MasterXlsHex(r.ID)] = r.Name;
  }
  {
    std::vector<FunctionsModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("ss_functions"))->Select("_id", "name"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) d.FunctionsList[MasterXlsHex(r.ID)] = r.Name;
  }
  {
    std::vector<PrincipleRiskModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("PrincipleRisk"))->Select("_id", "name", "risksubtype"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) {
      d.principleRiskList[MasterXlsHex(r.Id)] = r.Name;
      // Subtypes of all parents go into one flat map, so a subtype is found by its own id without
      // knowing its parent. The conduct, category and segment blocks below do the same.
      for (const auto& s : r.RiskSubtype) d.riskSubtypeList[MasterXlsHex(s.ID)] = s.Name;
    }
  }
  {
    std::vector<ConductThemeModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("ConductTheme"))->Select("_id", "name", "subtype"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) {
      d.conductThemeList[MasterXlsHex(r.Id)] = r.Name;
      for (const auto& s : r.ConductSubtype) d.conductSubtypeList[MasterXlsHex(s.Id)] = s.Name;
    }
  }
  {
    std::vector<InitiativeCategoryModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("InitiativeCategory"))->Select("_id", "name", "subcategory"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) {
      d.initiativeCategoryList[MasterXlsHex(r.ID)] = r.Name;
      for (const auto& s : r.InitiativeSubCategory) d.initiativeSubCategoryList[MasterXlsHex(s.ID)] = s.Name;
    }
  }
  {
    std::vector<SegmentModel> rows;
    if (auto err = ReadAll(app->NewQuery()->From(table("ss_segment"))->Select("_id", "name", "subsegment"), &rows))
      return MasterXlsNok(err.Text());
    for (const auto& r : rows) {
      d.segmentList[MasterXlsHex(r.ID)] = r.Name;
      for (const auto& s : r.SubSegment) d.subsegmentList[MasterXlsHex(s.ID)] = s.Name;
    }
  }

  // The headings of the key metrics, from every year the links name (a year that cannot be read adds
  // nothing).
  if (scope.Type == "METRICS" || scope.Type == "INITIATIVEMILESTONES") {
    // The set asks for each year once: links to 2020, 2019 and 2020 give two calls, 2019 and then
    // 2020, both handed the same map. For the other kinds of export this map is left unfilled.
    std::set<int64_t> years;
    for (const auto& r : d.Rows)
      for (const auto& km : r.KeyMetrics) years.insert(km.SCYear);
    for (int64_t year : years)
      controller.getDataSummaryBusinessDriverL1Sources(d.getDataSummaryBusinessDriverL1, scope.AppID, "BusinessDriverL1", year);
  }
  return out;
}

}  // namespace duvev::controllers
