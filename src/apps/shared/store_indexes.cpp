/*
 * Holds the access-control index list, and creates indexes or reads their names through the mongo
 * session behind a connection. Both operations unwrap the connection with DriverConnection and
 * cast it to the mongo driver's type; a failed cast ends them early without an error.
 */
#include "apps/shared/store_indexes.h"

#include <memory>

#include "apps/shared/store_connection.h"
#include "dalven/dbc/mongo/connection.h"
#include "mongo/session.h"

namespace appshared {

const std::vector<StoreIndex>& AclStoreIndexes() {
  static const std::vector<StoreIndex> list = {
      {"acl_users", R"({"loginid": 1})"},
      {"acl_users", R"({"email": 1})"},
      {"acl_sessions", R"({"userid": 1})"},
      {"acl_sessions", R"({"loginid": 1})"},
      {"acl_tokens", R"({"userid": 1})"},
  };
  return list;
}

namespace {

// The driver session and database name behind conn, or no session for a connection that is not a
// store connection.
std::pair<std::shared_ptr<::mongo::Session>, std::string> StoreSessionOf(const dalven::ConnectionPtr& conn) {
  auto driver = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(DriverConnection(conn));
  if (!driver) return {nullptr, ""};
  return {driver->Session(), driver->DatabaseName()};
}

}  // namespace

std::pair<std::vector<std::string>, toolkit::Error> StoreIndexNames(const dalven::ConnectionPtr& conn,
                                                                    const std::string& collection) {
  auto [session, dbName] = StoreSessionOf(conn);
  // A mongo connection whose session is null ends here too, so its caller sees an empty list and
  // no error, while EnsureStoreIndexes reports that case.
  if (!session) return {{}, toolkit::Error()};
  auto [list, err] = session->DB(dbName).C(collection).ListIndexes();
  if (err) return {{}, toolkit::Error(err.Text())};
  std::vector<std::string> names;
  for (const auto& d : list) names.push_back(d.GetString("name").value_or(""));
  return {names, toolkit::Error()};
}

toolkit::Error EnsureStoreIndexes(const dalven::ConnectionPtr& conn, const std::vector<StoreIndex>& list) {
  auto driver = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(DriverConnection(conn));
  if (!driver) return toolkit::Error();
  std::shared_ptr<::mongo::Session> session = driver->Session();
  if (!session) return toolkit::Error("the store connection is not open; no index was made");
  ::mongo::Database db = session->DB(driver->DatabaseName());
  toolkit::Error first;
  for (const StoreIndex& ix : list) {
    // Keys that do not parse skip the creation, and their parse error takes the same path as a
    // failed creation, so the loop goes on to the next index.
    auto [keys, kerr] = ::mongo::Document::FromJson(ix.keys);
    ::mongo::Error err = kerr;
    if (!err) err = db.C(ix.collection).CreateIndex(keys, ::mongo::IndexOptions{ix.name, ix.unique});
    // When the second and fourth entries fail, the text returned names the second, and the entries
    // after each are still tried.
    if (err && !first) first = toolkit::Error("index " + ix.keys + " of " + ix.collection + ": " + err.Text());
  }
  return first;
}

}  // namespace appshared
