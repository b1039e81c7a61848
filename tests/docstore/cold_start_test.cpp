// A store just opened answers finds and writes by _id and by an index's equality from disk, reading
// only the documents they name; other reads take the whole collection in. Files from before the keys
// were kept on disk gain them when first read in, and keep answering alike.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "shell_values.h"
#include "temp_store.h"

namespace docstore {
namespace {

std::string ColdBson(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return EncodeDocument(shell::V(text));
}

class ColdStartTest : public TempStoreTest {
 protected:
  void Reopen() {
    store_.reset();
    auto [s, err] = Store::Open(dir_ + "/data");
    ASSERT_FALSE(err) << err.Text();
    store_ = s;
  }
  std::string Ids(const std::string& filter) {
    std::string f = ColdBson(filter);
    FindRequest req;
    req.filter = f;
    auto [docs, err] = store_->Find("app", "c", req);
    if (err) return "error: " + err.Text();
    std::string out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out += (out.empty() ? "" : " ") + shell::Typed(v.Get("_id"));
    }
    return out;
  }
  Error Insert(const std::string& doc) {
    std::string b = ColdBson(doc);
    std::vector<std::string_view> views{b};
    return store_->Insert("app", "c", views, true, nullptr);
  }
  // Runs statements on the database file while the store is closed.
  void Sql(const std::string& statements) {
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
  }
  std::set<std::string> Tables() {
    store_.reset();
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
    std::set<std::string> out;
    while (sqlite3_step(st) == SQLITE_ROW) out.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
};

// A document damaged on disk is only met by what reads it: finds and writes by _id and by the index's
// equality after a start read only what they name, and go on working; a scan reports the damage.
TEST_F(ColdStartTest, FindsAndWritesByKeyReadOnlyTheDocumentsTheyName) {
  IndexDefinition definition;
  definition.keys = ColdBson("{code: 1}");
  definition.unique = true;
  ASSERT_FALSE(store_->CreateIndex("app", "c", definition));
  for (int i = 1; i <= 5; ++i) ASSERT_FALSE(Insert("{_id: " + std::to_string(i) + ", code: 'K" + std::to_string(i) + "', n: 0}"));
  // Document 3's bytes are no BSON any more.
  Sql("UPDATE c1 SET doc = x'0500000001' WHERE seq = 3");
  Reopen();
  EXPECT_EQ(Ids("{_id: 2}"), "2");
  EXPECT_EQ(Ids("{_id: {$in: [5, 1, 9]}}"), "1 5");
  EXPECT_EQ(Ids("{code: 'K4', n: 0}"), "4");
  EXPECT_EQ(Ids("{code: {$in: ['K1', 'K2']}}"), "1 2");
  auto [n, cerr] = store_->Count("app", "c", ColdBson("{code: 'K5'}"));
  EXPECT_FALSE(cerr);
  EXPECT_EQ(n, 1);
  WriteResult r;
  ASSERT_FALSE(store_->Update("app", "c", ColdBson("{_id: 2}"), ColdBson("{$set: {n: 7}}"), false, false, &r));
  EXPECT_EQ(r.modified, 1);
  ASSERT_FALSE(store_->Update("app", "c", ColdBson("{_id: 8}"), ColdBson("{$set: {code: 'K8'}}"), false, true, &r));
  EXPECT_FALSE(r.upserted_id.empty());
  ASSERT_FALSE(Insert("{_id: 6, code: 'K6'}"));
  // An _id or a unique key already stored is refused on disk as in memory, and nothing is written.
  Error dup = Insert("{_id: 1, code: 'K9'}");
  EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  dup = Insert("{_id: 9, code: 'K4'}");
  EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  EXPECT_NE(dup.Text().find("code_1"), std::string::npos) << dup.Text();
  ASSERT_FALSE(store_->Delete("app", "c", ColdBson("{code: 'K5'}"), false, &r));
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(Ids("{_id: {$in: [2, 5, 6, 8, 9]}}"), "2 8 6");
  EXPECT_EQ(Ids("{code: 'K2', n: 7}"), "2");
  // A scan reads every document.
  EXPECT_NE(Ids("{n: 0}").find("damaged document"), std::string::npos);

  // With document 3 mended, the whole collection read in holds every write made on disk alone.
  Sql("UPDATE c1 SET doc = x'" + [] {
    std::string b = ColdBson("{_id: 3, code: 'K3', n: 0}"), hex;
    for (unsigned char ch : b) {
      static const char* digits = "0123456789abcdef";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    return hex;
  }() + "' WHERE seq = 3");
  Reopen();
  EXPECT_EQ(Ids("{n: {$gte: 0}}"), "1 2 3 4");
  EXPECT_EQ(Ids("{code: {$gte: 'K'}}"), "1 2 3 4 8 6");
  EXPECT_EQ(Insert("{_id: 10, code: 'K8'}").Code(), kDuplicateKey);
}

// Key tables that lost rows outside the store are written anew from the documents when the collection
// is next read in, and answer from disk again after that.
TEST_F(ColdStartTest, KeyTablesThatLostRowsAreWrittenAnewWhenReadIn) {
  IndexDefinition definition;
  definition.keys = ColdBson("{code: 1}");
  ASSERT_FALSE(store_->CreateIndex("app", "c", definition));
  for (int i = 1; i <= 4; ++i) ASSERT_FALSE(Insert("{_id: " + std::to_string(i) + ", code: 'K" + std::to_string(i) + "'}"));
  Sql("DELETE FROM k1 WHERE seq = 2; DELETE FROM y1 WHERE seq = 3;");
  Reopen();
  EXPECT_EQ(Ids("{code: {$gte: ''}}"), "1 2 3 4");  // read in: the documents count
  Reopen();
  EXPECT_EQ(Ids("{_id: 2}"), "2");
  EXPECT_EQ(Ids("{code: 'K3'}"), "3");
  EXPECT_EQ(Insert("{_id: 2}").Code(), kDuplicateKey);
}

// A file whose collection has no _id table and whose index has rows by seq (the form before keys
// were kept on disk) answers as before, gains both when first read in, and keeps knowing that a
// document holds two values in the indexed field (so that a range's two bounds are not joined).
TEST_F(ColdStartTest, OlderFilesGainTheirKeysOnDisk) {
  store_.reset();
  std::filesystem::create_directories(dir_ + "/data");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE docstore_collections(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL);"
                         "CREATE TABLE docstore_indexes(id INTEGER PRIMARY KEY AUTOINCREMENT, coll INTEGER NOT NULL, "
                         "name TEXT NOT NULL, definition BLOB NOT NULL, UNIQUE(coll, name));"
                         "INSERT INTO docstore_collections(name) VALUES('c');"
                         "CREATE TABLE c1(seq INTEGER PRIMARY KEY, doc BLOB NOT NULL);"
                         "CREATE TABLE x1(seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(seq, k)) WITHOUT ROWID;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto blob = [&](const char* sql, int64_t n, const std::string& a, const std::string& b = "") {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_int64(st, 1, n);
    sqlite3_bind_blob(st, 2, a.data(), int(a.size()), SQLITE_TRANSIENT);
    if (!b.empty()) sqlite3_bind_blob(st, 3, b.data(), int(b.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  };
  blob("INSERT INTO docstore_indexes(coll, name, definition) VALUES(?, 'a_1', ?)", 1,
       ColdBson("{key: {a: 1}, unique: false}"));
  const char* docs[] = {"{_id: 1, a: 1}", "{_id: 2, a: [1, 5]}", "{_id: 3, a: 7}"};
  const std::vector<std::vector<const char*>> keys = {{"{'0': 1}"}, {"{'0': 1}", "{'0': 5}"}, {"{'0': 7}"}};
  for (int i = 0; i < 3; ++i) {
    blob("INSERT INTO c1(seq, doc) VALUES(?, ?)", i + 1, ColdBson(docs[i]));
    for (const char* k : keys[size_t(i)]) blob("INSERT INTO x1(seq, k) VALUES(?, ?)", i + 1, ColdBson(k));
  }
  sqlite3_close(db);

  Reopen();
  EXPECT_EQ(Ids("{_id: 3}"), "3");  // read in first, as before
  EXPECT_EQ(Ids("{a: {$gt: 1, $lt: 5}}"), "2");
  std::set<std::string> tables = Tables();
  EXPECT_TRUE(tables.count("k1") && tables.count("y1") && !tables.count("x1")) << tables.size();
  Reopen();
  EXPECT_EQ(Ids("{a: 1}"), "1 2");  // from disk
  ASSERT_FALSE(Insert("{_id: 4, a: 3}"));
  EXPECT_EQ(Insert("{_id: 2, a: 0}").Code(), kDuplicateKey);
  Reopen();
  EXPECT_EQ(Ids("{a: {$gt: 1, $lt: 5}}"), "2 4");  // read in, the range bounded on one side
  EXPECT_EQ(Ids("{a: {$gte: 3, $lte: 7}}"), "2 3 4");
}

}  // namespace
}  // namespace docstore
