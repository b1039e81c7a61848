// The initiative master page and its data routes: the scoped, filtered, sorted and paged grid, the
// owned initiatives, the year's scorecard drivers and the life-cycle master.
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/shared/initiative_master.h"
#include "apps/shared/rights.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

constexpr const char* kMasterModule = "Initiative Master";

std::string MasterSessionText(wefta::WebContext& k, const char* key) {
  toolkit::Value v = k.Session(key);
  return v.IsString() ? v.Str() : std::string();
}

// An entry of the decoded request in any letter case.
toolkit::Value MasterRequestEntry(const toolkit::M& m, const std::string& key) {
  if (const toolkit::Value* v = m.Find(key)) return *v;
  for (const auto& e : m.Entries()) {
    if (e.key.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(e.key[i])) == std::tolower(static_cast<unsigned char>(key[i]));
    if (same) return e.value;
  }
  return toolkit::Value();
}

int64_t MasterRequestInt(const toolkit::M& m, const char* key) {
  double n = 0;
  return GridNumber(MasterRequestEntry(m, key).Deref(), &n) ? static_cast<int64_t>(n) : 0;
}

AccessibilityModel MasterRights(const toolkit::M& access, toolkit::Error* err) {
  AccessibilityModel acc;
  if (!access.IsNil()) *err = toolkit::MtoStruct(access, &acc);
  return acc;
}

bool MasterAnyRead(const AccessibilityModel& a) { return a.Global.Read || a.Region.Read || a.Country.Read; }
bool MasterAnyOwned(const AccessibilityModel& a) { return a.Global.Owned || a.Region.Owned || a.Country.Owned; }

toolkit::Value MasterGridAnswer(const BaseController& base, toolkit::Value rows, int64_t total) {
  toolkit::M data;
  data.Set("Data", std::move(rows));
  data.Set("Total", toolkit::Value(total));
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(data)));
}

}  // namespace

toolkit::Value InitiativeMasterController::Default(wefta::WebContext& k) {
  static const PageFrame kMasterPage{
      kMasterModule,
      "Open Initiative Master Page",
      {{"InitiativeMaster", "INITIATIVEMASTER"}, {"Initiative", "INITIATIVE"}, {"Scorecard", "SCORECARD"}},
      "",
      {},
      "-",
      MissingRights::EmptyMap};
  return RenderPage(*Base, k, kMasterPage, [&](toolkit::M& view) {
    const auto key = Base->PageKey(k);
    view.Set("Key", toolkit::Value(key.value_or("")));
    // The application's metric upload page, opened through the page router.
    const std::string appID = Base->Open(key.value_or("")).first;
    if (appID.size() == 24) view.Set("MetricUploadLink", toolkit::Value("/duv-ev" + Base->EncodeURL(appID, "metricupload")));
  });
}

toolkit::Value InitiativeMasterController::InitiativeMasterData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Base->Action(k, kMasterModule, "Open Initiative Master Data", "-", "-", "-", "", "");
    toolkit::M req;
    if (k.GetPayload(&req)) req = toolkit::M();  // a body that does not decode is an empty grid request
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    const std::string region = Base->GetCurrentUserRegion(k);
    const std::string country = Base->GetCurrentUserCountry(k);
    toolkit::Error cerr;
    AccessibilityModel acc = MasterRights(Base->GetAccess(k, "INITIATIVE", key), &cerr);
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    const bool reader = MasterAnyRead(acc);
    if (!reader && !MasterAnyOwned(acc)) return MasterGridAnswer(*Base, toolkit::Value(toolkit::List()), 0);

    // The grid's own conditions first: a refused field name reads nothing.
    GridConditions grid = GridRequestConditions(req);
    if (grid.WrongKind) return toolkit::Value();
    if (!grid.Refused.empty()) return toolkit::Value(Base->ErrorResultInfo(grid.Refused));

    dalven::Filters c = MasterScopeConditions(acc, Base->GetCurrentUsername(k), MasterSessionText(k, "fullname"),
                                              region, country);
    if (grid.Filter) c.push_back(grid.Filter);

    auto [conn, connErr] = Base->PrepareConnection();
    if (connErr) return toolkit::Value(Base->UserMessage(connErr.Text()));
    ConnectionCloser closer(conn);
    auto [acl, aerr] = Base->PrepareConnectionAcl();
    if (aerr) return toolkit::Value(Base->ErrorResultInfo(aerr.Text()));
    ConnectionCloser aclCloser(acl);
    auto [page, perr] = InitiativeMasterPage(conn, acl, Base->AppTableName(key, "Initiative"), appID, c, grid.Sort,
                                             MasterRequestInt(req, "Skip"), MasterRequestInt(req, "Take"));
    if (perr) return toolkit::Value(Base->ErrorResultInfo(perr.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", page));
  });
}

