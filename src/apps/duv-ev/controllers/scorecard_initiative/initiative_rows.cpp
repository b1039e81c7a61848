// The initiatives of the scorecard-initiative view: those that carry one key metric (one row per
// carrying entry) and those of a category that carry none, both within the user's geography and the
// view's filters. One aggregation of one "$match" stage per call; the state, impact and year tests run
// on the rows read.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/scorecard_initiative/scorecard_initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/initiative_views.h"
#include "apps/shared/rights.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Builds {"$in": [...]} from the texts. An empty list would match no document, so the caller
// leaves the condition out when its filter is empty.
Value ScInitIn(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return Value(M{{"$in", Value(std::move(out))}});
}

// The names of the login ids under `key` that are not blank, joined by ", " (blanks around a name kept).
std::string ScInitNames(const M& initiative, const char* key, const M& fullNames) {
  std::string out;
  const Value* ids = initiative.Find(key);
  if (!ids || !ids->IsList()) return out;
  // An id that is no string, or has no text in fullNames, is skipped without a trace in the
  // result.
  for (const auto& id : ids->Items()) {
    if (!id.IsString()) continue;
    const Value* name = fullNames.Find(id.Str());
    if (!name || !name->IsString()) continue;
    const std::string& n = name->Str();
    // Holds for an empty name and for one of spaces alone; the name itself is added untrimmed.
    if (n.find_first_not_of(' ') == std::string::npos) continue;
    // The separator depends on what was already written, not on the position in the list: three
    // ids whose names are "N1", " " and "N3" give "N1, N3".
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// "executives / managers", either side alone when the other has no name.
std::string ScInitOwners(const M& initiative, const M& fullNames) {
  return appshared::initiative::OwnersText(ScInitNames(initiative, "AccountableExecutiveID", fullNames),
                                           ScInitNames(initiative, "ProjectManagerID", fullNames), false);
}

// The stored progress; a missing one reads as 0, one that is no number as NaN (it passes no comparison).
double ScInitProgress(const M& initiative) {
  const Value* p = initiative.Find("ProgressCompletion");
  if (!p || p->IsAbsent() || p->IsNil()) return 0;
  return p->IsNumber() ? p->Float() : std::nan("");
}

// A missing key reads as false, so an initiative that never stored the flag counts as not set.
bool ScInitFlag(const M& initiative, const char* key) {
  const Value* v = initiative.Find(key);
  return v && v->Bool();
}

bool ScInitComplete(double progress) { return appshared::initiative::IsComplete(progress); }

bool ScInitOnProgress(const std::vector<std::string>& status, const M& initiative) {
  return appshared::initiative::ProgressStatePasses(status, ScInitProgress(initiative), true,
                                                    ScInitFlag(initiative, "SetAsComplete"));
}

// The calendar year of a stored date in the server's zone; 1 for a date never stored.
int64_t ScInitYear(const M& initiative, const char* key) {
  const Value* v = initiative.Find(key);
  // Year 1 steers the later year tests. In the span test a missing start passes (1 <= 2024) while
  // a missing finish fails (1 >= 2024); in the calendar test either one missing drops the
  // initiative.
  if (!v || !v->IsTime() || v->AsTime().IsZero()) return 1;
  // The zone matters around New Year: 2023-12-31 23:30 UTC counts as 2024 on a server one hour
  // ahead of UTC.
  return v->AsTime().Local().Year();
}

// An initiative without "_id" still gets a text, the hex form of a default-constructed id, so the
// row's "id" is a string either way.
std::string ScInitId(const M& initiative) {
  const Value* v = initiative.Find("_id");
  return v ? v->AsObjectId().Hex() : toolkit::ObjectId().Hex();
}

// The conditions after the anchor: types, business impacts, creator kind and geography.
void ScInitConditions(const BaseController& base, wefta::WebContext& k, const M& overview, const M& initiative,
                      const std::vector<std::string>& types, const std::vector<std::string>& businessImpact,
                      const std::vector<std::string>& founded, bool isApplyGlobal, List& match) {
  // An empty filter adds no condition, which means that every value passes, not none.
  if (!types.empty()) match.push_back(Value(M{{"type", ScInitIn(types)}}));
  if (!businessImpact.empty()) match.push_back(Value(M{{"BusinessImpact", ScInitIn(businessImpact)}}));
  // The creator is tested only when exactly one kind is chosen; with none, or with two or more,
  // documents of both kinds pass. A single choice other than "GENERATEEXCEL" selects all documents
  // not created by it, whatever its text.
  if (founded.size() == 1) {
    if (founded.front() == "GENERATEEXCEL")
      match.push_back(Value(M{{"created_by", "GENERATEEXCEL"}}));
    else
      match.push_back(Value(M{{"created_by", Value(M{{"$ne", "GENERATEEXCEL"}})}}));
  }
  // One Read right on either section is enough. The result is not a gate here: it becomes the
  // value that "IsGlobal" must equal when isApplyGlobal is set.
  const bool readTest = appshared::HoldsRight(overview, appshared::Right::Read) ||
                        appshared::HoldsRight(initiative, appshared::Right::Read);
  const std::string country = base.GetCurrentUserCountry(k), region = base.GetCurrentUserRegion(k);
  // Appends to match, so these conditions join those already there and all must hold. The same
  // field is named twice, which is why each condition is a map of its own.
  auto geography = [&](const char* field, const std::string& value) {
    match.push_back(Value(M{{field, value}}));
    if (isApplyGlobal) match.push_back(Value(M{{"IsGlobal", readTest}}));
    match.push_back(Value(M{{field, Value(M{{"$ne", Value(List{Value("GROUP")})}})}}));
  };
  // The country, being narrower, wins over the region. A user with neither gets no geography
  // condition, and no "IsGlobal" test either, since that is added inside the lambda.
  if (!country.empty())
    geography("Country", country);
  else if (!region.empty())
    geography("Region", region);
}

// The initiatives the conditions select, as stored.
std::pair<toolkit::Error, std::vector<M>> ScInitRead(const BaseController& base, const std::string& key,
                                                     List match) {
  // Opens a connection for this one read; the closer releases it on each way out below.
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return {cerr, {}};
  ConnectionCloser closer{conn};
  // The conditions go under "$and" as a list because several may name the same field; merged into
  // one map, the later would replace the earlier. The list is never empty: both callers start it
  // with their anchor condition.
  const List pipe{Value(M{{"$match", Value(M{{"$and", Value(std::move(match))}})}})};
  auto [rows, err] = FetchAll(conn->NewQuery()->From(base.AppTableName(key, "Initiative"))->Command("pipe", Value(pipe)));
  // The rows are handed over even beside an error, so the caller has to test the error first.
  return {err, std::move(rows)};
}

// Whether the user may see initiatives at all: a Read or an Owned right on "INITIATIVE" somewhere.
bool ScInitMaySee(const M& initiative) {
  return appshared::HoldsAnyRight(initiative, {appshared::Right::Read, appshared::Right::Owned});
}

}  // namespace

// The store picks the initiatives, then each one is unfolded into its matching entries. An
// initiative with three entries, two of them for this metric and with a passing impact, gives two
// rows that differ at most in "type".
std::pair<toolkit::Error, ScorecardInitiativeController::InitiativeRows>
ScorecardInitiativeController::findByInitiativeId(const M& Overview, const M& Initiative, const duvev::BusinessMetric& bs,
                                                  const std::vector<std::string>& status,
                                                  const std::vector<std::string>& types,
                                                  const std::vector<std::string>& businessImpact,
                                                  const std::vector<int64_t>& MetricImpactCodes, const std::string& Key,
                                                  bool, const std::string&, bool isApplyGlobal,
                                                  const M& getUserFullname, wefta::WebContext& k,
                                                  const std::vector<std::string>& Founded) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, InitiativeRows> {
    // Without the right the answer is an empty list and no error, and the store is not asked. The
    // caller can tell this from a missing list.
    if (!ScInitMaySee(Initiative)) return {toolkit::Error(), std::vector<M>()};
    // "$elemMatch" selects a document when one entry names the metric, but the document arrives
    // with all its entries. The loop below therefore tests "BMId" again.
    List match{Value(M{{"KeyMetrics", Value(M{{"$elemMatch", Value(M{{"BMId", bs.Id}})}})}})};
    ScInitConditions(*Base, k, Overview, Initiative, types, businessImpact, Founded, isApplyGlobal, match);
    auto [err, initiatives] = ScInitRead(*Base, Key, std::move(match));
    if (err) return {err, std::nullopt};
    std::vector<M> rows;
    for (const auto& ini : initiatives) {
      const std::string aepm = ScInitOwners(ini, getUserFullname);
      const bool onProgress = ScInitOnProgress(status, ini);
      const Value* metrics = ini.Find("KeyMetrics");
      // The progress test belongs to the initiative as a whole, so a failure here skips all its
      // entries.
      if (!onProgress || !metrics || !metrics->IsList()) continue;
      for (const auto& entry : metrics->Items()) {
        if (!entry.IsMap()) continue;
        const M e = entry.AsM();
        const int64_t impact = e.GetInt("DirectIndirect");
        if (!appshared::initiative::ImpactPasses(MetricImpactCodes, impact) || e.GetString("BMId") != bs.Id) continue;
        M row;
        row.Set("id", Value(ScInitId(ini)));
        row.Set("InitiativeID", Value(ini.GetString("InitiativeID")));
        row.Set("DataPoint", Value(bs.DataPoint));
        row.Set("Display", Value(bs.Display));
        row.Set("name", Value(ini.GetString("ProjectName")));
        // This "type" is the entry's impact code, not the initiative's own "type" that the filter
        // in ScInitConditions tests.
        row.Set("type", Value(impact));
        row.Set("aepm", Value(aepm));
        // The years are only reported here; GetData applies the year test to them, after it has
        // counted the impacts over all rows.
        row.Set("StartDateYear", Value(ScInitYear(ini, "StartDate")));
        row.Set("FinishDateYear", Value(ScInitYear(ini, "FinishDate")));
        row.Set("RevisedEndDateYear", Value(ScInitYear(ini, "RevisedEndDate")));
        row.Set("SetAsComplete", Value(ScInitFlag(ini, "SetAsComplete")));
        row.Set("Complete", Value(ScInitComplete(ScInitProgress(ini))));
        rows.push_back(std::move(row));
      }
    }
    return {toolkit::Error(), std::move(rows)};
  });
}

