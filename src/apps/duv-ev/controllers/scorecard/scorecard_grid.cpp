// The scorecard grid (GetData) and the list of a year's categories (GetSCDataName).
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_year.h"
#include "apps/duv-ev/controllers/scorecard_controller.h"
#include "apps/duv-ev/controllers/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using scorecard::Pass;
using toolkit::Value;

struct ScorecardGridRequest {
  std::string Region;
  std::string Country;
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, ScorecardGridRequest, (Region)(Country)(SCYear)(Key))

struct ScorecardYearRequest {
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, ScorecardYearRequest, (SCYear)(Key))

// The stored keys a whole-bank read takes: what the cell rules use, and the update time the
// freshness rule compares.
const std::vector<std::string>& WholeBankFields() {
  static const std::vector<std::string> fields = {
      "actualytd", "actualytdstr", "year",     "rag",        "period",     "target",   "targetstr", "baseline",
      "baselinestr", "budget",    "budgetstr", "naactual", "nabudget",   "nabaseline", "natarget", "updateddate"};
  return fields;
}

// The region and country switches of the application's scorecard configuration: a missing entry is
// off, and of several entries with one id the last counts.
struct GridSwitches {
  bool Region = false;
  bool Country = false;
};

GridSwitches ReadGridSwitches(const BaseController& base, const std::string& appID) {
  GridSwitches sw;
  duvev::ApplicationModel app;
  toolkit::ObjectId oid;
  if (!base.Ctx || !base.Ctx->Connection || !toolkit::ObjectId::FromHex(appID, &oid)) return sw;
  if (base.Ctx->GetById(app, Value(oid))) return sw;
  for (const auto& entry : app.ConfigScorecard) {
    if (entry.ID == "CF39") sw.Region = entry.Enable;
    if (entry.ID == "CF40") sw.Country = entry.Enable;
  }
  return sw;
}

// One request's reads on its connection. Each read that fails to run gives the answer that ends the
// request ("Cursor nil" for a query without a cursor).
class GridReader {
 public:
  GridReader(const BaseController& base, dalven::ConnectionPtr conn) : base_(base), conn_(std::move(conn)) {}

  template <class T>
  std::optional<Value> Run(const dalven::QueryPtr& q, std::vector<T>* rows, toolkit::Error* fetchErr, int n = 0) {
    auto [cur, err] = q->Cursor();
    if (err || !cur) {
      q->Close();
      return Value(base_.ErrorResultInfo(err ? err.Text() : std::string("Cursor nil")));
    }
    toolkit::Error ferr = cur->Fetch(rows, n, true);
    q->Close();
    if (fetchErr) *fetchErr = ferr;
    return std::nullopt;
  }

  dalven::QueryPtr Query(const std::string& table) const { return conn_->NewQuery()->From(table); }

 private:
  const BaseController& base_;
  dalven::ConnectionPtr conn_;
};

// The filter of rows with an available year-to-date actual for the metric's kind.
dalven::FilterPtr AvailableActual(const duvev::BusinessMetric& m) {
  return scorecard::IsAlphabetical(m) ? dalven::Ne("actualytdstr", std::string(scorecard::kNotAvailableText))
                                      : dalven::Ne("actualytd", scorecard::kNotAvailableNumber);
}

// The whole computation of one grid request.
class GridRun {
 public:
  GridRun(const BaseController& base, dalven::ConnectionPtr conn, const ScorecardGridRequest& req,
          const std::string& key, GridSwitches sw)
      : reader_(base, std::move(conn)), req_(req), key_(key), sw_(sw), base_(base) {
    dataTable_ = base.AppTableName(key, "BusinessMetricsData");
  }

