// docstore::WireServer serves a Store over the MongoDB wire protocol (OP_MSG, and the OP_QUERY
// handshake drivers send first) on a loopback address, for the commands of the client API:
// hello, ping, buildInfo, find, getMore, killCursors, aggregate, count, insert, update, delete,
// findAndModify, drop, dropDatabase, listCollections, listDatabases, endSessions.
//
// Each connection is served by a thread of its own; a malformed or oversized message closes only
// that connection. The server has no authentication, so it listens on loopback addresses only.
// Stop (or the destructor) closes the listener and every connection and waits for their threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "docstore/error.h"
#include "docstore/store.h"

namespace docstore {

class WireServer {
 public:
  // The largest message accepted; a longer one closes the connection.
  static constexpr int32_t kMaxMessageSize = 48000000;

  // Listens on address:port (port 0: any free port); address must be a 127.0.0.0/8 address.
  static std::pair<std::unique_ptr<WireServer>, Error> Start(std::shared_ptr<Store> store,
                                                             const std::string& address = "127.0.0.1", int port = 0);
  ~WireServer();
  int Port() const;
  void Stop();

  struct Impl;

 private:
  explicit WireServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace docstore
