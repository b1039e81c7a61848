// The dashboard's initiative panel (/rud-ev/dashboard/getpaneldata): the initiatives of the posted
// DashboardFilter (with the 47 fields the page reads), the ids of those the user owns, the tasks, the
// driver summary with the metric values of the chosen scope and the reference lists, in one object.
//
// The panel only reads. Initiatives whose ClarityId is "undefined" are left out of its lists (the
// initiative master is where they can be removed). A user with neither Read nor Owned on
// "RBINITIATIVE" in any scope sees no initiative. The value rows of the listed metrics are read in one
// query (grouped here by metric, latest period first); a failed read zeroes every listed metric's values
// as a failed per-metric read zeroes one.
#include <iostream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kPanelInitiatives = "Initiative";

// A read with its conditions joined (every record without).
dalven::QueryPtr PanelRead(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q->Where(dalven::And(where));
  return q;
}

// The metrics' value rows of the scope in one read, grouped by metric id, latest period first; false
// when the read failed.
bool ReadScopeRows(const dalven::ConnectionPtr& conn, const std::vector<SummaryBusinessDriverModel>& drivers,
                   const dashboard::MetricScope& scope,
                   std::unordered_map<std::string, std::vector<BusinessMetricsDataModel>>* byMetric) {
  List ids;
  for (const auto& d : drivers)
    for (const auto& m : d.BusinessMetrics) ids.push_back(Value(m.Id));
  if (ids.empty()) return true;
  dalven::Filters where{dalven::InList("bmid", ids)};
  for (auto& f : dashboard::ScopeConditions(scope)) where.push_back(std::move(f));
  std::vector<BusinessMetricsDataModel> rows;
  if (appshared::ReadAllInParallel(conn->NewQuery()->From("BusinessMetricsData")->Where(where)->Order({"-period"}), &rows))
    return false;
  for (auto& r : rows) (*byMetric)[r.BMId].push_back(std::move(r));
  return true;
}

void AddHexId(const M& r, List* out) {
  const Value* id = r.Find("_id");
  if (id && id->GetSpecial() == toolkit::Special::ObjectId) out->push_back(Value(id->AsObjectId().Hex()));
}

List PanelMapsValue(std::vector<M>&& rows) {
  List out;
  out.reserve(rows.size());
  for (M& r : rows) out.push_back(Value(std::move(r)));
  return out;
}

}  // namespace

