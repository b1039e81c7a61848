// The dashboard's curtain chart: the key metrics of one scorecard year with their latest whole-bank
// ("GLOBAL") figures and period series, beside the initiatives the dashboard filter selects and the ids
// of those the user owns. The two lists are related on the page (BusinessDriverId, SCCategory, BDId).
//
// The figures of a metric follow the scorecard grid's rules (scorecard/scorecard_cells.h): the row
// choice, the freshness of the row against the metric's own update time ("updateddate" is read for it),
// the budget difference and the not-available markers. Only reads; nothing is written or audited.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/dashboard/initiative_cards.h"
#include "apps/duv-ev/controllers/dashboard/initiative_panel.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The stored keys of a value row: what the figures use, the update time the freshness rule compares and
// the metric the row belongs to (the rows of all metrics are read together).
const std::vector<std::string>& CurtainRowKeys() {
  static const std::vector<std::string> keys = {
      "actualytd", "actualytdstr", "year",     "rag",      "period",     "target",   "targetstr",   "baseline",
      "baselinestr", "budget",    "budgetstr", "naactual", "nabudget", "nabaseline", "natarget", "updateddate", "bmid"};
  return keys;
}

// The id of an owned initiative.
struct CurtainOwnedRow {
  toolkit::ObjectId Id;
};
PXQ_RECORD(controllers, CurtainOwnedRow, (Id, R"(bson:"_id")"))

std::string CurtainTrim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// The "$and" of the list as a read's condition; an empty list reads every record.
dalven::Filters CurtainWhere(const dalven::Filters& list) {
  return dalven::WithoutEmptyCombinations(dalven::And(list));
}

// The session's full name; empty when it is missing or no text.
std::string CurtainFullName(wefta::WebContext& k) {
  Value v = k.Session("fullname");
  return v.IsString() ? CurtainTrim(v.Str()) : std::string();
}

// What a metric's series holds in the answer: one point per stored point, or one empty point.
duvev::NullableList<duvev::ActualValue> CurtainSeries(const duvev::NullableList<duvev::ScorecardActual>* stored) {
  auto series = duvev::NullableList<duvev::ActualValue>::Empty();
  if (!stored) {
    series.push_back(duvev::ActualValue());
    return series;
  }
  for (const auto& p : *stored) {
    duvev::ActualValue v;
    v.Period = p.Period;
    v.PeriodStr = p.PeriodStr;
    v.Value = toolkit::ToFloat64(p.Value, 10, toolkit::RoundAuto);
    series.push_back(std::move(v));
  }
  return series;
}

// Whether the two lists hold the very same conditions in the same order.
bool CurtainSameConditions(const dalven::Filters& a, const dalven::Filters& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The records by project name, byte by byte as the store sorts texts, ties in their order: a list of
// views into the records, which the list keeps alive (the records are not moved).
List CurtainSortedByName(std::shared_ptr<std::vector<CurtainCard>> records) {
  const auto& list = *records;
  std::vector<size_t> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return list[a].ProjectName < list[b].ProjectName; });
  const toolkit::TypeInfo* type = toolkit::TypeOf<CurtainCard>();
  List sorted;
  sorted.reserve(list.size());
  for (size_t i : order) sorted.push_back(Value::View(type, &list[i], records));
  return sorted;
}

// The records in their order, as a list of views into them (the list keeps them alive).
List CurtainViews(std::vector<CurtainCard>&& records) {
  auto owner = std::make_shared<std::vector<CurtainCard>>(std::move(records));
  const toolkit::TypeInfo* type = toolkit::TypeOf<CurtainCard>();
  List views;
  views.reserve(owner->size());
  for (const auto& r : *owner) views.push_back(Value::View(type, &r, owner));
  return views;
}

// One key metric of the chart while it is computed.
struct CurtainWork {
  duvev::BusinessMetric m;
  toolkit::Time period;
};

}  // namespace

toolkit::Value DashboardController::GetCurtainChartData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    InitiativeFilterStep step;
    if (!initiativeFilter(k, FilterVariant::CurtainChart(), &step)) return step.Answer;
    return curtainAnswer(k, step);
  });
}

