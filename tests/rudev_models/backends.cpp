/*
 * Runs a test body against one document store, reached either in process or over a loopback
 * server, with a temporary folder and a pinned process zone around it. SetUp builds from the
 * bottom up: zone, folder, store and server where needed, raw session, then a mapper context per
 * database; TearDown takes these down in reverse. The backend choice comes down to host_, which
 * the raw session and both mapper connections share, so the read helpers see through the raw
 * session what the mapper wrote.
 */
#include "rudev_models/backends.h"

#include <bson/bson.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>

#include "docstore/store.h"
#include "docstore/wire_server.h"

namespace rudev_test {

std::vector<Backend> Backends() { return {{"embedded", false}, {"wire", true}}; }

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// Defined here, where Store and WireServer are complete types: the header only declares them, and
// destroying a unique_ptr to WireServer needs the full type.
BackendTest::BackendTest() = default;
BackendTest::~BackendTest() = default;

void BackendTest::SetUp() {
  if (const char* tz = getenv("TZ")) {
    hadZone_ = true;
    savedZone_ = tz;
  }
  setenv("TZ", kZone, 1);
  tzset();
  std::string tmpl = (std::filesystem::temp_directory_path() / "pxq-rudev-XXXXXX").string();
  // mkdtemp overwrites the X's in tmpl, so folder_ is taken only afterwards; on failure it stays
  // empty and TearDown removes nothing.
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  folder_ = tmpl;
  host_ = "embedded:" + folder_ + "/store";
  if (Wire()) {
    auto [store, err] = docstore::Store::Open(folder_ + "/store");
    ASSERT_FALSE(err) << err.Text();
    auto [server, serr] = docstore::WireServer::Start(store);
    ASSERT_FALSE(serr) << serr.Text();
    store_ = store;
    server_ = std::move(server);
    host_ = "127.0.0.1:" + std::to_string(server_->Port());
  }
  auto [raw, rerr] = mongo::Session::Open(host_);
  if (rerr && Wire() && rerr.Text().find("not built") != std::string::npos) GTEST_SKIP() << rerr.Text();
  ASSERT_FALSE(rerr) << rerr.Text();
  raw_ = std::move(raw);
  for (rudev::Database db : {rudev::Database::Application, rudev::Database::AccessControl}) {
    auto [conn, err] =
        dalven::NewConnection("mongo", dalven::ConnectionInfo{host_, DatabaseName(db), "", "", toolkit::M()});
    ASSERT_FALSE(err) << err.Text();
    ASSERT_TRUE(conn);
    auto cerr = conn->Connect();
    ASSERT_FALSE(cerr) << cerr.Text();
    (db == rudev::Database::AccessControl ? aclConn_ : conn_) = conn;
    (db == rudev::Database::AccessControl ? aclCtx_ : ctx_) = orm::New(conn);
  }
}

void BackendTest::TearDown() {
  ctx_.reset();
  aclCtx_.reset();
  // GoogleTest calls TearDown even after a failed or skipped SetUp, so either connection may still
  // be null.
  if (conn_) conn_->Close();
  if (aclConn_) aclConn_->Close();
  raw_.Close();
  server_.reset();
  store_.reset();
  std::error_code ec;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  if (hadZone_) setenv("TZ", savedZone_.c_str(), 1); else unsetenv("TZ");
  tzset();
}

std::string BackendTest::WireUri() const {
  return server_ ? "mongodb://127.0.0.1:" + std::to_string(server_->Port()) + "/" : std::string();
}

void ExpectStoredShapes(const std::vector<ShapeCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mongo::Document raw = c.run();
    EXPECT_EQ(DocKeys(raw), c.keys);
    for (const auto& [path, keys] : c.inner) EXPECT_EQ(DocKeys(raw, path), keys) << path;
  }
}

mongo::Document BackendTest::Raw(rudev::Database db, const std::string& table, const toolkit::Value& id) {
  auto [doc, err] = C(db, table).FindOne(model_store_test::IdFilter(id));
  EXPECT_FALSE(err) << err.Text();
  return doc ? *doc : mongo::Document();
}

int64_t BackendTest::Count(rudev::Database db, const std::string& table) {
  auto [n, err] = C(db, table).Count(mongo::Document());
  EXPECT_FALSE(err) << err.Text();
  return n;
}

std::string BackendTest::NullListsAsEmpty(std::string json) {
  // The search resumes at the replacement, which holds no new match: {"A":null} becomes {"A":[]},
  // while a null element of an array has no colon before it and stays.
  for (size_t at = json.find(":null"); at != std::string::npos; at = json.find(":null", at)) json.replace(at, 5, ":[]");
  return json;
}

toolkit::Time When(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Milliseconds become nanoseconds: 123 gives 123000000.
  return toolkit::Time::Date(year, month, day, hour, minute, second, ms * 1000000).Local();
}

std::vector<std::string> BackendTest::FilledCollections(rudev::Database db) {
  auto [names, err] = raw_.DB(DatabaseName(db)).CollectionNames();
  EXPECT_FALSE(err) << err.Text();
  std::vector<std::string> filled;
  for (const auto& n : names)
    if (Count(db, n) > 0) filled.push_back(n);
  return filled;
}

}  // namespace rudev_test
