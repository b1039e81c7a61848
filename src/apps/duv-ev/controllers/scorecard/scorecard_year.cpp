#include "apps/duv-ev/controllers/scorecard/scorecard_year.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace duvev::controllers::scorecard {

namespace {

// Whether the collection holds a row: true / false, or nothing when the store could not be read.
std::optional<bool> YearHasRows(const BaseController& base, const std::string& table) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return std::nullopt;
  ConnectionCloser closer{conn};
  auto q = conn->NewQuery()->From(table)->Select("_id")->Take(1);
  std::vector<toolkit::M> rows;
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    return std::nullopt;
  }
  toolkit::Error ferr = cur->Fetch(&rows, 1, true);
  q->Close();
  if (ferr) return std::nullopt;
  return !rows.empty();
}

// The nearest year from `year` on in the direction whose collection holds rows; nothing when none
// within the bound does, or a test failed.
std::optional<int64_t> SourceYear(const BaseController& base, const std::string& key, int64_t year, int step,
                                  const std::string& baseName) {
  for (int i = 0; i < kSourceYearBound; ++i) {
    const int64_t y = year + int64_t(i) * step;
    std::optional<bool> has = YearHasRows(base, base.SCTableName(y, key, baseName));
    if (!has) return std::nullopt;
    if (*has) return y;
  }
  return std::nullopt;
}

// Saves the record under its id on the connection; failures are left to the caller to ignore.
template <class T>
void SaveYearRow(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table, T& row) {
  auto q = conn->NewQuery()
               ->From(table)
               ->SetConfig("pooling", base.Ctx ? base.Ctx->Pooling() : false)
               ->SetConfig("multiexec", true)
               ->Save();
  q->Exec(toolkit::M{{"data", toolkit::Value(&row)}});
  q->Close();
}

// One lock per application and year: a request that finds the year being copied waits for the copy
// instead of reading it half done.
std::shared_ptr<std::mutex> YearCopyLock(const std::string& appID, int64_t year) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(guard);
  auto& lock = locks[appID + "|" + std::to_string(year)];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

}  // namespace

bool checkingScorecardAvailabilityData(const BaseController& base, const std::string& table) {
  return YearHasRows(base, table).value_or(false);
}

bool checkingScorecardAvailabilityDataSBD(const BaseController& base, const std::string& table) {
  return YearHasRows(base, table).value_or(false);
}

std::string checkingScorecardAvailability(const BaseController& base, const std::string& key, int64_t year,
                                          int64_t currentYear) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return cerr ? cerr.Text() : std::string("No connection");
  ConnectionCloser closer{conn};
  auto lock = YearCopyLock(base.Open(key).first, year);
  std::lock_guard<std::mutex> one(*lock);
  const int step = year < currentYear ? 1 : -1;

  std::optional<int64_t> categories = SourceYear(base, key, year, step, "BusinessDriverL1");
  std::optional<int64_t> summaries = SourceYear(base, key, year, step, "SummaryBusinessDriver");

  if (categories && *categories != year) {
    std::vector<duvev::BusinessDriverL1Model> rows;
    if (!ReadAll(conn->NewQuery()->From(base.SCTableName(*categories, key, "BusinessDriverL1")), &rows)) {
      const std::string target = base.SCTableName(year, key, "BusinessDriverL1");
      for (auto& row : rows) {
        row.BusinessMetric = duvev::NullableList<duvev::BusinessMetric>::Empty();
        SaveYearRow(base, conn, target, row);
      }
    }
  }
  if (summaries && *summaries != year) {
    std::vector<duvev::SummaryBusinessDriverModel> rows;
    if (!ReadAll(conn->NewQuery()->From(base.SCTableName(*summaries, key, "SummaryBusinessDriver")), &rows)) {
      const std::string target = base.SCTableName(year, key, "SummaryBusinessDriver");
      for (auto& row : rows) SaveYearRow(base, conn, target, row);
    }
  }
  return "";
}

}  // namespace duvev::controllers::scorecard
