// The metric-validation steps the business applications share: the latest upload notice of each metric
// and kind, the notices a user has not opened yet, the opening of a notice, and the value grid of one
// metric (its lines by geography and the staged values of each line). Templates over each application's
// records; collections, rights flags and the choices that differ between the applications are passed in.
// Stateless; safe from any thread (the store serialises the writes).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/period_range.h"
#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

inline constexpr double kStagedValueNotAvailable = 130895111188;
inline constexpr const char* kStagedTextNotAvailable = "___NOT_AVAILABLE___";

// The elements as texts; an element that is not a text gives the empty text.
std::vector<std::string> Texts(const toolkit::List& values);

// A flag of a merged rights map: scope "Global", "Region" or "Country", flag "Read", ...; false when
// missing or not a boolean.
bool ScopeFlag(const toolkit::M& rights, const char* scope, const char* flag);

// ---- upload notices ----

// How an application finds and opens the latest notice of a metric and kind.
struct NoticeRules {
  // The group accumulator of "updated_date": "$max" (the greatest date) or "$last" (the last in the
  // collection's natural order).
  std::string Accumulator = "$max";
  // true: the user is appended to the kept notice's openers by one atomic push; false: the kept notice
  // is saved whole with the user appended.
  bool AtomicAppend = true;
};

// The aggregation stages grouping notices by metric, name and kind with the latest "updated_date" as
// "lastUpdatePeriod"; with `match` (not nil) a "$match" stage first.
toolkit::List LatestNoticeStages(const std::string& accumulator, const toolkit::M& match = toolkit::M::Nil());

// The "lastUpdatePeriod" of every group of the table's notices, in group order; the aggregation's error.
std::pair<toolkit::List, toolkit::Error> LatestNoticeDates(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const std::string& accumulator);

// The owner and finance notices of the table whose update date is one of `dates` and whose openers do
// not hold `user`, as maps, grouped under "<bmid>|<type>" in the order read; the read's error.
template <class Notice>
std::pair<toolkit::M, toolkit::Error> UnopenedNotices(const dalven::ConnectionPtr& conn, const std::string& table,
                                                      const toolkit::List& dates, const std::string& user) {
  if (!conn) return {toolkit::M(), toolkit::Error("No connection")};
  std::vector<Notice> notices;
  if (auto err = ReadAll(conn->NewQuery()->From(table)->Where({dalven::In("type", "owner", "finance")}), &notices))
    return {toolkit::M(), err};
  toolkit::M groups;
  for (auto& n : notices) {
    bool dated = false;
    for (const auto& d : dates)
      if (d.IsTime() && d.AsTime().Equal(n.Updated_Date)) dated = true;
    if (!dated) continue;
    bool opened = false;
    for (const auto& who : n.HasOpen_By)
      if (who == user) opened = true;
    if (opened) continue;
    toolkit::M record;
    if (auto err = toolkit::StructToM(toolkit::Value(n), &record)) return {toolkit::M(), err};
    const std::string id = n.BMId + "|" + n.Type;
    const toolkit::Value* have = groups.Find(id);
    toolkit::List list = have ? have->Items() : toolkit::List();
    list.push_back(toolkit::Value(record));
    groups.Set(id, toolkit::Value(list));
  }
  return {groups, toolkit::Error()};
}

// One metric of the validation list: "BMId", "DataPoint", "Description", "NotificationFinance" and
// "NotificationOwner" (its lists of `notices` under "<id>|finance" and "<id>|owner", null without),
// "DecimalFormat" and "MetricType".
template <class Metric>
toolkit::M ValidationListEntry(const Metric& m, const toolkit::M& notices) {
  const toolkit::Value* finance = notices.Find(m.Id + "|finance");
  const toolkit::Value* owner = notices.Find(m.Id + "|owner");
  return toolkit::M{{"BMId", m.Id},
                    {"DataPoint", m.DataPoint},
                    {"Description", m.Description},
                    {"NotificationFinance", finance ? *finance : toolkit::Value()},
                    {"NotificationOwner", owner ? *owner : toolkit::Value()},
                    {"DecimalFormat", m.DecimalFormat},
                    {"MetricType", m.MetricType}};
}

// Why an opening stopped: which step failed.
struct NoticeOpening {
  toolkit::Error Err;
  bool Kept = false;  // a notice was found and the user recorded on it
};

