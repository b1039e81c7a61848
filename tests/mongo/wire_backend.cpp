// The "wire" backend of the client API suite: a docstore wire front on a loopback port, reached
// through the libmongoc backend.
#include <map>
#include <mutex>

#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "mongo/client_api_fixture.h"

namespace mongo_test {

namespace {
struct Running {
  std::shared_ptr<docstore::Store> store;
  std::unique_ptr<docstore::WireServer> server;
};
std::mutex mu;
std::map<std::string, Running> running;
}  // namespace

std::string WireHost(const std::string& folder) {
  auto [store, err] = docstore::Store::Open(folder);
  EXPECT_FALSE(err) << err.Text();
  auto [server, serr] = docstore::WireServer::Start(store);
  EXPECT_FALSE(serr) << serr.Text();
  int port = server ? server->Port() : 1;
  std::lock_guard<std::mutex> lk(mu);
  running[folder] = Running{store, std::move(server)};
  return "mongodb://127.0.0.1:" + std::to_string(port) + "/?serverSelectionTimeoutMS=60000";
}

void WireRelease(const std::string& folder) {
  std::lock_guard<std::mutex> lk(mu);
  running.erase(folder);
}

}  // namespace mongo_test
