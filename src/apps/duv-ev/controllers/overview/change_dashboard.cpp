// The change dashboard of the overview page: one stakeholder's key-enabler initiatives under the
// dashboard's filters, each with its scorecard categories, its missed and next milestones, its key
// metrics with a status per region and a stale flag; the stakeholder's action items and pictures, and
// the initiatives the user owns. Category counts and statuses depend only on the category, or on the
// metric, region, year and period, so each is computed once per request.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/controllers/scorecard_initiative/achievement.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/rights.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "toolkit/time.h"
#include "toolkit/types.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace change_dashboard_request {
struct ChangeDashboardPayload {
  bool Primary = false;
  bool Secondary = false;
  toolkit::Value Impact;
  toolkit::Value Type;
  bool YtdComplete = false;
  bool Remaining = false;
  bool Task = false;
  toolkit::Value ProjectClassification;
  toolkit::Value DisplayProgress;
  bool Tag1 = false, Tag2 = false, Tag3 = false, Tag4 = false, Tag5 = false;
  bool Tag6 = false, Tag7 = false, Tag8 = false, Tag9 = false, Tag10 = false;
  toolkit::List Region;
  toolkit::List Country;
  bool IsBE = false;
  bool IsBP = false;
  toolkit::List BDFilter;
  toolkit::List SCFilter;
  std::vector<std::string> ProductAssignment;
  std::vector<std::string> Segment;
  std::string StartDate;
  std::string EndDate;
  std::string RevisedEndDate;
  std::string DisplayColor;
  std::string SCRegion;
  std::string SCCountry;
  int64_t SCYear = 0;
  std::string Key;
  bool FirstCall = false;
  bool Calendar = false;
  std::vector<std::string> InitiativeCategory;
  std::vector<std::string> RiskSubtype;
  std::vector<std::string> Functions;
  std::vector<std::string> ConductTheme;
  std::string StakeholderID;
};
PXQ_RECORD(controllers, ChangeDashboardPayload,
           (Primary)(Secondary)(Impact)(Type)(YtdComplete)(Remaining)(Task)(ProjectClassification)(DisplayProgress)
           (Tag1)(Tag2)(Tag3)(Tag4)(Tag5)(Tag6)(Tag7)(Tag8)(Tag9)(Tag10)(Region)(Country)(IsBE)(IsBP)(BDFilter)
           (SCFilter)(ProductAssignment)(Segment)(StartDate)(EndDate)(RevisedEndDate)(DisplayColor)(SCRegion)
           (SCCountry)(SCYear)(Key)(FirstCall)(Calendar)(InitiativeCategory)(RiskSubtype)(Functions)(ConductTheme)
           (StakeholderID))
}  // namespace change_dashboard_request

