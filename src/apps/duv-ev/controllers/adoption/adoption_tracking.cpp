#include "apps/duv-ev/controllers/adoption/adoption_tracking.h"

#include <map>
#include <set>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/record.h"

namespace duvev::controllers::adoption {

namespace adoption_rows {
// What the list reads of the visible initiatives and of the metric-status rows, decoded straight from
// the stored documents (no maps are built for them). A text stored as another kind reads as empty.
struct VisibleInitiative {
  toolkit::Value InitiativeID;
};
PXQ_RECORD(controllers, VisibleInitiative, (InitiativeID, R"(bson:"InitiativeID")"))
struct MetricStatusKey {
  std::string InitiativeId;
  std::string MetricId;
  std::string MetricName;
  std::string LatestRAG;
};
PXQ_RECORD(controllers, MetricStatusKey,
           (InitiativeId, R"(bson:"InitiativeId")")(MetricId, R"(bson:"MetricId")")(
               MetricName, R"(bson:"MetricName")")(LatestRAG, R"(bson:"LatestRAG")"))
struct MetricStatusRow {
  MetricStatusKey Id;
};
PXQ_RECORD_EMBED(controllers, MetricStatusRow, (), (Id, R"(bson:"_id")"))
}  // namespace adoption_rows

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Gives every row of the tracking pipeline (its `_id` map) its "Adoption", "IsHavingMetricData" and
// "MetricData" from the metric-status rows: a metric is listed once, with its latest year's status.
void AttachMetricRows(std::vector<M>& rows, const std::vector<adoption_rows::MetricStatusKey>& metricRows);

// Constant stages, read with Deserialize where they are used.
constexpr const char* kInitiativeGroup = R"({"$group": {"_id": {
  "InitiativeID": "$InitiativeID", "Initiatives": "$ProjectName", "Description": "$ProblemStatement",
  "Benefit": "$ProjectDescription", "GoLive": "$FinishDate", "RAGBrief": "$MetricBenchmark",
  "UsefulResources": "$UsefulResources", "IsGlobal": "$IsGlobal", "Region": "$Region", "Country": "$Country"}}})";
constexpr const char* kMilestoneGroup = R"({"$group": {"_id": {
  "InitiativeID": "$InitiativeID", "Initiatives": "$ProjectName", "Description": "$ProblemStatement",
  "Benefit": "$ProjectDescription", "GoLive": "$Milestones.EndDate", "RAGBrief": "$MetricBenchmark",
  "UsefulResources": "$UsefulResources", "IsGlobal": "$IsGlobal", "Region": "$Region",
  "Country": "$Milestones.Country"}}})";
constexpr const char* kLatestDateGroup = R"({"$group": {"_id": {
  "InitiativeID": "$_id.InitiativeID", "Initiatives": "$_id.Initiatives", "Description": "$_id.Description",
  "Benefit": "$_id.Benefit", "RAGBrief": "$_id.RAGBrief", "UsefulResources": "$_id.UsefulResources",
  "IsGlobal": "$_id.IsGlobal", "Region": "$_id.Region", "Country": "$_id.Country"},
  "GoLive": {"$max": "$_id.GoLive"}}})";
constexpr const char* kReshapingGroup = R"({"$group": {"_id": {
  "InitiativeID": "$_id.InitiativeID", "Initiatives": "$_id.Initiatives", "Description": "$_id.Description",
  "Benefit": "$_id.Benefit", "GoLive": "$GoLive", "RAGBrief": "$_id.RAGBrief",
  "UsefulResources": "$_id.UsefulResources", "IsGlobal": "$_id.IsGlobal", "Region": "$_id.Region",
  "Country": "$_id.Country"}}})";
constexpr const char* kUnwindMilestones = R"({"$unwind": "$Milestones"})";
constexpr const char* kUnwindMilestoneCountries = R"({"$unwind": "$Milestones.Country"})";
constexpr const char* kSortByName = R"({"$sort": {"_id.Initiatives": 1}})";
constexpr const char* kMetricGroup = R"({"$group": {"_id": {"InitiativeId": "$initiativeid",
  "MetricId": "$metricid", "MetricName": "$metricname", "Year": "$year", "LatestRAG": "$latestrag"}}})";
