// Secondary indexes of the store: their list and names, unique keys and what breaks them, arrays
// in compound keys, files made before indexes existed, and kill -9 during indexed writes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "docstore/store.h"
#include "docstore/value.h"
#include "shell_values.h"

namespace docstore {
namespace {

using shell::Typed;
using shell::V;

// The BSON of a shell text, where 'single quotes' stand for double ones.
std::string B(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return EncodeDocument(V(text));
}

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pxq-docstore-ix-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::shared_ptr<Store> Open() {
    auto [s, err] = Store::Open(dir_ + "/data");
    EXPECT_FALSE(err) << err.Text();
    return s;
  }
  static Error Create(Store& s, const std::string& keys, bool unique = false, const std::string& name = "") {
    IndexDefinition definition;
    definition.keys = B(keys);
    definition.unique = unique;
    definition.name = name;
    return s.CreateIndex("app", "c", definition);
  }
  static std::vector<std::string> List(Store& s) {
    auto [list, err] = s.ListIndexes("app", "c");
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> out;
    for (const std::string& b : list) {
      Value v;
      EXPECT_FALSE(DecodeDocument(b, &v));
      out.push_back(Typed(v));
    }
    return out;
  }
  // The _ids a find answers, in order.
  static std::string Found(Store& s, const std::string& filter, const std::string& sort = "{}", int64_t limit = 0) {
    std::string f = B(filter), so = B(sort);
    FindRequest req;
    req.filter = f;
    req.sort = so;
    req.limit = limit;
    auto [docs, err] = s.Find("app", "c", req);
    if (err) return "error: " + err.Text();
    std::string out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out += (out.empty() ? "" : " ") + Typed(v.Get("_id"));
    }
    return out;
  }
  static Error Insert(Store& s, const std::vector<std::string>& docs, bool ordered = true, WriteResult* r = nullptr) {
    std::vector<std::string> bytes;
    for (const auto& d : docs) bytes.push_back(B(d));
    std::vector<std::string_view> views(bytes.begin(), bytes.end());
    return s.Insert("app", "c", views, ordered, r);
  }
  std::string dir_;
};

TEST_F(IndexTest, ListsCreatesOnceAndDrops) {
  auto s = Open();
  ASSERT_FALSE(Insert(*s, {"{_id: 1, a: 1, b: 'x'}"}));
  ASSERT_FALSE(Create(*s, "{a: 1, b: -1}"));
  ASSERT_FALSE(Create(*s, "{'o.code': 1}", true, "by_code"));
  ASSERT_FALSE(Create(*s, "{a: 1, b: -1}"));  // the same again: nothing to do
  ASSERT_FALSE(Create(*s, "{_id: 1}"));
  std::vector<std::string> want = {"{v: 2, key: {_id: 1}, name: \"_id_\"}", "{v: 2, key: {a: 1, b: -1}, name: \"a_1_b_-1\"}",
                                   "{v: 2, key: {o.code: 1}, name: \"by_code\", unique: true}"};
  EXPECT_EQ(List(*s), want);

  Error e = Create(*s, "{a: 1}", false, "by_code");
  EXPECT_EQ(e.Code(), kIndexOptionsConflict) << e.Text();
  e = Create(*s, "{a: 1, b: -1}", false, "other");
  EXPECT_EQ(e.Code(), kIndexOptionsConflict);
  EXPECT_NE(e.Text().find("a_1_b_-1"), std::string::npos) << e.Text();
  EXPECT_EQ(Create(*s, "{a: 'text'}").Text(), "index type 'text' is not supported by this store");
  EXPECT_EQ(Create(*s, "{a: 0}").Code(), kCannotCreateIndex);
  EXPECT_EQ(Create(*s, "{}").Code(), kCannotCreateIndex);
  EXPECT_EQ(List(*s).size(), 3u);

  s.reset();
  s = Open();
  EXPECT_EQ(List(*s), want);
  EXPECT_EQ(s->DropIndex("app", "c", "nope").Code(), kIndexNotFound);
  EXPECT_EQ(s->DropIndex("app", "c", "_id_").Code(), kInvalidOptions);
  ASSERT_FALSE(s->DropIndex("app", "c", "a_1_b_-1"));
  EXPECT_EQ(List(*s), std::vector<std::string>({want[0], want[2]}));
  ASSERT_FALSE(s->DropIndex("app", "c", "*"));
  EXPECT_EQ(List(*s), std::vector<std::string>({want[0]}));
  EXPECT_EQ(Found(*s, "{a: 1}"), "1");

  // A dropped collection takes its indexes along.
  ASSERT_FALSE(Create(*s, "{a: 1}"));
  ASSERT_FALSE(s->DropCollection("app", "c"));
  auto [none, nerr] = s->ListIndexes("app", "c");
  EXPECT_FALSE(nerr);
  EXPECT_TRUE(none.empty());
  ASSERT_FALSE(Insert(*s, {"{_id: 2, a: 1}"}));
  EXPECT_EQ(List(*s).size(), 1u);
  EXPECT_EQ(Found(*s, "{a: 1}"), "2");
}