namespace {

using change_dashboard_request::ChangeDashboardPayload;
using dalven::FilterPtr;
using dalven::Filters;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr double kChangeNotAvailableNumber = 130895111188.0;

// The flag of one scope of a merged rights map.
bool ChangeFlag(const M& rights, const char* scope, const char* flag) {
  const Value* s = rights.Find(scope);
  if (!s || !s->IsMap()) return false;
  const Value* f = s->AsM().Find(flag);
  return f && f->Bool();
}

bool ChangeAnyScope(const M& rights, const char* flag) {
  return ChangeFlag(rights, "Global", flag) || ChangeFlag(rights, "Region", flag) || ChangeFlag(rights, "Country", flag);
}

// The entries of a choice map; an error when it is not a map of booleans.
toolkit::Error ChangeChoices(const Value& v, const char* name, std::vector<std::pair<std::string, bool>>* out) {
  if (v.IsAbsent() || v.IsNil()) return toolkit::Error();
  if (!v.IsMap()) return toolkit::Error(std::string("\"") + name + "\" must map each value to true or false.");
  for (const auto& e : v.AsM().Entries()) {
    if (e.value.Kind() != toolkit::Kind::Bool)
      return toolkit::Error(std::string("\"") + name + "\" must map each value to true or false; \"" + e.key +
                            "\" is not.");
    out->emplace_back(e.key, e.value.Bool());
  }
  return toolkit::Error();
}

List ChangeTexts(const std::vector<std::string>& texts) { return List(texts.begin(), texts.end()); }

bool ChangeHasEmpty(const std::vector<std::string>& texts) {
  return std::find(texts.begin(), texts.end(), std::string()) != texts.end();
}

toolkit::Time ChangeParseTime(const std::string& text) {
  toolkit::Time t;
  if (!toolkit::Time::ParseRFC3339(text, &t)) return toolkit::Time();
  return t;
}

FilterPtr ChangeGeography(const List& values, const char* field) {
  if (staging::checkGlobalValue(values))
    return dalven::Or(dalven::Eq("IsGlobal", true), dalven::InList(field, values), dalven::Eq(field, Value(List())));
  return dalven::InList(field, values);
}

// The owner conditions of a user: whole login ids in the id lists, the full name inside the names.
FilterPtr ChangeOwners(const std::vector<std::string>& idFields, const std::vector<std::string>& nameFields,
                       const std::string& login, const std::string& fullName) {
  Filters byLogin, byName;
  if (!login.empty())
    for (const auto& f : idFields) byLogin.push_back(dalven::EqualFold(f, login));
  if (!fullName.empty())
    for (const auto& f : nameFields) byName.push_back(dalven::Contains(f, fullName));
  if (!byLogin.empty() && !byName.empty()) return dalven::Or(dalven::Or(byLogin), dalven::Or(byName));
  if (!byLogin.empty()) return dalven::Or(byLogin);
  if (!byName.empty()) return dalven::Or(byName);
  return nullptr;
}

// Conditions C1 to C14 of the payload, the rights and the session.
toolkit::Error ChangeFirstConditions(const ChangeDashboardPayload& p, const M& initiative, const std::string& login,
                                     const std::string& fullName, Filters* where) {
  where->push_back(dalven::Eq("InitiativeType", "KeyEnablers"));
  if (p.Primary && !p.Secondary) where->push_back(dalven::Eq("BusinessDriverImpact", "Primary"));
  if (p.Secondary && !p.Primary) where->push_back(dalven::Eq("BusinessDriverImpact", "Secondary"));
  if (!p.Primary && !p.Secondary) {
    where->push_back(dalven::Ne("BusinessDriverImpact", "Primary"));
    where->push_back(dalven::Ne("BusinessDriverImpact", "Secondary"));
  }
  FilterPtr region = p.Region.empty() ? nullptr : ChangeGeography(p.Region, "Region");
  FilterPtr country = p.Country.empty() ? nullptr : ChangeGeography(p.Country, "Country");
  if (region && country) where->push_back(dalven::Or(region, country));
  else if (region) where->push_back(region);
  else if (country) where->push_back(country);
  if (!p.BDFilter.empty()) where->push_back(dalven::InList("BusinessDriverId", p.BDFilter));
  if (!p.SCFilter.empty()) where->push_back(dalven::InList("SCCategory", p.SCFilter));
  std::vector<std::pair<std::string, bool>> impact, type, classification, progress;
  if (auto err = ChangeChoices(p.Impact, "Impact", &impact)) return err;
  if (auto err = ChangeChoices(p.Type, "Type", &type)) return err;
  if (auto err = ChangeChoices(p.ProjectClassification, "ProjectClassification", &classification)) return err;
  if (auto err = ChangeChoices(p.DisplayProgress, "DisplayProgress", &progress)) return err;
  for (const auto& [key, on] : impact)
    if (!on) where->push_back(dalven::Ne("BusinessImpact", key));
  for (const auto& [key, on] : type)
    if (!on) where->push_back(dalven::Ne("type", key));
  const bool tags[10] = {p.Tag1, p.Tag2, p.Tag3, p.Tag4, p.Tag5, p.Tag6, p.Tag7, p.Tag8, p.Tag9, p.Tag10};
  Filters tagFilters;
  for (int n = 0; n < 10; ++n)
    if (!tags[n]) tagFilters.push_back(dalven::Ne("Tag" + std::to_string(n + 1), false));
  if (!tagFilters.empty()) where->push_back(dalven::Or(tagFilters));
  for (const auto& [choices, field] : {std::pair{&classification, "ProjectClassification"}, std::pair{&progress, "DisplayProgress"}}) {
    Filters kept;
    for (const auto& [key, on] : *choices)
      if (!on) kept.push_back(dalven::Eq(field, key));
    if (!kept.empty()) where->push_back(dalven::Or(kept));
  }
  const toolkit::Time start = ChangeParseTime(p.StartDate), end = ChangeParseTime(p.EndDate);
  if (p.Calendar) {
    where->push_back(dalven::Gte("StartDate", Value(start)));
    where->push_back(dalven::Lte("FinishDate", Value(end)));
  } else if (!p.StartDate.empty() && !p.EndDate.empty()) {
    where->push_back(dalven::Or(dalven::And(dalven::Gte("FinishDate", Value(start)), dalven::Lte("FinishDate", Value(end))),
                                dalven::And(dalven::Gte("StartDate", Value(start)), dalven::Lte("StartDate", Value(end))),
                                dalven::And(dalven::Gte("FinishDate", Value(end)), dalven::Lte("StartDate", Value(start)))));
  } else if (!p.StartDate.empty()) {
    where->push_back(dalven::Gte("FinishDate", Value(start)));
  } else if (!p.EndDate.empty()) {
    where->push_back(dalven::Lte("FinishDate", Value(end)));
  }
  if (!p.DisplayColor.empty()) where->push_back(dalven::Eq("DisplayProgress", p.DisplayColor));
  if (!ChangeFlag(initiative, "Global", "Read")) {
    Filters scoped;
    if (ChangeFlag(initiative, "Region", "Read")) scoped.push_back(dalven::Ne("Region", Value(List())));
    if (ChangeFlag(initiative, "Country", "Read")) scoped.push_back(dalven::Ne("Country", Value(List())));
    if (!scoped.empty()) where->push_back(dalven::Or(scoped));
  }
  if (!ChangeAnyScope(initiative, "Read") && ChangeAnyScope(initiative, "Owned"))
    if (FilterPtr owners = ChangeOwners({"ProjectManagerID", "AccountableExecutiveID", "TechnologyLeadID"},
                                        {"ProjectManager", "AccountableExecutive", "TechnologyLead"}, login, fullName))
      where->push_back(owners);
  return toolkit::Error();
}

// Conditions C15 to C22.
void ChangeLastConditions(const ChangeDashboardPayload& p, const M& initiative, const std::string& region,
                          const std::string& country, const std::string& stakeholder, Filters* where) {
  if (!p.ProductAssignment.empty()) {
    if (ChangeHasEmpty(p.ProductAssignment))
      where->push_back(dalven::Eq("ProductAssignment", Value(List())));
    else
      where->push_back(dalven::Or(dalven::InList("ProductAssignment", ChangeTexts(p.ProductAssignment)),
                                  dalven::Eq("ProductAssignment", Value(List()))));
  }
  for (const auto& [texts, field] : {std::pair{&p.Segment, "Segment"}, std::pair{&p.InitiativeCategory, "InitiativeCategory"},
                                     std::pair{&p.Functions, "Functions"}, std::pair{&p.RiskSubtype, "RiskSubtype"},
                                     std::pair{&p.ConductTheme, "ConductTheme"}}) {
    if (texts->empty()) continue;
    if (ChangeHasEmpty(*texts)) {
      where->push_back(dalven::Eq(field, std::string()));
    } else {
      List values{Value(std::string())};
      for (const auto& t : *texts) values.push_back(Value(t));
      where->push_back(dalven::InList(field, values));
    }
  }
  const bool h = ChangeAnyScope(initiative, "Read");
  if (!region.empty() && country.empty())
    where->push_back(dalven::Or(dalven::Eq("Region", region), dalven::Eq("IsGlobal", h)));
  else if (!country.empty())
    where->push_back(dalven::Or(dalven::Eq("Country", country), dalven::Eq("IsGlobal", h)));
  where->push_back(dalven::EqualFold("StakeholderID", stakeholder));
}

// The card of a category in an initiative's list.
Value ChangeCategoryCard(const duvev::BusinessDriverL1Model& c, bool impacted) {
  return Value(M{{"Description", c.Description}, {"Impacted", impacted}, {"Name", c.Name}, {"SCId", c.Idx}});
}

// The JSON texts of the cards of a list of categories, by position, as not impacted and as impacted.
struct ChangeCardTexts {
  std::vector<std::string> plain, impacted;
};

ChangeCardTexts ChangeCardsOf(const std::vector<duvev::BusinessDriverL1Model>& categories) {
  ChangeCardTexts out;
  for (const auto& c : categories) {
    out.plain.push_back(toolkit::Jsonify(ChangeCategoryCard(c, false)));
    out.impacted.push_back(toolkit::Jsonify(ChangeCategoryCard(c, true)));
  }
  return out;
}

// A card of an initiative's list: the category at a position of a list of categories, marked impacted
// or not.
struct ChangeCard {
  const std::vector<duvev::BusinessDriverL1Model>* categories;
  const ChangeCardTexts* texts;
  size_t at;
  bool impacted;

