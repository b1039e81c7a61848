// The dashboard's initiative panel: the year's key-enabler drivers with their key metrics refreshed for
// the chosen geography, the initiatives that pass the filters and the user's scope, the owned ids, the
// tasks, the life cycles, the categories and every driver of the year, in one answer.
#include <future>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/shared/answer_json.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/initiative_rights.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kPanelInitiatives = "Initiative";

// A read's conditions: none reads every record.
dalven::QueryPtr PanelQuery(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& where) {
  auto q = conn->NewQuery()->From(table);
  if (!where.empty()) q->Where(where);
  return q;
}

// The attachment names of the stored initiatives as the panel shows them, changed in the maps read.
void ShortenAttachments(std::vector<M>& initiatives) {
  for (M& r : initiatives) {
    const Value* attachments = r.Find("Attachments");
    if (!attachments || !attachments->IsList()) continue;
    for (const Value& a : attachments->Items()) {
      if (!a.IsMap()) continue;
      M m = a.AsM();  // shares the entries of the list's map
      const Value* name = m.Find("filename");
      if (!name || !name->IsString() || name->Str().find('+') == std::string::npos) continue;
      std::string shown = panel::ShortAttachmentName(name->Str());
      m.Set("filename", Value(std::move(shown)));
    }
  }
}

// The key metrics' value rows in one read, grouped by metric id in period order; false when the read
// failed.
bool ReadMetricRows(const dalven::ConnectionPtr& conn, const std::vector<SummaryBusinessDriverModel>& drivers,
                    const dalven::Filters& geography,
                    std::unordered_map<std::string, std::vector<BusinessMetricsDataModel>>* byMetric) {
  List ids;
  for (const auto& d : drivers)
    for (const auto& k : d.BusinessMetrics) ids.push_back(Value(k.Id));
  if (ids.empty()) return true;
  dalven::Filters where{dalven::InList("bmid", ids)};
  where.insert(where.end(), geography.begin(), geography.end());
  std::vector<BusinessMetricsDataModel> rows;
  if (appshared::ReadAllInParallel(conn->NewQuery()->From("BusinessMetricsData")->Where(where)->Order({"period"}), &rows))
    return false;
  for (auto& r : rows) (*byMetric)[r.BMId].push_back(std::move(r));
  return true;
}

// The record's object id as 24 hexadecimal digits; nothing for an id of another kind.
void AddRecordId(const M& r, List* out) {
  const Value* id = r.Find("_id");
  if (id && id->GetSpecial() == toolkit::Special::ObjectId) out->push_back(Value(id->AsObjectId().Hex()));
}

}  // namespace

