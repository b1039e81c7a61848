/*
 * Turns access rights and the list's selections into store queries, and their results into the
 * tracking list and its workbook. TrackingList drives the read: BaseConditions gives the admitted
 * initiatives, TrackingPipeline shapes them into rows, MetricStatusPipeline reads the metric
 * statuses, and the two are joined in memory by initiative id. The stage texts, the record tags
 * and the row keys name the same fields, so a renamed key has to change in each of them. The
 * workbook functions work on rows handed in with those same keys.
 */
#include "apps/shared/adoption_tracking.h"

#include <map>
#include <set>
#include <stdexcept>

#include "apps/shared/deserialize.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/record.h"

namespace appshared::adoption {

namespace adoption_rows {
// What the list reads of the visible initiatives and of the metric-status rows, decoded straight from
// the stored documents (no maps are built for them). A text stored as another kind reads as empty.
struct VisibleInitiative {
  // Held as a Value rather than a string, so that InitiativeIDs can tell an id of another kind
  // from an empty text and refuse it.
  toolkit::Value InitiativeID;
};
PXQ_RECORD(appshared, VisibleInitiative, (InitiativeID, R"(bson:"InitiativeID")"))
struct MetricStatusKey {
  std::string InitiativeId;
  std::string MetricId;
  std::string MetricName;
  std::string LatestRAG;
};
PXQ_RECORD(appshared, MetricStatusKey,
           (InitiativeId, R"(bson:"InitiativeId")")(MetricId, R"(bson:"MetricId")")(
               MetricName, R"(bson:"MetricName")")(LatestRAG, R"(bson:"LatestRAG")"))
struct MetricStatusRow {
  // The group stage puts its fields inside `_id`, so a decoded row is just this one nested key.
  MetricStatusKey Id;
};
PXQ_RECORD_EMBED(appshared, MetricStatusRow, (), (Id, R"(bson:"_id")"))
}  // namespace adoption_rows

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Constant stages, read with Deserialize where they are used.
constexpr const char* kInitiativeGroup = R"({"$group": {"_id": {
  "InitiativeID": "$InitiativeID", "Initiatives": "$ProjectName", "Description": "$ProblemStatement",
  "Benefit": "$ProjectDescription", "GoLive": "$FinishDate", "RAGBrief": "$MetricBenchmark",
  "UsefulResources": "$UsefulResources", "IsGlobal": "$IsGlobal", "Region": "$Region", "Country": "$Country"}}})";
// Used after both unwinds, when a document holds one milestone and one of its countries. Go-live
// and country then come from the milestone, where the plain group takes them from the initiative.
constexpr const char* kMilestoneGroup = R"({"$group": {"_id": {
  "InitiativeID": "$InitiativeID", "Initiatives": "$ProjectName", "Description": "$ProblemStatement",
  "Benefit": "$ProjectDescription", "GoLive": "$Milestones.EndDate", "RAGBrief": "$MetricBenchmark",
  "UsefulResources": "$UsefulResources", "IsGlobal": "$IsGlobal", "Region": "$Region",
  "Country": "$Milestones.Country"}}})";
// Milestones with different end dates leave a group each. Grouping again without the date keeps
// the latest: end dates of 31 March and 30 June for one initiative and country become one row with
// 30 June.
constexpr const char* kLatestDateGroup = R"({"$group": {"_id": {
  "InitiativeID": "$_id.InitiativeID", "Initiatives": "$_id.Initiatives", "Description": "$_id.Description",
  "Benefit": "$_id.Benefit", "RAGBrief": "$_id.RAGBrief", "UsefulResources": "$_id.UsefulResources",
  "IsGlobal": "$_id.IsGlobal", "Region": "$_id.Region", "Country": "$_id.Country"},
  "GoLive": {"$max": "$_id.GoLive"}}})";
// The previous group leaves GoLive beside `_id`. This moves it back inside, because PipelineRows
// hands on only the `_id` map and would lose it.
constexpr const char* kReshapingGroup = R"({"$group": {"_id": {
  "InitiativeID": "$_id.InitiativeID", "Initiatives": "$_id.Initiatives", "Description": "$_id.Description",
  "Benefit": "$_id.Benefit", "GoLive": "$GoLive", "RAGBrief": "$_id.RAGBrief",
  "UsefulResources": "$_id.UsefulResources", "IsGlobal": "$_id.IsGlobal", "Region": "$_id.Region",
  "Country": "$_id.Country"}}})";
