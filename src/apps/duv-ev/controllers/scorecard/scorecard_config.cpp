// The scorecard configuration routes (key metrics, order, description, positions) and the summary
// driver rebuild.
#include "apps/duv-ev/controllers/scorecard/scorecard_config.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/shared/scorecard_config.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Value;

// These are short names, not full collection names: Base->SCTableName and SCTableNameForWrite
// combine them with the year and the page key, so each year of an application has its own pair.
constexpr const char* kCategories = "BusinessDriverL1";
constexpr const char* kSummaries = "SummaryBusinessDriver";
constexpr const char* kModule = "Scorecard";

// Id picks one category within the year, and the list carries the key metrics that category is to
// have afterwards. The list member has the same name as its element type, so the type has to stay
// written with its namespace.
struct KeyMetricsSave {
  int Id = 0;
  duvev::NullableList<duvev::BusinessMetric> BusinessMetric;
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, KeyMetricsSave, (Id)(BusinessMetric)(SCYear)(Key))

struct OrderEntry {
  int SectionIndex = 0;
  std::string DataPoint;
  int OrderIndex = 0;
};
PXQ_RECORD(controllers, OrderEntry, (SectionIndex)(DataPoint)(OrderIndex))

struct OrderSave {
  int64_t SCYear = 0;
  std::string Key;
  std::vector<OrderEntry> NewOrder;
};
PXQ_RECORD(controllers, OrderSave, (SCYear)(Key)(NewOrder))

struct CategorySave {
  // Shared by two routes that read different parts of it: SaveBD1 takes only the Id and
  // Description of BusinessDriver, while SavePosition hands the whole BusinessDriver to
  // ApplyDriverPositions.
  duvev::BusinessDriverL1Model BusinessDriver;
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, CategorySave, (BusinessDriver)(SCYear)(Key))

struct YearOfRequest {
  std::string Key;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, YearOfRequest, (Key)(SCYear))

toolkit::Time Now() { return toolkit::Time::Now(); }

// Saves the record under its id with the data context's pooling and several statements allowed.
template <class T>
toolkit::Error SaveConfigRow(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table,
                             T& row) {
  // Pooling follows the data context and falls back to false when the base has none.
  auto q = conn->NewQuery()
               ->From(table)
               ->SetConfig("pooling", base.Ctx ? base.Ctx->Pooling() : false)
               ->SetConfig("multiexec", true)
               ->Save();
  // The row goes in by pointer, so it has to stay alive and unchanged until Exec returns. The
  // error is kept in a local so that the query is closed on success and failure alike.
  toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
  q->Close();
  return err;
}

// The one category of the year with the id.
toolkit::Error ReadCategory(const dalven::ConnectionPtr& conn, const std::string& table, int id,
                            duvev::BusinessDriverL1Model* out) {
  return ReadOne(conn, table, {dalven::Eq("_id", id)}, out);
}

// One lock per application and year, so that two rebuilds of one year never interleave.
std::shared_ptr<std::mutex> RebuildLock(const std::string& appID, int64_t year) {
  // The guard protects only the map and is released on return. The caller then waits on the year's
  // own mutex, so a long rebuild of one year does not hold up the rebuild of another.
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(guard);
  // Application "abc" and year 2024 give the key "abc|2024". The first lookup of a key creates a
  // null pointer, which the next line fills. Entries are not removed, so every later caller with
  // the same key gets the same mutex.
  auto& lock = locks[appID + "|" + std::to_string(year)];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

// The session's "username", empty when it has none.
std::string SessionUser(wefta::WebContext& k) {
  Value v = k.Session("username");
  // A value that is not a string counts as no name at all.
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

namespace scorecard {

// Reads the year's summary rows and categories, joins them in memory through FillSummaryDrivers
// and saves the rows back. It works from what is stored, so a caller has to save its changed
// category before calling.
toolkit::Value ReMappingSummaryBD(const BaseController& base, int64_t year, const std::string& key) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.UserMessage(cerr ? cerr.Text() : std::string("No connection")));
  ConnectionCloser closer{conn};
  // The lock is keyed by the application the page key opens, so different page keys of one
  // application share it. It has to be held before the first read: a rebuild that waited then
  // reads the categories only after the previous one has finished saving, and cannot overwrite
  // newer rows with an older picture.
  auto lock = RebuildLock(base.Open(key).first, year);
  std::lock_guard<std::mutex> one(*lock);

  const std::string summaryTable = base.SCTableName(year, key, kSummaries);
  std::vector<duvev::SummaryBusinessDriverModel> rows;
  if (auto err = ReadAll(conn->NewQuery()->From(summaryTable), &rows)) {
    // ReadAll's missing cursor is recognised by its exact text and answered as "Cursor nil", the
    // wording the scorecard grid uses too. A change of that text in ReadAll has to be repeated
    // here.
    if (err.Text() != "No cursor") return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.ErrorResultInfo("Cursor nil"));
  }
  // A year without summary rows has nothing to fill, which counts as success, and the categories
  // are not read.
  if (rows.empty()) return Value(base.SetResultInfo(false, "", {}));
  std::vector<duvev::BusinessDriverL1Model> categories;
  if (auto err = ReadAll(conn->NewQuery()->From(base.SCTableName(year, key, kCategories)), &categories))
    return Value(base.ErrorResultInfo(err.Text()));

  // A category without a driver row passes by.
  appshared::FillSummaryDrivers(rows, categories);
  // Every row is written, including those that got no key metrics, so that metrics left from an
  // earlier mapping are cleared. The first failed save ends the loop and the rows before it stay
  // saved; another rebuild computes all of them afresh.
  for (auto& row : rows)
    if (auto err = SaveConfigRow(base, conn, summaryTable, row)) return Value(base.ErrorResultInfo(err.Text()));
  return Value(base.SetResultInfo(false, "", {}));
}