std::pair<toolkit::Value, toolkit::Error> InitiativeMasterPage(const dalven::ConnectionPtr& conn,
                                                               const dalven::ConnectionPtr& acl, const std::string& table,
                                                               const std::string& appID, const dalven::Filters& where,
                                                               const std::vector<std::string>& sort, int64_t skip,
                                                               int64_t take) {
  auto q = conn->NewQuery()->From(table);
  if (skip > 0) q->Skip(skip);
  if (take > 0) q->Take(take);
  if (!sort.empty()) q->Order(sort);
  if (!where.empty()) q->Where(dalven::And(where));
  auto [cur, qerr] = q->Cursor();
  if (qerr) return {toolkit::Value(), qerr};
  std::vector<InitiativeExtModel> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 0, false);
  const int64_t total = ferr ? 0 : cur->Count();
  cur->Close();
  if (ferr) return {toolkit::Value(), ferr};

  // The application's roles and users, once for every row.
  auto [groups, gerr] = FetchAll(acl->NewQuery()
                                     ->From("acl_groups")
                                     ->Select("_id", "id", "title")
                                     ->Where(dalven::Eq("applications", toolkit::Value("duv-ev#" + appID))));
  if (gerr) return {toolkit::Value(), gerr};
  std::map<std::string, std::string> titles;
  for (const auto& g : groups) {
    titles.emplace(g.GetString("_id"), g.GetString("title"));
    if (!g.GetString("id").empty()) titles.emplace(g.GetString("id"), g.GetString("title"));
  }
  auto [users, uerr] = FetchAll(acl->NewQuery()
                                    ->From("acl_users")
                                    ->Select("loginid", "fullname", "groups")
                                    ->Where(dalven::Startwith("groups", "SS_APP_" + appID + "_")));
  if (uerr) return {toolkit::Value(), uerr};
  std::map<std::string, std::pair<std::string, std::string>> people;  // login id -> full name, role title
  for (const auto& u : users) {
    std::string title;
    toolkit::Value gl = u.Get("groups").Deref();
    if (gl.IsList() && !gl.IsNil() && !gl.Items().empty() && gl.Items().front().IsString()) {
      auto t = titles.find(gl.Items().front().Str());
      if (t != titles.end()) title = t->second;
    }
    people.emplace(u.GetString("loginid"), std::make_pair(u.GetString("fullname"), title));
  }
  for (auto& r : rows) {
    auto p = people.find(r.Updated_By);
    r.Updated_By = p == people.end() ? std::string() : p->second.first;
    r.Group = p == people.end() ? std::string() : p->second.second;
    r.Created_By = r.Created_By.empty() ? "Non - Clarity" : "Clarity";
  }
  toolkit::M data;
  data.Set("Data", toolkit::Value(rows));
  data.Set("Total", toolkit::Value(total));
  return {toolkit::Value(data), toolkit::Error()};
}

toolkit::Value InitiativeMasterController::GetOwnedInitiative(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string key = Base->PageKey(k).value_or("");
    toolkit::M access = Base->GetAccess(k, "INITIATIVE", key);
    // Someone who may neither read nor own initiatives is told of none, without a connection.
    if (!appshared::HoldsAnyRight(access, {Right::Read, Right::Owned}))
      return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(toolkit::List())));
    auto [conn, connErr] = Base->PrepareConnection();
    if (connErr) return toolkit::Value(Base->UserMessage(connErr.Text()));
    ConnectionCloser closer(conn);
    auto [ids, err] = appshared::initiative::OwnedInitiativeIds(
        conn, Base->AppTableName(key, "Initiative"), access, MasterSessionText(k, "fullname"),
        [](const std::string& field, const std::string& name) { return dalven::Contains(field, name); });
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(ids)));
  });
}

toolkit::Value InitiativeMasterController::SummaryBusinessDriver(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M req;
    if (k.GetPayload(&req)) req = toolkit::M();
    const std::string key = Base->PageKey(k).value_or("");
    const int64_t year = MasterRequestInt(req, "SCYear");
    auto [conn, connErr] = Base->PrepareConnection();
    if (connErr) return toolkit::Value(Base->UserMessage(connErr.Text()));
    ConnectionCloser closer(conn);
    std::vector<SummaryBusinessDriverModel> drivers;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(year, key, "SummaryBusinessDriver")), &drivers))
      return toolkit::Value(Base->UserMessage(err.Text()));
    std::vector<BusinessDriverL1Model> scorecard;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(year, key, "BusinessDriverL1")), &scorecard))
      return toolkit::Value(Base->UserMessage(err.Text()));
    toolkit::M out;
    out.Set("BusinessDriver", toolkit::Value(drivers));
    out.Set("Scorecard", toolkit::Value(scorecard));
    return toolkit::Value(out);
  });
}

toolkit::Value InitiativeMasterController::LCList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, connErr] = Base->PrepareConnection();
    if (connErr) return toolkit::Value(Base->UserMessage(connErr.Text()));
    ConnectionCloser closer(conn);
    std::vector<ApiLifeCycleModel> rows;
    if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "MasterLifeCycle")), &rows))
      return toolkit::Value(Base->UserMessage(err.Text()));
    return toolkit::Value(rows);
  });
}

}  // namespace duvev::controllers
