// The save of the metric validation page: the audit of the user's changes, every posted value checked
// before the first write, the posted values written into the staged rows of the range, and the staged
// rows of months a geography had none of.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/period_range.h"
#include "apps/shared/staged_row.h"
#include "apps/shared/staged_values.h"
#include "apps/shared/staging_review.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/validation_request.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using appshared::kStagedValueNotAvailable;

const char* const kSaveStaged = "BusinessMetricsDataTemp";

// A refusal of the posted grid, found before anything is written.
struct GridRefusal {
  // Empty means the value passed, so a check returns {} for success and its caller can write if
  // (auto r = ...) to stop at the first refusal.
  std::string Text;
  explicit operator bool() const { return !Text.empty(); }
};

// One posted metric as the save works on it.
struct SaveMetric {
  // A copy of the posted metric, in which Save replaces the id, name and description when the
  // chain leads to another metric.
  M Entry;
  // The id that the lock and the staged query use; it equals the BMId inside Entry.
  std::string BMId;
  // The year whose category collection checkNewData reads. It must belong to the same year as
  // BMId, or the category lookup finds nothing.
  int64_t MetricYear = 0;
  List Lines;
};

std::string MetricName(const M& entry) {
  const std::string name = entry.GetString("DataPoint");
  return name.empty() ? entry.GetString("BMId") : name;
}

// A number cell: a number, or a text that is empty after trimming (the marker) or a decimal number.
// Missing or null counts as no value.
GridRefusal CheckNumberCell(const M& line, const std::string& key, const std::string& where) {
  const Value* v = line.Find(key);
  if (!v || v->IsAbsent() || v->IsNil() || appshared::IsPostedNumber(*v)) return {};
  if (!appshared::IsPostedText(*v)) return {where + ", cell " + key + ": the value is neither a number nor a text"};
  // Blanks around a number are accepted, so " 12.5 " passes and "   " counts as empty, while "abc"
  // is refused. The message quotes the untrimmed text, so the user sees what was typed.
  const std::string t = appshared::TrimBlanks(v->Str());
  if (t.empty()) return {};
  if (appshared::ReadDecimal(t).second) return {where + ", cell " + key + ": \"" + v->Str() + "\" is not a number"};
  return {};
}

// A text cell: missing, or a text.
GridRefusal CheckTextCell(const M& line, const std::string& key, const std::string& where) {
  const Value* v = line.Find(key);
  if (!v || v->IsAbsent() || v->IsNil() || appshared::IsPostedText(*v)) return {};
  return {where + ", cell " + key + ": the value is not a text"};
}

// Every posted value of the metric's grid over the months of the range.
GridRefusal CheckGrid(const SaveMetric& m, const appshared::PeriodRange& range) {
  const std::string metric = "Key metric " + MetricName(m.Entry);
  for (const auto& lv : m.Lines) {
    // The later steps call AsM on each line without asking again, so this check has to come before
    // them.
    if (!lv.IsMap()) return {metric + ": a grid line is not an object"};
    const M line = lv.AsM();
    const Value* code = line.Find("CountryCode");
    if (!code || !appshared::IsPostedText(*code)) return {metric + ": a grid line has no country code"};
    // Prefix of the messages below; a bad target on line ID of the metric Sales reads "Key metric
    // Sales, line ID, cell Target: ...".
    const std::string where = metric + ", line " + code->Str();
    if (auto r = CheckTextCell(line, "CountryName", where)) return r;
    for (const char* key : {"BaseLine", "FullYearForecast", "Target"})
      if (auto r = CheckNumberCell(line, key, where)) return r;
    // Cells of months outside the range are not looked at, which is enough because the save reads
    // month cells only for the range.
    for (int mo = range.First; mo <= range.Last; ++mo) {
      const std::string p = appshared::PeriodKey(range.Year, mo);
      if (auto r = CheckNumberCell(line, p, where)) return r;
      if (auto r = CheckNumberCell(line, "Budget" + p, where)) return r;
      if (auto r = CheckTextCell(line, "RAG" + p, where)) return r;
      if (auto r = CheckTextCell(line, "PrevRAG" + p, where)) return r;
    }
  }
  return {};
}