// Opens the latest notice of the metric and kind for `user`: finds the latest date of each group of
// that metric and kind, keeps the notice matching the last group's date (of several, the one read
// last), records the user on it (NoticeRules::AtomicAppend) and then removes the other notices of that
// metric and kind that were read (ids other than the kept one; a notice written meanwhile stays). With
// no notice nothing is written. The user is recorded before anything is removed, so a failure never
// leaves the metric and kind without its notice.
template <class Notice>
NoticeOpening OpenLatestNotice(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& bmid,
                               const std::string& type, const std::string& user, const NoticeRules& rules,
                               bool pooling = false) {
  NoticeOpening out;
  if (!conn) {
    out.Err = toolkit::Error("No connection");
    return out;
  }
  const toolkit::List stages = LatestNoticeStages(rules.Accumulator, toolkit::M{{"bmid", bmid}, {"type", type}});
  auto [groups, aerr] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(stages)));
  if (aerr) {
    out.Err = aerr;
    return out;
  }
  std::vector<Notice> notices;
  if (auto err = ReadAll(conn->NewQuery()->From(table)->Where({dalven::Eq("bmid", bmid), dalven::Eq("type", type)}),
                         &notices)) {
    out.Err = err;
    return out;
  }
  const Notice* kept = nullptr;
  for (const auto& g : groups) {
    const toolkit::Value* last = g.Find("lastUpdatePeriod");
    if (!last || !last->IsTime()) continue;
    for (const auto& n : notices)
      if (n.Updated_Date.Equal(last->AsTime())) kept = &n;
  }
  if (!kept) return out;  // nothing to open

  if (rules.AtomicAppend) {
    auto q = conn->NewQuery()->From(table)->Where({dalven::Eq("_id", toolkit::Value(kept->Id))})->Update();
    q->SetConfig(dalven::SettingPush, toolkit::Value(toolkit::M{{"hasopen_by", user}}));
    q->SetConfig(dalven::SettingSingle, true);
    q->SetConfig("pooling", pooling);
    auto [matched, err] = q->ExecOut(toolkit::M());
    q->Close();
    if (err) {
      out.Err = err;
      return out;
    }
    if (matched == 0) return out;  // removed meanwhile by another opening: nothing left to do here
  } else {
    Notice marked = *kept;
    marked.HasOpen_By.push_back(user);
    auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", true);
    q->SetConfig("pooling", pooling);
    q->Save();
    toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(&marked)}});
    q->Close();
    if (err) {
      out.Err = err;
      return out;
    }
  }
  out.Kept = true;
  for (const auto& n : notices) {
    if (n.Id == kept->Id) continue;
    auto q = conn->NewQuery()->From(table)->Where({dalven::Eq("_id", toolkit::Value(n.Id))})->Delete();
    q->SetConfig("pooling", pooling);
    toolkit::Error err = q->Exec(toolkit::M());
    q->Close();
    if (err) {
      out.Err = err;
      return out;
    }
  }
  return out;
}

// ---- the value grid ----

// One grid line before it is filled: "CountryName" (left out when `withName` is false) and
// "CountryCode".
toolkit::M GridLine(const std::string& name, const std::string& code, bool withName = true);

// The lines of one metric's grid by geography, from the region master (in its order: major region, then
// country), the request's "Country" and "Region" lists and the three read flags:
// - a chosen geography (either list not empty): a global line per "GLOBAL" of `region` (global read),
//   a line per entry of `country` named after the last master row of that code, without a name when
//   there is none (country read), a "TOTAL <region>" line per other entry of `region` (region read);
// - otherwise the global line first (global read, also without master rows), then each master row's
//   country (country read), each major region closed by its "TOTAL " line (region read).
template <class Region>
std::vector<toolkit::M> GridGeographies(const std::vector<Region>& regions, const toolkit::List& country,
                                        const toolkit::List& region, bool global, bool countryRead,
                                        bool regionRead) {
  std::vector<toolkit::M> out;
  const std::vector<std::string> countries = Texts(country), majors = Texts(region);
  if (!region.empty() || !country.empty()) {
    if (global)
      for (const auto& r : majors)
        if (r == "GLOBAL") out.push_back(GridLine("GLOBAL", "GLOBAL"));
    if (countryRead)
      for (const auto& c : countries) {
        const Region* found = nullptr;
        for (const auto& r : regions)
          if (r.CountryCode == c) found = &r;
        out.push_back(found ? GridLine(found->Country, c) : GridLine("", c, false));
      }
    if (regionRead)
      for (const auto& r : majors)
        if (r != "GLOBAL") out.push_back(GridLine("TOTAL " + r, r));
    return out;
  }
  if (global) out.push_back(GridLine("GLOBAL", "GLOBAL"));
  for (size_t i = 0; i < regions.size(); ++i) {
    const auto& r = regions[i];
    if (countryRead) out.push_back(GridLine(r.Country, r.CountryCode));
    if (regionRead && (i + 1 == regions.size() || regions[i + 1].Major_Region != r.Major_Region))
      out.push_back(GridLine("TOTAL " + r.Major_Region, r.Major_Region));
  }
  return out;
}

// The metric id and category year a grid reads: when the data year differs from the scorecard year
// and `chain(bmid, scYear, year)` answers an id (a pair whose first is the id), that id in the data
// year; otherwise `bmid` in the scorecard year.
struct GridSource {
  std::string BMId;
  int64_t TableYear = 0;
};
template <class Chain>
GridSource ChainedGridSource(const std::string& bmid, int64_t scYear, int64_t year, Chain&& chain) {
  GridSource s{bmid, scYear};
  if (year != scYear) {
    auto chained = chain(bmid, scYear, year);
    if (!chained.first.empty()) s = GridSource{chained.first, year};
  }
  return s;
}

