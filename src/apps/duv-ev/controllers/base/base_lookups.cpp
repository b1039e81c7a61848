// The application configuration and reference lookups of BaseController: a hosted application's filters,
// summary fields, scorecard switches, labels, geography, regions, countries and tags in one map; its
// major regions; its users' full names; a pipeline read of the application database; and a text cut.
#include <optional>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/shared/string_after.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"

namespace duvev::controllers {

namespace {

// The stored text of a key; the empty text when missing.
std::string TextOf(const toolkit::M& row, const char* key) {
  const toolkit::Value* v = row.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

void AddOnce(std::vector<std::string>& list, const std::string& text) {
  for (const auto& t : list)
    if (t == text) return;
  list.push_back(text);
}

// The application record of the id; none when the id is malformed, the query fails or finds nothing.
std::optional<ApplicationModel> ReadApplication(const BaseController& b, const std::string& appID) {
  toolkit::ObjectId oid;
  if (appID.size() != 24 || !toolkit::ObjectId::FromHex(appID, &oid)) return std::nullopt;
  if (!b.Ctx || !b.Ctx->Connection) return std::nullopt;
  ApplicationModel app;
  if (ReadOne(b.Ctx->Connection, "ss_application", {dalven::Eq("_id", oid)}, &app)) return std::nullopt;
  return app;
}

// Every row of the application's region table, in stored order; none when the read fails.
std::optional<std::vector<toolkit::M>> ReadRegionRows(const BaseController& b, const std::string& appID) {
  if (!b.Ctx || !b.Ctx->Connection) return std::nullopt;
  auto q = b.Ctx->Connection->NewQuery()->From(b.AppTableNameNoKey(appID, "Region"));
  std::vector<toolkit::M> rows;
  if (ReadAll(q, &rows)) return std::nullopt;
  return rows;
}

}  // namespace

toolkit::M BaseController::GetApplicationConfig(const std::string& appID) const {
  auto shape = [] {
    toolkit::M out;
    for (const char* key : {"Filter", "SummaryField", "Scorecard", "Label", "Geography", "Region", "Country"})
      out.Set(key, toolkit::Value(toolkit::M()));
    return out;
  };
  std::optional<toolkit::M> built = AvoidPanic([&]() -> std::optional<toolkit::M> {
    toolkit::M out = shape();
    auto app = ReadApplication(*this, appID);
    if (!app) return out;

    toolkit::M filter, summary, scorecard, labels;
    for (const auto& c : app->ConfigFilters) filter.Set(c.ID, toolkit::Value(c));
    for (const auto& c : app->ConfigSummaryFields) {
      summary.Set(c.ID, toolkit::Value(c));
      labels.Set(c.ID, toolkit::Value(c.Name));
    }
    for (const auto& c : app->ConfigScorecard) scorecard.Set(c.ID, toolkit::Value(c.Enable));

    std::vector<std::string> regions, countries;
    if (auto rows = ReadRegionRows(*this, appID)) {
      for (const auto& row : *rows) {
        AddOnce(regions, TextOf(row, "Major_Region"));
        AddOnce(countries, TextOf(row, "Country"));
      }
    }

    out.Set("Initiative_Tags", toolkit::Value(app->InitiativeTags));
    out.Set("Filter", toolkit::Value(filter));
    out.Set("SummaryField", toolkit::Value(summary));
    out.Set("Scorecard", toolkit::Value(scorecard));
    out.Set("Label", toolkit::Value(toolkit::M{{"SummaryField", toolkit::Value(labels)}}));
    out.Set("Geography", toolkit::Value(app->Geography));
    out.Set("Region", toolkit::Value(regions));
    out.Set("Country", toolkit::Value(countries));
    return out;
  });
  return built ? *built : shape();
}

std::pair<std::vector<std::string>, toolkit::Error> BaseController::GetRegionList(const std::string& key) const {
  return AvoidPanic([&]() -> std::pair<std::vector<std::string>, toolkit::Error> {
    auto [conn, err] = PrepareConnection();
    if (err) return {{}, err};
    ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From(AppTableName(key, "Region"))->Select("Major_Region")->Group("Major_Region");
    auto [groups, ferr] = FetchAll(q);
    if (ferr) return {{}, ferr};
    std::vector<std::string> out;
    for (const auto& g : groups) {
      const toolkit::Value* id = g.Find("_id");
      if (!id || !id->IsMap()) return {{}, toolkit::Error("The group key of a major region is not a document")};
      std::string region = TextOf(id->AsM(), "Major_Region");
      if (!region.empty()) out.push_back(region);
    }
    return {out, toolkit::Error()};
  });
}

toolkit::M BaseController::GetUserReference(const std::string& appID) const {
  toolkit::M out = AvoidPanic([&]() -> toolkit::M {
    toolkit::M refs;
    auto [conn, err] = PrepareConnectionAcl();
    if (err) return refs;
    ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From("acl_users")->Where(dalven::Startwith("groups", "SS_APP_" + appID + "_"));
    auto [users, ferr] = FetchAll(q);
    if (ferr) return refs;
    for (const auto& u : users) refs.Set(TextOf(u, "loginid"), toolkit::Value(TextOf(u, "fullname")));
    return refs;
  });
  return out.IsNil() ? toolkit::M() : out;
}

std::pair<std::vector<toolkit::M>, toolkit::Error> BaseController::GetDataFromDBTkm(
    const std::vector<toolkit::M>& pipe, const std::string& tableName) const {
  return AvoidPanic([&]() -> std::pair<std::vector<toolkit::M>, toolkit::Error> {
    auto [conn, err] = PrepareConnection();
    if (err) return {{}, err};
    ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From(tableName);
    if (!pipe.empty()) {
      toolkit::List stages;
      for (const auto& stage : pipe) stages.push_back(toolkit::Value(stage));
      q = q->Command("pipe", toolkit::Value(stages));
    }
    auto [rows, ferr] = FetchAll(q);
    if (ferr) return {{}, ferr};
    return {std::move(rows), toolkit::Error()};
  });
}

std::string BaseController::GetStringAfter(const std::string& value, const std::string& separator) {
  return appshared::GetStringAfter(value, separator);
}

}  // namespace duvev::controllers