// A line value by the value rule (checked before: a number, or a text empty or a number).
double LineValue(const M& line, const char* key) {
  // Turns one of the three line figures into a number: " 12.5 " gives 12.5, and a blank text, a
  // null or a missing key gives the not-available marker. The error half of ReadDecimal is
  // dropped, so this may run only on lines that CheckGrid has passed.
  const Value v = line.Get(key);
  if (appshared::IsPostedText(v)) {
    const std::string t = appshared::TrimBlanks(v.Str());
    return t.empty() ? kStagedValueNotAvailable : appshared::ReadDecimal(t).first;
  }
  if (appshared::IsPostedNumber(v)) return toolkit::ToFloat64(v);
  return kStagedValueNotAvailable;
}

std::string TextCell(const M& line, const std::string& key) {
  const Value* v = line.Find(key);
  return v && appshared::IsPostedText(*v) ? v->Str() : std::string();
}

// A month value or budget posted as text into its number and flag; a number (or nothing) leaves both.
void PostedMonthValue(const M& line, const std::string& key, double* number, bool* na) {
  // The type of the cell carries meaning: a text is taken as an edit, a number as the value the
  // page was showing. A posted "0" stores 0 and clears the flag, a blank text stores the marker
  // and sets the flag, and the number 0 changes nothing.
  const Value* v = line.Find(key);
  if (!v || !appshared::IsPostedText(*v)) return;
  const std::string t = appshared::TrimBlanks(v->Str());
  if (t.empty()) {
    *number = kStagedValueNotAvailable;
    *na = true;
  } else {
    *number = appshared::ReadDecimal(t).first;
    *na = false;
  }
}

// Whether the line has a value for the month key: a month value, budget or line value that is a
// non-empty text, or a status that is anything but the empty text.
bool LineHasMonth(const M& g, const std::string& p) {
  // A missing status key counts as a value, while an empty status does not. A line whose month,
  // budget and three line figures are all numbers and whose status is "" therefore has nothing for
  // the month, and no row is created for it.
  const Value* rag = g.Find("RAG" + p);
  return appshared::IsFilledText(g.Get(p)) || appshared::IsFilledText(g.Get("Budget" + p)) ||
         appshared::IsFilledText(g.Get("BaseLine")) || appshared::IsFilledText(g.Get("FullYearForecast")) ||
         appshared::IsFilledText(g.Get("Target")) || !rag || !appshared::IsEmptyText(*rag);
}

toolkit::Error StoreStaged(const dalven::ConnectionPtr& conn, bool pooling, webcb::BusinessMetricsDataTempModel& row) {
  // Shared by changed and new rows, so both are written to the same collection with the same
  // pooling setting.
  auto q = conn->NewQuery()->From(kSaveStaged)->SetConfig("pooling", pooling)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
  q->Close();
  return err;
}

}  // namespace

std::vector<toolkit::Time> StagingAreaController::removeDuplicates(const std::vector<toolkit::Time>& months) const {
  // Save adds a month once for each line that lacks it. Three countries without a March row give
  // March three times, and checkNewData should walk it once.
  return appshared::RemoveDuplicateMonths(months);
}

toolkit::Error StagingAreaController::saveNewData(webcb::BusinessMetricsDataTempModel& row, int scid,
                                                  const toolkit::Time& month, const std::string& p,
                                                  const toolkit::M& entry, const toolkit::M& line,
                                                  const std::map<std::string, std::string>& regionOf,
                                                  const std::map<std::string, std::string>& majorRegionOf,
                                                  double baseline, double forecast, double target,
                                                  wefta::WebContext& k) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return toolkit::Error("No connection");
  appshared::NewStagedRow in;
  in.SCId = scid;
  in.Month = month;
  in.PeriodKey = p;
  in.Entry = entry;
  in.Line = line;
  in.CountryCode = TextCell(line, "CountryCode");
  in.CountryName = TextCell(line, "CountryName");
  // The maps are passed as pointers, not copied; they belong to Save and outlive this local
  // structure.
  in.RegionOf = &regionOf;
  in.MajorRegionOf = &majorRegionOf;
  in.Baseline = baseline;
  in.Forecast = forecast;
  in.Target = target;
  in.User = Base->GetSessionText(k, "username");
  in.Now = toolkit::Time::Now();
  // The figures keep the precision they were typed with, as a changed staged row's do.
  in.MonthDecimals = appshared::kTypedPrecision;
  // The row is filled completely before it is stored, and since it is the caller's object, the
  // caller also holds the filled values afterwards.
  appshared::FillNewStagedRow(row, in);
  return StoreStaged(conn, Base->Ctx->Pooling(), row);
}

