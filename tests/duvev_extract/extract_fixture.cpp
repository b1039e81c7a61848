/*
 * Builds the inputs the extract suites share: text files in a per-test temporary folder, documents
 * put straight into the application database, and base controllers redirected to another store
 * address. Line does the joining for both Row and Header, so test files get one layout.
 * RefusedBase and WireBase copy the fixture's base and change the copy, which leaves base_ as it
 * was for other tests. The wire front is built at the first WireBase call and then shared by later
 * calls in the process.
 */
#include "extract_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/query.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"

namespace duvev_extract_test {

namespace {

// A loopback port nothing listens on: bound, then closed again.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads the choice back into addr.
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no loopback port");
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

struct WireFront {
  std::string folder;
  std::shared_ptr<docstore::Store> store;
  std::unique_ptr<docstore::WireServer> server;
  ~WireFront() {
    if (server) server->Stop();
    server.reset();
    store.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

WireFront& Wire() {
  static WireFront& front = *[] {
    auto* made = new WireFront;  // kept to the end of the process
    WireFront& f = *made;
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-extract-wire-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX inside tmpl itself, so tmpl holds the real folder name
    // only after this call.
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    f.folder = tmpl;
    auto [store, err] = docstore::Store::Open(f.folder);
    if (err) throw std::runtime_error(err.Text());
    auto [server, serr] = docstore::WireServer::Start(store);
    if (serr) throw std::runtime_error(serr.Text());
    f.store = store;
    f.server = std::move(server);
    return made;
  }();
  return front;
}

}  // namespace

std::string Line(const std::vector<std::string>& pieces) {
  std::string out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The separator goes between pieces, so empty ones keep their place: {"a", "", "b"} becomes
    // a"|""|"b.
    if (i) out += "\"|\"";
    out += pieces[i];
  }
  return out;
}

std::string Row(size_t total, const std::map<size_t, std::string>& columns) {
  std::vector<std::string> pieces(total);
  // at() throws for an index of total or more, so a wrong column number fails the test instead of
  // widening the row.
  for (const auto& [i, text] : columns) pieces.at(i) = text;
  return Line(pieces);
}

std::string Header(size_t total) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < total; ++i) pieces.push_back("C" + std::to_string(i));
  return Line(pieces);
}

void ExtractTest::SetUp() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-extract-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(tmpl.data()));
  folder_ = tmpl;
}

void ExtractTest::TearDown() {
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::string ExtractTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(folder_ + "/" + name, std::ios::binary);
  out << content;
  // The loaders take folder and file name as separate arguments, hence the bare name and not the
  // path.
  return name;
}

std::vector<toolkit::M> ExtractTest::Stored(const std::string& table) {
  auto q = app_->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  std::vector<toolkit::M> rows;
  // A cursor error gives an empty vector, just as an empty collection does.
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void ExtractTest::Drop(const std::string& table) { (void)base_->DropCollection(table); }

void ExtractTest::Insert(const std::string& table, const toolkit::M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  EXPECT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
  q->Close();
}

duvev::controllers::BaseController ExtractTest::RefusedBase() {
  duvev::controllers::BaseController b = *base_;
  b.Host = "127.0.0.1:" + std::to_string(ClosedPort());
  // A refused dial fails at the dial limit; nothing listens, so a short one fails the same way.
  b.DialTimeout = toolkit::Duration{300 * toolkit::Duration::Millisecond};
  return b;
}

duvev::controllers::BaseController ExtractTest::WireBase() {
  duvev::controllers::BaseController b = *base_;
  b.Host = "127.0.0.1:" + std::to_string(Wire().server->Port());
  return b;
}

}  // namespace duvev_extract_test
