/*
 * Holds the base behaviour of a connection and the process-wide table from connector names to
 * constructors. RegisterConnector fills the table and NewConnection looks a name up and passes the
 * settings on to its constructor. The mutex covers a connection's own settings and filter builder;
 * the table has no lock, so registration must be over before threads look names up.
 */
#include "dalven/connection.h"

#include <map>

#include "dalven/error.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace dalven {

toolkit::Error Connection::Connect() { return Error("Connection", "Connect", kNotImplemented); }

std::shared_ptr<IFilterBuilder> Connection::Fb() {
  std::lock_guard<std::mutex> lock(mu_);
  // Check and creation share one lock, so two first callers get the same builder.
  if (!fb_) fb_ = std::make_shared<FilterBuilder>();
  return fb_;
}

ConnectionInfoPtr Connection::Info() {
  std::lock_guard<std::mutex> lock(mu_);
  return info_;
}

std::shared_ptr<IQuery> Connection::NewQuery() { return std::make_shared<Query>(); }

std::vector<std::string> Connection::ObjectNames(const ObjTypeEnum&) { return {}; }

void Connection::SetFb(std::shared_ptr<IFilterBuilder> fb) {
  std::lock_guard<std::mutex> lock(mu_);
  fb_ = std::move(fb);
}

void Connection::SetInfo(ConnectionInfoPtr info) {
  std::lock_guard<std::mutex> lock(mu_);
  info_ = std::move(info);
}

namespace {
// Returned as a reference to the pointer so that RegisterConnector can install the map itself.
// Being local to the function, the pointer is ready even for a registration made during static
// initialization.
std::map<std::string, FnNewConnection>*& Connectors() {
  static std::map<std::string, FnNewConnection>* connectors = nullptr;  // absent until the first registration
  return connectors;
}
}  // namespace

std::pair<ConnectionPtr, toolkit::Error> NewConnection(const std::string& connector, ConnectionInfoPtr info) {
  auto* connectors = Connectors();
  if (connectors) {
    auto it = connectors->find(connector);
    // An empty function counts as not registered, because calling it would throw.
    if (it != connectors->end() && it->second) return it->second(std::move(info));
  }
  return {nullptr, Error("", "NewConnection", "Invalid connector")};
}

std::pair<ConnectionPtr, toolkit::Error> NewConnection(const std::string& connector, const ConnectionInfo& info) {
  return NewConnection(connector, std::make_shared<ConnectionInfo>(info));
}

void RegisterConnector(const std::string& connector, FnNewConnection fn) {
  auto*& connectors = Connectors();
  if (!connectors) connectors = new std::map<std::string, FnNewConnection>();
  (*connectors)[connector] = std::move(fn);
}

}  // namespace dalven