TEST_F(IndexTest, UniqueKeysRefuseRepeatsAndLoseNothing) {
  auto s = Open();
  ASSERT_FALSE(Create(*s, "{code: 1}", true));
  ASSERT_FALSE(Insert(*s, {"{_id: 1, code: 'A'}", "{_id: 2, code: 'B', tags: ['x', 'x']}"}));

  // Ordered: the documents before the repeat go in; unordered: all but the repeat.
  WriteResult r;
  Error e = Insert(*s, {"{_id: 3, code: 'C'}", "{_id: 4, code: 'A'}", "{_id: 5, code: 'E'}"}, true, &r);
  EXPECT_EQ(e.Code(), kDuplicateKey);
  EXPECT_EQ(e.Text(), "E11000 duplicate key error collection: app.c index: code_1 dup key: { code: \"A\" }");
  EXPECT_EQ(r.inserted, 1);
  WriteResult r2;
  EXPECT_EQ(Insert(*s, {"{_id: 6, code: 'C'}", "{_id: 7, code: 'G'}", "{_id: 8, code: 'G'}"}, false, &r2).Code(), kDuplicateKey);
  EXPECT_EQ(r2.inserted, 1);
  EXPECT_EQ(Found(*s, "{}"), "1 2 3 7");
  // Numbers are one key whatever their width.
  EXPECT_EQ(Insert(*s, {"{_id: 9, code: 5}", "{_id: 10, code: 5.0}"}).Code(), kDuplicateKey);

  // An update into a taken key changes nothing; a swap through a free one works.
  EXPECT_EQ(s->Update("app", "c", B("{_id: 2}"), B("{$set: {code: 'A'}}"), false, false, nullptr).Code(), kDuplicateKey);
  EXPECT_EQ(s->Update("app", "c", B("{}"), B("{$set: {code: 'Z'}}"), true, false, nullptr).Code(), kDuplicateKey);
  EXPECT_EQ(Found(*s, "{code: 'Z'}"), "");
  EXPECT_EQ(Found(*s, "{code: 'B'}"), "2");
  ASSERT_FALSE(s->Update("app", "c", B("{_id: 1}"), B("{$set: {code: 'Q'}}"), false, false, nullptr));
  ASSERT_FALSE(s->Update("app", "c", B("{_id: 2}"), B("{$set: {code: 'A'}}"), false, false, nullptr));
  EXPECT_EQ(Found(*s, "{code: 'A'}"), "2");
  EXPECT_EQ(Found(*s, "{code: 'Q'}"), "1");
  // A document may keep its own key; a deleted one frees it.
  ASSERT_FALSE(s->Replace("app", "c", B("{_id: 2}"), B("{code: 'A', n: 1}"), false, nullptr));
  ASSERT_FALSE(s->Delete("app", "c", B("{_id: 2}"), false, nullptr));
  ASSERT_FALSE(Insert(*s, {"{_id: 11, code: 'A'}"}));
  // Two documents without the field both key null.
  ASSERT_FALSE(Insert(*s, {"{_id: 12}"}));
  EXPECT_EQ(Insert(*s, {"{_id: 13, other: 1}"}).Text(),
            "E11000 duplicate key error collection: app.c index: code_1 dup key: { code: null }");

  // A unique index over documents that already repeat a key is not made.
  ASSERT_FALSE(Insert(*s, {"{_id: 14, code: 'M', k: 1}", "{_id: 15, code: 'N', k: 1.0}"}));
  EXPECT_EQ(Create(*s, "{k: 1}", true).Code(), kDuplicateKey);
  EXPECT_EQ(List(*s).size(), 2u);
  s.reset();
  s = Open();
  EXPECT_EQ(Found(*s, "{code: {$in: ['A', 'Q', 'C', 'G']}}"), "1 3 7 11");
  EXPECT_EQ(Insert(*s, {"{_id: 16, code: 'G'}"}).Code(), kDuplicateKey);
}

TEST_F(IndexTest, CompoundKeysTakeOneArrayField) {
  auto s = Open();
  ASSERT_FALSE(Create(*s, "{a: 1, b: 1}"));
  ASSERT_FALSE(Insert(*s, {"{_id: 1, a: [1, 2], b: 3}", "{_id: 2, a: 1, b: [3, 4]}"}));
  Error e = Insert(*s, {"{_id: 3, a: [1], b: [2]}"});
  EXPECT_EQ(e.Code(), 171);
  EXPECT_EQ(e.Text(), "cannot index parallel arrays [a] [b]");
  EXPECT_EQ(s->Update("app", "c", B("{_id: 1}"), B("{$set: {b: [1]}}"), false, false, nullptr).Code(), 171);
  EXPECT_EQ(Found(*s, "{a: 1}"), "1 2");
  EXPECT_EQ(Found(*s, "{b: 3}", "{a: -1}", 1), "1");
}