constexpr const char* kUnwindMilestones = R"({"$unwind": "$Milestones"})";
constexpr const char* kUnwindMilestoneCountries = R"({"$unwind": "$Milestones.Country"})";
constexpr const char* kSortByName = R"({"$sort": {"_id.Initiatives": 1}})";
// Renames the lower-case stored fields to the names MetricStatusKey decodes, and folds rows equal
// in all five fields into one. A metric still yields a row per year, and more when its name or
// status differs within a year.
constexpr const char* kMetricGroup = R"({"$group": {"_id": {"InitiativeId": "$initiativeid",
  "MetricId": "$metricid", "MetricName": "$metricname", "Year": "$year", "LatestRAG": "$latestrag"}}})";
// AttachMetricRows compares neighbouring rows only, so it depends on this order: the rows of one
// metric together, the newest year first.
constexpr const char* kMetricSort = R"({"$sort": {"_id.InitiativeId": 1, "_id.MetricId": 1, "_id.Year": -1}})";

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

Value Match(const M& condition) { return Value(M{{"$match", Value(condition)}}); }

// The geography selector's conditions; none for "ALL" and for a text it does not know.
List GeographyConditions(const std::string& geography) {
  List out;
  if (geography == "GLOBAL") {
    // A non-global initiative with neither region nor country counts as global here; without this
    // branch it would show under neither "GLOBAL" nor "COUNTRY".
    M nonGlobalWithoutPlace{{"$and", Value(List{Value(M{{"IsGlobal", false}}), Value(M{{"Region", Value(List{})}}),
                                               Value(M{{"Country", Value(List{})}})})}};
    out.push_back(Value(M{{"$or", Value(List{Value(M{{"IsGlobal", true}}), Value(nonGlobalWithoutPlace)})}}));
  } else if (geography == "COUNTRY") {
    out.push_back(Value(M{{"$or", Value(List{Value(M{{"Region", Value(M{{"$ne", Value(List{})}})}}),
                                            Value(M{{"Country", Value(M{{"$ne", Value(List{})}})}})})}}));
  }
  return out;
}

// The `InitiativeID` texts of the initiatives the conditions admit, in the store's order.
std::pair<std::vector<std::string>, toolkit::Error> InitiativeIDs(const dalven::ConnectionPtr& conn,
                                                                  const std::string& table,
                                                                  const dalven::Filters& conditions) {
  auto [rows, err] = FetchAll<adoption_rows::VisibleInitiative>(
      conn->NewQuery()->From(table)->Where(dalven::And(conditions))->Select({"InitiativeID"}));
  std::vector<std::string> ids;
  if (err) return {ids, err};
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    const Value& id = row.InitiativeID;
    // This throws, while store errors are returned, so a caller of TrackingList has to expect
    // both. One such record among the admitted ones stops the whole list.
    if (!id.IsString() || id.GetSpecial() != toolkit::Special::None)
      throw std::runtime_error("an initiative without a text InitiativeID");
    ids.push_back(id.Str());
  }
  return {ids, toolkit::Error()};
}