toolkit::Value DashboardController::GetPanelData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    Value refusal;
    if (!AdmitDashboardRead(k, &refusal)) return refusal;
    auto fail = [&](const toolkit::Error& err) { return Value(Base->ErrorResultInfo(err.Text())); };

    const M access = Base->GetAccess(k, "RBINITIATIVE");
    if (access.IsNil()) return Value(Base->ErrorResultInfo("The rights of RBINITIATIVE cannot be read"));
    dashboard::PanelContext context;
    // Only the three scopes are the panel's (the record's id travels in a form of its own).
    const M scopes{{"Global", access.Get("Global")}, {"Region", access.Get("Region")}, {"Country", access.Get("Country")}};
    if (auto err = toolkit::MtoStruct(scopes, &context.Rights)) return fail(err);
    context.UserCountry = Base->GetSessionText(k, "country");

    DashboardFilter f;
    if (auto err = k.GetPayload(&f)) return fail(err);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return fail(cerr ? cerr : toolkit::Error("No connection"));
    appshared::ConnectionCloser closer(conn);

    auto [lifeCycles, lerr] = appshared::FetchAll(conn->NewQuery()->From("MasterLifeCycle")->Order({"Seq"}));
    if (lerr) return fail(lerr);

    dalven::Filters driverWhere;
    if (f.IsBE != f.IsBP)
      driverWhere.push_back(dalven::Eq("category", Value(f.IsBE ? "Business Enablement" : "Business Protection")));
    std::vector<SummaryBusinessDriverModel> drivers;
    if (auto err = appshared::ReadAll(PanelRead(conn, "SummaryBusinessDriver", driverWhere)->Order({"Seq"}), &drivers))
      return fail(err);

    std::unordered_map<std::string, std::vector<BusinessMetricsDataModel>> byMetric;
    const bool valuesRead = ReadScopeRows(conn, drivers, dashboard::ScopeOf(f), &byMetric);
    static const std::vector<BusinessMetricsDataModel> kNoRows;
    for (auto& d : drivers)
      for (auto& m : d.BusinessMetrics) {
        auto at = byMetric.find(m.Id);
        dashboard::RefreshMetric(m, !valuesRead ? nullptr : at == byMetric.end() ? &kNoRows : &at->second);
      }

    if (!f.Region.empty()) {
      List regions;
      for (const Value& v : f.Region)
        if (v.IsString()) regions.push_back(v);
      auto [rows, rerr] = appshared::FetchAll(
          conn->NewQuery()->From("Region")->Select({"Country"})->Where(dalven::InList("Major_Region", regions)));
      if (rerr) return fail(rerr);
      for (const M& r : rows) {
        const Value* c = r.Find("Country");
        if (c && c->IsString()) context.RegionCountries.push_back(c->Str());
      }
    }
    // The register's placeholder initiatives are never listed; the rest is the filter's.
    dalven::Filters where{dalven::Ne("ClarityId", Value("undefined"))};
    for (auto& c : dashboard::InitiativeConditions(f, context, [](const toolkit::Time& end) {
           std::cout << end.String() << std::endl;
         }))
      where.push_back(std::move(c));

    const bool sees = dashboard::AnyRead(context.Rights) || dashboard::AnyOwned(context.Rights);
    std::vector<M> projects;
    if (sees) {
      auto [rows, perr] = appshared::FetchAll(PanelRead(conn, kPanelInitiatives, where)->Select(dashboard::PanelProjectFields()));
      if (perr) return fail(perr);
      projects = std::move(rows);
    }
    List owned;
    if (dashboard::AnyOwned(context.Rights)) {
      where.push_back(initiative::OwnedCondition(Base->GetSessionText(k, "username")));
      auto [rows, oerr] = appshared::FetchAll(PanelRead(conn, kPanelInitiatives, where)->Select({"InitiativeID"}));
      if (oerr) return fail(oerr);
      for (const M& r : rows) AddHexId(r, &owned);
    } else {
      for (const M& r : projects) AddHexId(r, &owned);
    }

    std::vector<TaskModel> tasks;
    if (dashboard::ListsTasks(f))
      if (auto err = appshared::ReadAll(PanelRead(conn, "Task", dashboard::TaskConditions(f)), &tasks)) return fail(err);
    std::vector<SummaryBusinessDriverModel> allDrivers;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("SummaryBusinessDriver"), &allDrivers)) return fail(err);
    std::vector<BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1")->Order({"seq"}), &categories))
      return fail(err);
    auto [training, terr] = appshared::FetchAll(conn->NewQuery()->From("MasterTrainingCategory"));
    if (terr) return fail(terr);
    auto [masterProjects, merr] = appshared::FetchAll(conn->NewQuery()->From("MasterProjectNew"));
    if (merr) return fail(merr);

    M answer;
    answer.Set("Project", Value(PanelMapsValue(std::move(projects))));
    answer.Set("OwnedInitiative", Value(owned));
    answer.Set("TaskList", Value(tasks));
    answer.Set("SummaryBusinessDriver", Value(drivers));
    answer.Set("AllSummaryBusinessDriver", Value(allDrivers));
    answer.Set("BusinessDriverL1", Value(categories));
    answer.Set("MasterLifeCycle", Value(PanelMapsValue(std::move(lifeCycles))));
    answer.Set("MasterProject", Value(PanelMapsValue(std::move(masterProjects))));
    answer.Set("TrainingCategory", Value(PanelMapsValue(std::move(training))));
    answer.Set("QueryFilter", dashboard::FiltersValue(where));
    return Value(answer);
  });
}

}  // namespace rudev::controllers
