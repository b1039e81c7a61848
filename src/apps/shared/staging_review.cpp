/*
 * Supplies the non-template helpers behind the metric-validation review: readers for request lists
 * and rights flags, the notice aggregation and the empty grid line. LatestNoticeStages serves both
 * LatestNoticeDates and the header's OpenLatestNotice, which read its result by the name
 * "lastUpdatePeriod", so that name must stay the same in all three. No state is kept between
 * calls.
 */
#include "apps/shared/staging_review.h"

namespace appshared {

std::vector<std::string> Texts(const toolkit::List& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const auto& v : values) out.push_back(v.IsString() ? v.Str() : std::string());
  return out;
}

bool ScopeFlag(const toolkit::M& rights, const char* scope, const char* flag) {
  if (rights.IsNil()) return false;
  const toolkit::Value* s = rights.Find(scope);
  if (!s || !s->IsMap()) return false;
  const toolkit::Value* f = s->AsM().Find(flag);
  return f && f->Bool();
}

toolkit::List LatestNoticeStages(const std::string& accumulator, const toolkit::M& match) {
  using toolkit::M;
  using toolkit::Value;
  toolkit::List stages;
  // Filtering has to precede the grouping, since the groups keep no other fields to match on. An
  // empty map that is not nil still adds a stage.
  if (!match.IsNil()) stages.push_back(Value(M{{"$match", Value(match)}}));
  M latest;
  latest.Set(accumulator, Value("$updated_date"));
  stages.push_back(Value(M{{"$group", Value(M{{"_id", Value(M{{"bmid", "$bmid"}, {"bmname", "$bmname"}, {"bmtype", "$type"}})},
                                             {"lastUpdatePeriod", Value(latest)}})}}));
  return stages;
}

std::pair<toolkit::List, toolkit::Error> LatestNoticeDates(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const std::string& accumulator) {
  if (!conn) return {toolkit::List(), toolkit::Error("No connection")};
  auto [groups, err] =
      FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(LatestNoticeStages(accumulator))));
  if (err) return {toolkit::List(), err};
  toolkit::List dates;
  // A group without the field is skipped, so the list can be shorter than the groups.
  for (const auto& g : groups)
    if (const toolkit::Value* d = g.Find("lastUpdatePeriod")) dates.push_back(*d);
  return {dates, toolkit::Error()};
}

toolkit::M GridLine(const std::string& name, const std::string& code, bool withName) {
  toolkit::M line;
  if (withName) line.Set("CountryName", name);
  line.Set("CountryCode", code);
  return line;
}

}  // namespace appshared
