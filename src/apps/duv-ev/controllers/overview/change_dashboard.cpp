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
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/overview_controller.h"
#include "apps/duv-ev/controllers/scorecard_initiative/achievement.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/store_reads.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/rights.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"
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

// The map form of the records of one type, with entries added after their fields: what ToM gives (the
// public and embedded fields under their names, nested records and maps as maps of their own) plus the
// added entries, a later entry of a key taking its value. The keys are laid out in byte order once per type,
// the order in which a map's JSON form writes them, so that writing does not sort them again. The fields
// are read in place, not copied: the records belong to the request and nothing changes them afterwards.
class ChangeFormPlan {
 public:
  ChangeFormPlan(const toolkit::TypeInfo* type, const std::vector<std::string>& added) : type_(type) {
    std::vector<Slot> all;
    for (size_t i = 0; i < type->fields.size(); ++i)
      if (type->fields[i].isPublic || type->fields[i].embedded) all.push_back({type->fields[i].name, static_cast<int>(i)});
    for (size_t i = 0; i < added.size(); ++i) all.push_back({added[i], -1 - static_cast<int>(i)});
    std::stable_sort(all.begin(), all.end(), [](const Slot& a, const Slot& b) { return a.key < b.key; });
    for (auto& slot : all) {
      if (!slots_.empty() && slots_.back().key == slot.key) slots_.back().source = slot.source;
      else slots_.push_back(std::move(slot));
    }
  }

  // The form of the record at `record` (of the plan's type), kept alive by `keep`; `added` in the order of
  // the plan's added names.
  M Make(const void* record, const std::shared_ptr<void>& keep, std::vector<Value> added) const {
    std::vector<toolkit::MapEntry> entries;
    entries.reserve(slots_.size());
    for (const auto& slot : slots_) {
      if (slot.source < 0) {
        entries.push_back({slot.key, std::move(added[static_cast<size_t>(-1 - slot.source)])});
        continue;
      }
      const toolkit::FieldInfo& f = type_->fields[static_cast<size_t>(slot.source)];
      Value v = Value::View(f.type, f.addr(record), keep);
      const bool nested = (f.type->kind == toolkit::Kind::Struct && f.type->special == toolkit::Special::None) ||
                          f.type->kind == toolkit::Kind::Map;
      if (nested) {
        auto [inner, err] = toolkit::ToM(v);
        if (err) throw toolkit::Error(err.Text());
        v = Value(std::move(inner));
      }
      entries.push_back({slot.key, std::move(v)});
    }
    M out;
    out.Data()->Adopt(entries.begin(), entries.end());
    return out;
  }

 private:
  struct Slot {
    std::string key;
    int source;  // the field's index, or -1 - the added entry's index
  };
  const toolkit::TypeInfo* type_;
  std::vector<Slot> slots_;  // by key
};

// The card of a category in an initiative's list.
Value ChangeCategoryCard(const duvev::BusinessDriverL1Model& c, bool impacted) {
  return Value(M{{"Description", c.Description}, {"Impacted", impacted}, {"Name", c.Name}, {"SCId", c.Idx}});
}

