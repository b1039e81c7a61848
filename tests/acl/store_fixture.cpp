/*
 * Sets up one embedded store for the whole test binary and offers raw reads and writes beside the
 * code under test. A global environment creates a temporary folder, opens a raw session and
 * connects both versions before the first test, then closes and deletes it all after the last one.
 * The helpers go through that raw session, so they see what is really stored and not what either
 * version reports. StoreTest drops the collections and resets clocks, lifetimes, throttles and
 * slid expiries before each test, since all of these outlive a single test.
 */
#include "store_fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "mongo/document.h"
#include "toolkit/format.h"

namespace acltest {
namespace {

struct Shared {
  std::string folder;
  std::string host;
  mongo::Session raw;
};

// A function-local static is built on first use, so it does not depend on the order in which
// globals are initialised.
Shared& State() {
  static Shared s;
  return s;
}

class StoreEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/pxq-acl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    State().folder = tmpl;
    State().host = "embedded:" + State().folder + "/store";
    auto [raw, err] = mongo::Session::Open(State().host);
    ASSERT_FALSE(err) << err.Text();
    State().raw = std::move(raw);
    ASSERT_FALSE(acl::v1::SetDb(NewStoreConnection())) << "v1 SetDb";
    ASSERT_FALSE(acl::v2::SetDb(NewStoreConnection())) << "v2 SetDb";
  }
  void TearDown() override {
    // The session is closed before its files are removed. The folder is empty when mkdtemp failed,
    // and then there is nothing to delete.
    State().raw.Close();
    if (!State().folder.empty()) std::filesystem::remove_all(State().folder);
  }
};

// The initialiser registers the environment before main runs the tests. GoogleTest takes ownership
// of the object, so it must not be deleted here.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StoreEnvironment);

std::optional<mongo::Document> Stored(const std::string& coll, const std::string& id) {
  // Quote turns the id into a JSON string, so an id with quotes in it still gives a valid filter.
  auto [filter, ferr] = mongo::Document::FromJson("{\"_id\": " + std::string(toolkit::Quote(id)) + "}");
  if (ferr) return std::nullopt;
  auto [doc, err] = Raw().DB(kDatabase).C(coll).FindOne(filter);
  if (err) return std::nullopt;
  return doc;
}

}  // namespace

const std::string& StoreHost() { return State().host; }

dalven::ConnectionPtr NewStoreConnection(const std::string& database) {
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{StoreHost(), database, "", "", toolkit::M()});
  EXPECT_FALSE(err) << err.Text();
  return conn;
}

mongo::Session& Raw() { return State().raw; }

std::string StoredJson(const std::string& coll, const std::string& id) {
  auto doc = Stored(coll, id);
  return doc ? doc->CanonicalJson() : "";
}

bool StoredHas(const std::string& coll, const std::string& id, const std::string& key) {
  auto doc = Stored(coll, id);
  return doc && doc->Has(key);
}

// A missing document and a missing key both give an empty text; use StoredHas to tell them from a
// stored empty string.
std::string StoredString(const std::string& coll, const std::string& id, const std::string& key) {
  auto doc = Stored(coll, id);
  if (!doc) return "";
  return doc->GetString(key).value_or("");
}

void InsertJson(const std::string& coll, const std::string& json) {
  auto [doc, err] = mongo::Document::FromJson(json);
  ASSERT_FALSE(err) << err.Text() << " in " << json;
  auto [id, ierr] = Raw().DB(kDatabase).C(coll).InsertOne(doc);
  ASSERT_FALSE(ierr) << ierr.Text();
}

toolkit::Time At(int64_t seconds) { return toolkit::Time::Date(2026, 3, 1, 10, 0, 0).Add({seconds * toolkit::Duration::Second}); }

void StoreTest::SetUp() {
  for (const char* coll : {"acl_users", "acl_groups", "acl_access", "acl_sessions", "acl_tokens", "applications"}) {
    auto err = Raw().DB(kDatabase).C(coll).Drop();
    // Dropping a collection that does not exist yet reports kNamespaceNotFound, which is normal
    // here, for example in the first test.
    ASSERT_TRUE(!err || err.Code() == mongo::Error::kNamespaceNotFound) << err.Text();
  }
  acl::v1::SetClock(nullptr);
  acl::v2::SetClock(nullptr);
  acl::v1::SetExpiredDuration({900 * toolkit::Duration::Second});
  acl::v2::SetExpiredDuration({7200 * toolkit::Duration::Second});
  // Each test starts with no counted failures and the throttle's defaults.
  acl::v1::SetLoginThrottle({});
  acl::v2::SetLoginThrottle({});
  acl::v1::ResetLoginThrottle();
  acl::v2::ResetLoginThrottle();
  for (auto* store : {&acl::v1::PackageStore(), &acl::v2::PackageStore()}) {
    store->SetSlideWriteLag({60 * toolkit::Duration::Second});
    // Expiries slid in memory would otherwise survive the dropped session collection.
    store->Slides().ForgetAll();
  }
}

void StoreTest::TearDown() {
  acl::v1::SetClock(nullptr);
  acl::v2::SetClock(nullptr);
}

void StoreTest::SetNow(int64_t seconds) {
  toolkit::Time t = At(seconds);
  // The time is captured by value because the clock is called after this method has returned. It
  // stands still until the next SetNow.
  acl::v1::SetClock([t] { return t; });
  acl::v2::SetClock([t] { return t; });
}

}  // namespace acltest
