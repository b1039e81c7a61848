/*
 * Opens and holds the one session that the driver's queries derive from, and makes the driver
 * known to the toolkit while static objects are initialised. NewConnection only prepares the
 * settings and filter builder; Connect dials and puts the new session in place. Session, guarded
 * by the mutex, hands out a shared pointer, so a caller keeps a valid object even when Connect
 * replaces it meanwhile. The other methods take that pointer first and check that it is open
 * before they ask the store anything.
 */
#include "dalven/dbc/mongo/connection.h"

#include <cstdio>

#include "dalven/dbc/mongo/filter_builder.h"
#include "dalven/dbc/mongo/query.h"
#include "errorlib/errorlib.h"

namespace dalven::dbc::mongo {

namespace {

const char kEmbeddedPrefix[] = "embedded:";

bool EndsWith(const std::string& s, const std::string& suffix) {
  // The size test comes first: without it the subtraction would wrap around for a text shorter
  // than the suffix.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const bool kRegistered = [] {
  Register();
  return true;
}();

}  // namespace

void Register() { dalven::RegisterConnector(kConnectorName, [](ConnectionInfoPtr info) { return NewConnection(std::move(info)); }); }

std::pair<ConnectionPtr, toolkit::Error> NewConnection(ConnectionInfoPtr info) {
  (void)kRegistered;
  // Connect reads its limits from Settings without a nil check, so a nil map is replaced by an
  // empty one here.
  if (info && info->Settings.IsNil()) info->Settings = toolkit::M();
  auto conn = std::make_shared<Connection>();
  conn->SetInfo(std::move(info));
  conn->SetFb(NewFilterBuilder());
  return {conn, toolkit::Error()};
}

toolkit::Error Connection::Connect() {
  ConnectionInfoPtr info = Info();
  if (!info) return errorlib::Error(kComponent, "Connection", "Connect", "ConnectionInfo is not initialized");
  ::mongo::SessionOptions o;
  o.host = info->Host;
  o.database = info->Database;
  if (!info->UserName.empty()) {
    o.username = info->UserName;
    o.password = info->Password;
    o.auth_database = "admin";
  }
  int64_t timeout = info->Settings.GetInt("timeout");
  // The order decides which limit holds: with timeout 5 and timeoutms 250 the second assignment
  // leaves 250 milliseconds, with timeoutms 0 the 5 seconds stay.
  if (timeout > 0) o.timeout = toolkit::Duration{timeout * toolkit::Duration::Second};
  int64_t timeoutMs = info->Settings.GetInt("timeoutms");
  if (timeoutMs > 0) o.timeout = toolkit::Duration{timeoutMs * toolkit::Duration::Millisecond};
  int64_t pool = info->Settings.GetInt("poollimit");
  if (pool > 0) o.pool_limit = static_cast<int>(pool);
  // Opening a server pings it and names the target in its failure; the embedded store does neither.
  const bool remote = !info->Host.empty() && info->Host.rfind(kEmbeddedPrefix, 0) != 0;
  auto [session, err] = ::mongo::Session::Open(o);
  // The embedded store is pinged here, so that Connect reports an unusable one at once, as it does
  // for a server.
  if (!err && !remote) err = session.Ping();
  if (err) {
    session.Close();
    std::string text = err.Text();
    if (!remote) text += " " + info->UserName + "@" + ::mongo::WithoutUserInfo(info->Host) + "/" + info->Database;
    return errorlib::Error(kComponent, "Connection", "Connect", text);
  }
  auto opened = std::make_shared<::mongo::Session>(std::move(session));
  std::shared_ptr<::mongo::Session> old;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Only the pointers are swapped under the lock. The old session is closed after it is
    // released, so other threads calling Session do not wait for that; queries still holding the
    // old session find it closed.
    old = std::move(session_);
    session_ = std::move(opened);
  }
  if (old) old->Close();
  return toolkit::Error();
}

void Connection::Close() {
  // The closed session stays in session_ until the next Connect, which is why users of Session
  // test IsOpen as well as null.
  std::shared_ptr<::mongo::Session> s = Session();
  if (s) s->Close();
}

std::shared_ptr<::mongo::Session> Connection::Session() {
  std::lock_guard<std::mutex> lock(mu_);
  return session_;
}

std::string Connection::DatabaseName() {
  ConnectionInfoPtr info = Info();
  if (info && !info->Database.empty()) return info->Database;
  auto s = Session();
  return s ? s->Options().database : std::string();
}

std::optional<uint64_t> Connection::TableStamp(const std::string& table) {
  auto s = Session();
  if (!s || !s->IsOpen()) return std::nullopt;
  // DatabaseName's choice, read in place.
  ConnectionInfoPtr info = Info();
  return s->WriteStamp(info && !info->Database.empty() ? info->Database : s->Options().database, table);
}

std::pair<int, toolkit::Error> Connection::FinishCutUnits() {
  auto s = Session();
  if (!s || !s->IsOpen()) return {0, toolkit::Error("the connection is not open")};
  auto [finished, err] = s->DB(DatabaseName()).FinishCutUnits();
  return {finished, err.AsError()};
}

QueryPtr Connection::NewQuery() {
  auto q = std::make_shared<Query>();
  // The query shares ownership of the connection, so the connection must itself be held by a
  // shared_ptr, as NewConnection makes it.
  q->SetConnection(shared_from_this());
  return q->SetThis(q);
}

std::vector<std::string> Connection::ObjectNames(const ObjTypeEnum& kindIn) {
  std::string kind = kindIn.empty() ? ObjAll : kindIn;
  std::vector<std::string> out;
  auto s = Session();
  if (!s || !s->IsOpen()) return out;
  ::mongo::Database db = s->DB(DatabaseName());
  if (kind == ObjAll || kind == ObjTable) {
    auto [names, err] = db.CollectionNames();
    if (!err)
      for (auto& n : names)
        if (!EndsWith(n, ".indexes") && !EndsWith(n, ".js")) out.push_back(std::move(n));
  }
  if (kind == ObjAll || kind == ObjProcedure) {
    auto [cur, err] = db.C("system.js").Find(::mongo::Document());
    std::vector<::mongo::Document> docs;
    if (!err) std::tie(docs, err) = cur.All();
    if (err) {
      std::printf("%s\n", err.Text().c_str());
      return {};
    }
    for (const auto& d : docs)
      if (auto id = d.GetString("_id")) out.push_back(*id);
  }
  return out;
}

}  // namespace dalven::dbc::mongo
