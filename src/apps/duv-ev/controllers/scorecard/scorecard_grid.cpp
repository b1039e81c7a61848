// The scorecard grid (GetData) and the list of a year's categories (GetSCDataName).
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_year.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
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

// The stored keys a whole-bank read takes: what the cell rules use, the update time the freshness rule
// compares, and the metric the row belongs to.
const std::vector<std::string>& WholeBankFields() {
  static const std::vector<std::string> fields = {
      "actualytd", "actualytdstr", "year",     "rag",        "period",     "target",   "targetstr", "baseline",
      "baselinestr", "budget",    "budgetstr", "naactual", "nabudget",   "nabaseline", "natarget", "updateddate", "bmid"};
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

// Where the switches turn region and country views on: the editor's words, for the notes below.
constexpr const char* kTurnOnWhere =
    "An administrator turns the views on in the application editor (Modules and scorecard, \"Scorecard views\").";

// The word the page shows beside the grid when the switches keep a view out of it: a region or a
// country asked while its view is off (the figures are then the whole bank's), or, when nothing is
// asked, both views off. Empty when the grid shows what was asked.
std::string SwitchNote(const ScorecardGridRequest& req, GridSwitches sw) {
  std::string region = req.Region, country = req.Country;
  if (region.empty() || region == "Region") region = "GLOBAL";
  if (country.empty() || country == "Country") country = region;
  const bool regionAsked = region != "GLOBAL" && !sw.Region;
  const bool countryAsked = country != region && country != "GLOBAL" && !sw.Country;
  if (regionAsked || countryAsked) {
    const std::string views = regionAsked && countryAsked ? "region and country views are"
                              : regionAsked               ? "region view is"
                                                          : "country view is";
    return "The " + views + " off for this application, so these are the whole bank's figures only. " + kTurnOnWhere;
  }
  if (region == "GLOBAL" && country == "GLOBAL" && !sw.Region && !sw.Country)
    return std::string("This application's scorecard shows the whole bank only: its region and country views are "
                       "off. ") +
           kTurnOnWhere;
  return {};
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
      : reader_(base, std::move(conn)), req_(req), key_(key), sw_(sw), base_(base), note_(SwitchNote(req, sw)) {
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

    if (auto fail = RunPass(reported, Pass::Reported)) return *fail;
    if (auto fail = RunPass(latest, Pass::Latest)) return *fail;

    toolkit::List grid;
    for (size_t i = 0; i < latest.size(); ++i) {
      toolkit::M entry, first;
      if (auto err = toolkit::StructToM(Value(&latest[i]), &entry)) return Value(base_.ErrorResultInfo(err.Text()));
      if (auto err = toolkit::StructToM(Value(&reported[i]), &first)) return Value(base_.ErrorResultInfo(err.Text()));
      entry.Set("BusinessMetricMBR", first.Get("BusinessMetric"));
      grid.push_back(Value(entry));
    }
    return Value(base_.SetResultInfo(false, note_, Value(grid)));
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

  using InstantKey = std::pair<int64_t, int32_t>;
  static InstantKey KeyOf(const toolkit::Time& t) { return {t.UnixSec(), t.Nanos()}; }

  // One key metric of a pass: the month its whole-bank row must have (reported-period pass), whether
  // its GLOBAL cell was computed, and the row chosen for it.
  struct PassMetric {
    duvev::BusinessMetric* m = nullptr;
    toolkit::Time period;
    bool computed = false;
    duvev::BusinessMetricsDataModel chosen;
  };

  // The whole-bank filter of a pass for the metrics (their ids, and their months in the reported pass).
  dalven::Filters WholeBankFilters(const toolkit::List& idList, const toolkit::List& monthList,
                                   const duvev::BusinessMetric& sample, Pass pass) const {
    dalven::Filters filters{dalven::InList("bmid", idList)};
    if (pass == Pass::Reported) {
      filters.push_back(dalven::InList("period", monthList));
      filters.push_back(dalven::Eq("country", "GLOBAL"));
      if (req_.Region == req_.Country) filters.push_back(dalven::Eq("majorregion", "GLOBAL"));
    } else {
      filters.push_back(dalven::Eq("majorregion", "GLOBAL"));
    }
    filters.push_back(AvailableActual(sample));
    return filters;
  }

  // Reads the whole-bank rows of the metrics with one query; `fetchErr` reports a fetch that failed.
  std::optional<Value> ReadWholeBank(const toolkit::List& idList, const toolkit::List& monthList,
                                     const duvev::BusinessMetric& sample, Pass pass,
                                     std::vector<duvev::BusinessMetricsDataModel>* rows, toolkit::Error* fetchErr) {
    auto q = reader_.Query(dataTable_)->Where(WholeBankFilters(idList, monthList, sample, pass))->Select(WholeBankFields());
    if (pass == Pass::Latest) q->Order("period");
    return reader_.Run(q, rows, fetchErr);
  }

  // One pass over the categories. The whole-bank rows of all the pass's metrics are read together (one
  // query per kind of metric) and the rows of all their region and country cells with one more query;
  // each metric then sees exactly the rows its own reads would select, in the same order. When the
  // fetch of a kind's rows fails, its metrics are read one by one, so that only a metric whose own read
  // fails gets the read-failure values.
  std::optional<Value> RunPass(std::vector<duvev::BusinessDriverL1Model>& categories, Pass pass) {
    std::vector<PassMetric> work;
    for (auto& category : categories) {
      for (auto& m : category.BusinessMetric) {
        Prepare(m);
        PassMetric w;
        w.m = &m;
        if (pass == Pass::Reported) {
          auto it = periods_.find(std::to_string(req_.SCYear) + "|GLOBAL|" + m.Id);
          if (it == periods_.end()) continue;  // keeps its stored values
          w.period = it->second;
        }
        work.push_back(std::move(w));
      }
    }
    if (work.empty()) return std::nullopt;

    std::map<std::string, std::vector<duvev::BusinessMetricsDataModel>> rowsOf;
    std::set<std::string> unread;
    for (bool alphabetical : {false, true}) {
      std::set<std::string> ids;
      std::set<InstantKey> months;
      toolkit::List idList, monthList;
      const duvev::BusinessMetric* sample = nullptr;
      for (const auto& w : work) {
        if (scorecard::IsAlphabetical(*w.m) != alphabetical) continue;
        sample = w.m;
        if (ids.insert(w.m->Id).second) idList.push_back(Value(w.m->Id));
        if (pass == Pass::Reported && months.insert(KeyOf(w.period)).second) monthList.push_back(Value(w.period));
      }
      if (!sample) continue;
      std::vector<duvev::BusinessMetricsDataModel> rows;
      toolkit::Error ferr;
      if (auto fail = ReadWholeBank(idList, monthList, *sample, pass, &rows, &ferr)) return fail;
      if (!ferr) {
        for (auto& row : rows) rowsOf[row.BMId].push_back(std::move(row));
        continue;
      }
      std::set<std::string> reread;
      for (const auto& w : work) {
        if (scorecard::IsAlphabetical(*w.m) != alphabetical || !reread.insert(w.m->Id).second) continue;
        toolkit::List month;
        if (pass == Pass::Reported) month.push_back(Value(w.period));
        std::vector<duvev::BusinessMetricsDataModel> own;
        toolkit::Error oerr;
        if (auto fail = ReadWholeBank(toolkit::List{Value(w.m->Id)}, month, *w.m, pass, &own, &oerr)) return fail;
        if (oerr) {
          unread.insert(w.m->Id);
          continue;
        }
        for (auto& row : own) rowsOf[w.m->Id].push_back(std::move(row));
      }
    }

    for (auto& w : work) {
      if (unread.count(w.m->Id)) {
        scorecard::ReadFailureValues(*w.m);
        continue;
      }
      std::vector<duvev::BusinessMetricsDataModel> own;
      for (const auto& row : rowsOf[w.m->Id])
        if (pass == Pass::Latest || row.Period.Equal(w.period)) own.push_back(row);
      w.chosen = scorecard::ChooseRow(own, *w.m);
      scorecard::ApplyChosenRow(*w.m, w.chosen, pass);
      w.computed = true;
    }
    return Cells(work, pass);
  }

  // After a batched read of the cells' rows that broke off: each cell's row read by itself, so that
  // only a cell whose own read fails is left without its row.
  std::optional<Value> ReadCellsOneByOne(
      const std::vector<PassMetric>& work, const toolkit::List& names,
      std::map<std::tuple<std::string, std::string, InstantKey>, duvev::BusinessMetricsDataModel>* first) {
    std::set<std::tuple<std::string, std::string, InstantKey>> read;
    for (const auto& w : work) {
      if (!w.computed) continue;
      for (const auto& n : names) {
        const std::string name = n.IsString() ? n.Str() : std::string();
        auto key = std::make_tuple(w.m->Id, name, KeyOf(w.chosen.Period));
        if (!read.insert(key).second) continue;
        auto q = reader_.Query(dataTable_)->Where(
            {dalven::Eq("bmid", w.m->Id), dalven::Eq("country", name), dalven::Eq("period", Value(w.chosen.Period))});
        std::vector<duvev::BusinessMetricsDataModel> rows;
        toolkit::Error ferr;
        if (auto fail = reader_.Run(q, &rows, &ferr)) return fail;
        if (!ferr && !rows.empty()) first->emplace(key, std::move(rows.front()));
      }
    }
    return std::nullopt;
  }

  // The region and country cells of the computed metrics, from one read of their rows.
  std::optional<Value> Cells(std::vector<PassMetric>& work, Pass pass) {
    const bool regions = sw_.Region && !regions_.empty();
    const bool countries = sw_.Country && !countries_.empty();
    // bmid, geography and month -> the first row found.
    std::map<std::tuple<std::string, std::string, InstantKey>, duvev::BusinessMetricsDataModel> first;
    if (regions || countries) {
      std::set<std::string> ids, names;
      std::set<InstantKey> months;
      toolkit::List idList, nameList, monthList;
      for (const auto& w : work) {
        if (!w.computed) continue;
        if (ids.insert(w.m->Id).second) idList.push_back(Value(w.m->Id));
        if (months.insert(KeyOf(w.chosen.Period)).second) monthList.push_back(Value(w.chosen.Period));
      }
      if (regions)
        for (const auto& n : regions_)
          if (names.insert(n).second) nameList.push_back(Value(n));
      if (countries)
        for (const auto& n : countries_)
          if (names.insert(n).second) nameList.push_back(Value(n));
      if (!idList.empty()) {
        auto q = reader_.Query(dataTable_)->Where(
            {dalven::InList("bmid", idList), dalven::InList("country", nameList), dalven::InList("period", monthList)});
        std::vector<duvev::BusinessMetricsDataModel> rows;
        toolkit::Error ferr;
        if (auto fail = reader_.Run(q, &rows, &ferr)) return fail;
        if (!ferr)
          for (auto& row : rows) first.emplace(std::make_tuple(row.BMId, row.Country, KeyOf(row.Period)), std::move(row));
        else if (auto fail = ReadCellsOneByOne(work, nameList, &first))
          return fail;
      }
    }
    auto find = [&](const PassMetric& w, const std::string& name) -> const duvev::BusinessMetricsDataModel* {
      auto it = first.find(std::make_tuple(w.m->Id, name, KeyOf(w.chosen.Period)));
      return it == first.end() ? nullptr : &it->second;
    };
    for (auto& w : work) {
      if (!w.computed) continue;
      duvev::BusinessMetric& m = *w.m;
      m.RegionalData = duvev::NullableList<duvev::MetricPartialData>::Empty();
      if (sw_.Region)
        for (const auto& name : regions_) m.RegionalData.push_back(scorecard::RegionCell(m, name, find(w, name), pass));
      m.CountryData = duvev::NullableList<duvev::MetricPartialData>::Empty();
      if (sw_.Country)
        for (const auto& name : countries_) m.CountryData.push_back(scorecard::CountryCell(m, name, find(w, name), pass));
    }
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
  std::string note_;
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
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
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
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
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
