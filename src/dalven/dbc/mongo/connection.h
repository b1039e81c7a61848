// The MongoDB driver, registered under the connector name "mongo". Its connection dials the store
// named by ConnectionInfo::Host through the client API ("embedded:<folder>" opens the embedded store,
// "host:port" or a "mongodb://" URI a MongoDB server) and holds the session every query derives from:
// pooled queries use it directly, the others use a clone of it.
//
// Settings: "timeout" (whole seconds, dialling and every operation; none when 0 or missing),
// "timeoutms" (the same limit in whole milliseconds, for limits below a second; above 0 it takes the
// place of "timeout") and "poollimit" (sockets per server). The connection may be shared by any number of threads; the client
// session is safe for concurrent use.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/query.h"
#include "mongo/session.h"

namespace dalven::dbc::mongo {

inline constexpr const char* kComponent = "quenmar.dalven.dbc.mongo";
inline constexpr const char* kConnectorName = "mongo";

// The kinds ObjectNames recognises; the empty kind counts as "allobject".
inline constexpr const char* ObjAll = "allobject";
inline constexpr const char* ObjTable = "table";
inline constexpr const char* ObjProcedure = "procedure";

class Connection : public dalven::Connection {
 public:
  void Close() override;
  toolkit::Error Connect() override;
  QueryPtr NewQuery() override;
  std::vector<std::string> ObjectNames(const ObjTypeEnum& kind) override;
  // The embedded store's stamp of the collection in the connection's database; none before Connect
  // and on a server.
  std::optional<uint64_t> TableStamp(const std::string& table) override;
  // The units a crash cut short on a standalone server (::mongo::Database::FinishCutUnits).
  std::pair<int, toolkit::Error> FinishCutUnits() override;

  // The session opened by Connect; null before.
  std::shared_ptr<::mongo::Session> Session();
  // The database of every query: Database of the settings, or the session's default.
  std::string DatabaseName();

 private:
  std::mutex mu_;
  std::shared_ptr<::mongo::Session> session_;
};

// The driver's constructor: a connection over the settings (an empty Settings map when absent) with
// the driver's filter builder; it does not dial and never fails.
std::pair<ConnectionPtr, toolkit::Error> NewConnection(ConnectionInfoPtr info);

// Registers the driver under "mongo" (done at start-up; calling it again is harmless).
void Register();

}  // namespace dalven::dbc::mongo
