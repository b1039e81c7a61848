/*
 * Reads accounts' greatest login times from the store in one pipeline, and turns such a stored
 * value into a Time. LatestLogins returns the values as stored, so LoginTime is the step that
 * copes with their differing kinds.
 */
#include "apps/shared/latest_logins.h"

#include <set>

#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace appshared {

std::pair<std::map<std::string, toolkit::Value>, toolkit::Error> LatestLogins(const dalven::ConnectionPtr& conn,
                                                                               const std::vector<std::string>& logins) {
  using toolkit::List;
  using toolkit::M;
  using toolkit::Value;
  std::map<std::string, Value> out;
  // Tested before the connection, so an empty request succeeds even without one.
  if (logins.empty()) return {out, toolkit::Error()};
  if (!conn) return {out, toolkit::Error("No connection")};
  // The set drops repeated logins from the "$in" list and serves again below to check the returned
  // ids.
  std::set<std::string> wanted(logins.begin(), logins.end());
  List ids;
  ids.reserve(wanted.size());
  for (const auto& id : wanted) ids.push_back(Value(id));
  // Matching comes first, so that only rows of wanted accounts are grouped.
  List stages{Value(M{{"$match", Value(M{{"userid", Value(M{{"$in", Value(ids)}})}})}}),
              Value(M{{"$group", Value(M{{"_id", "$userid"}, {"logintime", Value(M{{"$max", "$logintime"}})}})}})};
  auto [rows, err] = FetchAll(conn->NewQuery()->From("acl_log")->Command("pipe", Value(stages)));
  if (err) return {{}, err};
  for (const auto& r : rows) {
    Value id = r.Get("_id");
    if (id.IsString() && wanted.count(id.Str())) out[id.Str()] = r.Get("logintime");
  }
  return {out, toolkit::Error()};
}

toolkit::Time LoginTime(const toolkit::Value& v) {
  if (v.IsTime()) return v.AsTime();
  toolkit::Time t;
  if (v.IsString() && toolkit::Time::ParseRFC3339(v.Str(), &t)) return t;
  return toolkit::Time();
}

}  // namespace appshared
