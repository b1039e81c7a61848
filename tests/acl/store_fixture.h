// The embedded store shared by the access-control tests: one temporary folder and database for the
// whole binary (each version keeps the context it built first for the life of the process), both
// versions pointed at it, every access-control collection emptied before each test, and the clocks,
// lifetimes and login throttles of both versions reset.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dalven/connection.h"
#include "mongo/session.h"
#include "toolkit/time.h"

namespace acltest {

inline constexpr const char* kDatabase = "acltest";
// The salted hash of "password" with one iteration, so that logins in tests cost no hashing time.
inline constexpr const char* kFastHashOfPassword =
    "pbkdf2-sha256$1$73616c74$120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b";

// The connection info's host ("embedded:<folder>").
const std::string& StoreHost();
// A new, unconnected connection of the MongoDB driver to the shared store and the given database.
dalven::ConnectionPtr NewStoreConnection(const std::string& database = kDatabase);
// A raw client session on the shared store.
mongo::Session& Raw();
// The stored document of the collection with that "_id" as canonical extended JSON; empty when none.
std::string StoredJson(const std::string& coll, const std::string& id);
// Whether the stored document of that "_id" holds the key.
bool StoredHas(const std::string& coll, const std::string& id, const std::string& key);
// The text stored under the key (empty when none).
std::string StoredString(const std::string& coll, const std::string& id, const std::string& key);
// Inserts a document given as relaxed extended JSON.
void InsertJson(const std::string& coll, const std::string& json);

// A fixed instant for the injected clocks: 2026-03-01 10:00:00 UTC plus the given seconds.
toolkit::Time At(int64_t seconds);

// Base of the tests that use the store: empties the collections and resets both versions' settings.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets both versions' clocks to At(seconds).
  void SetNow(int64_t seconds);
};

}  // namespace acltest