// The categories of one scorecard year by "seq", read once per request, with their cards (shared by the
// initiatives' lists; a card that changes is replaced, never changed in place).
struct ChangeYear {
  bool read = false;
  std::vector<duvev::BusinessDriverL1Model> categories;  // by seq
  std::map<std::string, toolkit::Time> periods;          // scorecard-period id -> period
  std::vector<Value> plainCards, impactedCards;          // per category
  // Metric id -> where the categories hold it (category, metric), by category and then metric.
  std::map<std::string, std::vector<std::pair<size_t, size_t>>> places;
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
    Filters where{dalven::InList("bmid", ids), dalven::InList("majorregion", regionList),
                  dalven::InList("country", regionList), dalven::Eq("period", Value(*first.period)),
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

// Runs work(from, to) over [0, n) in a few contiguous parts at once, the first on the calling thread; an
// exception of a part is thrown again once every part has ended.
void ChangeInParts(size_t n, const std::function<void(size_t, size_t)>& work) {
  constexpr size_t kLeast = 64;  // a part worth a thread of its own
  const size_t parts = std::min<size_t>({4, std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(1, n / kLeast)});
  const size_t step = (n + parts - 1) / parts;
  std::vector<std::future<void>> others;
  for (size_t from = step; from < n; from += step)
    others.push_back(std::async(kChangeBeside, work, from, std::min(n, from + step)));
  work(0, std::min(n, step));
  for (auto& part : others) part.get();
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
    // Held by the answer, whose entries read the records' fields in place.
    auto held = std::make_shared<std::vector<duvev::InitiativeModel>>();
    const std::vector<duvev::InitiativeModel>& initiatives = *held;
    if (maySee) {
      if (auto err = ReadAll(conn->NewQuery()
                                 ->From(initiativeTable)
                                 ->Where(dalven::And(where))
                                 ->Order("-BusinessImpactCode", "ProjectName"),
                             held.get()))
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
    ChangeStatuses statuses;
    const std::string metricRows = Base->AppTableName(Key, "BusinessMetricsData");
    // The entry of a metric of a category of a year is the same for every initiative it is linked to:
    // made once, shared by the entries (nothing changes it afterwards).
    std::map<std::tuple<int64_t, size_t, size_t>, Value> metricEntries;
    std::vector<duvev::BusinessDriverL1Model> currentYear;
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
    // The metrics linked to the initiatives first, so that their statuses are read together, on a
    // connection of their own while the entries are made (a connection that cannot be opened leaves them
    // to this one); that read sees only the wanted metrics, which nothing changes meanwhile. A year that
    // cannot be read ends this early; the loop below answers its failure.
    std::map<ChangeStatusKey, ChangeWanted> wanted;
    for (const auto& ini : initiatives) {
      if (ini.KeyMetrics.empty()) continue;
      const int64_t y = ini.KeyMetrics.back().SCYear;
      auto [year, yerr] = yearOf(y);
      if (yerr) break;
      for (const auto& km : ini.KeyMetrics) {
        const auto at = year->places.find(km.BMId);
        if (at == year->places.end()) continue;
        for (const auto& [ci, bi] : at->second) wanted.insert(statusKeyOf(y, *year, year->categories[ci].BusinessMetric[bi]));
      }
    }
    auto statusesRead = std::async(kChangeBeside, [&, this] {
      ChangeStatuses read;
      auto [own, err] = Base->PrepareConnection();
      if (err) return read;
      ConnectionCloser ownCloser{own};
      ChangeReadStatuses(own, metricRows, wanted, regions, regionList, &read);
      return read;
    });

    const Value regionValue(regionList);
    std::vector<Value> currentCards;  // the current year's categories, none impacted
    std::vector<std::string> metricAdded;
    for (size_t i = 0; i < regions.size(); ++i) metricAdded.push_back("RAG_" + std::to_string(i));
    metricAdded.push_back("OrderIndexParent");
    const ChangeFormPlan metricForm(toolkit::TypeOf<duvev::BusinessMetric>(), metricAdded);
    const ChangeFormPlan milestoneForm(toolkit::TypeOf<duvev::Milestone>(), {});
    // What an initiative's entry adds to its record; its metrics as where the categories of their year
    // hold them (their entries are made once the statuses are read).
    using Place = std::tuple<int64_t, size_t, size_t>;  // year, category, metric
    auto metricOf = [&](const Place& at) -> const duvev::BusinessMetric& {
      return years.at(std::get<0>(at)).categories[std::get<1>(at)].BusinessMetric[std::get<2>(at)];
    };
    struct Entry {
      const duvev::InitiativeModel* initiative;
      std::vector<Place> metrics;
      List scorecards;
      List* metricList = nullptr;  // the entry's "ImpactedMetric", once made
    };
    std::vector<Entry> entries;
    entries.reserve(initiatives.size());
    for (const auto& ini : initiatives) {
      const int64_t y = ini.KeyMetrics.empty() ? 0 : ini.KeyMetrics.back().SCYear;
      auto [year, yerr] = yearOf(y);
      if (yerr) return fail(yerr.Text());
      // The summary is that of the last initiative.
      const bool last = &ini == &initiatives.back();

      List scorecards;
      if (year->categories.empty()) {
        if (!currentYearRead) {
          if (auto err = ReadAll(conn->NewQuery()->From(Base->SCTableName(now.Local().Year(), Key, "BusinessDriverL1")),
                                 &currentYear))
            return fail(err.Text());
          currentYearRead = true;
          for (const auto& c : currentYear) currentCards.push_back(ChangeCategoryCard(c, false));
        }
        scorecards.assign(currentCards.begin(), currentCards.end());
        if (last)
          for (const auto& c : currentYear)
            summary.push_back(Value(M{{"Name", c.Name}, {"SCId", c.Idx}, {"Description", c.Description},
                                      {"TotalInitiative", int64_t{0}}}));
      } else {
        if (year->plainCards.empty())
          for (const auto& c : year->categories) {
            year->plainCards.push_back(ChangeCategoryCard(c, false));
            year->impactedCards.push_back(ChangeCategoryCard(c, true));
          }
        for (size_t ci = 0; ci < year->categories.size(); ++ci) {
          const auto& c = year->categories[ci];
          scorecards.push_back(c.Idx == ini.SCCategory ? year->impactedCards[ci] : year->plainCards[ci]);
          if (!last) continue;
          const auto counted = counts.find(c.Idx);
          summary.push_back(Value(M{{"Name", c.Name}, {"SCId", c.Idx}, {"Description", c.Description},
                                    {"TotalInitiative", counted == counts.end() ? int64_t{0} : counted->second}}));
        }
      }

      // An entry per linked metric of the categories, by category and then metric; a metric linked twice
      // has two.
      std::vector<std::pair<size_t, size_t>> linked;
      for (const auto& km : ini.KeyMetrics) {
        const auto at = year->places.find(km.BMId);
        if (at != year->places.end()) linked.insert(linked.end(), at->second.begin(), at->second.end());
      }
      std::sort(linked.begin(), linked.end());
      std::vector<Place> metrics;
      for (const auto& [ci, bi] : linked) metrics.emplace_back(y, ci, bi);

      entries.push_back(Entry{&ini, std::move(metrics), std::move(scorecards)});
    }

    ChangeSideReads side = beside.get();
    M answer;
    {
      if (side.itemsErr) return fail(side.itemsErr.Text());
      if (side.imagesErr) return fail(side.imagesErr.Text());
      // One entry per initiative id, in the order each id first appears: a later record of a kept id marks
      // the kept entry's categories it marks, and adds the metrics whose "Id" and "ChainId" are not taken.
      std::vector<Entry*> kept;
      std::map<std::string, Entry*> keptById;
      std::map<std::string, std::set<std::string>> taken;  // made when an id first comes again
      for (auto& e : entries) {
        const std::string& id = e.initiative->InitiativeID;
        auto [found, fresh] = keptById.emplace(id, &e);
        if (fresh) {
          kept.push_back(&e);
          continue;
        }
        Entry& first = *found->second;
        for (size_t i = 0; i < first.scorecards.size() && i < e.scorecards.size(); ++i) {
          const M mine = first.scorecards[i].AsM();
          const M theirs = e.scorecards[i].AsM();
          if (mine.GetString("SCId") == theirs.GetString("SCId") && theirs.Find("Impacted") && theirs.Find("Impacted")->Bool()) {
            // Cards are shared between initiatives: the marked one is a new card.
            M marked;
            for (const auto& entry : mine.Entries()) marked.Set(entry.key, entry.value);
            marked.Set("Impacted", Value(true));
            first.scorecards[i] = Value(std::move(marked));
          }
        }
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
      const ChangeFormPlan initiativeForm(toolkit::TypeOf<duvev::InitiativeModel>(),
                                          {"MissedMilestones", "NextMilestone", "ImpactedMetric", "RegionalList",
                                           "flagLastUpdate", "ImpactedScorecard"});
      // The entries depend on their own record only (and on values they share but never change): made in
      // parts at once.
      List report(kept.size());
      ChangeInParts(kept.size(), [&](size_t from, size_t to) {
        // Every value read in place counts a hold on the records: each part counts on a holder of its
        // own, so that the parts do not contend for one count.
        const std::shared_ptr<void> keep(std::make_shared<std::shared_ptr<void>>(held), held.get());
        for (size_t i = from; i < to; ++i) {
          Entry& e = *kept[i];
          List missed, next;
          for (const auto& ms : e.initiative->Milestones) {
            if (ms.Completed) continue;
            if (ms.EndDate.Before(now)) missed.push_back(Value(milestoneForm.Make(&ms, keep, {})));
            else if (now.Before(ms.EndDate)) next.push_back(Value(milestoneForm.Make(&ms, keep, {})));
          }
          const Value metricList{List()};
          e.metricList = metricList.MutableItems();
          report[i] = Value(initiativeForm.Make(e.initiative, keep,
                                                {Value(std::move(missed)), Value(std::move(next)), metricList, regionValue,
                                                 Value(e.initiative->Updated_Date.Before(cutoff)),
                                                 Value(std::move(e.scorecards))}));
        }
      });
      // The metric entries, each made once and shared by the entries linking it.
      statuses = statusesRead.get();
      for (Entry* e : kept) {
        e->metricList->reserve(e->metrics.size());
        for (const Place& at : e->metrics) {
          auto made = metricEntries.find(at);
          if (made == metricEntries.end()) {
            const int64_t y = std::get<0>(at);
            const ChangeYear& year = years.at(y);
            const auto [key, wantedMetric] = statusKeyOf(y, year, metricOf(at));
            auto known = statuses.find(key);
            if (known == statuses.end()) {
              ChangeReadStatuses(conn, metricRows, {{key, wantedMetric}}, regions, regionList, &statuses);
              known = statuses.find(key);
            }
            std::vector<Value> added;
            for (const auto& status : known->second) added.push_back(Value(status));
            added.push_back(Value(static_cast<int64_t>(year.categories[std::get<1>(at)].Seq)));
            auto copy = std::make_shared<duvev::BusinessMetric>(metricOf(at));
            made = metricEntries.emplace(at, Value(metricForm.Make(copy.get(), copy, std::move(added)))).first;
          }
          e->metricList->push_back(made->second);
        }
      }
      List itemList, imageList;
      for (auto& it : side.items) itemList.push_back(Value(std::move(it)));
      for (auto& im : side.images) imageList.push_back(Value(std::move(im)));
      answer.Set("InitiativeReport", Value(std::move(report)));
      answer.Set("InitiativeSummary", Value(std::move(summary)));
      answer.Set("InitiativeTotal", Value(static_cast<int64_t>(kept.size())));
      answer.Set("ActionItems", Value(std::move(itemList)));
      answer.Set("ImageUpload", Value(std::move(imageList)));
    }
    if (side.ownedErr) return fail(side.ownedErr.Text());
    answer.Set("IsApplyingOwned", Value(applyingOwned));
    answer.Set("OwnedInitiative", Value(std::move(side.owned)));
    result->SetData(Value(answer));
    return Value(*result);
  });
}

}  // namespace duvev::controllers
