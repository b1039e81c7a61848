// The round trip of the initiative, master and rollout record suites: a record saved through the object
// mapper, read back into a fresh record and compared whole (through the JSON forms), the raw stored
// document being the answer; and the declared-keys save of a record read back from a stored document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/declared_keys.h"
#include "rudev_models/store_fixture.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace rudev_test {

using Keys = std::vector<std::string>;

// A time with milliseconds, which both backends keep.
inline const toolkit::Time kWhen = toolkit::Time::UnixMilli(1709285415123);  // 2024-03-01T09:30:15.123Z

// The document with one more text key, as an outside writer would add it.
inline mongo::Document WithTextKey(const mongo::Document& doc, const char* key, const char* value) {
  bson_t out = BSON_INITIALIZER;
  bson_copy_to_excluding_noinit(doc.Bson(), &out, "", nullptr);
  BSON_APPEND_UTF8(&out, key, value);
  mongo::Document d = mongo::Document::FromBson(&out);
  bson_destroy(&out);
  return d;
}

class RecordTrip : public StoreTest {
 protected:
  template <class T>
  mongo::Document RoundTrip(T& m) {
    auto err = ctx_->Save(m);
    EXPECT_FALSE(err) << m.TableName() << ": " << err.Text();
    T back;
    auto rerr = ctx_->GetById(back, m.RecordID());
    EXPECT_FALSE(rerr) << m.TableName() << ": " << rerr.Text();
    EXPECT_EQ(toolkit::Jsonify(back), toolkit::Jsonify(m)) << m.TableName();
    return Raw(m.TableName(), m.RecordID());
  }

  // Stores the document as it stands (as an outside writer would), reads it into a record, lets
  // `change` alter the record and saves it through the declared-keys save; the stored document after.
  template <class T, class Change>
  mongo::Document ReadChangeSave(const mongo::Document& stored, const toolkit::Value& id, Change change) {
    T m;
    auto [ins, ierr] = C(m.TableName()).InsertOne(stored);
    EXPECT_FALSE(ierr) << ierr.Text();
    auto rerr = ctx_->GetById(m, id);
    EXPECT_FALSE(rerr) << m.TableName() << ": " << rerr.Text();
    change(m);
    auto serr = appshared::SaveDeclaredKeys(conn_, m.TableName(), toolkit::Value(&m));
    EXPECT_FALSE(serr) << m.TableName() << ": " << serr.Text();
    return Raw(m.TableName(), id);
  }
};

}  // namespace rudev_test
