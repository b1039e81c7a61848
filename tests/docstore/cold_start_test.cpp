// A store just opened answers finds and writes by _id and by an index's equality from disk, reading
// only the documents they name; other reads take the whole collection in. Files from before the keys
// were kept on disk gain them when first read in, and keep answering alike.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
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

// A collection made by inserts is not held in memory either: while the store is open, a document
// damaged in the file is met by the first read that needs it (a scan), not by a read by _id, and inserts
// go on beside it.
TEST_F(ColdStartTest, CollectionsMadeByInsertsStayOnDiskUntilReadIn) {
  for (int i = 1; i <= 3; ++i) ASSERT_FALSE(Insert("{_id: " + std::to_string(i) + ", n: 0}"));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  EXPECT_EQ(sqlite3_exec(db, "UPDATE c1 SET doc = x'0500000001' WHERE seq = 2", nullptr, nullptr, &msg), SQLITE_OK)
      << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
  ASSERT_FALSE(Insert("{_id: 4, n: 0}"));
  EXPECT_EQ(Insert("{_id: 3}").Code(), kDuplicateKey);
  // A batch refuses the _ids stored on disk and those it repeats, ordered up to the first, unordered
  // each; the rest is written.
  std::vector<std::string> batch;
  for (const char* d : {"{_id: 5, n: 0}", "{_id: 1, n: 1}", "{_id: 6, n: 0}", "{_id: 5, n: 1}", "{_id: 7, n: 0}"})
    batch.push_back(ColdBson(d));
  const std::vector<std::string_view> views(batch.begin(), batch.end());
  WriteResult ordered, unordered;
  EXPECT_EQ(store_->Insert("app", "c", views, true, &ordered).Code(), kDuplicateKey);
  EXPECT_EQ(ordered.inserted, 1);
  EXPECT_FALSE(store_->Delete("app", "c", ColdBson("{_id: 5}"), false, nullptr));
  EXPECT_EQ(store_->Insert("app", "c", views, false, &unordered).Code(), kDuplicateKey);
  EXPECT_EQ(unordered.inserted, 3);
  EXPECT_EQ(Ids("{_id: {$in: [1, 3, 4, 5, 6, 7]}}"), "1 3 4 5 6 7");
  EXPECT_NE(Ids("{n: 0}").find("damaged document"), std::string::npos);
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

// A file whose index rows hold their keys (the form before index rows left their keys to the documents):
// it answers from disk by those rows, refuses a repeated unique key found through them (an empty array's
// key, undefined, is no null), takes new rows beside them, and once read in answers from the documents'
// keys, the table read as it is (no row written anew).
TEST_F(ColdStartTest, IndexRowsThatHoldTheirKeysAreStillRead) {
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
                         "CREATE TABLE k1(k BLOB PRIMARY KEY, seq INTEGER NOT NULL) WITHOUT ROWID;"
                         "CREATE TABLE y1(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID;"
                         "CREATE TABLE y2(h BLOB NOT NULL, seq INTEGER NOT NULL, k BLOB NOT NULL, PRIMARY KEY(h, seq, k)) WITHOUT ROWID;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  auto row = [&](const std::string& sql, const std::vector<std::string>& blobs, int64_t seq) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    int at = 1;
    for (const std::string& b : blobs) sqlite3_bind_blob(st, at++, b.data(), int(b.size()), SQLITE_TRANSIENT);
    if (seq) sqlite3_bind_int64(st, at, seq);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sql;
    sqlite3_finalize(st);
  };
  row("INSERT INTO docstore_indexes(coll, name, definition) VALUES(1, 'code_1', ?)", {ColdBson("{key: {code: 1}, unique: true}")}, 0);
  row("INSERT INTO docstore_indexes(coll, name, definition) VALUES(1, 'tags_1', ?)",
      {ColdBson("{key: {tags: 1}, unique: false, multikey: true}")}, 0);
  // Each document with its keys in the two indexes, as they were stored: the key document {'0': value}.
  struct Old {
    const char* doc;
    std::vector<const char*> codes, tags;
  };
  const std::vector<Old> old = {{"{_id: 1, code: 'K1', tags: ['a', 'b']}", {"'K1'"}, {"'a'", "'b'"}},
                                {"{_id: 2, code: [], tags: 'c'}", {"undefined"}, {"'c'"}},
                                {"{_id: 3, code: 'K3', tags: 'a'}", {"'K3'"}, {"'a'"}}};
  const Value missing = Value::Doc({{"$missing", Value::Bool(true)}});
  for (size_t i = 0; i < old.size(); ++i) {
    const int64_t seq = int64_t(i + 1);
    std::string text = old[i].doc;
    std::replace(text.begin(), text.end(), '\'', '"');
    const Value d = shell::V(text);
    row("INSERT INTO c1(doc, seq) VALUES(?, ?)", {EncodeDocument(d)}, seq);
    row("INSERT INTO k1(k, seq) VALUES(?, ?)", {IndexKey(d.Get("_id"))}, seq);
    for (auto [table, keys] : {std::pair{"y1", &old[i].codes}, std::pair{"y2", &old[i].tags}})
      for (const char* k : *keys) {
        std::string t = k;
        std::replace(t.begin(), t.end(), '\'', '"');
        Value v = t == "undefined" ? [] { Value u; u.type = Type::kUndefined; return u; }() : shell::V(t);
        std::string key;
        EncodeNumbered({v}, missing, &key);
        row(std::string("INSERT INTO ") + table + "(h, k, seq) VALUES(?, ?, ?)", {IndexKey(v), key}, seq);
      }
  }
  sqlite3_close(db);

  Reopen();
  EXPECT_EQ(Ids("{code: 'K1'}"), "1");  // from disk, by the old rows
  EXPECT_EQ(Ids("{tags: 'a'}"), "1 3");
  Error dup = Insert("{_id: 9, code: 'K3'}");
  EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  EXPECT_NE(dup.Text().find("code_1"), std::string::npos) << dup.Text();
  ASSERT_FALSE(Insert("{_id: 4, code: null, tags: 'a'}"));  // null is no undefined
  ASSERT_FALSE(Insert("{_id: 5, code: 'K5', tags: ['b', 'd']}"));
  EXPECT_EQ(Ids("{tags: 'b'}"), "1 5");
  EXPECT_EQ(Ids("{code: 'K5'}"), "5");

  Reopen();
  EXPECT_EQ(Ids("{tags: {$gte: 'b'}}"), "1 2 5");  // read in: the entries are the documents' keys
  EXPECT_EQ(Ids("{tags: {$gt: 'a', $lt: 'c'}}"), "1 5");
  EXPECT_EQ(Ids("{code: null}"), "4");
  EXPECT_EQ(Insert("{_id: 6, code: 'K1'}").Code(), kDuplicateKey);
  EXPECT_EQ(Insert("{_id: 7, code: null}").Code(), kDuplicateKey);
  {
    std::string sort = ColdBson("{code: 1}");
    FindRequest req;
    req.sort = sort;
    auto [docs, err] = store_->Find("app", "c", req);
    ASSERT_FALSE(err) << err.Text();
    std::string ids;
    for (const auto& d : docs) {
      Value v;
      ASSERT_FALSE(DecodeDocument(*d, &v));
      ids += (ids.empty() ? "" : " ") + shell::Typed(v.Get("_id"));
    }
    EXPECT_EQ(ids, "2 4 1 3 5");  // undefined (an empty array) before null, then the strings
  }
  EXPECT_TRUE(Tables().count("y1"));

  Reopen();
  EXPECT_EQ(Ids("{code: 'K3'}"), "3");  // from disk again: the old rows and the new ones
  EXPECT_EQ(Ids("{code: 'K5'}"), "5");
  EXPECT_EQ(Insert("{_id: 8, code: 'K5'}").Code(), kDuplicateKey);
  EXPECT_EQ(Insert("{_id: 8, code: 'K3'}").Code(), kDuplicateKey);
  ASSERT_FALSE(Insert("{_id: 8, code: 'K8', tags: 'a'}"));
  EXPECT_EQ(Ids("{tags: 'a'}"), "1 3 4 8");
}

}  // namespace
}  // namespace docstore