  const std::string& SCId() const { return (*categories)[at].Idx; }
  const std::string& Text() const { return impacted ? texts->impacted[at] : texts->plain[at]; }
};

// The categories of one scorecard year by "seq", read once per request, with their cards' texts (made
// when an initiative first needs them).
struct ChangeYear {
  bool read = false;
  std::vector<duvev::BusinessDriverL1Model> categories;  // by seq
  std::map<std::string, toolkit::Time> periods;          // scorecard-period id -> period
  ChangeCardTexts cards;
  // Metric id -> where the categories hold it (category, metric), by category and then metric.
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> places;
};

// Appends the grouped "Major_Region" values of the region table.
toolkit::Error ChangeReadRegions(const dalven::ConnectionPtr& conn, const std::string& table, std::vector<std::string>* regions) {
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command(
      "pipe", Value(List{Value(M{{"$group", Value(M{{"_id", Value(M{{"Major_Region", "$Major_Region"}})}})}})})));
  if (err) return err;
  for (const auto& r : rows) {
    const Value* id = r.Find("_id");
    if (!id || !id->IsMap()) continue;
    const Value* major = id->AsM().Find("Major_Region");
    if (major && major->IsString()) regions->push_back(major->Str());
  }
  return toolkit::Error();
}

// Reads the categories of scorecard year `y` by "seq" and its period map (a period read that fails after
// it began keeps what it read) into an entry not read yet; the entry is marked read on success.
toolkit::Error ChangeReadYear(const dalven::ConnectionPtr& conn, const std::string& categoriesTable,
                              const std::string& periodsTable, int64_t y, const List& regionList, ChangeYear* entry) {
  if (auto err = ReadAll(conn->NewQuery()->From(categoriesTable)->Order("seq"), &entry->categories)) return err;
  auto q = conn->NewQuery()
               ->From(periodsTable)
               ->Where(dalven::And(dalven::Eq("year", Value(y)), dalven::InList("country", regionList)))
               ->Select("_id", "period");
  std::vector<M> rows;
  bool started = false;
  toolkit::Error perr = ReadAll(q, &rows, &started);
  if (perr && !started) return perr;
  for (const auto& r : rows) {
    const Value* id = r.Find("_id");
    const Value* period = r.Find("period");
    if (id && id->IsString()) entry->periods[id->Str()] = period ? period->AsTime() : toolkit::Time();
  }
  for (size_t ci = 0; ci < entry->categories.size(); ++ci)
    for (size_t bi = 0; bi < entry->categories[ci].BusinessMetric.size(); ++bi)
      entry->places[entry->categories[ci].BusinessMetric[bi].Id].emplace_back(ci, bi);
  entry->read = true;
  return toolkit::Error();
}

// What the request reads before it knows its initiatives: the region list ("GLOBAL" first) and the current
// year's categories and periods (the scorecard year of the initiatives, nearly always).
struct ChangeEarly {
  bool regionsRead = false;
  std::vector<std::string> regions{"GLOBAL"};
  ChangeYear year;  // read when its `read` is set
};

// The statuses of a metric at every region depend only on the metric, the year and its mapped period.
struct ChangeStatusKey {
  std::string id, metricType;
  int valueType;
  int64_t year;
  int64_t period;
  bool operator<(const ChangeStatusKey& o) const {
    return std::tie(id, metricType, valueType, year, period) < std::tie(o.id, o.metricType, o.valueType, o.year, o.period);
  }
};

constexpr const char* kChangeRowFields[] = {"actualytd", "year", "rag", "period", "target", "baseline", "budget",
                                           "naactual", "nabudget", "nabaseline", "natarget", "majorregion", "country"};

// The condition that leaves out the rows whose actual is not available.
FilterPtr ChangeAvailable(const duvev::BusinessMetric& bs) {
  if (bs.MetricType == "ABC") return dalven::Ne("actualytdstr", "___NOT_AVAILABLE___");
  return dalven::Ne("actualytd", kChangeNotAvailableNumber);
}

// The status of a metric from the last of its rows: the stored "rag", else red below 80 %, amber below
// 95 %, green; "" for a metric without a type, a value not available or an achievement that cannot be
// worked out.
std::string ChangeStatusOfRow(const M& last, const duvev::BusinessMetric& bs) {
  const std::string rag = last.GetString("rag");
  if (!rag.empty()) return rag;
  const Value* naActual = last.Find("naactual");
  const Value* naBudget = last.Find("nabudget");
  if (bs.MetricType.empty() || (naActual && naActual->Bool()) || (naBudget && naBudget->Bool())) return std::string();
  const Value* a = last.Find("actualytd");
  const Value* b = last.Find("budget");
  const scorecard::ToTarget t = AchievementOf({a ? a->Float() : 0, b ? b->Float() : 0, bs.ValueType, false, false});
  if (t.Flagged) return std::string();
  if (t.Percent < 80) return "red";
  if (t.Percent < 95) return "amber";
  return "green";
}