// Gives every row of the tracking pipeline (its `_id` map) its "Adoption", "IsHavingMetricData" and
// "MetricData" from the metric-status rows: a metric is listed once, with its latest year's status.
void AttachMetricRows(std::vector<M>& rows, const std::vector<adoption_rows::MetricStatusKey>& metricRows,
                      StatusLines lines) {
  std::map<std::string, List> metrics;
  // Filled before the repeat test, so an initiative whose status rows are all skipped as repeats
  // still counts as having metric data.
  std::set<std::string> having;
  const adoption_rows::MetricStatusKey* previous = nullptr;
  for (const auto& id : metricRows) {
    having.insert(id.InitiativeId);
    // The latest year of a metric comes first; its earlier years follow with the same id.
    bool repeats = previous && id.MetricId == previous->MetricId;
    // With rows (A, m1, 2020), (A, m1, 2019), (B, m1, 2020), the 2019 row is dropped either way.
    // The last row is listed for B under ByInitiativeAndMetric; otherwise the metric id alone
    // decides and it is dropped.
    if (repeats && lines == StatusLines::ByInitiativeAndMetric) repeats = id.InitiativeId == previous->InitiativeId;
    if (!repeats)
      metrics[id.InitiativeId].push_back(
          Value(M{{"MetricId", id.MetricId}, {"MetricName", id.MetricName}, {"RAG", id.LatestRAG}}));
    previous = &id;
  }
  for (auto& row : rows) {
    std::string initiative = row.GetString("InitiativeID");
    row.Set("Adoption", Value(std::string()));
    row.Set("IsHavingMetricData", Value(having.count(initiative) > 0));
    auto it = metrics.find(initiative);
    // An initiative without listed metrics gets one entry of empty texts, so "MetricData" is never
    // an empty list.
    if (it != metrics.end() && !it->second.empty())
      row.Set("MetricData", Value(it->second));
    else
      row.Set("MetricData", Value(List{Value(M{{"MetricId", ""}, {"MetricName", ""}, {"RAG", ""}})}));
  }
}

// The first of the month "Jan-2019" at 00:00 UTC, or the zero time when the text is no such month.
toolkit::Time FirstOfMonth(const std::string& monthText) {
  return toolkit::String2Date("01-" + monthText, "dd-MMM-yyyy");
}

}  // namespace

Value FixedStage(const char* json) {
  M stage;
  appshared::Deserialize(json, &stage);
  return Value(stage);
}

// Membership in an empty list holds for no record. This gives callers a real condition to combine,
// where leaving the condition out would widen the result.
dalven::FilterPtr NoDocument() { return dalven::InList("_id", toolkit::List{}); }

dalven::FilterPtr ExactOwnerCondition(const std::string& fullName) {
  // An empty name would otherwise match records whose owner fields hold an empty text.
  if (fullName.empty()) return NoDocument();
  return dalven::Or(dalven::Eq("ProjectManager", fullName), dalven::Eq("AccountableExecutive", fullName),
                    dalven::Eq("TechnologyLead", fullName));
}

// InitiativeIDs joins the returned conditions with And, so each one added here narrows the result.
dalven::Filters BaseConditions(const AdoptionRights& rights, const CandidateRules& rules, bool forOwned) {
  const RightSet& a = rights.A;
  const RightSet& i = rights.I;
  dalven::Filters out{dalven::Eq("InitiativeType", std::string("KeyEnablers"))};

  // Both forms need `a` to read everywhere. They differ in `i`, which must read everywhere too in
  // the first and needs only GlobalRead in the second.
  const bool waived = rules.Waiver == ScopeWaiver::BothReadEverywhere ? i.ReadsEverywhere() && a.ReadsEverywhere()
                                                                      : i.GlobalRead && a.ReadsEverywhere();
  if (!waived) {
    // The two right sets are pooled, so a right in either is enough. With only i.GlobalRead and
    // a.CountryRead set, global initiatives and those with a country pass, but a non-global one
    // with just a region does not.
    dalven::Filters any;
    if (i.GlobalRead || a.GlobalRead) any.push_back(dalven::Eq("IsGlobal", true));
    if (i.RegionRead || a.RegionRead) any.push_back(dalven::Ne("Region", Value(List{})));
    if (i.CountryRead || a.CountryRead) any.push_back(dalven::Ne("Country", Value(List{})));
    if (!any.empty()) out.push_back(dalven::Or(any));
  }

  // One set limited to owned records is enough to demand ownership, unless both sets may update.
  if ((i.OwnedOnly() || a.OwnedOnly()) && !(i.Updates && a.Updates)) out.push_back(rules.Owner);

  // The scope applies only when the two sets agree, both reading or neither. When just one of them
  // reads, ScopeValue adds no condition.
  if (!rules.ScopeValue.empty()) {
    if (i.Reads() && a.Reads())
      out.push_back(dalven::Or(dalven::Eq(rules.ScopeField, rules.ScopeValue), dalven::Eq("IsGlobal", true)));
    else if (!i.Reads() && !a.Reads())
      out.push_back(dalven::Or(dalven::Eq(rules.ScopeField, rules.ScopeValue), dalven::Eq("IsGlobal", false)));
  }

  // The owner condition may already be in the list; under And a second copy changes nothing.
  if (forOwned && a.Owns) out.push_back(rules.Owner);
  return out;
}

