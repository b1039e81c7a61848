/*
 * Reads one stored document by its _id through the client API, building the filter from the kind
 * of id it is given. A document that is not found comes back empty, and a failed read is also
 * recorded as a test failure.
 */
#include "store_fixture.h"

#include <bson/bson.h>

#include "toolkit/object_id.h"

namespace duvev_test {

mongo::Document StoreTest::Raw(const std::string& table, const toolkit::Value& id) {
  bson_t filter = BSON_INITIALIZER;
  if (id.GetSpecial() == toolkit::Special::ObjectId) {
    bson_oid_t oid;
    bson_oid_init_from_data(&oid, id.AsObjectId().Bytes().data());
    bson_append_oid(&filter, "_id", 3, &oid);
  } else if (id.IsString()) {
    bson_append_utf8(&filter, "_id", 3, id.Str().data(), static_cast<int>(id.Str().size()));
  } else {
    // Any id that is neither an object id nor text is taken as an integer. Numbers match by value,
    // so 7 sent as 64 bits finds an _id stored in 32.
    bson_append_int64(&filter, "_id", 3, id.Int());
  }
  mongo::Document f = mongo::Document::FromBson(&filter);
  bson_destroy(&filter);
  auto [doc, err] = C(table).FindOne(f);
  EXPECT_FALSE(err) << err.Text();
  return doc ? *doc : mongo::Document();
}

mongo::Document StoreTest::RawByText(const std::string& table, const std::string& id) {
  return Raw(table, toolkit::Value(id));
}

}  // namespace duvev_test