toolkit::Value DashboardController::GetPanelData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const toolkit::Error& err) { return Value(Base->ErrorResultInfo(err.Text())); };
    // The panel and the header read web-cb's data, which a session of another application's roles does
    // not see.
    if (!Base->IsApplicationUser(k)) return Value(Base->ErrorResultInfo("Access denied"));
    Value refusal;
    const std::optional<AccessibilityModel> readRights = ReadInitiativeRights(*Base, k, &refusal);
    if (!readRights) return refusal;
    const AccessibilityModel& rights = *readRights;

    PanelRequest p;
    if (auto err = k.GetPayload(&p)) return fail(err);
    if (p.SCYear == 0) p.SCYear = dashboard::DashboardNow().Year();
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));
    const dalven::ConnectionPtr& conn = Base->Ctx->Connection;

    std::vector<M> lifeCycles;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("MasterLifeCycle")->Order({"Seq"}), &lifeCycles))
      return fail(err);

    dalven::Filters driverWhere{dalven::Eq("Type", Value("Key Enablers"))};
    if (p.IsBE != p.IsBP)
      driverWhere.push_back(dalven::Eq("category", Value(p.IsBE ? "Business Enablement" : "Business Protection")));
    std::vector<SummaryBusinessDriverModel> drivers;
    if (auto err = appshared::ReadAll(
            PanelQuery(conn, Base->SCTableName(p.SCYear, "SummaryBusinessDriver"), driverWhere), &drivers))
      return fail(err);

    const std::string userCountry = Base->GetSessionText(k, "country");
    const std::string fullName = Base->GetSessionText(k, "fullname");
    // The reads after the drivers do not depend on each other: the metric values, the owned ids and the
    // small reads run beside the initiatives' read on the shared connection. Every one is waited for
    // before anything is answered, and the first failure in the calling order is the one answered.
    std::unordered_map<std::string, std::vector<BusinessMetricsDataModel>> byMetric;
    std::future<bool> rowsRead = std::async(std::launch::async, [&] {
      return ReadMetricRows(conn, drivers, panel::MetricGeography(userCountry, p.SCRegion, p.SCCountry), &byMetric);
    });

    const bool readsInitiatives = panel::AnyRead(rights) || panel::AnyOwned(rights);
    dalven::Filters where;
    if (readsInitiatives) where = panel::InitiativeConditions(p, rights, userCountry, fullName);
    std::vector<M> ownedRows;
    std::future<toolkit::Error> ownedRead;
    if (readsInitiatives && panel::AnyOwned(rights))
      ownedRead = std::async(std::launch::async, [&] {
        dalven::Filters owner = where;
        owner.push_back(panel::OwnerCondition(fullName));
        return appshared::ReadAll(PanelQuery(conn, kPanelInitiatives, owner)->Select({"InitiativeID"}), &ownedRows);
      });

    std::vector<TaskModel> tasks;
    std::vector<SummaryBusinessDriverModel> allDrivers;
    std::vector<BusinessDriverL1Model> categories;
    std::future<toolkit::Error> smallReads = std::async(std::launch::async, [&]() -> toolkit::Error {
      if (p.Task && p.IsExellerator && p.IsOperationalExcellence) {
        dalven::Filters taskWhere{dalven::Eq("tasktype", Value("KeyEnablers"))};
        if (!p.BDFilter.empty()) taskWhere.push_back(dalven::InList("businessdriverid", p.BDFilter));
        if (!p.Region.empty()) taskWhere.push_back(panel::ListedGeography("Region", p.Region, true));
        if (!p.Country.empty()) taskWhere.push_back(panel::ListedGeography("Country", p.Country, true));
        if (!p.DisplayColor.empty()) taskWhere.push_back(dalven::Eq("DisplayProgress", Value(p.DisplayColor)));
        if (auto err = appshared::ReadAll(PanelQuery(conn, "Task", taskWhere), &tasks)) return err;
      }
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(Base->SCTableName(p.SCYear, "SummaryBusinessDriver")),
                                        &allDrivers))
        return err;
      return appshared::ReadAll(conn->NewQuery()->From(Base->SCTableName(p.SCYear, "BusinessDriverL1"))->Order({"seq"}),
                                &categories);
    });

    std::vector<M> projects;
    toolkit::Error projectErr;
    if (readsInitiatives) projectErr = appshared::ReadAllInParallel(PanelQuery(conn, kPanelInitiatives, where), &projects);
    const toolkit::Error ownedErr = ownedRead.valid() ? ownedRead.get() : toolkit::Error();
    const toolkit::Error smallErr = smallReads.get();
    const bool valuesRead = rowsRead.get();

    static const std::vector<BusinessMetricsDataModel> kNoRows;
    for (auto& d : drivers)
      for (auto& km : d.BusinessMetrics) {
        auto at = byMetric.find(km.Id);
        panel::RefreshKeyMetric(km, !valuesRead ? nullptr : at == byMetric.end() ? &kNoRows : &at->second);
      }
    if (projectErr) return fail(projectErr);
    if (ownedErr) return fail(ownedErr);
    if (smallErr) return fail(smallErr);

    List owned;
    // Without an owned right every listed initiative counts as the user's.
    for (const M& r : panel::AnyOwned(rights) ? ownedRows : projects) AddRecordId(r, &owned);
    ShortenAttachments(projects);

    // The initiatives may run to tens of megabytes: they are written in runs on several threads and
    // handed on as the pieces of the body; the rest is small.
    List projectItems = appshared::ItemsOfMaps(projects);
    auto [text, jerr] = appshared::JsonAnswerWithList("Project", projectItems,
                                                      {{"SummaryBusinessDriver", Value(drivers)},
                                                       {"BusinessDriverL1", Value(categories)},
                                                       {"MasterLifeCycle", Value(lifeCycles)},
                                                       {"TaskList", Value(tasks)},
                                                       {"AllSummaryBusinessDriver", Value(allDrivers)},
                                                       {"OwnedInitiative", Value(owned)}});
    if (jerr) return fail(jerr);
    appshared::ReleaseBeside(std::move(projects), std::move(projectItems), std::move(ownedRows), std::move(drivers));
    return appshared::JsonPiecesAnswer(k, std::move(text));
  });
}

}  // namespace webcb::controllers