// Unlike findByInitiativeId, this one applies the year test itself, so its rows carry no years and
// the caller can use them as they are.
std::pair<toolkit::Error, ScorecardInitiativeController::InitiativeRows>
ScorecardInitiativeController::findByInitiativeIdnoImpact(
    const M& Overview, const M& Initiative, const std::string& bs, const std::vector<std::string>& status,
    const std::vector<std::string>& types, const std::vector<std::string>& businessImpact,
    const std::vector<int64_t>&, const std::string& Key, bool, int64_t year, bool calendar, const std::string&,
    bool isApplyGlobal, const M& getUserFullname, wefta::WebContext& k, const std::vector<std::string>& Founded) const {
  return AvoidPanic([&]() -> std::pair<toolkit::Error, InitiativeRows> {
    if (!ScInitMaySee(Initiative)) return {toolkit::Error(), std::vector<M>()};
    List match{Value(M{{"SCCategory", bs}})};
    ScInitConditions(*Base, k, Overview, Initiative, types, businessImpact, Founded, isApplyGlobal, match);
    auto [err, initiatives] = ScInitRead(*Base, Key, std::move(match));
    if (err) return {err, std::nullopt};
    std::vector<M> rows;
    for (const auto& ini : initiatives) {
      const int64_t start = ScInitYear(ini, "StartDate"), finish = ScInitYear(ini, "FinishDate");
      // Calendar wants the initiative to start and finish within the year; otherwise it is enough
      // that its span touches the year. With year 2024, one running from 2023 to 2025 passes the
      // second test and fails the first.
      const bool inYear = calendar ? (start == year && finish == year) : (start <= year && finish >= year);
      if (!inYear) continue;
      const std::string aepm = ScInitOwners(ini, getUserFullname);
      const Value* metrics = ini.Find("KeyMetrics");
      // A missing "KeyMetrics", one that is no list and an empty list all count as carrying none.
      // The test runs here because the store's conditions do not mention the field.
      const bool noMetrics = !metrics || !metrics->IsList() || metrics->Items().empty();
      if (!noMetrics || !ScInitOnProgress(status, ini)) continue;
      M row;
      row.Set("id", Value(ScInitId(ini)));
      row.Set("name", Value(ini.GetString("ProjectName")));
      // There is no entry to take an impact code from, so each of these rows carries the same
      // fixed code.
      row.Set("type", Value(static_cast<int64_t>(99)));
      row.Set("aepm", Value(aepm));
      row.Set("SetAsComplete", Value(ScInitFlag(ini, "SetAsComplete")));
      row.Set("Complete", Value(ScInitComplete(ScInitProgress(ini))));
      rows.push_back(std::move(row));
    }
    return {toolkit::Error(), std::move(rows)};
  });
}

}  // namespace duvev::controllers