List TrackingPipeline(const TrackingRequest& request) {
  List pipe;
  pipe.push_back(Match(M{{"IsInitiativeTracked", true}}));
  // Null means no restriction, while an empty list admits no initiative. The ids are copied, so
  // the pointer has to stay valid only during this call.
  if (request.ids) {
    List ids(request.ids->begin(), request.ids->end());
    pipe.push_back(Match(M{{"InitiativeID", Value(M{{"$in", Value(ids)}})}}));
  }
  if (!request.Country.empty()) pipe.push_back(Match(M{{"Country", request.Country}}));
  // Both bounds are inclusive and test the initiative's FinishDate, even when the go-live shown is
  // later taken from its milestones.
  if (request.From && request.To)
    pipe.push_back(Match(M{{"$and", Value(List{Value(M{{"FinishDate", Value(M{{"$gte", Value(*request.From)}})}}),
                                               Value(M{{"FinishDate", Value(M{{"$lte", Value(*request.To)}})}})})}}));
  else if (request.From)
    pipe.push_back(Match(M{{"FinishDate", Value(M{{"$gte", Value(*request.From)}})}}));
  else if (request.To)
    pipe.push_back(Match(M{{"FinishDate", Value(M{{"$lte", Value(*request.To)}})}}));
  bool unwound = false;
  if (request.Geography != "ALL") {
    pipe.push_back(Match(M{{"$and", Value(GeographyConditions(request.Geography))}}));
    if (!request.Country.empty()) {
      pipe.push_back(FixedStage(kUnwindMilestones));
      pipe.push_back(FixedStage(kUnwindMilestoneCountries));
      // Unwinding yields a document for each milestone and country, other countries included, so
      // the country is matched again. An initiative without milestones has already dropped out at
      // the first unwind.
      pipe.push_back(Match(M{{"Milestones.Country", request.Country}}));
      unwound = true;
    }
  }
  pipe.push_back(FixedStage(unwound ? kMilestoneGroup : kInitiativeGroup));
  if (unwound) {
    pipe.push_back(FixedStage(kLatestDateGroup));
    pipe.push_back(FixedStage(kReshapingGroup));
  }
  pipe.push_back(FixedStage(kSortByName));
  return pipe;
}

std::optional<toolkit::Time> PeriodStart(const std::string& monthText) {
  // Only an empty text leaves this side of the period open; an unreadable month still gives a
  // value, the zero time.
  if (monthText.empty()) return std::nullopt;
  return FirstOfMonth(monthText);
}

std::optional<toolkit::Time> PeriodEnd(const std::string& monthText) {
  if (monthText.empty()) return std::nullopt;
  // Going to the next month and back one day copes with any month length: "Feb-2020" gives 29
  // February 2020 at 00:00.
  return FirstOfMonth(monthText).AddDate(0, 1, -1);
}

List MetricStatusPipeline(const std::string& country) {
  // Without a country the statuses come from the rows stored under "TOTAL"; nothing is summed over
  // countries here.
  List conditions{Value(M{{"country", country.empty() ? std::string("TOTAL") : country}}),
                  Value(M{{"metricid", Value(M{{"$ne", ""}})}})};
  return List{Match(M{{"$and", Value(conditions)}}), FixedStage(kMetricGroup), FixedStage(kMetricSort)};
}

std::pair<std::vector<M>, toolkit::Error> PipelineRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                       const List& pipe) {
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(pipe)));
  std::vector<M> out;
  if (err) return {out, err};
  out.reserve(rows.size());
  for (const auto& row : rows) {
    Value id = row.Get("_id");
    // An `_id` that is no map becomes an empty row, so the result keeps one entry per row read.
    out.push_back(id.IsMap() ? id.AsM() : M());
  }
  return {out, toolkit::Error()};
}

