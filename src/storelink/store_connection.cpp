/*
 * Opens store connections inside a forwarding connection and decides at each new query whether
 * that query comes from the driver or from a wrap. The wrap is one process-wide function behind a
 * mutex; connections hold no copy of it, so setting or clearing it reaches those already open.
 * Everything except new queries and table stamps goes straight to the driver's connection. The
 * same settings function feeds both the dial and the start-up line, so the line shows the limit in
 * use.
 */
#include "storelink/store_connection.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace storelink {

namespace {

// Guards gSeamWrap, since copying a std::function while another thread assigns it is a data race.
std::mutex gSeamWrapMu;
ConnectionWrap gSeamWrap;

// Returns a copy so that the lock is released before the wrap runs: a slow wrap holds up no other
// query, and a wrap that itself calls SetConnectionWrap does not deadlock.
ConnectionWrap CurrentWrap() {
  std::lock_guard lock(gSeamWrapMu);
  return gSeamWrap;
}

// The driver's connection, with each new query made through the wrap of the moment.
class SeamConnection : public dalven::IConnection {
 public:
  explicit SeamConnection(dalven::ConnectionPtr inner) : inner_(std::move(inner)) {}

  void Close() override { inner_->Close(); }
  toolkit::Error Connect() override { return inner_->Connect(); }
  std::shared_ptr<dalven::IFilterBuilder> Fb() override { return inner_->Fb(); }
  dalven::ConnectionInfoPtr Info() override { return inner_->Info(); }
  std::shared_ptr<dalven::IQuery> NewQuery() override {
    ConnectionWrap wrap = CurrentWrap();
    if (!wrap) return inner_->NewQuery();
    // The wrap gets inner_, not this connection; otherwise a query made by the wrap would come
    // back here and recurse. A null result falls back to the driver's query.
    dalven::ConnectionPtr wrapped = wrap(inner_);
    return wrapped ? wrapped->NewQuery() : inner_->NewQuery();
  }
  std::vector<std::string> ObjectNames(const dalven::ObjTypeEnum& kind) override { return inner_->ObjectNames(kind); }
  void SetFb(std::shared_ptr<dalven::IFilterBuilder> fb) override { inner_->SetFb(std::move(fb)); }
  void SetInfo(dalven::ConnectionInfoPtr info) override { inner_->SetInfo(std::move(info)); }
  // None while a wrap is set: the queries then pass the wrap, so nothing read before may stand in for
  // them.
  std::optional<uint64_t> TableStamp(const std::string& table) override {
    if (CurrentWrap()) return std::nullopt;
    return inner_->TableStamp(table);
  }

  std::pair<int, toolkit::Error> FinishCutUnits() override { return inner_->FinishCutUnits(); }

  const dalven::ConnectionPtr& Inner() const { return inner_; }

 private:
  // Must not be null, as the forwards dereference it unchecked; OpenStoreConnection wraps only a
  // connection that has connected.
  dalven::ConnectionPtr inner_;
};

}  // namespace

toolkit::M StoreDialSettings(toolkit::Duration timeout) {
  if (timeout.ns <= 0) return toolkit::M();
  // 10 s gives {"timeout": 10}, while 1500 ms leaves a remainder and gives {"timeoutms": 1500}.
  if (timeout.ns % toolkit::Duration::Second == 0) return toolkit::M{{"timeout", timeout.ns / toolkit::Duration::Second}};
  // The division truncates, so 200 microseconds would become 0; the floor of 1 keeps a positive
  // limit positive.
  const int64_t ms = std::max<int64_t>(1, timeout.ns / toolkit::Duration::Millisecond);
  return toolkit::M{{"timeoutms", ms}};
}

std::pair<dalven::ConnectionPtr, toolkit::Error> OpenStoreConnection(const std::string& host,
                                                                     const std::string& database,
                                                                     const std::string& userName,
                                                                     const std::string& password,
                                                                     toolkit::Duration timeout) {
  dalven::ConnectionInfo info{host, database, userName, password, StoreDialSettings(timeout)};
  auto [conn, err] = dalven::NewConnection("mongo", info);
  if (err) return {nullptr, err};
  if (auto cerr = conn->Connect()) {
    conn->Close();
    return {nullptr, cerr};
  }
  return {std::make_shared<SeamConnection>(conn), toolkit::Error()};
}

void SetConnectionWrap(ConnectionWrap wrap) {
  std::lock_guard lock(gSeamWrapMu);
  gSeamWrap = std::move(wrap);
}

dalven::ConnectionPtr WrapConnection(dalven::ConnectionPtr conn) {
  ConnectionWrap wrap = CurrentWrap();
  // Unlike a seam connection's NewQuery, this hands on whatever the wrap returns, null included.
  if (!wrap || !conn) return conn;
  return wrap(std::move(conn));
}

dalven::ConnectionPtr DriverConnection(const dalven::ConnectionPtr& conn) {
  // Takes off one seam layer; the cast of a null connection yields null, so null comes back as
  // null.
  if (auto seam = std::dynamic_pointer_cast<SeamConnection>(conn)) return seam->Inner();
  return conn;
}

std::string ConnectingLine(const std::string& host, const std::string& database, const std::string& userName,
                           toolkit::Duration timeout) {
  // Joined by hand to fix the order of the keys, with each value encoded as JSON so that a quote
  // in a name cannot break the line.
  return "Connecting to: {\"Host\":" + toolkit::JsonString(toolkit::Value(host)) +
         ",\"Database\":" + toolkit::JsonString(toolkit::Value(database)) +
         ",\"UserName\":" + toolkit::JsonString(toolkit::Value(userName)) +
         ",\"Settings\":" + toolkit::JsonString(toolkit::Value(StoreDialSettings(timeout))) + "}\n\n";
}

void PrintConnectingLine(const std::string& host, const std::string& database, const std::string& userName,
                         toolkit::Duration timeout) {
  const std::string line = ConnectingLine(host, database, userName, timeout);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed so that the line appears at once even when standard output is a buffered pipe or file.
  std::fflush(stdout);
}

}  // namespace storelink
