// The two-backend fixture of rud-ev's record suites: each test runs once on the embedded store and once
// through the libmongoc backend against the store's wire front on a loopback port (ephemeral), in a
// fresh temporary folder. It holds a mapper context on each of the application's two databases (the
// main one and the access-control one), raw client sessions for reading back what was stored, and the
// wire front's address for outside clients. The process zone is pinned to a zone east of UTC without
// summer time (+05:30), so that times read back are seen in a zone other than the one they are stored
// in.
//
//   class MyRecords : public rudev_test::BackendTest {};
//   TEST_P(MyRecords, ...) { ... Ctx<rudev::RegionModel>().Save(m) ... }
//   RUDEV_BOTH_BACKENDS(MyRecords);
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/record_support.h"
#include "dalven/connection.h"
#include "model_store/model_store.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "orm/data_context.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace docstore {
class Store;
class WireServer;
}  // namespace docstore

namespace rudev_test {

using model_store_test::DocKeys;
using model_store_test::DocType;

struct Backend {
  std::string name;
  bool wire = false;
};
inline void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// The embedded store and the wire front.
std::vector<Backend> Backends();
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

#define RUDEV_BOTH_BACKENDS(Suite) \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::rudev_test::Backends()), ::rudev_test::BackendName)

// One record type of a stored-shape table: `run` saves a filled record (RoundTrip) and answers the
// stored document; `keys` are its stored top-level keys in order, `inner` the keys of the sub-documents
// at the given paths.
struct ShapeCase {
  const char* name;
  std::function<mongo::Document()> run;
  std::vector<std::string> keys;
  std::vector<std::pair<std::string, std::vector<std::string>>> inner;
};
// Runs each case and expects its stored keys exactly.
void ExpectStoredShapes(const std::vector<ShapeCase>& cases);

// An instant given in UTC to the millisecond, shown in the process's zone (as times read back are).
toolkit::Time When(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0);

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  static constexpr const char* kDatabase = "rudevtest";
  static constexpr const char* kAclDatabase = "rudevacltest";
  // The zone the suite runs in.
  static constexpr const char* kZone = "Asia/Kolkata";

  BackendTest();
  ~BackendTest() override;
  void SetUp() override;
  void TearDown() override;

  bool Wire() const { return GetParam().wire; }
  // "mongodb://127.0.0.1:<port>/" of the wire front; empty on the embedded store.
  std::string WireUri() const;

  static std::string DatabaseName(rudev::Database db) {
    return db == rudev::Database::AccessControl ? kAclDatabase : kDatabase;
  }
  const dalven::ConnectionPtr& Conn(rudev::Database db) const {
    return db == rudev::Database::AccessControl ? aclConn_ : conn_;
  }
  orm::DataContext& Ctx(rudev::Database db) { return db == rudev::Database::AccessControl ? *aclCtx_ : *ctx_; }
  // The context of the database the record type lives in (its kDatabase).
  template <class T>
  orm::DataContext& Ctx() {
    return Ctx(T::kDatabase);
  }
  template <class T>
  const dalven::ConnectionPtr& Conn() const {
    return Conn(T::kDatabase);
  }

  mongo::Collection C(rudev::Database db, const std::string& name) { return raw_.DB(DatabaseName(db)).C(name); }
  // The stored document whose "_id" equals the id (an object id, a text or an integer); an empty
  // document when there is none.
  mongo::Document Raw(rudev::Database db, const std::string& table, const toolkit::Value& id);
  int64_t Count(rudev::Database db, const std::string& table);
  // The collections of a database that hold at least one document.
  std::vector<std::string> FilledCollections(rudev::Database db);

  // Saves the record through the mapper context of its database, reads it back by its id into a fresh
  // record and expects the two to be equal (through their JSON forms, a null list counting as empty);
  // the answer is the stored document.
  template <class T>
  mongo::Document RoundTrip(T& m) {
    auto err = Ctx<T>().Save(m);
    EXPECT_FALSE(err) << GetParam().name << " " << m.TableName() << ": " << err.Text();
    T back;
    auto rerr = Ctx<T>().GetById(back, m.RecordID());
    EXPECT_FALSE(rerr) << GetParam().name << " " << m.TableName() << ": " << rerr.Text();
    EXPECT_EQ(NullListsAsEmpty(toolkit::Jsonify(back)), NullListsAsEmpty(toolkit::Jsonify(m)))
        << GetParam().name << " " << m.TableName();
    return Raw(T::kDatabase, m.TableName(), m.RecordID());
  }
  // The JSON text with every null written as an empty list (a null list is stored as an empty array or
  // as null and reads back either way).
  static std::string NullListsAsEmpty(std::string json);

  std::string folder_;
  std::string host_;
  std::shared_ptr<docstore::Store> store_;
  std::unique_ptr<docstore::WireServer> server_;
  dalven::ConnectionPtr conn_, aclConn_;
  std::shared_ptr<orm::DataContext> ctx_, aclCtx_;
  mongo::Session raw_;

 private:
  std::string savedZone_;
  bool hadZone_ = false;
};

}  // namespace rudev_test