// Whether a stored value is the text, or a list holding it (as an equality condition matches).
bool ChangeHolds(const Value* v, const std::string& text) {
  if (!v) return false;
  if (v->IsString()) return v->Str() == text;
  if (v->IsList())
    for (const auto& e : v->Items())
      if (e.IsString() && e.Str() == text) return true;
  return false;
}

// A metric whose statuses a request needs, with its mapped period (none: no period is mapped).
struct ChangeWanted {
  const duvev::BusinessMetric* metric;
  const toolkit::Time* period;
};
using ChangeStatuses = std::map<ChangeStatusKey, std::vector<std::string>>;  // per region, in the order of `regions`

// The statuses of the wanted metrics at each region (the region as both major region and country), as
// findRAG gives them one by one: the metrics of one mapped period and one kind of "not available" marker
// read together (the rows of each metric keep their order: by period, then as stored), each metric's
// last row at a region giving its status; a failed read's text for every region of its metrics; "" at
// every region without a read for a metric without a mapped period.
void ChangeReadStatuses(const dalven::ConnectionPtr& conn, const std::string& table,
                        const std::map<ChangeStatusKey, ChangeWanted>& wanted, const std::vector<std::string>& regions,
                        const List& regionList, ChangeStatuses* statuses) {
  std::map<std::pair<int64_t, bool>, std::vector<const std::pair<const ChangeStatusKey, ChangeWanted>*>> groups;
  for (const auto& w : wanted) {
    if (statuses->count(w.first)) continue;
    if (!w.second.period) {
      (*statuses)[w.first] = std::vector<std::string>(regions.size());
      continue;
    }
    groups[{w.first.period, w.second.metric->MetricType == "ABC"}].push_back(&w);
  }
  for (const auto& [group, members] : groups) {
    List ids;
    std::set<std::string> listed;
    for (const auto* m : members)
      if (listed.insert(m->first.id).second) ids.push_back(Value(m->first.id));
    const ChangeWanted& first = members.front()->second;
    Filters where{dalven::Eq("period", Value(*first.period)), dalven::InList("bmid", ids),
                  dalven::InList("majorregion", regionList), dalven::InList("country", regionList),
                  ChangeAvailable(*first.metric)};
    std::vector<std::string> fields(std::begin(kChangeRowFields), std::end(kChangeRowFields));
    fields.push_back("bmid");
    auto [rows, err] =
        FetchAll(conn->NewQuery()->From(table)->Where(dalven::And(where))->Order("period")->Select(fields));
    if (err) {
      for (const auto* m : members) (*statuses)[m->first] = std::vector<std::string>(regions.size(), err.Text());
      continue;
    }
    // The rows of each metric id, in their order (a row whose "bmid" is a list counts for each id in it).
    std::map<std::string, std::vector<const M*>> rowsOf;
    for (const auto& id : ids) rowsOf[id.Str()];
    for (const auto& row : rows) {
      const Value* bmid = row.Find("bmid");
      if (!bmid) continue;
      auto note = [&](const Value& v) {
        if (!v.IsString()) return;
        auto of = rowsOf.find(v.Str());
        if (of != rowsOf.end() && (of->second.empty() || of->second.back() != &row)) of->second.push_back(&row);
      };
      if (bmid->IsList())
        for (const auto& e : bmid->Items()) note(e);
      else
        note(*bmid);
    }
    for (const auto* m : members) {
      const std::vector<const M*>& own = rowsOf[m->first.id];
      std::vector<std::string> at(regions.size());
      for (size_t i = 0; i < regions.size(); ++i)
        for (auto row = own.rbegin(); row != own.rend(); ++row)
          if (ChangeHolds((*row)->Find("majorregion"), regions[i]) && ChangeHolds((*row)->Find("country"), regions[i])) {
            at[i] = ChangeStatusOfRow(**row, *m->second.metric);
            break;
          }
      (*statuses)[m->first] = std::move(at);
    }
  }
}

// Work started beside the request's own: on a thread of its own, or when it is waited for if no thread
// can be started.
constexpr auto kChangeBeside = std::launch::async | std::launch::deferred;

// [0, n) in a few contiguous parts [from, to), each of at least `least` items (a part worth a thread of
// its own).
std::vector<std::pair<size_t, size_t>> ChangeParts(size_t n, size_t least) {
  const size_t count = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(1, n / least)});
  const size_t step = (n + count - 1) / count;
  std::vector<std::pair<size_t, size_t>> parts;
  for (size_t from = 0; from < n; from += step) parts.emplace_back(from, std::min(n, from + step));
  return parts;
}

// Runs work(part) for each of `count` parts at once, the first on the calling thread; an exception of a
// part is thrown again once every part has ended.
void ChangeInParts(size_t count, const std::function<void(size_t)>& work) {
  std::vector<std::future<void>> others;
  for (size_t part = 1; part < count; ++part) others.push_back(std::async(kChangeBeside, work, part));
  if (count) work(0);
  for (auto& part : others) part.get();
}

// Where a metric is held: the scorecard year, the category's position in the year's list, the metric's
// position in the category's list.
using ChangePlace = std::tuple<int64_t, size_t, size_t>;

// An initiative's entry of the answer: its record, its metrics (where the categories of their year hold
// them), its cards.
struct ChangeEntry {
  const duvev::InitiativeModel* initiative;
  std::vector<ChangePlace> metrics;
  std::vector<ChangeCard> scorecards;
};

// A metric entry's JSON text, or why it cannot be written. Each is written once per request and goes
// into every initiative's list that links the metric.
struct ChangeMetricText {
  std::string json;
  toolkit::Error err;
};
using ChangeMetricTexts = std::map<ChangePlace, ChangeMetricText>;

// Writes the initiatives' entries straight from their records, as the JSON writer writes each entry's
// map: the record's map form with the added entries, keys in byte order. An entry's text depends on its
// own record only (and on texts the entries share and nothing changes meanwhile), so several threads may
// write with one object at once.
class ChangeEntryWriter {
 public:
  ChangeEntryWriter(toolkit::Time now, toolkit::Time cutoff, std::string regionsJson)
      : now_(now), cutoff_(cutoff), regionsJson_(std::move(regionsJson)) {}