// The category is a copy, so the caller's record does not change. It is saved as a whole record
// and therefore has to come in complete, not with just the affected metric. The summary drivers
// are not rebuilt here.
toolkit::Error SyncBMToMasterData(const BaseController& base, const std::string& key, int64_t year,
                                  duvev::BusinessDriverL1Model category, const std::string& bmid,
                                  const duvev::BusinessMetricsDataModel& value) {
  appshared::SyncValueRowIntoMetric(category, bmid, value, Now());
  auto [conn, cerr] = base.PrepareConnection();
  // The connection can be missing without an error being set; a text is supplied then, since an
  // empty error would read as success.
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  ConnectionCloser closer{conn};
  if (auto err = SaveConfigRow(base, conn, base.SCTableName(year, key, kCategories), category)) {
    std::printf("# SyncBMToMasterData: the category could not be saved: %s\n", err.Text().c_str());
    return err;
  }
  return {};
}

toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext& k,
                                  duvev::BusinessDriverL1Model category, const std::string& bmid,
                                  const duvev::BusinessMetricsDataModel& value) {
  YearOfRequest req;
  if (auto err = k.GetPayload(&req)) return err;
  // The page key comes from PageKey, as in the other routes, and only the year from the decoded
  // body. The category is already this function's own copy, so moving it on saves a second one.
  return SyncBMToMasterData(base, base.PageKey(k).value_or(""), req.SCYear, std::move(category), bmid, value);
}

}  // namespace scorecard

