// Helpers of the initiative, master and rollout record suites over the two-backend fixture: stored
// documents of the application's database, a key added to a document as an outside writer would, and
// the declared-keys save of a record read back from a stored document.
#pragma once

#include <bson/bson.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/models/record_save.h"
#include "rudev_models/backends.h"

namespace rudev_test {

using Keys = std::vector<std::string>;

// 2024-03-01T09:30:15.123Z, an instant with milliseconds, which both backends keep.
inline toolkit::Time Instant() { return When(2024, 3, 1, 9, 30, 15, 123); }
constexpr int64_t kInstantMs = 1709285415123;

// The document with one more text key.
inline mongo::Document WithTextKey(const mongo::Document& doc, const char* key, const char* value) {
  bson_t out = BSON_INITIALIZER;
  bson_copy_to_excluding_noinit(doc.Bson(), &out, "", nullptr);
  BSON_APPEND_UTF8(&out, key, value);
  mongo::Document d = mongo::Document::FromBson(&out);
  bson_destroy(&out);
  return d;
}

class RecordTrip : public BackendTest {
 protected:
  // The stored document of the id in a collection of the application's database.
  mongo::Document Stored(const std::string& table, const toolkit::Value& id) {
    return Raw(rudev::Database::Application, table, id);
  }
  int64_t Count(const std::string& table) { return BackendTest::Count(rudev::Database::Application, table); }

  // Stores the document as it stands (as an outside writer would), reads it into a record, lets
  // `change` alter the record and saves it through the declared-keys save; the stored document after.
  template <class T, class Change>
  mongo::Document ReadChangeSave(const mongo::Document& stored, const toolkit::Value& id, Change change) {
    T m;
    auto [ins, ierr] = C(T::kDatabase, m.TableName()).InsertOne(stored);
    EXPECT_FALSE(ierr) << ierr.Text();
    auto rerr = Ctx<T>().GetById(m, id);
    EXPECT_FALSE(rerr) << m.TableName() << ": " << rerr.Text();
    change(m);
    auto serr = rudev::SaveRecord(Conn<T>(), m);
    EXPECT_FALSE(serr) << m.TableName() << ": " << serr.Text();
    return Raw(T::kDatabase, m.TableName(), id);
  }
};

}  // namespace rudev_test