toolkit::Value DashboardController::curtainAnswer(wefta::WebContext& k, InitiativeFilterStep& step) const {
  const DashboardFilterPayload& parm = step.parm;
  const std::string& Key = step.Key;
  const auto& conn = step.conn;
  auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
  const std::string tbInitiative = Base->AppTableName(Key, "Initiative");

  // The owned ones: with an owned right, those whose people name the user (no full name: none).
  dalven::Filters queryOwned = step.lists.queryOwned;
  const AccessibilityModel& acc = step.Initiative;
  const bool byName = acc.Global.Owned || acc.Region.Owned || acc.Country.Owned;
  if (byName) {
    const std::string fullname = CurtainFullName(k);
    queryOwned.push_back(fullname.empty() ? NoInitiativeCondition()
                                          : dalven::Or(dalven::Contains("ProjectManager", fullname),
                                                       dalven::Contains("AccountableExecutive", fullname),
                                                       dalven::Contains("TechnologyLead", fullname),
                                                       dalven::Contains("Milestones.Owner", fullname)));
  }

  // The initiatives, by project name (ties in database order), and the owned ids in database order.
  // When both lists hold the very same conditions, one read in database order gives the owned ids and,
  // sorted here, the list; a record without a project name (which the store sorts before an empty
  // one, and which reads as empty) sends the list back to the store's sort.
  std::vector<CurtainCard> InitiativeList;
  Value InitiativeAnswer;  // set when the list was sorted here
  List OwnedInitiative;
  auto readSorted = [&]() {
    InitiativeList.clear();
    return ReadAll(conn->NewQuery()
                       ->Where(CurtainWhere(step.lists.query))
                       ->Select(CurtainCardKeys())
                       ->Order("ProjectName")
                       ->From(tbInitiative),
                   &InitiativeList);
  };
  if (!byName && CurtainSameConditions(step.lists.query, queryOwned)) {
    if (auto err = ReadAll(conn->NewQuery()
                               ->Where(CurtainWhere(step.lists.query))
                               ->Select(CurtainCardKeys())
                               ->From(tbInitiative),
                           &InitiativeList))
      return fail(err.Text());
    OwnedInitiative.reserve(InitiativeList.size());
    bool unnamed = false;
    for (const auto& i : InitiativeList) {
      OwnedInitiative.push_back(Value(i.Id.Hex()));
      unnamed = unnamed || i.ProjectName.empty();
    }
    if (unnamed) {
      if (auto err = readSorted()) return fail(err.Text());
    } else {
      InitiativeAnswer =
          Value(CurtainSortedByName(std::make_shared<std::vector<CurtainCard>>(std::move(InitiativeList))));
    }
  } else {
    if (auto err = readSorted()) return fail(err.Text());
    std::vector<CurtainOwnedRow> owned;
    if (auto err =
            ReadAll(conn->NewQuery()->Where(CurtainWhere(queryOwned))->Select("InitiativeID")->From(tbInitiative), &owned))
      return fail(err.Text());
    OwnedInitiative.reserve(owned.size());
    for (const auto& r : owned) OwnedInitiative.push_back(Value(r.Id.Hex()));
  }

  // The year's drivers with their key metrics.
  std::vector<duvev::BusinessDriverL1Model> drivers;
  if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(parm.SCYear, Key, "BusinessDriverL1"))->Order("seq"),
                         &drivers))
    return fail(err.Text());

  // The year's whole-bank periods and series, on the application's shared context. A failed fetch keeps
  // what was read.
  std::map<std::string, toolkit::Time> getScorecardPeriod;
  std::map<std::string, duvev::NullableList<duvev::ScorecardActual>> actualDataMap;
  {
    if (!Base->Ctx || !Base->Ctx->Connection) return fail("No connection");
    auto q = Base->Ctx->Connection->NewQuery()
                 ->From(Base->AppTableName(Key, "ScorecardPeriod"))
                 ->Where(dalven::Eq("country", Value("GLOBAL")), dalven::Eq("year", Value(parm.SCYear)))
                 ->Select("_id", "period", "actual_data");
    auto [cur, err] = q->Cursor();
    if (err || !cur) {
      q->Close();
      return fail(err ? err.Text() : std::string("Cursor nil"));
    }
    std::vector<duvev::ScorecardPeriod> periods;
    (void)cur->Fetch(&periods, 0, true);
    q->Close();
    for (auto& p : periods) {
      getScorecardPeriod[p.Id] = p.Period;
      actualDataMap[p.Id] = std::move(p.Actual_Data);
    }
  }

  // The metrics in driver order, with their period and series (metrics of type "ABC" are not shown).
  std::vector<CurtainWork> work;
  const std::string yearText = std::to_string(parm.SCYear);
  const toolkit::Time newYear = toolkit::Time::Date(static_cast<int>(parm.SCYear), 1, 1);
  for (auto& d : drivers) {
    for (auto& m : d.BusinessMetric) {
      if (scorecard::IsAlphabetical(m)) continue;
      CurtainWork w;
      w.m = std::move(m);
      if (w.m.DecimalFormat.empty()) w.m.DecimalFormat = "0";
      w.m.Display.clear();
      const std::string key = yearText + "|GLOBAL|" + w.m.Id;
      auto p = getScorecardPeriod.find(key);
      w.period = p == getScorecardPeriod.end() ? newYear : p->second;
      auto s = actualDataMap.find(key);
      w.m.ActualData = CurtainSeries(s == actualDataMap.end() ? nullptr : &s->second);
      work.push_back(std::move(w));
    }
  }

  // The value rows of every metric in one read, grouped by metric; each metric keeps the rows of its own
  // period, in read order (what a read of its own would give). A failed fetch leaves the metrics out.
  std::map<std::string, std::vector<duvev::BusinessMetricsDataModel>> rowsOf;
  bool rowsRead = true;
  if (!work.empty()) {
    std::set<std::string> ids;
    std::set<std::pair<int64_t, int32_t>> months;
    List idList, monthList;
    for (const auto& w : work) {
      if (ids.insert(w.m.Id).second) idList.push_back(Value(w.m.Id));
      if (months.insert({w.period.UnixSec(), w.period.Nanos()}).second) monthList.push_back(Value(w.period));
    }
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(Key, "BusinessMetricsData"))
                 ->Where(dalven::InList("bmid", idList), dalven::InList("period", monthList),
                         dalven::Ne("actualytd", Value(scorecard::kNotAvailableNumber)),
                         dalven::Eq("country", Value("GLOBAL")))
                 ->Select(CurtainRowKeys());
    auto [cur, err] = q->Cursor();
    if (err || !cur) {
      q->Close();
      return fail(err ? err.Text() : std::string("Cursor nil"));
    }
    std::vector<duvev::BusinessMetricsDataModel> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, true);
    q->Close();
    rowsRead = !ferr;
    for (auto& row : rows) rowsOf[row.BMId].push_back(std::move(row));
  }

  auto BMList = std::make_shared<std::vector<duvev::BusinessMetric>>();
  if (rowsRead) {
    BMList->reserve(work.size());
    for (auto& w : work) {
      auto it = rowsOf.find(w.m.Id);
      std::vector<duvev::BusinessMetricsDataModel> own;
      if (it != rowsOf.end())
        for (const auto& row : it->second)
          if (row.Period.Equal(w.period)) own.push_back(row);
      const duvev::BusinessMetricsDataModel chosen = scorecard::ChooseRow(own, w.m);
      scorecard::ApplyChosenRow(w.m, chosen, scorecard::Pass::Reported);
      BMList->push_back(std::move(w.m));
    }
  }

  if (InitiativeAnswer.IsAbsent()) InitiativeAnswer = CurtainViews(std::move(InitiativeList));
  M answer;
  answer.Set("BMList", Value(BMList));  // shared, not copied
  answer.Set("InitiativeList", InitiativeAnswer);
  answer.Set("OwnedInitiative", Value(std::move(OwnedInitiative)));
  // The answer as its JSON text, the initiatives written in parallel runs; when a record cannot be
  // written, the value goes to the framework's writer, which answers the failure.
  auto [lists, jerr] = JsonListsInParts({&InitiativeAnswer.Items()}, 0, 0,
                                        JsonOfFullShape<duvev::InitiativeExcelCBModel, CurtainCard>(&FillCurtainCard));
  if (jerr) return Value(answer);
  std::vector<JsonAnswerEntry> entries(3);
  entries[0].key = "InitiativeList";
  entries[0].append = [&lists](JsonPieces& out) { lists.front().MoveTo(out); };
  entries[1].key = "BMList";
  entries[2].key = "OwnedInitiative";
  for (size_t i = 1; i < entries.size(); ++i) {
    auto [json, verr] = JsonOfValue(answer.Get(entries[i].key));
    if (verr) return Value(answer);
    entries[i].json = std::move(json);
  }
  return JsonPiecesAnswer(k, JsonAnswerPieces(std::move(entries)));
}

}  // namespace duvev::controllers