// Fields under one array make one compound key per element of it: the index is made over elements
// that hold neither field, a find on both fields finds documents whose elements hold them apart, and a
// find under $elemMatch only those with one element holding both; a unique key is unique per element.
// Fields that reach two different arrays are still refused.
TEST_F(IndexTest, CompoundKeysOverFieldsOfOneArray) {
  auto s = Open();
  ASSERT_FALSE(Insert(*s, {"{_id: 1, ms: [{}, {}]}"}));
  ASSERT_FALSE(Create(*s, "{'ms.c': 1, 'ms.s': 1}"));
  ASSERT_FALSE(Insert(*s, {"{_id: 2, ms: [{c: 'IN', s: 'Done'}]}", "{_id: 3, ms: [{c: 'IN', s: 'Open'}, {c: 'OUT', s: 'Done'}]}",
                           "{_id: 4, ms: {c: 'IN', s: 'Done'}}", "{_id: 5, ms: [{c: ['IN', 'X'], s: 'Done'}, 7]}",
                           "{_id: 6, ms: [{c: 'IN'}, {s: 'Done'}]}", "{_id: 7, ms: []}"}));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(Found(*s, "{'ms.c': 'IN', 'ms.s': 'Done'}"), "2 3 4 5 6");
    EXPECT_EQ(Found(*s, "{ms: {$elemMatch: {c: 'IN', s: 'Done'}}}"), "2 5");
    EXPECT_EQ(Found(*s, "{'ms.c': {$in: ['OUT', 'X']}, 'ms.s': {$in: ['Done']}}"), "3 5");
    EXPECT_EQ(Found(*s, "{'ms.s': 'Done', 'ms.c': {$gte: 'IN'}}"), "2 3 4 5 6");
    EXPECT_EQ(Found(*s, "{'ms.c': null}"), "1 6 7");
    EXPECT_EQ(Found(*s, "{'ms.s': {$exists: true}}", "{'ms.c': -1}"), "5 3 2 4 6");
    EXPECT_EQ(Found(*s, "{}", "{'ms.c': 1}", 3), "1 6 7");
    s.reset();
    s = Open();
  }
  EXPECT_EQ(Insert(*s, {"{_id: 8, ms: [{c: [1, 2], s: [3, 4]}]}"}).Text(), "cannot index parallel arrays [ms.c] [ms.s]");
  EXPECT_EQ(Insert(*s, {"{_id: 9, ms: [{c: [1, 2], s: 3}, {c: 4, s: [5, 6]}]}"}).Code(), kOk);
  EXPECT_EQ(Found(*s, "{'ms.c': 2, 'ms.s': 5}"), "9");

  ASSERT_FALSE(Create(*s, "{'ps.c': 1, x: 1}"));
  EXPECT_EQ(Insert(*s, {"{_id: 13, ps: [{c: 1}], x: [5]}"}).Text(), "cannot index parallel arrays [ps.c] [x]");
  EXPECT_EQ(Insert(*s, {"{_id: 14, ps: [{c: 1}, {c: 2}], x: 5}"}).Code(), kOk);

  // A whole-array field beside a longer path: an element the longer path passes by adds no value of
  // its own to it, so a sort read off the index meets each document at its sort key.
  ASSERT_FALSE(Create(*s, "{'qs.s': 1, qs: -1}"));
  ASSERT_FALSE(Insert(*s, {"{_id: 20, qs: [5, {s: 1}]}", "{_id: 21, qs: [{s: null}]}", "{_id: 22, qs: [{s: 0.5}, 'x']}"}));
  EXPECT_EQ(Found(*s, "{qs: {$exists: true}}", "{'qs.s': 1}", 2), "21 22");
  EXPECT_EQ(Found(*s, "{qs: 5}"), "20");
}

TEST_F(IndexTest, UniqueKeysOverFieldsOfOneArrayAreUniquePerElement) {
  auto s = Open();
  ASSERT_FALSE(Create(*s, "{'rs.c': 1, 'rs.s': 1}", true));
  ASSERT_FALSE(Insert(*s, {"{_id: 10, rs: [{c: 1, s: 2}, {c: 3, s: 4}]}", "{_id: 11, rs: [{c: 1, s: 4}]}"}));
  EXPECT_EQ(Insert(*s, {"{_id: 12, rs: [{c: 5, s: 5}, {c: 3, s: 4.0}]}"}).Text(),
            "E11000 duplicate key error collection: app.c index: rs.c_1_rs.s_1 dup key: { rs.c: 3, rs.s: 4.0 }");
  EXPECT_EQ(s->Update("app", "c", B("{_id: 11}"), B("{$push: {rs: {c: 3, s: 2}}}"), false, false, nullptr).Code(), kOk);
  EXPECT_EQ(Found(*s, "{rs: {$elemMatch: {c: 3, s: 2}}}"), "11");
}

// A compound key looked up by both of its fields finds what a scan finds: numbers of other widths that
// equal the value, a value among a list's elements (in either field), and never a missing field, a list
// nested in a list, or a value of another kind.
TEST_F(IndexTest, CompoundKeysAreLookedUpByBothFields) {
  auto s = Open();
  ASSERT_FALSE(Insert(*s, {"{_id: 1, m: 'A', p: 1}", "{_id: 2, m: 'A', p: 1.0}", "{_id: 3, m: 'A', p: 1L}",
                           "{_id: 4, m: 'A', p: [0, 1]}", "{_id: 5, m: 'A', p: 2}", "{_id: 6, m: 'B', p: 1}",
                           "{_id: 7, m: ['A', 'C'], p: 1}", "{_id: 8, m: 'A'}", "{_id: 9, m: 'A', p: [[1]]}",
                           "{_id: 10, m: 'C', p: '1'}", "{_id: 11, m: 'C', p: 2, q: 1}"}));
  const char* filters[] = {"{m: {$in: ['A', 'C']}, p: 1}", "{$and: [{p: {$in: [2, 1]}}, {m: 'A'}]}",
                           "{m: 'C', p: {$in: [1, 2]}, q: {$ne: 1}}", "{m: 'A', p: {$gt: 0}}",
                           "{$and: [{m: 'A'}, {p: 1}, {p: {$in: [1, 2]}}]}", "{m: 'B', p: 2}"};
  std::vector<std::string> scanned;
  for (const char* f : filters) scanned.push_back(Found(*s, f, "{_id: 1}"));
  EXPECT_EQ(scanned[0], "1 2 3 4 7");
  ASSERT_FALSE(Create(*s, "{m: 1, p: -1}"));
  for (size_t k = 0; k < std::size(filters); ++k) EXPECT_EQ(Found(*s, filters[k], "{_id: 1}"), scanned[k]) << filters[k];
  // Kept up by writes: a document moved to another key is found at its new one only.
  ASSERT_FALSE(s->Update("app", "c", B("{_id: 5}"), B("{$set: {p: 1}}"), false, false, nullptr));
  ASSERT_FALSE(s->Update("app", "c", B("{_id: 1}"), B("{$set: {p: 3}}"), false, false, nullptr));
  EXPECT_EQ(Found(*s, filters[0], "{_id: 1}"), "2 3 4 5 7");
  EXPECT_EQ(Found(*s, "{m: 'A', p: 3}"), "1");
}

