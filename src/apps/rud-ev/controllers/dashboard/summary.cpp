// The dashboard summary (/rud-ev/dashboard/getdata): per scorecard category its key metrics and
// initiatives, the status tally of the key metrics by their exact status words, the direction tally of
// their latest values against the previous ones, the initiatives by life cycle and type, the active and
// completed initiatives by the dashboard's completion rule (with "Overdue", those of them past their end
// dates but not set complete), and the status tally per geography row with
// the whole bank ("GLOBAL") last.
//
// Reads: the categories, the initiatives and the life cycles on the application's shared connection;
// the value rows and the geography rows on a connection of the call's own. The per-metric reads of the
// value rows are made as one read for all key metrics (grouped here by metric, each metric's rows in the
// store's order of "-period"), the per-row counts of the geography tally as one read of the metrics'
// rows: every count is the one the per-metric queries give.
#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/answer_json.h"
#include "apps/shared/dashboard_completion.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kSummaryValueRows = "BusinessMetricsData";

// A stored text; empty when missing or not a text.
std::string SummaryStoredText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v && v->IsString() ? v->Str() : std::string();
}

// The status word of a key metric: its own `Display`, else the colour published for it (`published`,
// empty for none). Only the exact lower-case words count as red and amber, any other word as green; a
// metric without a word (no published figure gave it one) counts in no colour, so the tallies never
// show a green that no figure gave.
enum class SummaryStatus { Red, Amber, Green, None };
SummaryStatus SummaryStatusOf(const BusinessMetric& m, const std::string& published) {
  const std::string& word = m.Display.empty() ? published : m.Display;
  if (word == "red") return SummaryStatus::Red;
  if (word == "amber") return SummaryStatus::Amber;
  if (word.empty()) return SummaryStatus::None;
  return SummaryStatus::Green;
}

// The colour publishing gave each key metric for the whole bank in constant FX: of its latest year's
// status row, the colour of the latest month with an actual. A failed read gives none (the tallies then
// count the metrics' own words only).
std::unordered_map<std::string, std::string> PublishedColours(const dalven::ConnectionPtr& conn, const List& ids) {
  std::unordered_map<std::string, std::string> out;
  if (ids.empty()) return out;
  std::vector<BusinessMetricsRAGDataModel> rows;
  if (appshared::ReadAll(conn->NewQuery()->From("BusinessMetricsRAGData")->Where(dalven::And(
                             dalven::InList("bmid", ids), dalven::Eq("country", Value("GLOBAL")),
                             dalven::Eq("fx", Value("constant")))),
                         &rows))
    return out;
  std::unordered_map<std::string, int64_t> year;
  for (const auto& r : rows) {
    const std::string colours[12] = {r.Jan, r.Feb, r.Mar, r.Apr, r.May, r.Jun,
                                     r.Jul, r.Aug, r.Sep, r.Oct, r.Nov, r.Dec};
    const bool actual[12] = {r.HasActualJan, r.HasActualFeb, r.HasActualMar, r.HasActualApr,
                             r.HasActualMay, r.HasActualJun, r.HasActualJul, r.HasActualAug,
                             r.HasActualSep, r.HasActualOct, r.HasActualNov, r.HasActualDec};
    int month = 11;
    while (month >= 0 && !actual[month]) --month;
    if (month < 0) continue;
    auto [at, added] = year.try_emplace(r.BMId, r.Year);
    if (!added && at->second > r.Year) continue;
    at->second = r.Year;
    out[r.BMId] = colours[month];
  }
  return out;
}

// The rows of one metric that the latest-value rule reads: at most two, latest period first.
struct LatestRows {
  std::vector<M> Rows;
};

// The current and previous value of a metric by the latest-value rule; `rows` null when the read failed.
std::pair<double, double> CurrentAndPrevious(const BusinessMetric& m, const LatestRows* rows) {
  if (!rows || rows->Rows.empty()) return {0, m.PreviousValue};
  const M& latest = rows->Rows.front();
  const Value* year = latest.Find("year");
  const Value* updated = latest.Find("updateddate");
  const int64_t y = year && year->IsNumber() ? year->Int() : 0;
  const toolkit::Time rowUpdated = updated && updated->IsTime() ? updated->AsTime() : toolkit::Time();
  if (!appshared::IsFresh(m.UpdatedDate, y, rowUpdated)) return {0, m.PreviousValue};
  auto actual = [](const M& r) {
    const Value* v = r.Find("actual");
    return v && v->IsNumber() ? v->Float() : 0.0;
  };
  return {actual(latest), rows->Rows.size() > 1 ? actual(rows->Rows[1]) : m.PreviousValue};
}

}  // namespace