  // The answer of the request.
  Value Answer() {
    std::vector<duvev::BusinessDriverL1Model> reported;
    toolkit::Error ferr;
    auto q = reader_.Query(base_.SCTableName(req_.SCYear, key_, "BusinessDriverL1"))->Order("seq");
    if (auto fail = reader_.Run(q, &reported, &ferr)) return *fail;
    if (ferr) return Value(base_.ErrorResultInfo(ferr.Text()));
    // Both passes work on the same list, read once.
    std::vector<duvev::BusinessDriverL1Model> latest = reported;

    if (auto fail = Scope()) return *fail;
    if (auto fail = ReadPeriods()) return *fail;

    for (auto& category : reported)
      for (auto& m : category.BusinessMetric)
        if (auto fail = Reported(m)) return *fail;
    for (auto& category : latest)
      for (auto& m : category.BusinessMetric)
        if (auto fail = Latest(m)) return *fail;

    toolkit::List grid;
    for (size_t i = 0; i < latest.size(); ++i) {
      toolkit::M entry, first;
      if (auto err = toolkit::StructToM(Value(&latest[i]), &entry)) return Value(base_.ErrorResultInfo(err.Text()));
      if (auto err = toolkit::StructToM(Value(&reported[i]), &first)) return Value(base_.ErrorResultInfo(err.Text()));
      entry.Set("BusinessMetricMBR", first.Get("BusinessMetric"));
      grid.push_back(Value(entry));
    }
    return Value(base_.SetResultInfo(false, "", Value(grid)));
  }

 private:
  // The geography defaults and the region and country lists.
  std::optional<Value> Scope() {
    if (req_.Region.empty() || req_.Region == "Region") req_.Region = "GLOBAL";
    if (req_.Country.empty() || req_.Country == "Country") req_.Country = req_.Region;
    regions_ = {req_.Region};
    countries_.clear();
    const std::string master = base_.AppTableName(key_, "Region");
    if (req_.Country == "GLOBAL") {
      toolkit::List stages{
          Value(toolkit::M{{"$group", Value(toolkit::M{{"_id", "$Major_Region"}})}}),
          Value(toolkit::M{{"$sort", Value(toolkit::M{{"_id", -1}})}}),
      };
      std::vector<toolkit::M> groups;
      toolkit::Error ferr;
      if (auto fail = reader_.Run(reader_.Query(master)->Command("pipe", Value(stages)), &groups, &ferr)) return fail;
      regions_.clear();
      for (const auto& g : groups) {
        Value id = g.Get("_id");
        regions_.push_back(id.IsString() ? id.Str() : std::string());
      }
    }
    if (req_.Region != req_.Country) {
      countries_ = {req_.Country};
      std::vector<toolkit::M> rows;
      toolkit::Error ferr;
      auto q = reader_.Query(master)->Where(dalven::Eq("Country", req_.Country))->Take(1);
      if (auto fail = reader_.Run(q, &rows, &ferr, 1)) return fail;
      regions_ = {rows.empty() || ferr ? std::string() : rows.front().GetString("Major_Region")};
    }
    return std::nullopt;
  }

  // The scorecard periods of the year by id; a failed fetch keeps what was read.
  std::optional<Value> ReadPeriods() {
    std::vector<duvev::ScorecardPeriod> rows;
    toolkit::Error ferr;
    auto q = reader_.Query(base_.AppTableName(key_, "ScorecardPeriod"))
                 ->Where(dalven::Eq("year", req_.SCYear))
                 ->Select("_id", "period");
    if (auto fail = reader_.Run(q, &rows, &ferr)) return fail;
    for (const auto& p : rows) periods_[p.Id] = p.Period;
    return std::nullopt;
  }

  static void Prepare(duvev::BusinessMetric& m) {
    if (m.DecimalFormat.empty()) m.DecimalFormat = "0";
    m.Display.clear();
  }

  std::optional<Value> Reported(duvev::BusinessMetric& m) {
    Prepare(m);
    auto it = periods_.find(std::to_string(req_.SCYear) + "|GLOBAL|" + m.Id);
    if (it == periods_.end()) return std::nullopt;
    dalven::Filters filters{dalven::Eq("bmid", m.Id), dalven::Eq("period", Value(it->second)),
                            dalven::Eq("country", "GLOBAL")};
    if (req_.Region == req_.Country) filters.push_back(dalven::Eq("majorregion", "GLOBAL"));
    filters.push_back(AvailableActual(m));
    return Compute(m, reader_.Query(dataTable_)->Where(filters)->Select(WholeBankFields()), Pass::Reported);
  }

