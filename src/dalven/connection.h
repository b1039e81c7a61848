// IConnection is an open database; connections are made by connector name through the process-wide
// driver registry (NewConnection), opened with Connect, used for any number of queries and closed.
//
// A connection is shared by all request threads of an application. The base Connection guards its
// own fields; what a driver shares further (its sessions) the driver guards. The registry is filled
// during process start-up and only read afterwards.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"

namespace dalven {

class IQuery;
class IFilterBuilder;

// The settings of one connection, kept by the connection it was given to.
struct ConnectionInfo {
  std::string Host;      // where the database is (server address, file path)
  std::string Database;  // the database name
  std::string UserName;  // empty: no login
  std::string Password;
  toolkit::M Settings;   // driver settings ("timeout", "poollimit", ...)
};
PXQ_RECORD(dalven, ConnectionInfo, (Host)(Database)(UserName)(Password)(Settings))

using ConnectionInfoPtr = std::shared_ptr<ConnectionInfo>;

// A kind of database object, the argument of ObjectNames; the kinds are the driver's.
using ObjTypeEnum = std::string;

class IConnection {
 public:
  virtual ~IConnection() = default;
  virtual void Close() = 0;
  virtual toolkit::Error Connect() = 0;
  virtual std::shared_ptr<IFilterBuilder> Fb() = 0;
  virtual ConnectionInfoPtr Info() = 0;
  virtual std::shared_ptr<IQuery> NewQuery() = 0;
  virtual std::vector<std::string> ObjectNames(const ObjTypeEnum& kind) = 0;
  virtual void SetFb(std::shared_ptr<IFilterBuilder> fb) = 0;
  virtual void SetInfo(ConnectionInfoPtr info) = 0;
  // A stamp of the table's present state that changes with every write to it, for readers that keep
  // what they read (see StampedAnswers); none where the connection cannot tell (the default), such as
  // a server other processes write to.
  virtual std::optional<uint64_t> TableStamp(const std::string& table) {
    (void)table;
    return std::nullopt;
  }
  // The start's step for the units (IQuery::ExecUnit) of the connection's database that a crash cut
  // short where a store writes a unit in order: each finished or undone. Gives their number; none
  // where units are committed whole (the default).
  virtual std::pair<int, toolkit::Error> FinishCutUnits() { return {0, toolkit::Error()}; }
};

using ConnectionPtr = std::shared_ptr<IConnection>;

// The base every driver connection derives from. Connect fails with "Method is not yet implemented";
// NewQuery gives a base query bound to nothing; ObjectNames an empty list.
class Connection : public IConnection, public std::enable_shared_from_this<Connection> {
 public:
  void Close() override {}
  toolkit::Error Connect() override;
  // The connection's builder; a base FilterBuilder is made on first use when none was set.
  std::shared_ptr<IFilterBuilder> Fb() override;
  ConnectionInfoPtr Info() override;
  std::shared_ptr<IQuery> NewQuery() override;
  std::vector<std::string> ObjectNames(const ObjTypeEnum& kind) override;
  void SetFb(std::shared_ptr<IFilterBuilder> fb) override;
  void SetInfo(ConnectionInfoPtr info) override;

 private:
  std::mutex mu_;
  ConnectionInfoPtr info_;
  std::shared_ptr<IFilterBuilder> fb_;
};

// A connector's constructor: makes the connection object without connecting.
using FnNewConnection = std::function<std::pair<ConnectionPtr, toolkit::Error>(ConnectionInfoPtr)>;

// The connection of the connector registered under the name (compared exactly), not yet connected;
// "Invalid connector" for a name that is not registered.
std::pair<ConnectionPtr, toolkit::Error> NewConnection(const std::string& connector, ConnectionInfoPtr info);
// The same with a copy of the settings.
std::pair<ConnectionPtr, toolkit::Error> NewConnection(const std::string& connector, const ConnectionInfo& info);
// Stores the constructor under the name, replacing an earlier one. Called during start-up only.
void RegisterConnector(const std::string& connector, FnNewConnection fn);

}  // namespace dalven