constexpr const char* kMetricSort = R"({"$sort": {"_id.InitiativeId": 1, "_id.MetricId": 1, "_id.Year": -1}})";

Value Stage(const char* json) {
  M stage;
  duvev::helper::Deserialize(json, &stage);
  return Value(stage);
}

Value Match(const M& condition) { return Value(M{{"$match", Value(condition)}}); }

// The geography selector's conditions; none for "ALL" and for a text it does not know.
List GeographyConditions(const std::string& geography) {
  List out;
  if (geography == "GLOBAL") {
    M nonGlobalWithoutPlace{{"$and", Value(List{Value(M{{"IsGlobal", false}}), Value(M{{"Region", Value(List{})}}),
                                               Value(M{{"Country", Value(List{})}})})}};
    out.push_back(Value(M{{"$or", Value(List{Value(M{{"IsGlobal", true}}), Value(nonGlobalWithoutPlace)})}}));
  } else if (geography == "COUNTRY") {
    out.push_back(Value(M{{"$or", Value(List{Value(M{{"Region", Value(M{{"$ne", Value(List{})}})}}),
                                            Value(M{{"Country", Value(M{{"$ne", Value(List{})}})}})})}}));
  }
  return out;
}

std::string JoinTexts(const Value& list) {
  std::string out;
  for (const auto& item : list.Items()) {
    if (!out.empty()) out += ", ";
    out += toolkit::ToString(item);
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
    if (!id.IsString() || id.GetSpecial() != toolkit::Special::None)
      throw std::runtime_error("an initiative without a text InitiativeID");
    ids.push_back(id.Str());
  }
  return {ids, toolkit::Error()};
}

}  // namespace

std::pair<std::vector<M>, toolkit::Error> PipelineRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                       const List& pipe) {
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(pipe)));
  std::vector<M> out;
  if (err) return {out, err};
  out.reserve(rows.size());
  for (const auto& row : rows) {
    Value id = row.Get("_id");
    out.push_back(id.IsMap() ? id.AsM() : M());
  }
  return {out, toolkit::Error()};
}

std::pair<M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                          const AdoptionRights& rights, const ListUser& user,
                                          const std::string& geography, const std::string& country) {
  auto [visible, verr] = InitiativeIDs(conn, tables.Initiatives, BaseConditions(rights, user, false));
  if (verr) return {M(), verr};
  std::vector<std::string> owned = visible;
  if (rights.A.Owns) {
    auto [ownedIDs, oerr] = InitiativeIDs(conn, tables.Initiatives, BaseConditions(rights, user, true));
    if (oerr) return {M(), oerr};
    owned = std::move(ownedIDs);
  }
  TrackingRequest request{geography, country, (rights.A.Reads() || rights.A.Updates) ? &visible : &owned};
  auto [rows, perr] = PipelineRows(conn, tables.Initiatives, TrackingPipeline(request));
  if (perr) return {M(), perr};
  auto [metrics, merr] =
      FetchAll<adoption_rows::MetricStatusRow>(conn->NewQuery()->From(tables.Values)->Command("pipe", Value(MetricStatusPipeline(country))));
  if (merr) return {M(), merr};
  std::vector<adoption_rows::MetricStatusKey> keys;
  keys.reserve(metrics.size());
  for (auto& m : metrics) keys.push_back(std::move(m.Id));
  AttachMetricRows(rows, keys);
  List sources(rows.begin(), rows.end());
  M data{{"Sources", Value(sources)},
         {"OwnedInitiative", Value(List(owned.begin(), owned.end()))},
         {"IsApplyingOwnedFeature", rights.A.Owns}};
  return {data, toolkit::Error()};
}