// A file written before indexes existed (its catalog holds collections only) opens with every
// document and takes indexes.
TEST_F(IndexTest, OpensFilesFromBeforeIndexes) {
  std::filesystem::create_directories(dir_ + "/data");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE docstore_collections(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT UNIQUE NOT NULL);"
                         "INSERT INTO docstore_collections(name) VALUES('c');"
                         "CREATE TABLE c1(seq INTEGER PRIMARY KEY, doc BLOB NOT NULL);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_stmt* ins = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO c1(seq, doc) VALUES(?, ?)", -1, &ins, nullptr), SQLITE_OK);
  for (int i = 1; i <= 3; ++i) {
    std::string doc = B("{_id: " + std::to_string(i) + ", a: " + std::to_string(i % 2) + "}");
    sqlite3_bind_int64(ins, 1, i);
    sqlite3_bind_blob(ins, 2, doc.data(), int(doc.size()), SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_close(db);

  auto s = Open();
  auto [n, err] = s->Count("app", "c", "");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(List(*s).size(), 1u);
  ASSERT_FALSE(Create(*s, "{a: 1}"));
  ASSERT_FALSE(Insert(*s, {"{_id: 4, a: 1}"}));
  s.reset();
  s = Open();
  EXPECT_EQ(Found(*s, "{a: 1}"), "1 3 4");
  EXPECT_EQ(Found(*s, "{}", "{a: 1}", 2), "2 1");
}

// Updates that leave an index's keys as they were stored, and ones that change only how a key is
// stored (1 against 1.0): the index keeps answering with the new documents, and its table holds a row
// for each document's first values as they are now (the keys themselves are the documents'), also
// after a reopen.
TEST_F(IndexTest, UpdatesKeepIndexRowsInStepWithTheDocuments) {
  auto s = Open();
  ASSERT_FALSE(Create(*s, "{code: 1}"));
  ASSERT_FALSE(Create(*s, "{tags: 1}"));
  ASSERT_FALSE(Insert(*s, {"{_id: 1, code: 1, tags: ['a', 'b'], n: 0}", "{_id: 2, code: 2, tags: ['b'], n: 0}"}));
  auto update = [&](const std::string& filter, const std::string& u) {
    WriteResult r;
    std::string f = B(filter), b = B(u);
    Error e = s->Update("app", "c", f, b, true, false, &r);
    EXPECT_FALSE(e) << e.Text();
    return r.modified;
  };
  // The index answers with the updated documents, not the ones before.
  auto found_n = [&](const std::string& filter, const std::string& sort = "{}", int64_t limit = 0) {
    std::string f = B(filter), so = B(sort);
    FindRequest req;
    req.filter = f;
    req.sort = so;
    req.limit = limit;
    auto [docs, err] = s->Find("app", "c", req);
    EXPECT_FALSE(err) << err.Text();
    std::string out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out += (out.empty() ? "" : " ") + Typed(v.Get("_id")) + ":" + Typed(v.Get("n"));
    }
    return out;
  };
  EXPECT_EQ(update("{}", "{$set: {n: 5}}"), 2);
  EXPECT_EQ(found_n("{code: 1}"), "1:5");
  EXPECT_EQ(found_n("{tags: 'b'}"), "1:5 2:5");
  EXPECT_EQ(found_n("{}", "{code: -1}", 1), "2:5");
  EXPECT_EQ(update("{_id: 1}", "{$set: {code: 1.0, n: 6}}"), 1);  // equal key, stored as a double
  EXPECT_EQ(update("{_id: 2}", "{$set: {tags: ['c'], n: 7}}"), 1);
  EXPECT_EQ(found_n("{code: 1}"), "1:6");
  EXPECT_EQ(found_n("{tags: 'b'}"), "1:6");
  EXPECT_EQ(found_n("{tags: 'c'}"), "2:7");
  s.reset();

  // The tables as written (keyed by the first value, y<id>): the IndexKey of the value, seq (1 and 2 for the
  // two documents) and an empty k.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
  auto rows = [&](const std::string& index) {
    sqlite3_stmt* st = nullptr;
    std::string id_q = "SELECT id FROM docstore_indexes WHERE name = '" + index + "'";
    EXPECT_EQ(sqlite3_prepare_v2(db, id_q.c_str(), -1, &st, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string table = "y" + std::to_string(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    std::string out;
    std::string sel = "SELECT seq, h, length(k) FROM " + table + " ORDER BY seq, h";
    EXPECT_EQ(sqlite3_prepare_v2(db, sel.c_str(), -1, &st, nullptr), SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const char* p = static_cast<const char*>(sqlite3_column_blob(st, 1));
      out += (out.empty() ? "" : " ") + std::to_string(sqlite3_column_int64(st, 0)) + ":" +
             std::string(p ? p : "", size_t(sqlite3_column_bytes(st, 1)));
      EXPECT_EQ(sqlite3_column_int64(st, 2), 0);
    }
    sqlite3_finalize(st);
    return out;
  };
  // The rows of (seq, value) pairs, in the order of the query above.
  auto expected = [](std::vector<std::pair<int, std::string>> pairs) {
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : IndexKey(V(a.second)) < IndexKey(V(b.second));
    });
    std::string out;
    for (const auto& [seq, v] : pairs) out += (out.empty() ? "" : " ") + std::to_string(seq) + ":" + IndexKey(V(v));
    return out;
  };
  EXPECT_EQ(rows("code_1"), expected({{1, "1.0"}, {2, "2"}}));
  EXPECT_EQ(rows("tags_1"), expected({{1, "\"a\""}, {1, "\"b\""}, {2, "\"c\""}}));
  sqlite3_close(db);

  s = Open();
  EXPECT_EQ(found_n("{code: 1}"), "1:6");
  EXPECT_EQ(found_n("{tags: 'b'}"), "1:6");
  EXPECT_EQ(found_n("{}", "{code: 1}", 1), "1:6");
}

// An ordered bulk of updates: each sees the ones before it (by _id and by another filter), an update
// matching nothing is no failure, and the bulk stops at the first failure with the updates before it
// written, in the documents and in the index, also after a reopen.
TEST_F(IndexTest, BulkUpdatesRunInOrderAndStopAtTheFirstFailure) {
  auto s = Open();
  auto run = [&](const std::string& coll, std::vector<std::pair<std::string, std::string>> texts, size_t* done,
                 WriteResult* r = nullptr) {
    std::vector<std::string> bytes;
    for (const auto& [f, u] : texts) {
      bytes.push_back(B(f));
      bytes.push_back(B(u));
    }
    std::vector<UpdateOp> ops;
    for (size_t k = 0; k < bytes.size(); k += 2) ops.push_back({bytes[k], bytes[k + 1], false});
    return s->UpdateEach("app", coll, ops, r, done);
  };
  auto state = [&](const std::string& coll, const std::string& filter = "{}") {
    std::string f = B(filter);
    FindRequest req;
    req.filter = f;
    auto [docs, err] = s->Find("app", coll, req);
    EXPECT_FALSE(err) << err.Text();
    std::string out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      v.Remove("_id");
      out += (out.empty() ? "" : " ") + Typed(v);
    }
    return out;
  };
  auto docs = [](std::vector<std::string> texts) {
    std::string out;
    for (std::string t : texts) {
      std::replace(t.begin(), t.end(), '\'', '"');
      out += (out.empty() ? "" : " ") + Typed(V(t));
    }
    return out;
  };

  // Committed together (no unique index): later updates see the earlier ones by _id and by another
  // filter (through a non-unique index as well); an update that does not compile ends the bulk.
  ASSERT_FALSE(s->CreateIndex("app", "plain", IndexDefinition{"", B("{n: 1}"), false}));
  for (const char* d : {"{_id: 1, n: 0}", "{_id: 2, n: 0}"}) {
    const std::string b = B(d);
    ASSERT_FALSE(s->Insert("app", "plain", {b}, true, nullptr));
  }
  size_t done = 99;
  WriteResult r;
  Error e = run("plain",
                {{"{_id: 1}", "{$inc: {n: 1}}"},
                 {"{_id: 1}", "{$inc: {n: 1}}"},
                 {"{_id: 9}", "{$set: {n: 9}}"},  // matches nothing: no failure
                 {"{n: 2}", "{$set: {tag: 'x'}}"},
                 {"{_id: 2}", "{$set: {n: 5}}"},
                 {"{_id: 2}", "{$bogus: {n: 6}}"},
                 {"{_id: 2}", "{$set: {n: 7}}"}},
                &done, &r);
  EXPECT_TRUE(e);
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(r.matched, 4);
  EXPECT_EQ(r.modified, 4);
  EXPECT_EQ(state("plain"), docs({"{n: 2, tag: 'x'}", "{n: 5}"}));
  EXPECT_EQ(state("plain", "{n: 5}"), docs({"{n: 5}"}));
  EXPECT_EQ(state("plain", "{n: 0}"), "");

  // With a unique index each update is checked against the state the ones before it leave: the
  // key 'A' is free once the first update moved it, and the one that takes a used key fails.
  ASSERT_FALSE(Create(*s, "{code: 1}", true));
  ASSERT_FALSE(Insert(*s, {"{_id: 1, code: 'A'}", "{_id: 2, code: 'B'}", "{_id: 3, code: 'C'}"}));
  e = run("c",
          {{"{_id: 1}", "{$set: {code: 'D'}}"},
           {"{_id: 2}", "{$set: {code: 'A'}}"},
           {"{_id: 3}", "{$set: {code: 'D'}}"},
           {"{_id: 3}", "{$set: {n: 3}}"}},
          &done);
  EXPECT_EQ(e.Code(), kDuplicateKey) << e.Text();
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(state("c"), docs({"{code: 'D'}", "{code: 'A'}", "{code: 'C'}"}));
  e = run("c", {{"{_id: 3}", "{$set: {code: 'A'}}"}, {"{_id: 2}", "{$set: {code: 'E'}}"}}, &done);
  EXPECT_EQ(e.Code(), kDuplicateKey) << "taken when it runs, though free after the next one";
  EXPECT_EQ(done, 0u);

  // A missing collection: nothing to update, nothing created.
  const std::string f = B("{_id: 1}"), u = B("{$set: {n: 1}}");
  ASSERT_FALSE(s->UpdateEach("app", "other", {{f, u, false}}, nullptr, &done));
  EXPECT_EQ(done, 1u);
  auto [names, nerr] = s->ListCollections("app");
  EXPECT_EQ(names.size(), 2u);

  s.reset();
  s = Open();
  EXPECT_EQ(state("plain"), docs({"{n: 2, tag: 'x'}", "{n: 5}"}));
  EXPECT_EQ(state("plain", "{n: 2}"), docs({"{n: 2, tag: 'x'}"}));
  EXPECT_EQ(state("c"), docs({"{code: 'D'}", "{code: 'A'}", "{code: 'C'}"}));
  EXPECT_EQ(state("c", "{code: 'A'}"), docs({"{code: 'A'}"}));
}

