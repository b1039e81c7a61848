#include "model_store/model_store.h"

#include "toolkit/object_id.h"

namespace model_store_test {

void StoreTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  std::string tmpl = (std::filesystem::temp_directory_path() / ("pxq-" + database_ + "-XXXXXX")).string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  folder_ = tmpl;
  host_ = "embedded:" + folder_ + "/store";
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host_, database_, "", "", toolkit::M()});
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(conn);
  auto cerr = conn->Connect();
  ASSERT_FALSE(cerr) << cerr.Text();
  conn_ = conn;
  ctx_ = orm::New(conn_);
  auto [raw, rerr] = mongo::Session::Open(host_);
  ASSERT_FALSE(rerr) << rerr.Text();
  raw_ = std::move(raw);
}

void StoreTest::TearDown() {
  ctx_.reset();
  if (conn_) conn_->Close();
  raw_.Close();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

mongo::Document IdFilter(const toolkit::Value& id) {
  bson_t filter = BSON_INITIALIZER;
  if (id.GetSpecial() == toolkit::Special::ObjectId) {
    bson_oid_t oid;
    bson_oid_init_from_data(&oid, id.AsObjectId().Bytes().data());
    bson_append_oid(&filter, "_id", 3, &oid);
  } else if (id.IsString()) {
    bson_append_utf8(&filter, "_id", 3, id.Str().data(), static_cast<int>(id.Str().size()));
  } else {
    bson_append_int64(&filter, "_id", 3, id.Int());
  }
  mongo::Document f = mongo::Document::FromBson(&filter);
  bson_destroy(&filter);
  return f;
}

mongo::Document StoreTest::Raw(const std::string& table, const toolkit::Value& id) {
  auto [doc, err] = C(table).FindOne(IdFilter(id));
  EXPECT_FALSE(err) << err.Text();
  return doc ? *doc : mongo::Document();
}

std::vector<std::string> DocKeys(const mongo::Document& d, const std::string& path) {
  mongo::Document doc = d;
  if (!path.empty()) {
    auto sub = d.GetDocument(path);
    if (!sub) return {};
    doc = *sub;
  }
  std::vector<std::string> keys;
  bson_iter_t it;
  if (bson_iter_init(&it, doc.Bson()))
    while (bson_iter_next(&it)) keys.emplace_back(bson_iter_key(&it));
  return keys;
}

bson_type_t DocType(const mongo::Document& d, const std::string& path) {
  bson_iter_t it, found;
  if (!bson_iter_init(&it, d.Bson()) || !bson_iter_find_descendant(&it, path.c_str(), &found)) return BSON_TYPE_EOD;
  return bson_iter_type(&found);
}

}  // namespace model_store_test