  // Writes the entry, its "ImpactedMetric" list from the metrics' texts; the first error in the order of
  // the text.
  toolkit::Error Write(toolkit::JsonTextWriter& w, const ChangeEntry& e, const ChangeMetricTexts& metrics) const {
    const duvev::InitiativeModel& ini = *e.initiative;
    auto milestones = [&](bool missed) -> toolkit::Error {
      w.Raw("[");
      bool first = true;
      for (const auto& ms : ini.Milestones) {
        if (ms.Completed || !(missed ? ms.EndDate.Before(now_) : now_.Before(ms.EndDate))) continue;
        if (!first) w.Raw(",");
        first = false;
        if (auto err = w.Write(milestoneForm_, &ms)) return err;
      }
      w.Raw("]");
      return toolkit::Error();
    };
    return w.Write(initiativeForm_, &ini, [&](size_t added) -> toolkit::Error {
      switch (added) {
        case kMissed: return milestones(true);
        case kNext: return milestones(false);
        case kMetrics:
          w.Raw("[");
          for (size_t i = 0; i < e.metrics.size(); ++i) {
            const ChangeMetricText& m = metrics.at(e.metrics[i]);
            if (m.err) return m.err;
            if (i) w.Raw(",");
            w.Raw(m.json);
          }
          w.Raw("]");
          return toolkit::Error();
        case kRegions: w.Raw(regionsJson_); return toolkit::Error();
        case kStale: w.Raw(ini.Updated_Date.Before(cutoff_) ? "true" : "false"); return toolkit::Error();
        case kScorecards:
        default:
          w.Raw("[");
          for (size_t i = 0; i < e.scorecards.size(); ++i) {
            if (i) w.Raw(",");
            w.Raw(e.scorecards[i].Text());
          }
          w.Raw("]");
          return toolkit::Error();
      }
    });
  }

 private:
  enum Added : size_t { kMissed, kNext, kMetrics, kRegions, kStale, kScorecards };
  const toolkit::Time now_, cutoff_;
  const std::string regionsJson_;
  const toolkit::JsonMapForm initiativeForm_{toolkit::TypeOf<duvev::InitiativeModel>(),
                                             {"MissedMilestones", "NextMilestone", "ImpactedMetric", "RegionalList",
                                              "flagLastUpdate", "ImpactedScorecard"}};
  const toolkit::JsonMapForm milestoneForm_{toolkit::TypeOf<duvev::Milestone>()};
};

// The JSON text of the result around its data (which is not set): the text before the data's and the
// text after it, with the line end the framework ends an answer with.
std::pair<std::string, std::string> ChangeEnvelope(const toolkit::Result& r) {
  const std::string text = toolkit::Jsonify(Value(r));
  // Within a text every quote is escaped, so this is the data's key.
  const std::string data = ",\"Data\":";
  const size_t at = text.find(data + "null");
  if (at == std::string::npos) throw std::logic_error("the result's JSON holds no data: " + text);
  return {text.substr(0, at + data.size()), text.substr(at + data.size() + 4) + "\n"};
}

// What the answer reads beside the initiatives: the stakeholder's action items and pictures, and the ids
// of the initiatives the user owns when the dashboard's rights apply ownership. They depend on nothing else
// the request reads, so they are read on a connection of their own while the rest is worked out.
struct ChangeSideReads {
  std::vector<duvev::ActionitemsModel> items;
  std::vector<duvev::ImageDashboardModel> images;
  List owned;
  toolkit::Error itemsErr, imagesErr, ownedErr;  // a connection that cannot be opened fails the first read
};

struct ChangeSideRequest {
  std::string itemsTable, imagesTable, initiativeTable;
  std::string stakeholder, login, fullName;
  bool applyingOwned = false;
};

ChangeSideReads ChangeReadBeside(const std::pair<dalven::ConnectionPtr, toolkit::Error>& opened, const ChangeSideRequest& r) {
  ChangeSideReads out;
  const auto& [conn, cerr] = opened;
  if (cerr) {
    out.itemsErr = cerr;
    return out;
  }
  ConnectionCloser closer{conn};
  out.itemsErr = ReadAll(conn->NewQuery()->From(r.itemsTable)->Where(dalven::Eq("Owner", r.stakeholder)), &out.items);
  if (out.itemsErr) return out;
  out.imagesErr = ReadAll(conn->NewQuery()->From(r.imagesTable)->Where(dalven::Eq("assignedto", r.stakeholder)), &out.images);
  if (out.imagesErr || !r.applyingOwned) return out;
  Filters ownedWhere;
  if (FilterPtr owners = ChangeOwners({"ProjectManagerID", "AccountableExecutiveID", "TechnologyLeadID", "Milestones.OwnerID"},
                                      {"ProjectManager", "AccountableExecutive", "TechnologyLead", "Milestones.Owner"},
                                      r.login, r.fullName))
    ownedWhere.push_back(owners);
  ownedWhere.push_back(dalven::EqualFold("StakeholderID", r.stakeholder));
  auto [rows, err] = FetchAll(conn->NewQuery()->From(r.initiativeTable)->Where(dalven::And(ownedWhere))->Select("_id"));
  out.ownedErr = err;
  for (const auto& row : rows) {
    const Value* id = row.Find("_id");
    if (id) out.owned.push_back(Value(id->AsObjectId().Hex()));
  }
  return out;
}

}  // namespace