// A child makes indexed writes (inserts with a unique code, updates of an indexed tag, deletes)
// and reports each one acknowledged; it is killed after a random number of them, up to 20 times.
// After each kill every acknowledged insert is there, and every index answers as a scan does.
TEST_F(IndexTest, KillDuringIndexedWritesKeepsIndexesWhole) {
  {
    auto s = Open();
    ASSERT_FALSE(Create(*s, "{code: 1}", true));
    ASSERT_FALSE(Create(*s, "{tag: 1, _id: -1}"));
  }
  std::mt19937 rng(97);
  std::set<int32_t> acked_inserts, acked_deletes;
  int32_t next = 0;
  for (int round = 0; round < 20; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      auto [s, err] = Store::Open(dir_ + "/data");
      if (err) _exit(2);
      for (int32_t i = next;; ++i) {
        std::string doc = B("{_id: " + std::to_string(i) + ", code: 'K" + std::to_string(i) + "', tag: " + std::to_string(i % 7) +
                            ", pad: '" + std::string(size_t(50 + i % 300), 'p') + "'}");
        std::vector<std::string_view> one{doc};
        if (s->Insert("app", "c", one, true, nullptr)) _exit(3);
        int32_t op = i;
        if (write(fds[1], &op, sizeof op) != sizeof op) _exit(5);
        std::string f = B("{_id: " + std::to_string(i / 2) + "}");
        if (s->Update("app", "c", f, B("{$set: {tag: " + std::to_string((i * 3) % 11) + "}}"), false, false, nullptr)) _exit(4);
        if (i % 5 == 4) {
          if (s->Delete("app", "c", B("{_id: " + std::to_string(i - 3) + "}"), false, nullptr)) _exit(6);
          op = -(i - 3) - 1;
          if (write(fds[1], &op, sizeof op) != sizeof op) _exit(5);
        }
      }
    }
    close(fds[1]);
    int want = 1 + int(rng() % 25), got = 0;
    int32_t v;
    pollfd p{fds[0], POLLIN, 0};
    auto note = [&](int32_t op) {
      if (op >= 0) {
        acked_inserts.insert(op);
        next = std::max(next, op + 1);
      } else {
        acked_deletes.insert(-op - 1);
      }
    };
    while (got < want && poll(&p, 1, 60000) > 0 && read(fds[0], &v, sizeof v) == sizeof v) {
      note(v);
      ++got;
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (read(fds[0], &v, sizeof v) == sizeof v) note(v);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own with status " << status;

    auto s = Open();
    // Writes that went in without being acknowledged move the next id on.
    auto [all, err] = s->Find("app", "c", FindRequest{});
    ASSERT_FALSE(err) << err.Text();
    std::set<int32_t> present;
    for (const auto& d : all) {
      Value x;
      ASSERT_FALSE(DecodeDocument(*d, &x));
      present.insert(int32_t(x.Get("_id").i));
      next = std::max(next, int32_t(x.Get("_id").i) + 1);
      // Each document is found through each index.
      EXPECT_EQ(Found(*s, "{code: " + Typed(x.Get("code")) + "}"), Typed(x.Get("_id")));
    }
    for (int32_t id : acked_inserts) {
      // The delete of id follows the acknowledged insert of id + 3 and may have gone in unacknowledged.
      bool may_be_deleted = acked_deletes.count(id) || (id % 5 == 1 && acked_inserts.count(id + 3));
      if (!may_be_deleted) {
        ASSERT_TRUE(present.count(id)) << "acknowledged insert " << id << " lost in round " << round;
      }
    }
    for (int32_t id : acked_deletes) ASSERT_FALSE(present.count(id)) << "acknowledged delete " << id << " undone";
    for (int tag = 0; tag < 11; ++tag) {
      std::string by_scan = Found(*s, "{$or: [{tag: " + std::to_string(tag) + "}]}");
      EXPECT_EQ(Found(*s, "{tag: " + std::to_string(tag) + "}"), by_scan) << "round " << round;
      EXPECT_EQ(Found(*s, "{tag: {$gte: " + std::to_string(tag) + "}}"), Found(*s, "{$or: [{tag: {$gte: " + std::to_string(tag) + "}}]}"));
    }
    EXPECT_EQ(Found(*s, "{}", "{tag: -1, _id: 1}", 7), Found(*s, "{$or: [{}]}", "{tag: -1, _id: 1}", 7));
  }
  EXPECT_GE(acked_inserts.size(), 20u);
}

