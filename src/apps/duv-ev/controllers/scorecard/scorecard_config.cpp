// The scorecard configuration routes (key metrics, order, description, positions) and the summary
// driver rebuild.
#include "apps/duv-ev/controllers/scorecard/scorecard_config.h"

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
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

constexpr const char* kCategories = "BusinessDriverL1";
constexpr const char* kSummaries = "SummaryBusinessDriver";
constexpr const char* kModule = "Scorecard";
constexpr const char* kCompactDate = "YYYYMMdd";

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

// The day of a compact date text at 00:00 UTC; the zero time for a text that reads as no date.
toolkit::Time CompactDay(const std::string& text) { return toolkit::String2Date(text, kCompactDate); }

// Saves the record under its id with the data context's pooling and several statements allowed.
template <class T>
toolkit::Error SaveConfigRow(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table,
                             T& row) {
  auto q = conn->NewQuery()
               ->From(table)
               ->SetConfig("pooling", base.Ctx ? base.Ctx->Pooling() : false)
               ->SetConfig("multiexec", true)
               ->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
  q->Close();
  return err;
}

// The one category of the year with the id.
toolkit::Error ReadCategory(const dalven::ConnectionPtr& conn, const std::string& table, int id,
                            duvev::BusinessDriverL1Model* out) {
  return ReadOne(conn, table, {dalven::Eq("_id", id)}, out);
}

// The six audited fields of a key metric: label and value, in the order their rows are written.
std::array<std::pair<const char*, std::string>, 6> AuditedFields(const duvev::BusinessMetric& m) {
  return {{{"Metric Heading", m.DataPoint},
           {"Metric Denomination", m.ValueType != 0 ? "Higher Is Better" : "Lower Is Better"},
           {"Metric Type", m.Type},
           {"DecimalFormat", m.DecimalFormat},
           {"Metric Type", m.MetricType},
           {"Description", m.Description}}};
}

// One lock per application and year, so that two rebuilds of one year never interleave.
std::shared_ptr<std::mutex> RebuildLock(const std::string& appID, int64_t year) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  std::lock_guard<std::mutex> g(guard);
  auto& lock = locks[appID + "|" + std::to_string(year)];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

// The staged rows of a new key metric: twelve months for every region-master row and the whole bank.
std::vector<duvev::BusinessMetricsDataTempModel> SeedRows(const duvev::BusinessMetric& m, int64_t year,
                                                          const std::vector<duvev::RegionModel>& regions,
                                                          const toolkit::Time& createdDate,
                                                          const std::string& createdBy) {
  std::vector<duvev::BusinessMetricsDataTempModel> rows;
  rows.reserve(12 * (regions.size() + 1));
  auto add = [&](const std::string& major, const std::string& country, const std::string& code) {
    for (int month = 1; month <= 12; ++month) {
      duvev::BusinessMetricsDataTempModel r = duvev::NewBusinessMetricsDataTempModel();
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d01", int(year), month);
      r.Period = CompactDay(text);
      r.Year = int(year);
      r.BusinessName = r.ScorecardCategory = "COMMERCIAL BANKING";
      r.BMId = m.Id;
      r.BusinessMetric = m.DataPoint;
      r.BusinessMetricDescription = m.Description;
      r.MajorRegion = r.Region = major;
      r.Country = country;
      r.CountryCode = code;
      r.Baseline = r.Actual = r.ActualYTD = r.FullYearForecast = r.Target = r.Budget = r.RemainingBudget =
          r.RemainingBudgetOpposite = scorecard::kNotAvailableNumber;
      r.NABaseline = r.NAActual = r.NATarget = r.NABudget = true;
      r.CreatedDate = createdDate;
      r.CreatedBy = createdBy;
      rows.push_back(std::move(r));
    }
  };
  for (const auto& region : regions) add(region.Major_Region, region.Country, region.CountryCode);
  add("GLOBAL", "GLOBAL", "GLOBAL");
  return rows;
}

// The session's "username", empty when it has none.
std::string SessionUser(wefta::WebContext& k) {
  Value v = k.Session("username");
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

namespace scorecard {

toolkit::Value ReMappingSummaryBD(const BaseController& base, int64_t year, const std::string& key) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.UserMessage(cerr ? cerr.Text() : std::string("No connection")));
  ConnectionCloser closer{conn};
  auto lock = RebuildLock(base.Open(key).first, year);
  std::lock_guard<std::mutex> one(*lock);

  const std::string summaryTable = base.SCTableName(year, key, kSummaries);
  std::vector<duvev::SummaryBusinessDriverModel> rows;
  if (auto err = ReadAll(conn->NewQuery()->From(summaryTable), &rows)) {
    if (err.Text() != "No cursor") return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.ErrorResultInfo("Cursor nil"));
  }
  if (rows.empty()) return Value(base.SetResultInfo(false, "", {}));
  std::vector<duvev::BusinessDriverL1Model> categories;
  if (auto err = ReadAll(conn->NewQuery()->From(base.SCTableName(year, key, kCategories)), &categories))
    return Value(base.ErrorResultInfo(err.Text()));

  for (auto& row : rows) row.BusinessMetrics = duvev::NullableList<duvev::BusinessMetric>::Empty();
  for (const auto& category : categories) {
    for (auto& row : rows) {
      if (row.Parentid != category.Idx) continue;
      for (const auto& m : category.BusinessMetric) row.BusinessMetrics.push_back(m);
      break;
    }
  }
  for (auto& row : rows)
    if (auto err = SaveConfigRow(base, conn, summaryTable, row)) return Value(base.ErrorResultInfo(err.Text()));
  return Value(base.SetResultInfo(false, "", {}));
}

