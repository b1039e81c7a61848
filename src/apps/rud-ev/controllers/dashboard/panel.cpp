// The dashboard's initiative panel (/rud-ev/dashboard/getpaneldata): the initiatives of the posted
// DashboardFilter (with the 47 fields the page reads), the ids of those the user owns, the tasks, the
// driver summary with the metric values of the chosen scope and the reference lists, in one object.
//
// The panel only reads. Initiatives whose ClarityId is "undefined" are left out of its lists (the
// initiative master is where they can be removed). A user with neither Read nor Owned on
// "RBINITIATIVE" in any scope sees no initiative. The value rows of the listed metrics are read in one
// query (grouped here by metric, latest period first); a failed read zeroes every listed metric's values
// as a failed per-metric read zeroes one.
#include <future>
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
#include "apps/shared/answer_json.h"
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

    // The metric values of the scope are read beside everything after the drivers.
    std::unordered_map<std::string, std::vector<BusinessMetricsDataModel>> byMetric;
    std::future<bool> rowsRead = std::async(std::launch::async, [&] {
      return ReadScopeRows(conn, drivers, dashboard::ScopeOf(f), &byMetric);
    });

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

    // The reads below do not depend on each other: the owned ids and the reference lists run beside the
    // initiatives' read (decoded on several threads). Every one is waited for before anything is
    // answered, and the first failure in the calling order is the one answered.
    const bool sees = dashboard::AnyRead(context.Rights) || dashboard::AnyOwned(context.Rights);
    const bool ownsSome = dashboard::AnyOwned(context.Rights);
    dalven::Filters ownedWhere = where;
    if (ownsSome) ownedWhere.push_back(initiative::OwnedCondition(Base->GetSessionText(k, "username")));
    std::vector<M> ownedRows;
    std::future<toolkit::Error> ownedRead;
    if (ownsSome)
      ownedRead = std::async(std::launch::async, [&] {
        return appshared::ReadAll(PanelRead(conn, kPanelInitiatives, ownedWhere)->Select({"InitiativeID"}), &ownedRows);
      });
    std::vector<TaskModel> tasks;
    std::vector<SummaryBusinessDriverModel> allDrivers;
    std::vector<BusinessDriverL1Model> categories;
    std::vector<M> training, masterProjects;
    std::future<toolkit::Error> smallReads = std::async(std::launch::async, [&]() -> toolkit::Error {
      if (dashboard::ListsTasks(f))
        if (auto err = appshared::ReadAll(PanelRead(conn, "Task", dashboard::TaskConditions(f)), &tasks)) return err;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From("SummaryBusinessDriver"), &allDrivers)) return err;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1")->Order({"seq"}), &categories))
        return err;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From("MasterTrainingCategory"), &training)) return err;
      return appshared::ReadAll(conn->NewQuery()->From("MasterProjectNew"), &masterProjects);
    });
    std::vector<M> projects;
    toolkit::Error projectErr;
    if (sees)
      projectErr = appshared::ReadAllInParallel(
          PanelRead(conn, kPanelInitiatives, where)->Select(dashboard::PanelProjectFields()), &projects);
    const toolkit::Error ownedErr = ownedRead.valid() ? ownedRead.get() : toolkit::Error();
    const toolkit::Error smallErr = smallReads.get();
    const bool valuesRead = rowsRead.get();
    static const std::vector<BusinessMetricsDataModel> kNoRows;
    for (auto& d : drivers)
      for (auto& m : d.BusinessMetrics) {
        auto at = byMetric.find(m.Id);
        dashboard::RefreshMetric(m, !valuesRead ? nullptr : at == byMetric.end() ? &kNoRows : &at->second);
      }
    if (projectErr) return fail(projectErr);
    if (ownedErr) return fail(ownedErr);
    if (smallErr) return fail(smallErr);

    List owned;
    // Without an owned right every listed initiative counts as the user's.
    for (const M& r : ownsSome ? ownedRows : projects) AddHexId(r, &owned);

    // The initiatives may run to tens of megabytes: they are written in runs on several threads and
    // handed on as the pieces of the body; the rest is small.
    List projectItems = appshared::ItemsOfMaps(projects);
    auto [text, jerr] = appshared::JsonAnswerWithList(
        "Project", projectItems,
        {{"OwnedInitiative", Value(owned)},
         {"TaskList", Value(tasks)},
         {"SummaryBusinessDriver", Value(drivers)},
         {"AllSummaryBusinessDriver", Value(allDrivers)},
         {"BusinessDriverL1", Value(categories)},
         {"MasterLifeCycle", Value(PanelMapsValue(std::move(lifeCycles)))},
         {"MasterProject", Value(PanelMapsValue(std::move(masterProjects)))},
         {"TrainingCategory", Value(PanelMapsValue(std::move(training)))},
         {"QueryFilter", dashboard::FiltersValue(ownsSome ? ownedWhere : where)}});
    if (jerr) return fail(jerr);
    // Every holder of the initiatives' maps goes to the one thread: the last of them frees the maps.
    appshared::ReleaseBeside(std::move(projects), std::move(projectItems), std::move(ownedRows), std::move(owned));
    return appshared::JsonPiecesAnswer(k, std::move(text));
  });
}

}  // namespace rudev::controllers