// The tables of a database file as text: every row of every table, in the order of its columns.
std::string DumpTables(const std::string& file) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::vector<std::string> tables;
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name",
                               -1, &st, nullptr),
            SQLITE_OK);
  while (sqlite3_step(st) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  std::string out;
  for (const std::string& t : tables) {
    out += "table " + t + "\n";
    EXPECT_EQ(sqlite3_prepare_v2(db, ("SELECT * FROM " + t).c_str(), -1, &st, nullptr), SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int k = 0; k < sqlite3_column_count(st); ++k) {
        const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, k));
        row += " " + std::to_string(sqlite3_column_type(st, k)) + ":";
        for (int b = 0; b < sqlite3_column_bytes(st, k); ++b) row += "0123456789abcdef"[p[b] >> 4], row += "0123456789abcdef"[p[b] & 15];
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    std::sort(rows.begin(), rows.end());
    for (const std::string& r : rows) out += r + "\n";
  }
  sqlite3_close(db);
  return out;
}

// A batch of inserts (written many rows to a step) leaves the file holding exactly the rows that the
// same documents inserted one by one leave: documents, _ids, index rows of arrays with repeated
// values, empty arrays, missing fields, equal numbers of two types, compound keys through an array;
// refused documents (a repeated _id, parallel arrays) leave nothing. The indexes answer alike after
// a reopen.
TEST_F(IndexTest, BatchInsertsWriteTheRowsOfSingleInserts) {
  std::vector<std::string> docs;
  for (int i = 0; i < 77; ++i) {
    std::string d = "{_id: " + std::to_string(i % 40 == 39 ? 3 : i) + ", code: " + (i % 3 ? std::to_string(i % 7) : "1.0");
    if (i % 5 == 0) d += ", tags: ['a', 'a', 'b" + std::to_string(i % 4) + "']";
    if (i % 11 == 0 && i % 5) d += ", tags: []";
    if (i % 4 == 1) d += ", o: [{x: " + std::to_string(i) + "}, {x: 'y'}], a: " + std::to_string(i % 3);
    if (i == 50) d += ", o: [1], a: [1, 2]";  // parallel arrays in {a, o.x}: refused
    docs.push_back(d + "}");
  }
  auto build = [&](const std::string& folder, bool batch) {
    auto [s, err] = Store::Open(folder);
    EXPECT_FALSE(err) << err.Text();
    for (const char* keys : {"{code: 1}", "{tags: 1}", "{a: 1, 'o.x': 1}"}) EXPECT_FALSE(Create(*s, keys));
    WriteResult r;
    if (batch) {
      EXPECT_TRUE(Insert(*s, docs, false, &r));
    } else {
      for (const std::string& d : docs) Insert(*s, {d}, false, &r);
    }
    return std::make_pair(s, r.inserted);
  };
  auto [batched, n_batched] = build(dir_ + "/batch", true);
  auto [single, n_single] = build(dir_ + "/single", false);
  EXPECT_EQ(n_batched, n_single);
  EXPECT_EQ(n_batched, 75);
  batched.reset();
  single.reset();
  const std::string rows = DumpTables(dir_ + "/batch/app.db");
  EXPECT_EQ(rows, DumpTables(dir_ + "/single/app.db"));
  EXPECT_NE(rows.find("table y3"), std::string::npos);
  for (const char* filter : {"{code: 1}", "{tags: 'a'}", "{tags: 'b2'}", "{a: 1, 'o.x': 'y'}", "{a: 2, 'o.x': {$gte: 10}}"}) {
    std::string want;
    for (int pass = 0; pass < 2; ++pass) {  // just opened (read from the index tables), then read in
      auto [b, be] = Store::Open(dir_ + "/batch");
      auto [o, oe] = Store::Open(dir_ + "/single");
      ASSERT_FALSE(be || oe);
      if (pass) {
        ASSERT_EQ(b->Count("app", "c", "").first, 75);
      }
      const std::string got = Found(*b, filter, "{_id: 1}");
      EXPECT_EQ(got, Found(*o, filter, "{_id: 1}")) << filter;
      EXPECT_FALSE(got.empty()) << filter;
      if (pass) {
        EXPECT_EQ(got, want) << filter;
      }
      want = got;
    }
  }
}