std::pair<M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                          const AdoptionRights& rights, const CandidateRules& rules,
                                          const TrackingRequest& request, StatusLines lines) {
  auto [visible, verr] = InitiativeIDs(conn, tables.Initiatives, BaseConditions(rights, rules, false));
  if (verr) return {M(), verr};
  // Without the owned rule the second read would repeat the first one's conditions and ids.
  std::vector<std::string> owned = visible;
  if (rights.A.Owns) {
    auto [ownedIDs, oerr] = InitiativeIDs(conn, tables.Initiatives, BaseConditions(rights, rules, true));
    if (oerr) return {M(), oerr};
    owned = std::move(ownedIDs);
  }
  TrackingRequest listed = request;
  // Points at a local vector that outlives the pipeline's building. The list narrows to `owned`
  // only when rights.A neither reads nor updates.
  listed.ids = (rights.A.Reads() || rights.A.Updates) ? &visible : &owned;
  auto [rows, perr] = PipelineRows(conn, tables.Initiatives, TrackingPipeline(listed));
  if (perr) return {M(), perr};
  // Not limited to the listed initiatives: statuses of others are fetched too, and left out
  // because AttachMetricRows looks up only the ids of its rows.
  auto [metrics, merr] = FetchAll<adoption_rows::MetricStatusRow>(
      conn->NewQuery()->From(tables.Values)->Command("pipe", Value(MetricStatusPipeline(request.Country))));
  if (merr) return {M(), merr};
  std::vector<adoption_rows::MetricStatusKey> keys;
  keys.reserve(metrics.size());
  for (auto& m : metrics) keys.push_back(std::move(m.Id));
  AttachMetricRows(rows, keys, lines);
  List sources(rows.begin(), rows.end());
  // "OwnedInitiative" holds every visible id when the owned rule is off, so it speaks of ownership
  // only while "IsApplyingOwnedFeature" is true.
  M data{{"Sources", Value(sources)},
         {"OwnedInitiative", Value(List(owned.begin(), owned.end()))},
         {"IsApplyingOwnedFeature", rights.A.Owns}};
  return {data, toolkit::Error()};
}

std::string GoLiveMonth(const Value& v) {
  if (!v.IsTime()) return std::string();
  // The month is that of the server's local time: 1 February 2019 at 00:00 UTC reads "Jan 2019" in
  // a zone behind UTC.
  toolkit::Time t = v.AsTime().Local();
  return std::string(kMonths[t.Month() - 1]) + " " + std::to_string(t.Year());
}

// Stops at the first failed row and returns its error, leaving the book partly filled, so it
// should be saved only after success.
toolkit::Error AdoptionWorkbook(xlsx::Workbook& book, const std::vector<M>& rows, const std::string& geography,
                                const std::function<std::string(const M&)>& geographyCell) {
  book.SetDefaultFont("Calibri", 11);
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) return serr;
  if (!sheet) return toolkit::Error("The sheet could not be added");
  xlsx::Style heading;
  heading.font.name = "Calibri";
  heading.font.size = 11;
  heading.font.bold = true;
  xlsx::Style body = heading;
  body.font.bold = false;
  const xlsx::StyleId headingStyle = book.AddStyle(heading), bodyStyle = book.AddStyle(body);

  if (auto err = WriteTitleRow(*sheet, 0, {"Adoption Module - " + geography}, headingStyle)) return err;
  if (auto err = WriteTitleRow(*sheet, 1, {""}, headingStyle)) return err;
  if (auto err = WriteTitleRow(*sheet, 2,
                               {"Initiatives", "Problem Statement", "Project Description", "Geography", "Go-Live Month",
                                "RAG Brief", "UsefullResources"},
                               headingStyle))
    return err;
  // Rows count from 0, and the title, the blank row and the headings take 0 to 2. The seven texts
  // below must keep the order of the headings.
  int line = 3;
  for (const auto& row : rows) {
    if (auto err = WriteTitleRow(*sheet, line++,
                                 {row.GetString("Initiatives"), row.GetString("Description"), row.GetString("Benefit"),
                                  geographyCell(row), GoLiveMonth(row.Get("GoLive")), row.GetString("RAGBrief"),
                                  row.GetString("UsefulResources")},
                                 bodyStyle))
      return err;
  }
  return toolkit::Error();
}

std::pair<std::string, toolkit::Error> SaveAdoptionWorkbook(const xlsx::Workbook& book, const std::string& folder,
                                                            const std::string& owner) {
  return SaveReportExclusive(book, folder, StampedReportName("Adoption Module", toolkit::Time::Now().Local()), owner);
}

}  // namespace appshared::adoption