bool DashboardController::AdmitDashboardRead(wefta::WebContext& k, toolkit::Value* refusal) const {
  k.Config.OutputType = wefta::OutputJson;
  auto guard = Base->LoadBase(k);
  if (!guard) {
    *refusal = guard.Answer;
    return false;
  }
  // The dashboard's data is rud-ev's: a session of another application's roles sees none of it.
  if (!Base->IsUser(k)) {
    *refusal = Value(Base->ErrorResultInfo(kAccessDenied));
    return false;
  }
  return true;
}

toolkit::Value DashboardController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    Value refusal;
    if (!AdmitDashboardRead(k, &refusal)) return refusal;
    auto fail = [&](const toolkit::Error& err) { return Value(Base->ErrorResultInfo(err.Text())); };
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));
    const dalven::ConnectionPtr& shared = Base->Ctx->Connection;

    std::vector<BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(shared->NewQuery()->From("BusinessDriverL1"), &categories)) return fail(err);

    auto [own, cerr] = Base->PrepareConnection();
    if (cerr || !own) return fail(cerr ? cerr : toolkit::Error("No connection"));
    appshared::ConnectionCloser closer(own);

    // The value rows are read on the call's own connection beside the initiatives' read, one read after
    // the other (the latest rows, the published colours, the geography's rows), each decoded on the one
    // thread; the initiatives, read once for the category counts, the life cycles and the completion
    // rule, are decoded on several threads. Both are waited for before anything is answered.
    List ids;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric) ids.push_back(Value(m.Id));
    std::unordered_map<std::string, LatestRows> latest;
    bool latestRead = true;
    std::unordered_map<std::string, std::string> published;
    std::set<std::string> present;  // region, country and metric id joined by NUL
    std::future<toolkit::Error> valueReads = std::async(std::launch::async, [&]() -> toolkit::Error {
      if (!ids.empty()) {
        // The key metrics' latest rows, at most two per metric; a failed read leaves every metric without.
        auto q = own->NewQuery()
                     ->From(kSummaryValueRows)
                     ->Select({"bmid", "period", "year", "actual", "updateddate"})
                     ->Where(dalven::InList("bmid", ids))
                     ->Order({"-period"});
        std::vector<M> rows;
        if (appshared::ReadAll(q, &rows)) {
          latestRead = false;
        } else {
          for (M& r : rows) {
            LatestRows& l = latest[SummaryStoredText(r, "bmid")];
            if (l.Rows.size() < 2) l.Rows.push_back(std::move(r));
          }
        }
        appshared::ReleaseBeside(std::move(rows));
      }
      published = PublishedColours(own, ids);
      if (ids.empty()) return {};
      // Geography: a key metric counts in a row of the master (and GLOBAL) when it has a value row of that
      // major region ("region") and country.
      auto q = own->NewQuery()
                   ->From(kSummaryValueRows)
                   ->Select({"bmid", "region", "country"})
                   ->Where(dalven::InList("bmid", ids));
      std::vector<M> rows;
      if (auto err = appshared::ReadAll(q, &rows)) return err;
      for (const M& r : rows) {
        const Value* region = r.Find("region");
        const Value* country = r.Find("country");
        if (!region || !region->IsString() || !country || !country->IsString()) continue;
        present.insert(region->Str() + '\0' + country->Str() + '\0' + SummaryStoredText(r, "bmid"));
      }
      appshared::ReleaseBeside(std::move(rows));
      return {};
    });
    std::vector<M> initiatives;
    const toolkit::Error ierr = appshared::ReadAllInParallel(
        shared->NewQuery()->From("Initiative")->Select(dashboard::SummaryInitiativeFields()), &initiatives);
    const toolkit::Error tallyErr = valueReads.get();
    if (ierr) return fail(ierr);
    std::unordered_map<std::string, int64_t> perCategory;
    for (const M& r : initiatives) {
      const Value* c = r.Find("SCCategory");
      if (c && c->IsString()) ++perCategory[c->Str()];
    }

    const auto ColourOf = [&](const std::string& id) {
      auto it = published.find(id);
      return it == published.end() ? std::string() : it->second;
    };
    List summary;
    int64_t metricTotal = 0, initiativeTotal = 0, red = 0, amber = 0, green = 0, none = 0;
    int64_t improved = 0, declined = 0, unchanged = 0;
    for (const auto& c : categories) {
      auto at = perCategory.find(c.Idx);
      const int64_t count = at == perCategory.end() ? 0 : at->second;
      const int64_t metrics = static_cast<int64_t>(c.BusinessMetric.size());
      summary.push_back(Value(M{{"Name", Value(c.Name)}, {"Metrics", Value(metrics)}, {"Initiatives", Value(count)}}));
      metricTotal += metrics;
      initiativeTotal += count;
      for (const auto& m : c.BusinessMetric) {
        switch (SummaryStatusOf(m, ColourOf(m.Id))) {
          case SummaryStatus::Red: ++red; break;
          case SummaryStatus::Amber: ++amber; break;
          case SummaryStatus::Green: ++green; break;
          case SummaryStatus::None: ++none; break;
        }
        const LatestRows* rows = nullptr;
        static const LatestRows kNone;
        if (latestRead) {
          auto found = latest.find(m.Id);
          rows = found == latest.end() ? &kNone : &found->second;
        }
        const auto [current, previous] = CurrentAndPrevious(m, rows);
        if (current == previous) ++unchanged;
        else if (current > previous) ++(m.ValueType != 0 ? improved : declined);
        else ++(m.ValueType != 0 ? declined : improved);
      }
    }

    // Life cycles: CB-led and bank-wide initiatives per life-cycle code.
    std::vector<LifeCycleModel> lifeCycles;
    if (auto err = appshared::ReadAll(shared->NewQuery()->From("MasterLifeCycle"), &lifeCycles)) return fail(err);
    struct KindCounts {
      int64_t cbLed = 0, bankWide = 0;
    };
    std::unordered_map<std::string, KindCounts> byLifeCycle;
    for (const M& r : initiatives) {
      const Value* id = r.Find("LifeCycleId");
      if (!id || !id->IsString()) continue;
      const std::string type = SummaryStoredText(r, "type");
      if (type == "CBLED") ++byLifeCycle[id->Str()].cbLed;
      else if (type == "BANKWIDE") ++byLifeCycle[id->Str()].bankWide;
    }
    List lifeCycleRows;
    int64_t cbLed = 0, bankWide = 0;
    for (const auto& lc : lifeCycles) {
      auto at = byLifeCycle.find(lc.LifeCycleId);
      const KindCounts n = at == byLifeCycle.end() ? KindCounts() : at->second;
      lifeCycleRows.push_back(
          Value(M{{"LifeCycle", Value(lc.Name)}, {"CBLead", Value(n.cbLed)}, {"BankWide", Value(n.bankWide)}}));
      cbLed += n.cbLed;
      bankWide += n.bankWide;
    }
    const appshared::SummaryCompletion done = appshared::CountCompletion(initiatives, dashboard::DashboardNow());

    // Geography: every row of the master and GLOBAL; a key metric counts in a row when it has a value
    // row of that major region ("region") and country.
    auto [regions, gerr] = appshared::FetchAll(own->NewQuery()->From("Region"));
    if (gerr) return fail(gerr);
    regions.push_back(M{{"Country", Value("GLOBAL")}, {"Major_Region", Value("GLOBAL")}});
    if (tallyErr) return fail(tallyErr);
    List byGeography;
    for (const M& g : regions) {
      const Value* country = g.Find("Country");
      const Value* major = g.Find("Major_Region");
      int64_t gr = 0, ga = 0, gg = 0;
      // A row without text names has no value rows of its own.
      if (country && country->IsString() && major && major->IsString()) {
        const std::string prefix = major->Str() + '\0' + country->Str() + '\0';
        for (const auto& c : categories)
          for (const auto& m : c.BusinessMetric) {
            if (!present.count(prefix + m.Id)) continue;
            switch (SummaryStatusOf(m, ColourOf(m.Id))) {
              case SummaryStatus::Red: ++gr; break;
              case SummaryStatus::Amber: ++ga; break;
              case SummaryStatus::Green: ++gg; break;
              case SummaryStatus::None: break;
            }
          }
      }
      byGeography.push_back(Value(M{{"Country", country ? *country : Value()},
                                    {"MajorRegion", major ? *major : Value()},
                                    {"RED", Value(gr)},
                                    {"AMBER", Value(ga)},
                                    {"GREEN", Value(gg)}}));
    }

    M data;
    data.Set("Summary", Value(summary));
    data.Set("Initiatives", Value(initiativeTotal));
    data.Set("Metrics", Value(metricTotal));
    data.Set("MetricStatus",
             Value(M{{"Red", Value(red)}, {"Amber", Value(amber)}, {"Green", Value(green)}, {"None", Value(none)}}));
    data.Set("MetricDirection",
             Value(M{{"Improved", Value(improved)}, {"Declined", Value(declined)}, {"Unchanged", Value(unchanged)}}));
    data.Set("ClientLifeCycle", Value(lifeCycleRows));
    data.Set("InitiativeComparison",
             Value(M{{"CBLed", Value(cbLed)},
                     {"BankWide", Value(bankWide)},
                     {"Active", Value(static_cast<int64_t>(initiatives.size()) - done.Completed)},
                     {"Completed", Value(done.Completed)},
                     {"Overdue", Value(done.Overdue)}}));
    data.Set("NumberOfMetric", Value(byGeography));
    appshared::ReleaseBeside(std::move(initiatives));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace rudev::controllers