// Loads the stored category, merges the posted list into its metrics through the hooks below,
// saves it and rebuilds the summary drivers. Each step returns its own answer on failure, so the
// later ones run only on complete results.
toolkit::Value ScorecardController::SaveBusinessMetrics(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    // The check needs the raw JSON. Once decoded into the record, a member that was left out and
    // one sent with its default, such as Id 0, can look the same.
    if (std::string fault = appshared::KeyMetricsSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    KeyMetricsSave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->SCTableNameForWrite(req.SCYear, key, kCategories);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};

    duvev::BusinessDriverL1Model category;
    if (auto err = ReadCategory(conn, table, req.Id, &category)) return Value(Base->ErrorResultInfo(err.Text()));

    // MergeKeyMetrics reports a single error whatever its source. This flag, set only by the seed
    // hook, tells a failed write of staged rows from the other failures.
    bool seedWriteFailed = false;
    // Filled by the first metric that needs seeding and reused for the rest: three new metrics
    // cost one read, a save without new ones costs none. An empty region list also counts as read,
    // because the optional then holds an empty vector.
    std::optional<std::vector<duvev::RegionModel>> regions;
    const std::string user = SessionUser(k);
    // The hooks capture locals of this request by reference, so they must not outlive it. They act
    // while the merge runs, which puts audit entries, drawn ids and staged rows before the save of
    // the category.
    appshared::KeyMetricMergeHooks<duvev::BusinessMetric> hooks;
    hooks.absent = "-";
    hooks.audit = [&](const char* doing, const char* label, const std::string& before, const std::string& after) {
      Base->Action(k, kModule, doing, label, before, after, "", "");
    };
    hooks.draw = [&] { return Base->GetNextIdSeq(key, "businessmetric"); };
    hooks.seed = [&](const duvev::BusinessMetric& m) -> toolkit::Error {
      if (!regions) {
        std::vector<duvev::RegionModel> rows;
        auto q = conn->NewQuery()->From(Base->AppTableName(key, "Region"))->Order("Major_Region", "Country");
        if (auto err = ReadAll(q, &rows)) return err;
        // Set only after a successful read, so a failed one is never mistaken for an empty region
        // list.
        regions = std::move(rows);
      }
      std::vector<duvev::BusinessMetricsDataTempModel> seeded = appshared::SeedKeyMetricRows<duvev::BusinessMetricsDataTempModel>(
          m, req.SCYear, *regions, m.CurrentPeriod, user, [] { return duvev::NewBusinessMetricsDataTempModel(); });
      auto q = conn->NewQuery()
                   ->From(Base->AppTableName(key, "BusinessMetricsDataTemp"))
                   ->SetConfig("pooling", Base->Ctx ? Base->Ctx->Pooling() : false)
                   ->SetConfig("multiexec", true)
                   ->Insert();
      // All seeded rows of the metric go to the store in one call, as one list.
      toolkit::Error serr = q->Exec(toolkit::M{{"data", Value(&seeded)}});
      q->Close();
      // A failed write of the staged rows answers nothing; the region read's failure is an answer.
      if (serr) seedWriteFailed = true;
      return serr;
    };
    // The merge writes to a separate list, and the stored one is its input. The category takes
    // over the result only once the merge has succeeded.
    duvev::NullableList<duvev::BusinessMetric> list = duvev::NullableList<duvev::BusinessMetric>::Empty();
    if (auto err = appshared::MergeKeyMetrics(category.BusinessMetric, req.BusinessMetric, hooks, &list)) {
      // An empty value instead of a ResultInfo; the other merge errors are answered with their
      // text.
      if (seedWriteFailed) return {};
      return Value(Base->ErrorResultInfo(err.Text()));
    }

    // Only the metrics and the update time are replaced; the category's other fields go back as
    // they were read.
    category.BusinessMetric = std::move(list);
    category.UpdatedDate = Now();
    if (auto err = SaveConfigRow(*Base, conn, table, category)) return Value(Base->ErrorResultInfo(err.Text()));
    // The category is already saved at this point, so an error answered from here concerns the
    // summary drivers and not the metrics.
    return scorecard::ReMappingSummaryBD(*Base, req.SCYear, key);
  });
}

toolkit::Value ScorecardController::SaveOrderData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    // Checked before the audit call, so that no entry is made for a key that opens no application.
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    // Recorded before the body is examined, so a request rejected further down is audited as well.
    Base->Action(k, kModule, "Order Key Metrics", "-", "-", "-", "", "");
    if (std::string fault = appshared::MetricOrderSaveFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    OrderSave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [table, terr] = Base->SCTableNameForWrite(req.SCYear, key, kCategories);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};

    std::vector<duvev::BusinessDriverL1Model> categories;
    if (auto err = ReadAll(conn->NewQuery()->From(table)->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    // Reorders the categories in place and returns one flag per category, at the same index. With
    // flags {false, true, false} only the second category is saved, yet the answer carries all
    // three, in seq order.
    const std::vector<bool> matched = appshared::ApplyKeyMetricOrder(categories, req.NewOrder);
    for (size_t i = 0; i < categories.size(); ++i) {
      if (matched[i])
        if (auto err = SaveConfigRow(*Base, conn, table, categories[i])) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(categories)));
  });
}

toolkit::Value ScorecardController::SaveBD1(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    CategorySave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [table, terr] = Base->SCTableNameForWrite(req.SCYear, Base->PageKey(k).value_or(""), kCategories);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    duvev::BusinessDriverL1Model category;
    if (auto err = ReadCategory(conn, table, req.BusinessDriver.Id, &category))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The description is the only posted field taken over. Everything else in the posted
    // BusinessDriver is ignored in favour of the stored record.
    category.Description = req.BusinessDriver.Description;
    category.UpdatedDate = Now();
    if (auto err = SaveConfigRow(*Base, conn, table, category)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", {}));
  });
}

toolkit::Value ScorecardController::SavePosition(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    CategorySave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->SCTableNameForWrite(req.SCYear, key, kCategories);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    duvev::BusinessDriverL1Model category;
    if (auto err = ReadCategory(conn, table, req.BusinessDriver.Id, &category))
      return Value(Base->ErrorResultInfo(err.Text()));
    // The posted entries are matched to the stored metrics by position and not by id, so the page
    // has to send them in the stored order.
    appshared::ApplyDriverPositions(category, req.BusinessDriver);
    category.UpdatedDate = Now();
    if (auto err = SaveConfigRow(*Base, conn, table, category)) return Value(Base->ErrorResultInfo(err.Text()));
    // Must follow the save: the rebuild reads the categories from the store again and would
    // otherwise map the old positions.
    return scorecard::ReMappingSummaryBD(*Base, req.SCYear, key);
  });
}

}  // namespace duvev::controllers