// Fills the line from the staged rows of its geography (in the order read), January to `lastMonth`:
// per month "Budget<key>", "RAG<key>" and "<key>" from the first row of that month (the markers and the
// empty colour without one), then "BaseLine", "FullYearForecast" and "Target" of the last month with a
// row and "YTDActual" of the last such month whose actual is not the marker. `text` (records with the
// text values only) fills the texts instead of the numbers.
template <class Row>
void FillStagedLine(toolkit::M& line, int year, int lastMonth, bool text, const std::vector<const Row*>& staged) {
  constexpr bool kHasTexts = requires(const Row& r) { r.BaselineStr; };
  if constexpr (!kHasTexts) text = false;
  double baseline = kStagedValueNotAvailable, ytd = kStagedValueNotAvailable, forecast = kStagedValueNotAvailable,
         target = kStagedValueNotAvailable;
  std::string baselineStr = kStagedTextNotAvailable, ytdStr = kStagedTextNotAvailable,
              forecastStr = kStagedTextNotAvailable, targetStr = kStagedTextNotAvailable;
  for (int m = 1; m <= lastMonth; ++m) {
    const std::string p = PeriodKey(year, m);
    const toolkit::Time first = toolkit::Time::Date(year, m, 1);
    const Row* s = nullptr;
    for (const auto* r : staged)
      if (r->Period.Equal(first)) {
        s = r;
        break;
      }
    line.Set("RAG" + p, s ? s->RAG : std::string());
    if constexpr (kHasTexts) {
      if (text) {
        line.Set("Budget" + p, s ? s->BudgetStr : std::string(kStagedTextNotAvailable));
        line.Set(p, s ? s->ActualYTDStr : std::string(kStagedTextNotAvailable));
      }
    }
    if (!text) {
      line.Set("Budget" + p, s ? s->Budget : kStagedValueNotAvailable);
      line.Set(p, s ? s->ActualYTD : kStagedValueNotAvailable);
    }
    if (!s) continue;
    baseline = s->Baseline, forecast = s->FullYearForecast, target = s->Target;
    bool actual = s->ActualYTD != kStagedValueNotAvailable;
    if constexpr (kHasTexts) {
      baselineStr = s->BaselineStr, forecastStr = s->FullYearForecastStr, targetStr = s->TargetStr;
      if (text) actual = s->ActualYTDStr != kStagedTextNotAvailable;
    }
    if (actual) {
      ytd = s->ActualYTD;
      if constexpr (kHasTexts) ytdStr = s->ActualYTDStr;
    }
  }
  if (text) {
    line.Set("BaseLine", baselineStr);
    line.Set("YTDActual", ytdStr);
    line.Set("FullYearForecast", forecastStr);
    line.Set("Target", targetStr);
  } else {
    line.Set("BaseLine", baseline);
    line.Set("YTDActual", ytd);
    line.Set("FullYearForecast", forecast);
    line.Set("Target", target);
  }
}

// The grid lines of the metrics that pass the metric filter (MetricPasses with `bmid` and `search`), in
// order, each over `geographies`: one read of a metric's staged rows of the year in `stagedTable`
// ("bmid" and "year"), handed to each geography in the order read (the rows a read per geography would
// give); an unread table leaves every line without rows. `textOf(metric)` tells whether a metric's lines
// carry texts.
template <class Row, class Metric, class TextOf>
toolkit::List StagedGridLines(const dalven::ConnectionPtr& conn, const std::string& stagedTable,
                              const std::vector<Metric>& metrics, const std::string& bmid, const std::string& search,
                              const std::vector<toolkit::M>& geographies, int year, int lastMonth, TextOf&& textOf) {
  toolkit::List lines;
  for (const auto& m : metrics) {
    if (!MetricPasses(m.Id, m.DataPoint, bmid, search)) continue;
    std::vector<Row> staged;
    if (!geographies.empty() && conn &&
        ReadAll(conn->NewQuery()->From(stagedTable)->Where({dalven::Eq("bmid", m.Id), dalven::Eq("year", int64_t(year))}),
                &staged))
      staged.clear();
    std::map<std::string, std::vector<const Row*>> byCode;
    for (const auto& r : staged) byCode[r.CountryCode].push_back(&r);
    const std::vector<const Row*> none;
    const bool text = textOf(m);
    for (const auto& g : geographies) {
      toolkit::M line;
      for (const auto& e : g.Entries()) line.Set(e.key, e.value);
      auto it = byCode.find(line.GetString("CountryCode"));
      FillStagedLine<Row>(line, year, lastMonth, text, it == byCode.end() ? none : it->second);
      lines.push_back(toolkit::Value(line));
    }
  }
  return lines;
}

}  // namespace appshared