// Creates rows for the pairs of country code and month in the missing set, using each pair up as
// its row is stored. Save must call it while holding the metric's lock, since the set was built
// from rows read under that lock.
toolkit::Error StagingAreaController::checkNewData(const std::vector<toolkit::Time>& months, const toolkit::List& lines,
                                                   const toolkit::M& entry,
                                                   const std::map<std::string, std::string>& regionOf,
                                                   const std::map<std::string, std::string>& majorRegionOf,
                                                   wefta::WebContext& k, int64_t metricYear,
                                                   std::set<std::pair<std::string, int64_t>>& missing) const {
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  if (!conn) return toolkit::Error("No connection");
  // The metric year's category of the metric, read once: every pair would read the same document.
  webcb::BusinessDriverL1Model category;
  // The error goes back unchanged because Save searches its text to tell an absent category from
  // other failures.
  if (auto err = appshared::ReadOne(conn, Base->SCTableName(metricYear, "BusinessDriverL1"),
                                    {dalven::Eq("businessmetric.id", entry.GetString("BMId"))}, &category))
    return err;
  for (const auto& month : months) {
    const toolkit::Time utc = month.UTC();
    // The key has to match the one the page used for its cells, so year and month are taken from
    // the UTC form of the date.
    const std::string p = appshared::PeriodKey(utc.Year(), utc.Month());
    for (const auto& lv : lines) {
      const M line = lv.AsM();
      // A line the user left alone for this month gets no row, even if Save listed the pair as
      // missing.
      if (appshared::UnchangedGridMonth(line, p)) continue;
      // Must be built exactly as Save builds it, code first and then the seconds of the first of
      // the month, or the lookup below finds nothing.
      const auto pair = std::make_pair(TextCell(line, "CountryCode"), month.UnixSec());
      if (!missing.count(pair)) continue;  // that geography has its row of the month
      webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
      if (auto err = saveNewData(row, category.Id, month, p, entry, line, regionOf, majorRegionOf,
                                 LineValue(line, "BaseLine"), LineValue(line, "FullYearForecast"),
                                 LineValue(line, "Target"), k))
        return err;
      // Two grid lines with the same country code would otherwise both create a row for the month;
      // after the erase the second one is skipped above.
      missing.erase(pair);
    }
  }
  return {};
}