// Large batches one after another into a collection read in, their keys worked out in an arena of the
// batch and their entries put in the indexes' own pools: the entries of each batch keep their keys once
// the batch is gone and the next one has taken memory, and the indexes (repeated values in arrays, a
// compound key, a unique key refused within a batch) answer ranges and sorts as the documents say,
// before and after a reopen.
TEST_F(IndexTest, LargeBatchesKeepTheKeysOfTheBatchesBefore) {
  auto s = Open();
  for (const char* keys : {"{code: 1}", "{tags: 1}", "{code: 1, n: -1}"}) ASSERT_FALSE(Create(*s, keys));
  ASSERT_FALSE(Create(*s, "{n: 1}", true));
  struct Doc {
    int id;
    std::string code;
    int n;
  };
  std::vector<Doc> stored;
  auto code_of = [](int i) {
    char b[8];
    snprintf(b, sizeof b, "c%04d", (i * 7919) % 1000);
    return std::string(b);
  };
  for (int batch = 0; batch < 2; ++batch) {
    std::vector<std::string> docs;
    for (int i = batch * 3000; i < (batch + 1) * 3000; ++i) {
      docs.push_back("{_id: " + std::to_string(i) + ", code: '" + code_of(i) + "', n: " + std::to_string(i) + ", tags: [" +
                     std::to_string(i % 5) + ", " + std::to_string(i % 5) + ", 'x" + std::to_string(i % 3) + "']}");
      stored.push_back({i, code_of(i), i});
    }
    docs.push_back("{_id: 'again', code: 'c0001', n: " + std::to_string(batch * 3000 + 7) + "}");  // n taken in the batch
    WriteResult r;
    Error e = Insert(*s, docs, false, &r);
    EXPECT_EQ(e.Code(), kDuplicateKey) << e.Text();
    EXPECT_EQ(r.inserted, 3000);
  }
  // The _ids of the documents whose code lies in [lo, hi), in the order of code, then n downwards.
  auto window = [&](const std::string& lo, const std::string& hi) {
    std::vector<Doc> in;
    for (const Doc& d : stored)
      if (d.code >= lo && d.code < hi) in.push_back(d);
    std::sort(in.begin(), in.end(), [](const Doc& a, const Doc& b) { return a.code != b.code ? a.code < b.code : a.n > b.n; });
    std::string out;
    for (const Doc& d : in) out += (out.empty() ? "" : " ") + std::to_string(d.id);
    return out;
  };
  auto tags = [&](int t) {
    std::string out;
    for (const Doc& d : stored)
      if (d.id % 5 == t) out += (out.empty() ? "" : " ") + std::to_string(d.id);
    return out;
  };
  for (int pass = 0; pass < 2; ++pass) {  // as written, then read in again after a reopen
    EXPECT_EQ(Found(*s, "{code: {$gte: 'c0100', $lt: 'c0104'}}", "{code: 1, n: -1}"), window("c0100", "c0104"));
    EXPECT_EQ(Found(*s, "{code: {$gte: 'c0997'}}", "{code: 1, n: -1}"), window("c0997", "c9999"));
    EXPECT_EQ(Found(*s, "{tags: 3}", "{_id: 1}"), tags(3));
    EXPECT_EQ(Found(*s, "{tags: 'x1', n: {$gte: 5990, $lt: 6001}}", "{_id: 1}"), "5992 5995 5998");
    EXPECT_EQ(Found(*s, "{n: {$gt: 2998, $lt: 3002}}", "{n: -1}"), "3001 3000 2999");
    EXPECT_EQ(Insert(*s, {"{_id: 'late', n: 42}"}).Code(), kDuplicateKey);
    s.reset();
    s = Open();
    ASSERT_FALSE(s->Find("app", "c", FindRequest{}).second);  // read in
  }
}