std::string OverviewController::findRAG(const duvev::BusinessMetric& bs, const std::string& region,
                                        const std::string& country, const std::string& Key, int64_t SCYear,
                                        const std::map<std::string, toolkit::Time>& periods) const {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return cerr.Text();
  ConnectionCloser closer{conn};
  Filters where{dalven::Eq("bmid", bs.Id)};
  if (region == country) where.push_back(dalven::Eq("majorregion", region));
  where.push_back(dalven::Eq("country", country));
  auto period = periods.find(std::to_string(SCYear) + "|GLOBAL|" + bs.Id);
  if (period == periods.end()) return std::string();
  where.push_back(dalven::Eq("period", Value(period->second)));
  where.push_back(ChangeAvailable(bs));
  auto [rows, err] = FetchAll(conn->NewQuery()
                                  ->From(Base->AppTableName(Key, "BusinessMetricsData"))
                                  ->Where(dalven::And(where))
                                  ->Order("period")
                                  ->Select("actualytd", "year", "rag", "period", "target", "baseline", "budget",
                                           "naactual", "nabudget", "nabaseline", "natarget"));
  if (err) return err.Text();
  if (rows.empty()) return std::string();
  return ChangeStatusOfRow(rows.back(), bs);
}

Value OverviewController::GetChangeDashboard(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
    ChangeDashboardPayload p;
    if (auto err = k.GetPayload(&p)) return fail(err.Text());
    const std::string region = Base->GetCurrentUserRegion(k), country = Base->GetCurrentUserCountry(k);
    auto result = toolkit::NewResult();
    const std::string Key = Base->PageKey(k).value_or(p.Key);
    // A rights record that cannot be read holds no rights.
    M initiativeRights = Base->GetAccess(k, "INITIATIVE", Key);
    M dashboardRights = Base->GetAccess(k, "STAKEHOLDERDASHBOARD", Key);
    if (initiativeRights.IsNil()) initiativeRights = M();
    if (dashboardRights.IsNil()) dashboardRights = M();
    const std::string login = Base->GetCurrentUsername(k);
    const Value fullValue = k.Session("fullname");
    const std::string fullName = fullValue.IsString() ? fullValue.Str() : std::string();
    const std::string stakeholder = p.StakeholderID.empty() ? login : p.StakeholderID;

    Filters where;
    if (auto err = ChangeFirstConditions(p, initiativeRights, login, fullName, &where)) return fail(err.Text());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return fail(cerr.Text());
    ConnectionCloser closer{conn};
    ChangeLastConditions(p, initiativeRights, region, country, stakeholder, &where);
    const std::string initiativeTable = Base->AppTableName(Key, "Initiative");
    const bool applyingOwned = ChangeAnyScope(dashboardRights, "Owned");
    ChangeSideRequest sideRequest{Base->AppTableName(Key, "Actionitems"), Base->AppTableName(Key, "ImageDashboard"),
                                  initiativeTable, stakeholder, login, fullName, applyingOwned};
    auto beside = std::async(kChangeBeside, [this, sideRequest = std::move(sideRequest)] {
      return ChangeReadBeside(Base->PrepareConnection(), sideRequest);
    });
    // The region list and the current year's categories and periods need no initiative: read on a
    // connection of their own while the initiatives are read.
    const std::string regionsTable = Base->AppTableName(Key, "Region"), periodsTable = Base->AppTableName(Key, "ScorecardPeriod");
    const int64_t thisYear = Now().Local().Year();
    auto early = std::async(kChangeBeside, [this, regionsTable, periodsTable, thisYear,
                                            categoriesTable = Base->SCTableName(thisYear, Key, "BusinessDriverL1")] {
      ChangeEarly out;
      auto [own, err] = Base->PrepareConnection();
      if (err) return out;
      ConnectionCloser ownCloser{own};
      if (ChangeReadRegions(own, regionsTable, &out.regions)) return ChangeEarly();
      out.regionsRead = true;
      ChangeYear year;
      if (!ChangeReadYear(own, categoriesTable, periodsTable, thisYear, ChangeTexts(out.regions), &year)) out.year = std::move(year);
      return out;
    });
    // A user with neither a Read nor an Owned right on initiatives sees none.
    const bool maySee = ChangeAnyScope(initiativeRights, "Read") || ChangeAnyScope(initiativeRights, "Owned");
    std::vector<duvev::InitiativeModel> initiatives;
    if (maySee) {
      if (auto err = ReadAll(conn->NewQuery()
                                 ->From(initiativeTable)
                                 ->Where(dalven::And(where))
                                 ->Order("-BusinessImpactCode", "ProjectName"),
                             &initiatives))
        return fail(err.Text());
    }

    // The region list: "GLOBAL", then the major regions; read again here when the early read failed, so
    // that its failure is answered where it would be.
    ChangeEarly first = early.get();
    std::vector<std::string> regions = std::move(first.regions);
    if (!first.regionsRead) {
      regions = {"GLOBAL"};
      if (auto err = ChangeReadRegions(conn, regionsTable, &regions)) return fail(err.Text());
    }
    List regionList = ChangeTexts(regions);

    const toolkit::Time now = Now();
    const toolkit::CivilTime today = now.Local().Civil();
    const toolkit::Time cutoff = toolkit::Time::Date(today.year, today.month - 2, today.day);
    std::map<int64_t, ChangeYear> years;
    // Category code -> initiatives under the conditions: the records just read, counted by category (a
    // read per category of the same conditions would find exactly these).
    std::map<std::string, int64_t> counts;
    for (const auto& ini : initiatives) ++counts[ini.SCCategory];
    const std::string metricRows = Base->AppTableName(Key, "BusinessMetricsData");
    std::vector<duvev::BusinessDriverL1Model> currentYear;
    ChangeCardTexts currentCards;
    bool currentYearRead = false;
    List summary;

    if (first.year.read) years[thisYear] = std::move(first.year);
    auto yearOf = [&](int64_t y) -> std::pair<ChangeYear*, toolkit::Error> {
      ChangeYear& entry = years[y];
      if (entry.read) return {&entry, toolkit::Error()};
      if (auto err = ChangeReadYear(conn, Base->SCTableName(y, Key, "BusinessDriverL1"), periodsTable, y, regionList, &entry))
        return {nullptr, err};
      return {&entry, toolkit::Error()};
    };

    // The status key of a metric of a year, and what reading its statuses needs.
    auto statusKeyOf = [](int64_t y, const ChangeYear& year, const duvev::BusinessMetric& bm) {
      const auto period = year.periods.find(std::to_string(y) + "|GLOBAL|" + bm.Id);
      const bool mapped = period != year.periods.end();
      return std::pair{ChangeStatusKey{bm.Id, bm.MetricType, bm.ValueType, y, mapped ? period->second.UnixNano() : INT64_MIN},
                       ChangeWanted{&bm, mapped ? &period->second : nullptr}};
    };
    // An initiative's linked metrics as where the categories of year y hold them: for each metric of the
    // categories, by category and then metric, one per key metric naming it (a metric linked twice has
    // two).
    auto linkedOf = [](const duvev::InitiativeModel& ini, const ChangeYear& year) {
      std::vector<std::pair<size_t, size_t>> linked;
      for (const auto& km : ini.KeyMetrics) {
        const auto at = year.places.find(km.BMId);
        if (at != year.places.end()) linked.insert(linked.end(), at->second.begin(), at->second.end());
      }
      std::sort(linked.begin(), linked.end());
      return linked;
    };
    // The metrics linked to the initiatives first, so that their statuses are read together while the
    // entries are made: in a few parts at once, each on a connection of its own (a connection that cannot
    // be opened leaves its part to this one); those reads see only the wanted metrics, which nothing
    // changes meanwhile. A year that cannot be read ends this early; the loop below answers its failure.
    std::map<ChangeStatusKey, ChangeWanted> wanted;
    std::set<ChangePlace> seen;
    std::vector<std::vector<std::pair<size_t, size_t>>> linkedOfEach(initiatives.size());
    std::vector<bool> linkedMade(initiatives.size());
    for (size_t i = 0; i < initiatives.size(); ++i) {
      const auto& ini = initiatives[i];
      if (ini.KeyMetrics.empty()) continue;
      const int64_t y = ini.KeyMetrics.back().SCYear;
      auto [year, yerr] = yearOf(y);
      if (yerr) break;
      linkedOfEach[i] = linkedOf(ini, *year);
      linkedMade[i] = true;
      for (const auto& [ci, bi] : linkedOfEach[i])
        if (seen.emplace(y, ci, bi).second) wanted.insert(statusKeyOf(y, *year, year->categories[ci].BusinessMetric[bi]));
    }
    std::vector<std::map<ChangeStatusKey, ChangeWanted>> wantedParts;
    for (const auto& [from, to] : ChangeParts(wanted.size(), 20)) {
      auto first = std::next(wanted.begin(), static_cast<std::ptrdiff_t>(from));
      wantedParts.emplace_back(first, std::next(first, static_cast<std::ptrdiff_t>(to - from)));
    }
    std::vector<std::future<ChangeStatuses>> statusesRead;
    for (const auto& part : wantedParts)
      statusesRead.push_back(std::async(kChangeBeside, [&, this] {
        ChangeStatuses read;
        auto [own, err] = Base->PrepareConnection();
        if (err) return read;
        ConnectionCloser ownCloser{own};
        ChangeReadStatuses(own, metricRows, part, regions, regionList, &read);
        return read;
      }));

    std::vector<ChangeEntry> entries;
    entries.reserve(initiatives.size());
    for (size_t i = 0; i < initiatives.size(); ++i) {
      const auto& ini = initiatives[i];
      const int64_t y = ini.KeyMetrics.empty() ? 0 : ini.KeyMetrics.back().SCYear;
      auto [year, yerr] = yearOf(y);
      if (yerr) return fail(yerr.Text());
      // The summary is that of the last initiative.
      const bool last = i + 1 == initiatives.size();

      std::vector<ChangeCard> scorecards;
      if (year->categories.empty()) {
        if (!currentYearRead) {
          if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(now.Local().Year(), Key, "BusinessDriverL1")),
                                 &currentYear))
            return fail(err.Text());
          currentYearRead = true;
          currentCards = ChangeCardsOf(currentYear);
        }
        for (size_t ci = 0; ci < currentYear.size(); ++ci) scorecards.push_back({&currentYear, &currentCards, ci, false});
        if (last)
          for (const auto& c : currentYear)
            summary.push_back(Value(M{{"Name", c.Name}, {"SCId", c.Idx}, {"Description", c.Description},
                                      {"TotalInitiative", int64_t{0}}}));
      } else {
        if (year->cards.plain.empty()) year->cards = ChangeCardsOf(year->categories);
        for (size_t ci = 0; ci < year->categories.size(); ++ci) {
          const auto& c = year->categories[ci];
          scorecards.push_back({&year->categories, &year->cards, ci, c.Idx == ini.SCCategory});
          if (!last) continue;
          const auto counted = counts.find(c.Idx);
          summary.push_back(Value(M{{"Name", c.Name}, {"SCId", c.Idx}, {"Description", c.Description},
                                    {"TotalInitiative", counted == counts.end() ? int64_t{0} : counted->second}}));
        }
      }

      if (!linkedMade[i]) linkedOfEach[i] = linkedOf(ini, *year);
      std::vector<ChangePlace> metrics;
      metrics.reserve(linkedOfEach[i].size());
      for (const auto& [ci, bi] : linkedOfEach[i]) metrics.emplace_back(y, ci, bi);
      entries.push_back(ChangeEntry{&ini, std::move(metrics), std::move(scorecards)});
    }

    ChangeSideReads side = beside.get();
    if (side.itemsErr) return fail(side.itemsErr.Text());
    if (side.imagesErr) return fail(side.imagesErr.Text());
    auto metricOf = [&](const ChangePlace& at) -> const duvev::BusinessMetric& {
      return years.at(std::get<0>(at)).categories[std::get<1>(at)].BusinessMetric[std::get<2>(at)];
    };
    // One entry per initiative id, in the order each id first appears: a later record of a kept id marks
    // the kept entry's categories it marks, and adds the metrics whose "Id" and "ChainId" are not taken.
    std::vector<const ChangeEntry*> kept;
    {
      std::map<std::string, ChangeEntry*> keptById;
      std::map<std::string, std::set<std::string>> taken;  // made when an id first comes again
      for (auto& e : entries) {
        const std::string& id = e.initiative->InitiativeID;
        auto [found, fresh] = keptById.emplace(id, &e);
        if (fresh) {
          kept.push_back(&e);
          continue;
        }
        ChangeEntry& first = *found->second;
        for (size_t i = 0; i < first.scorecards.size() && i < e.scorecards.size(); ++i)
          if (first.scorecards[i].SCId() == e.scorecards[i].SCId() && e.scorecards[i].impacted) first.scorecards[i].impacted = true;
        auto [ids, made] = taken.try_emplace(id);
        if (made)
          for (const auto& at : first.metrics) {
            ids->second.insert(metricOf(at).Id);
            if (!metricOf(at).ChainId.empty()) ids->second.insert(metricOf(at).ChainId);
          }
        for (const auto& at : e.metrics) {
          const std::string &mid = metricOf(at).Id, &chain = metricOf(at).ChainId;
          if (ids->second.count(mid) || (!chain.empty() && ids->second.count(chain))) continue;
          first.metrics.push_back(at);
          ids->second.insert(mid);
          if (!chain.empty()) ids->second.insert(chain);
        }
      }
    }

    // The metric entries' texts, each written once.
    ChangeStatuses statuses;
    for (auto& part : statusesRead) statuses.merge(part.get());
    std::vector<std::string> metricAdded;
    for (size_t i = 0; i < regions.size(); ++i) metricAdded.push_back("RAG_" + std::to_string(i));
    metricAdded.push_back("OrderIndexParent");
    const toolkit::JsonMapForm metricForm(toolkit::TypeOf<duvev::BusinessMetric>(), metricAdded);
    ChangeMetricTexts metricTexts;
    for (const ChangeEntry* e : kept)
      for (const ChangePlace& at : e->metrics) {
        auto [text, fresh] = metricTexts.try_emplace(at);
        if (!fresh) continue;
        const int64_t y = std::get<0>(at);
        const ChangeYear& year = years.at(y);
        const auto [key, wantedMetric] = statusKeyOf(y, year, metricOf(at));
        auto known = statuses.find(key);
        if (known == statuses.end()) {
          ChangeReadStatuses(conn, metricRows, {{key, wantedMetric}}, regions, regionList, &statuses);
          known = statuses.find(key);
        }
        const std::vector<std::string>& rag = known->second;
        const Value seq(static_cast<int64_t>(year.categories[std::get<1>(at)].Seq));
        toolkit::JsonTextWriter w(text->second.json);
        text->second.err = w.Write(metricForm, &metricOf(at), [&](size_t i) { return w.Write(i < rag.size() ? Value(rag[i]) : seq); });
      }
    if (side.ownedErr) return fail(side.ownedErr.Text());
    result->SetData(Value());

    // The answer's text: the result around its data, the data's entries in the byte order of their keys,
    // the report's parts as pieces of their own. A value that cannot be written fails the answer as the
    // framework's writer fails it: with the first such value's error, in the order of the text.
    auto writeFailed = [&](const toolkit::Error& err) {
      k.WriteError(err);
      k.Config.OutputType = wefta::OutputNone;
      return Value();
    };
    const auto [before, after] = ChangeEnvelope(*result);
    // The entries in parts at once, each part's text a piece of its own; each part stops at its first
    // failure, so the first part's failure is the first in the text.
    const ChangeEntryWriter entryWriter(now, cutoff, toolkit::Jsonify(Value(regionList)));
    const std::vector<std::pair<size_t, size_t>> ranges = ChangeParts(kept.size(), 64);
    std::vector<std::string> parts(ranges.size());
    std::vector<toolkit::Error> errs(ranges.size());
    ChangeInParts(ranges.size(), [&](size_t p) {
      const auto [from, to] = ranges[p];
      auto write = [&](size_t i, toolkit::JsonTextWriter& w) {
        if (i > from) w.Raw(",");
        errs[p] = entryWriter.Write(w, *kept[i], metricTexts);
      };
      {
        toolkit::JsonTextWriter w(parts[p]);
        write(from, w);
      }
      // Room for the others, each about as long as the first, so that the text is not moved as it grows.
      parts[p].reserve(parts[p].size() * (to - from) * 5 / 4 + 4096);
      toolkit::JsonTextWriter w(parts[p]);
      for (size_t i = from + 1; i < to && !errs[p]; ++i) write(i, w);
    });
    List itemList, imageList;
    for (auto& it : side.items) itemList.push_back(Value(std::move(it)));
    for (auto& im : side.images) imageList.push_back(Value(std::move(im)));
    std::string head = before, tail;
    {
      toolkit::JsonTextWriter w(head);
      w.Raw("{\"ActionItems\":");
      toolkit::Error err = w.Write(Value(std::move(itemList)));
      w.Raw(",\"ImageUpload\":");
      if (!err) err = w.Write(Value(std::move(imageList)));
      w.Raw(",\"InitiativeReport\":[");
      if (err) return writeFailed(err);
    }
    for (const auto& err : errs)
      if (err) return writeFailed(err);
    {
      toolkit::JsonTextWriter w(tail);
      w.Raw("],\"InitiativeSummary\":");
      toolkit::Error err = w.Write(Value(std::move(summary)));
      w.Raw(",\"InitiativeTotal\":");
      if (!err) err = w.Write(Value(static_cast<int64_t>(kept.size())));
      w.Raw(",\"IsApplyingOwned\":");
      if (!err) err = w.Write(Value(applyingOwned));
      w.Raw(",\"OwnedInitiative\":");
      if (!err) err = w.Write(Value(std::move(side.owned)));
      w.Raw("}");
      w.Raw(after);
      if (err) return writeFailed(err);
    }
    JsonPieces text;
    text.Append(std::move(head));
    for (size_t p = 0; p < parts.size(); ++p) {
      if (p) text.Append(std::string_view(","));
      text.Append(std::move(parts[p]));
    }
    text.Append(std::move(tail));
    return JsonPiecesAnswer(k, std::move(text));
  });
}

}  // namespace duvev::controllers