  std::optional<Value> Latest(duvev::BusinessMetric& m) {
    Prepare(m);
    auto q = reader_.Query(dataTable_)
                 ->Where({dalven::Eq("bmid", m.Id), dalven::Eq("majorregion", "GLOBAL"), AvailableActual(m)})
                 ->Select(WholeBankFields())
                 ->Order("period");
    return Compute(m, q, Pass::Latest);
  }

  // The GLOBAL cell from the whole-bank rows of the query, then the region and country cells.
  std::optional<Value> Compute(duvev::BusinessMetric& m, const dalven::QueryPtr& q, Pass pass) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    toolkit::Error ferr;
    if (auto fail = reader_.Run(q, &rows, &ferr)) return fail;
    if (ferr) {
      scorecard::ReadFailureValues(m);
      return std::nullopt;
    }
    const duvev::BusinessMetricsDataModel chosen = scorecard::ChooseRow(rows, m);
    scorecard::ApplyChosenRow(m, chosen, pass);

    m.RegionalData = duvev::NullableList<duvev::MetricPartialData>::Empty();
    if (sw_.Region) {
      for (const auto& name : regions_) {
        std::optional<duvev::BusinessMetricsDataModel> row;
        if (auto fail = CellRow(m, name, chosen.Period, &row)) return fail;
        m.RegionalData.push_back(scorecard::RegionCell(m, name, row ? &*row : nullptr, pass));
      }
    }
    m.CountryData = duvev::NullableList<duvev::MetricPartialData>::Empty();
    if (sw_.Country) {
      for (const auto& name : countries_) {
        std::optional<duvev::BusinessMetricsDataModel> row;
        if (auto fail = CellRow(m, name, chosen.Period, &row)) return fail;
        m.CountryData.push_back(scorecard::CountryCell(m, name, row ? &*row : nullptr, pass));
      }
    }
    return std::nullopt;
  }

  // The first published row of the metric for the geography and the month; none when there is none or
  // the fetch failed.
  std::optional<Value> CellRow(const duvev::BusinessMetric& m, const std::string& name, const toolkit::Time& period,
                               std::optional<duvev::BusinessMetricsDataModel>* out) {
    std::vector<duvev::BusinessMetricsDataModel> rows;
    toolkit::Error ferr;
    auto q = reader_.Query(dataTable_)
                 ->Where({dalven::Eq("bmid", m.Id), dalven::Eq("country", name), dalven::Eq("period", Value(period))})
                 ->Take(1);
    if (auto fail = reader_.Run(q, &rows, &ferr, 1)) return fail;
    if (!ferr && !rows.empty()) *out = rows.front();
    return std::nullopt;
  }

  GridReader reader_;
  ScorecardGridRequest req_;
  std::string key_;
  GridSwitches sw_;
  const BaseController& base_;
  std::string dataTable_;
  std::vector<std::string> regions_;
  std::vector<std::string> countries_;
  std::map<std::string, toolkit::Time> periods_;
};

}  // namespace

toolkit::Value ScorecardController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardGridRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    if (appID.empty()) throw std::runtime_error("The page key names no application");
    const GridSwitches sw = ReadGridSwitches(*Base, appID);

    scorecard::checkingScorecardAvailability(*Base, key, req.SCYear, toolkit::Time::Now().Local().Civil().year);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(cerr ? cerr.Text() : std::string("No connection"));
    ConnectionCloser closer{conn};
    return GridRun(*Base, conn, req, key, sw).Answer();
  });
}

toolkit::Value ScorecardController::GetSCDataName(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ScorecardYearRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(cerr ? cerr.Text() : std::string("No connection"));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    auto q = conn->NewQuery()->From(Base->SCTableName(req.SCYear, key, "BusinessDriverL1"))->Select("idx", "name");
    auto [cur, err] = q->Cursor();
    if (err) {
      q->Close();
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    if (!cur) {
      q->Close();
      throw std::runtime_error("Cursor nil");
    }
    std::vector<duvev::BusinessDriverL1Model> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, true);
    q->Close();
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace duvev::controllers