toolkit::Error SyncBMToMasterData(const BaseController& base, const std::string& key, int64_t year,
                                  duvev::BusinessDriverL1Model category, const std::string& bmid,
                                  const duvev::BusinessMetricsDataModel& value) {
  for (auto& m : category.BusinessMetric) {
    if (m.Id != bmid) continue;
    bool matched = false;
    for (auto& point : m.ActualData) {
      if (!point.Period.Equal(value.Period)) continue;
      matched = true;
      point.Value = value.Actual;
      if (m.CurrentPeriodStr == point.PeriodStr) m.CurrentValue = value.Actual;
    }
    const std::string text = toolkit::Date2String(value.Period, kCompactDate);
    if (!matched) {
      duvev::ActualValue point;
      point.Period = value.Period;
      point.PeriodStr = text;
      point.Value = value.Actual;
      m.ActualData.push_back(point);
    }
    m.TargetValue = value.Target;
    m.TargetPeriod = m.BaseLinePeriod = value.Period;
    m.TargetPeriodStr = m.BaseLinePeriodStr = text;
    m.BaseLineValue = value.Baseline;
    m.UpdatedDate = Now();
    break;
  }
  auto [conn, cerr] = base.PrepareConnection();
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
  return SyncBMToMasterData(base, base.PageKey(k).value_or(""), req.SCYear, std::move(category), bmid, value);
}

}  // namespace scorecard

toolkit::Value ScorecardController::SaveBusinessMetrics(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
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

    std::map<std::string, duvev::BusinessMetric> stored;
    for (const auto& m : category.BusinessMetric) stored[m.Id] = m;

    std::optional<std::vector<duvev::RegionModel>> regions;
    const std::string user = SessionUser(k);
    duvev::NullableList<duvev::BusinessMetric> list = duvev::NullableList<duvev::BusinessMetric>::Empty();
    for (auto m : req.BusinessMetric) {
      if (!m.Id.empty()) {
        auto it = stored.find(m.Id);
        const duvev::BusinessMetric before = it == stored.end() ? duvev::BusinessMetric() : it->second;
        auto oldFields = AuditedFields(before), newFields = AuditedFields(m);
        for (size_t i = 0; i < oldFields.size(); ++i)
          if (oldFields[i].second != newFields[i].second)
            Base->Action(k, kModule, "Update Scorecard Key Metrics", oldFields[i].first, oldFields[i].second,
                         newFields[i].second, "", "");
        if (it != stored.end()) stored.erase(it);
      } else {
        auto [number, nerr] = Base->GetNextIdSeq(key, "businessmetric");
        if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
        m.Id = "BM" + std::to_string(number);
        for (const auto& [label, value] : AuditedFields(m))
          Base->Action(k, kModule, "Add Scorecard Key Metrics", label, "-", value, "", "");
        if (!regions) {
          std::vector<duvev::RegionModel> rows;
          auto q = conn->NewQuery()->From(Base->AppTableName(key, "Region"))->Order("Major_Region", "Country");
          if (auto err = ReadAll(q, &rows)) return Value(Base->ErrorResultInfo(err.Text()));
          regions = std::move(rows);
        }
        std::vector<duvev::BusinessMetricsDataTempModel> seeded = SeedRows(m, req.SCYear, *regions, m.CurrentPeriod, user);
        auto q = conn->NewQuery()
                     ->From(Base->AppTableName(key, "BusinessMetricsDataTemp"))
                     ->SetConfig("pooling", Base->Ctx ? Base->Ctx->Pooling() : false)
                     ->SetConfig("multiexec", true)
                     ->Insert();
        toolkit::Error serr = q->Exec(toolkit::M{{"data", Value(&seeded)}});
        q->Close();
        if (serr) return {};
      }
      if (!m.CurrentPeriodStr.empty()) m.CurrentPeriod = CompactDay(m.CurrentPeriodStr);
      if (!m.TargetPeriodStr.empty()) m.TargetPeriod = CompactDay(m.TargetPeriodStr);
      for (auto& point : m.ActualData) point.Period = CompactDay(point.PeriodStr);
      list.push_back(std::move(m));
    }
    for (const auto& [id, m] : stored)
      for (const auto& [label, value] : AuditedFields(m))
        Base->Action(k, kModule, "Remove Scorecard Key Metrics", label, value, "-", "", "");

    category.BusinessMetric = std::move(list);
    category.UpdatedDate = Now();
    if (auto err = SaveConfigRow(*Base, conn, table, category)) return Value(Base->ErrorResultInfo(err.Text()));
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
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    Base->Action(k, kModule, "Order Key Metrics", "-", "-", "-", "", "");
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
    for (size_t i = 0; i < categories.size(); ++i) {
      bool matched = false;
      for (auto& m : categories[i].BusinessMetric)
        for (const auto& entry : req.NewOrder)
          if (entry.SectionIndex == int(i) && entry.DataPoint == m.DataPoint) {
            m.OrderIndex = entry.OrderIndex;
            matched = true;
          }
      if (matched)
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
    const auto& posted = req.BusinessDriver.BusinessMetric;
    for (size_t p = 0; p < category.BusinessMetric.size() && p < posted.size(); ++p) {
      const std::string& bd = posted[p].BDId;
      if (bd == category.BusinessMetric[p].BDId) continue;
      category.BusinessMetric[p].BDId = bd == "empty" ? std::string() : bd;
    }
    category.UpdatedDate = Now();
    if (auto err = SaveConfigRow(*Base, conn, table, category)) return Value(Base->ErrorResultInfo(err.Text()));
    return scorecard::ReMappingSummaryBD(*Base, req.SCYear, key);
  });
}

}  // namespace duvev::controllers