// Large batches into a collection already read in: their entries land among the entries there (equal
// keys, arrays with repeated values, a compound key), which walks by range and by sort then find.
TEST_F(IndexTest, LargeBatchesIntoACollectionReadInJoinItsEntries) {
  auto s = Open();
  for (const char* keys : {"{a: 1}", "{tags: 1}", "{a: 1, b: -1}"}) ASSERT_FALSE(Create(*s, keys));
  struct Doc {
    int id, a, b;
  };
  std::vector<Doc> stored;
  for (int batch = 0; batch < 3; ++batch) {
    std::vector<std::string> docs;
    for (int i = batch * 300; i < (batch + 1) * 300; ++i) {
      const Doc d{i, (i * 37) % 101, i % 7};
      docs.push_back("{_id: " + std::to_string(i) + ", a: " + std::to_string(d.a) + ", b: " + std::to_string(d.b) +
                     ", tags: [" + std::to_string(i % 5) + ", " + std::to_string(i % 5) + ", 'x" + std::to_string(i % 3) + "']}");
      stored.push_back(d);
    }
    ASSERT_FALSE(Insert(*s, docs));
    if (batch == 0) {
      ASSERT_FALSE(s->Find("app", "c", FindRequest{}).second);  // read in
    }
  }
  auto ids = [&](auto keep) {
    std::string out;
    for (const Doc& d : stored)
      if (keep(d)) out += (out.empty() ? "" : " ") + std::to_string(d.id);
    return out;
  };
  EXPECT_EQ(Found(*s, "{a: {$gte: 20, $lt: 23}}", "{_id: 1}"), ids([](const Doc& d) { return d.a >= 20 && d.a < 23; }));
  EXPECT_EQ(Found(*s, "{a: {$gt: 99}}", "{_id: 1}"), ids([](const Doc& d) { return d.a > 99; }));
  EXPECT_EQ(Found(*s, "{a: 50, b: {$lte: 3}}", "{_id: 1}"), ids([](const Doc& d) { return d.a == 50 && d.b <= 3; }));
  EXPECT_EQ(Found(*s, "{tags: 3}", "{_id: 1}"), ids([](const Doc& d) { return d.id % 5 == 3; }));
  EXPECT_EQ(Found(*s, "{tags: {$gte: 'x2'}}", "{_id: 1}"), ids([](const Doc& d) { return d.id % 3 == 2; }));
  std::vector<Doc> by_key = stored;
  std::stable_sort(by_key.begin(), by_key.end(), [](const Doc& x, const Doc& y) { return x.a != y.a ? x.a < y.a : x.b > y.b; });
  std::string first;
  for (size_t k = 0; k < 25; ++k) first += (first.empty() ? "" : " ") + std::to_string(by_key[k].id);
  EXPECT_EQ(Found(*s, "{}", "{a: 1, b: -1}", 25), first);
}

// A large batch into a collection read in that SQLite refuses half-way leaves nothing behind in memory
// either: no entries, no _ids, no documents; the same batch then goes in whole.
TEST_F(IndexTest, ALargeBatchRefusedBySqliteLeavesNothingInMemory) {
  auto s = Open();
  for (const char* keys : {"{a: 1}", "{tags: 1}"}) ASSERT_FALSE(Create(*s, keys));
  auto batch = [](int from) {
    std::vector<std::string> docs;
    for (int i = from; i < from + 300; ++i)
      docs.push_back("{_id: " + std::to_string(i) + ", a: " + std::to_string(i % 50) + ", tags: [" + std::to_string(i % 4) +
                     ", 'x']}");
    return docs;
  };
  ASSERT_FALSE(Insert(*s, batch(0)));
  ASSERT_EQ(s->Count("app", "c", B("{}")).first, 300);  // read in
  const std::string before_a = Found(*s, "{a: {$gte: 10, $lt: 12}}", "{_id: 1}");
  const std::string before_tags = Found(*s, "{tags: 3}", "{_id: 1}");
  const uint64_t stamp = s->WriteStamp("app", "c");
  // A second connection makes the _id table refuse the batch's 200th row.
  auto sql = [&](const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    std::string table;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name GLOB 'k[0-9]*'", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    ASSERT_FALSE(table.empty());
    std::string text = statement;
    if (size_t at = text.find("TABLE"); at != std::string::npos) text.replace(at, 5, table);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(db);
  };
  sql("CREATE TRIGGER refuse BEFORE INSERT ON TABLE WHEN NEW.seq = 500 BEGIN SELECT RAISE(ABORT, 'refused'); END");
  WriteResult r;
  EXPECT_TRUE(Insert(*s, batch(1000), true, &r));
  EXPECT_EQ(r.inserted, 0);
  EXPECT_EQ(s->WriteStamp("app", "c"), stamp);
  EXPECT_EQ(s->Count("app", "c", B("{}")).first, 300);
  EXPECT_EQ(Found(*s, "{_id: {$in: [1000, 1199, 1299]}}"), "");
  EXPECT_EQ(Found(*s, "{a: {$gte: 10, $lt: 12}}", "{_id: 1}"), before_a);
  EXPECT_EQ(Found(*s, "{tags: 3}", "{_id: 1}"), before_tags);
  sql("DROP TRIGGER refuse");
  ASSERT_FALSE(Insert(*s, batch(1000), true, &r));
  EXPECT_EQ(r.inserted, 300);
  EXPECT_EQ(s->Count("app", "c", B("{}")).first, 600);
  EXPECT_EQ(Found(*s, "{_id: {$in: [1000, 1199, 1299]}}"), "1000 1199 1299");
  std::string a;
  for (int i = 0; i < 1300; ++i)
    if ((i < 300 || i >= 1000) && i % 50 >= 10 && i % 50 < 12) a += (a.empty() ? "" : " ") + std::to_string(i);
  EXPECT_EQ(Found(*s, "{a: {$gte: 10, $lt: 12}}", "{_id: 1}"), a);
}

}  // namespace
}  // namespace docstore