dalven::Filters BaseConditions(const AdoptionRights& rights, const ListUser& user, bool forOwned) {
  const RightSet& a = rights.A;
  const RightSet& i = rights.I;
  dalven::Filters out{dalven::Eq("InitiativeType", std::string("KeyEnablers"))};

  if (!(i.ReadsEverywhere() && a.ReadsEverywhere())) {
    dalven::Filters any;
    if (i.GlobalRead || a.GlobalRead) any.push_back(dalven::Eq("IsGlobal", true));
    if (i.RegionRead || a.RegionRead) any.push_back(dalven::Ne("Region", Value(List{})));
    if (i.CountryRead || a.CountryRead) any.push_back(dalven::Ne("Country", Value(List{})));
    if (!any.empty()) out.push_back(dalven::Or(any));
  }

  if ((i.OwnedOnly() || a.OwnedOnly()) && !(i.Updates && a.Updates)) out.push_back(OwnerCondition(user.FullName));

  if (!user.Region.empty()) {
    if (i.Reads() && a.Reads())
      out.push_back(dalven::Or(dalven::Eq("Region", user.Region), dalven::Eq("IsGlobal", true)));
    else if (!i.Reads() && !a.Reads())
      out.push_back(dalven::Or(dalven::Eq("Region", user.Region), dalven::Eq("IsGlobal", false)));
  }

  if (forOwned && a.Owns) out.push_back(OwnerCondition(user.FullName));
  return out;
}

List TrackingPipeline(const TrackingRequest& request) {
  List pipe;
  pipe.push_back(Match(M{{"IsInitiativeTracked", true}}));
  if (request.ids) {
    List ids(request.ids->begin(), request.ids->end());
    pipe.push_back(Match(M{{"InitiativeID", Value(M{{"$in", Value(ids)}})}}));
  }
  if (!request.Country.empty()) pipe.push_back(Match(M{{"Country", request.Country}}));
  bool unwound = false;
  if (request.Geography != "ALL") {
    pipe.push_back(Match(M{{"$and", Value(GeographyConditions(request.Geography))}}));
    if (!request.Country.empty()) {
      pipe.push_back(Stage(kUnwindMilestones));
      pipe.push_back(Stage(kUnwindMilestoneCountries));
      pipe.push_back(Match(M{{"Milestones.Country", request.Country}}));
      unwound = true;
    }
  }
  pipe.push_back(Stage(unwound ? kMilestoneGroup : kInitiativeGroup));
  if (unwound) {
    pipe.push_back(Stage(kLatestDateGroup));
    pipe.push_back(Stage(kReshapingGroup));
  }
  pipe.push_back(Stage(kSortByName));
  return pipe;
}

List MetricStatusPipeline(const std::string& country) {
  List conditions{Value(M{{"country", country.empty() ? std::string("TOTAL") : country}}),
                  Value(M{{"metricid", Value(M{{"$ne", ""}})}})};
  return List{Match(M{{"$and", Value(conditions)}}), Stage(kMetricGroup), Stage(kMetricSort)};
}

namespace {

void AttachMetricRows(std::vector<M>& rows, const std::vector<adoption_rows::MetricStatusKey>& metricRows) {
  std::map<std::string, List> metrics;
  std::set<std::string> having;
  const std::string* previous = nullptr;
  for (const auto& id : metricRows) {
    having.insert(id.InitiativeId);
    // The latest year of a metric comes first; its earlier years follow with the same id.
    if (!previous || id.MetricId != *previous)
      metrics[id.InitiativeId].push_back(
          Value(M{{"MetricId", id.MetricId}, {"MetricName", id.MetricName}, {"RAG", id.LatestRAG}}));
    previous = &id.MetricId;
  }
  for (auto& row : rows) {
    std::string initiative = row.GetString("InitiativeID");
    row.Set("Adoption", Value(std::string()));
    row.Set("IsHavingMetricData", Value(having.count(initiative) > 0));
    auto it = metrics.find(initiative);
    if (it != metrics.end())
      row.Set("MetricData", Value(it->second));
    else
      row.Set("MetricData", Value(List{Value(M{{"MetricId", ""}, {"MetricName", ""}, {"RAG", ""}})}));
  }
}

}  // namespace

std::string GeographyCell(const M& row) {
  if (row.Get("IsGlobal").Bool()) return "Global";
  const Value* country = row.Find("Country");
  if (country && !country->IsNil()) return country->IsList() ? JoinTexts(*country) : toolkit::ToString(*country);
  const Value* region = row.Find("Region");
  if (region && !region->IsNil()) return region->IsList() ? JoinTexts(*region) : toolkit::ToString(*region);
  return "Global";
}

}  // namespace duvev::controllers::adoption