// Works in two passes: the first resolves and checks all metrics, the second locks, reads and
// writes them one by one. A bad cell in the last metric thus stops the save before the first
// staged row changes.
toolkit::Value StagingAreaController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Update);
    if (!gate) return gate.Answer;
    // The raw body is examined before it is decoded, since decoding into the typed request comes
    // only after this check.
    if (std::string fault = appshared::StagingWriteFault(k.JsonBody(), true);
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    appshared::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    for (const auto& log : req.LogAction)
      Base->Action(k, "Metric Validation", "Save updated data on Metric Validation", log.Whatchanged, log.OldValue,
                   log.NewValue, "", "");

    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, req.SCYear);
    // These bounds only limit what is read from the store; the exact comparison with the first of
    // each month further down decides which rows change.
    const auto [lower, upper] = appshared::SaveBounds(range);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const bool pooling = Base->Ctx->Pooling();

    // Every metric's chain, grid and posted values before the first write.
    std::vector<SaveMetric> metrics;
    for (const M& posted : req.BMList) {
      SaveMetric m;
      m.Entry = posted;
      m.BMId = posted.GetString("BMId");
      m.MetricYear = req.SCYear;
      // Staged rows are kept under the metric id of their own year. With scorecard year 2024 and
      // months in 2023, the chain gives the 2023 id and MetricYear becomes 2023; if it gives
      // nothing, the posted id and 2024 stay together.
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(m.BMId, req.SCYear, range.Year);
        if (!chained.empty()) {
          m.BMId = chained;
          m.MetricYear = range.Year;
          // New rows and the category lookup take the metric from Entry, so it must carry the
          // chained id as well. The name goes along, and later messages then show the name of the
          // data year.
          m.Entry.Set("BMId", chained);
          m.Entry.Set("DataPoint", def.DataPoint);
          m.Entry.Set("Description", def.Description);
        }
      }
      const Value* list = posted.Find("DataList");
      if (!list || !list->IsList())
        return Value(Base->ErrorResultInfo("Key metric " + MetricName(posted) + ": the grid is missing"));
      m.Lines = list->Items();
      if (auto refusal = CheckGrid(m, range)) return Value(Base->ErrorResultInfo(refusal.Text));
      metrics.push_back(std::move(m));
    }

    // Read before any metric is locked or written, so a failure here leaves the staged rows
    // untouched. If a country appears twice in the master, the later entry wins.
    std::map<std::string, std::string> regionOf, majorRegionOf;
    {
      auto [master, merr] = appshared::ReadAll(conn, "Region");
      if (merr) {
        Base->WriteLog(Value("Metric validation save: the region master could not be read: " + merr.Text()));
        return Value(Base->ErrorResultInfo("The region master could not be read"));
      }
      for (const auto& r : master) {
        regionOf[r.GetString("Country")] = r.GetString("Region");
        majorRegionOf[r.GetString("Country")] = r.GetString("Major_Region");
      }
    }

    for (SaveMetric& m : metrics) {
      // Held from the read of the staged rows to the last write of the metric, so that a
      // concurrent save or publish of it in this process waits. A metric posted twice is handled
      // in turn, and the second pass reads the rows the first one stored.
      const std::shared_ptr<std::mutex> lock = scorecard::KeyMetricLock(m.BMId);
      std::lock_guard<std::mutex> hold(*lock);
      std::vector<webcb::BusinessMetricsDataTempModel> staged;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kSaveStaged)->Where(
                                            {dalven::Eq("bmid", m.BMId), dalven::Gte("period", Value(lower)),
                                             dalven::Lte("period", Value(upper))}),
                                        &staged)) {
        Base->WriteLog(Value("Metric validation save: the staged rows of " + m.BMId + " could not be read: " + err.Text()));
        return Value(Base->ErrorResultInfo("The staged values of " + MetricName(m.Entry) + " could not be read"));
      }
      std::map<std::string, std::vector<webcb::BusinessMetricsDataTempModel*>> byCode;
      // The map points into the staged vector, so nothing may be added to or removed from that
      // vector while the map is in use.
      for (auto& r : staged) byCode[r.CountryCode].push_back(&r);

      std::vector<toolkit::Time> newMonths;
      // Pairs of country code and month, in seconds, that have a value in the grid but no staged
      // row.
      std::set<std::pair<std::string, int64_t>> missing;
      for (const auto& lv : m.Lines) {
        const M line = lv.AsM();
        const std::string code = TextCell(line, "CountryCode");
        const double baseline = LineValue(line, "BaseLine"), forecast = LineValue(line, "FullYearForecast"),
                     target = LineValue(line, "Target");
        // A text in one of the line figures marks all months of the line as edited, because these
        // figures are repeated on each monthly row.
        const bool lineEdited = appshared::IsPostedText(line.Get("BaseLine")) ||
                                appshared::IsPostedText(line.Get("FullYearForecast")) ||
                                appshared::IsPostedText(line.Get("Target"));
        auto it = byCode.find(code);
        if (it != byCode.end())
          for (webcb::BusinessMetricsDataTempModel* r : it->second)
            for (int mo = range.First; mo <= range.Last; ++mo) {
              // Rows within the read bounds but not dated on the first of a month in the range are
              // passed over.
              if (!r->Period.Equal(toolkit::Time::Date(range.Year, mo, 1))) continue;
              const std::string p = appshared::PeriodKey(range.Year, mo);
              const std::string rag = TextCell(line, "RAG" + p);
              // The page posts the status it loaded beside the current one. "R" against a previous
              // "G" is a change; "G" against "G" leaves the stored status alone.
              const bool ragChanged = rag != TextCell(line, "PrevRAG" + p);
              const bool edited = lineEdited || ragChanged || appshared::IsPostedText(line.Get(p)) ||
                                  appshared::IsPostedText(line.Get("Budget" + p));
              if (edited) {
                // Within an edited month each cell still decides for itself: a typed budget with a
                // numeric month value updates Budget and leaves ActualYTD as stored.
                PostedMonthValue(line, p, &r->ActualYTD, &r->NAActual);
                PostedMonthValue(line, "Budget" + p, &r->Budget, &r->NABudget);
                if (ragChanged) r->RAG = appshared::TrimBlanks(rag);
              }
              // Removes each occurrence of the prefix, so "TOTAL ASIA" is stored as "ASIA". Every
              // erase shortens the name by six characters, so the loop ends.
              for (size_t at; (at = r->Country.find("TOTAL ")) != std::string::npos;) r->Country.erase(at, 6);
              // From here on the edited test no longer applies: each matching row in the range
              // takes the line figures and is stored again, which keeps them the same across the
              // months of the line.
              r->Baseline = baseline;
              r->FullYearForecast = forecast;
              r->Target = target;
              r->UpdatedDate = toolkit::Time::Now();
              // A real figure makes the row available again: a baseline of 120 clears NABaseline.
              if (baseline != kStagedValueNotAvailable) r->NABaseline = false;
              if (target != kStagedValueNotAvailable) r->NATarget = false;
              // Rows are written one by one, and a failure ends the save at this row; rows and
              // metrics stored before it keep their new values.
              if (auto err = StoreStaged(conn, pooling, *r)) {
                Base->WriteLog(Value("Metric validation save: a staged row of " + m.BMId + " could not be stored: " + err.Text()));
                return Value(Base->ErrorResultInfo("The staged values of " + MetricName(m.Entry) + ", line " + code +
                                                   " could not be stored"));
              }
            }
        // Looks for gaps after the existing rows are updated: a month with a value in the line but
        // no row dated on its first day is noted, and created once all lines have been seen.
        for (int mo = range.First; mo <= range.Last; ++mo) {
          const std::string p = appshared::PeriodKey(range.Year, mo);
          if (!LineHasMonth(line, p)) continue;
          const toolkit::Time d = toolkit::Time::Date(range.Year, mo, 1);
          bool found = false;
          if (it != byCode.end())
            for (const auto* r : it->second)
              if (r->Period.Equal(d)) found = true;
          if (found) continue;
          newMonths.push_back(d);
          // The set holds a pair once even if two lines share a code, while newMonths may repeat a
          // month and is reduced before use.
          missing.insert({code, d.UnixSec()});
        }
      }
      // Without gaps the category is not read at all, so a metric absent from the year's
      // categories can still have its existing rows saved.
      if (!newMonths.empty())
        if (auto err = checkNewData(removeDuplicates(newMonths), m.Lines, m.Entry, regionOf, majorRegionOf, k,
                                    m.MetricYear, missing)) {
          Base->WriteLog(Value("Metric validation save: new staged rows of " + m.BMId + ": " + err.Text()));
          // The search leaves out the first letter so that both "Not found" and "not found" match;
          // other errors get the general message.
          return Value(Base->ErrorResultInfo(err.Text().find("ot found") != std::string::npos
                                                 ? "Key metric " + MetricName(m.Entry) + " is not in the categories of " +
                                                       std::to_string(m.MetricYear)
                                                 : "The new staged values of " + MetricName(m.Entry) + " could not be stored"));
        }
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace webcb::controllers
