// The paths that work on stored bytes without decoding them: a find projection of top-level fields,
// which copies them, and an update's $set of top-level fields, which splices them in. Each must give the
// bytes the general way gives (decoding, projecting or updating, encoding), also for stored documents
// in forms the encoder never writes (array keys out of order, a flag byte of 2, code with scope,
// repeated keys), which the byte paths hand over to the general way.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "docstore/engine.h"
#include "docstore/store.h"
#include "docstore/value.h"
#include "shell_values.h"
#include "temp_store.h"

namespace docstore {
namespace {

using shell::V;

std::string Shell(std::string text) {
  for (char& c : text)
    if (c == '\'') c = '"';
  return EncodeDocument(V(text));
}

std::string I32(int32_t v) {
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[size_t(k)] = char(uint32_t(v) >> (8 * k));
  return out;
}

// A BSON element and a document of elements, written byte by byte.
std::string El(uint8_t type, const std::string& key, const std::string& value) {
  return std::string(1, char(type)) + key + std::string(1, '\0') + value;
}
std::string Doc(std::initializer_list<std::string> elements) {
  std::string body;
  for (const std::string& e : elements) body += e;
  return I32(int32_t(4 + body.size() + 1)) + body + std::string(1, '\0');
}
std::string Text(const std::string& s) { return I32(int32_t(s.size() + 1)) + s + std::string(1, '\0'); }

const std::string kId = El(0x10, "_id", I32(1));

// Stored documents in forms the encoder writes and in forms it never writes.
struct Stored {
  const char* name;
  std::string bytes;
};
std::vector<Stored> StoredForms() {
  return {
      {"plain", Shell("{_id: 1, a: 1, b: 'x', c: [1, {d: 2}], e: {f: [true, null]}}")},
      {"every kind", Shell("{_id: 1, a: 1.5, b: 5L, c: Date(7), d: /x+/i, e: ObjectId('5f0000000000000000000001'), "
                           "f: MinKey, g: MaxKey, h: undefined, i: NaN, j: 'a\\u0000b'}")},
      {"array keys out of order", Doc({kId, El(0x04, "a", Doc({El(0x10, "1", I32(1)), El(0x10, "0", I32(2))})),
                                       El(0x10, "b", I32(3))})},
      {"nested array keys out of order",
       Doc({kId, El(0x03, "a", Doc({El(0x04, "x", Doc({El(0x10, "7", I32(1))}))})), El(0x10, "b", I32(3))})},
      {"flag byte of 2", Doc({kId, El(0x08, "a", std::string(1, '\2')), El(0x10, "b", I32(3))})},
      {"code with scope",
       Doc({kId, El(0x0F, "a", I32(4 + 4 + 2 + 5) + Text("x") + Doc({})), El(0x10, "b", I32(3))})},
      {"repeated key", Doc({kId, El(0x10, "a", I32(1)), El(0x10, "b", I32(2)), El(0x10, "a", I32(3))})},
      {"binary", Doc({kId, El(0x05, "a", I32(2) + std::string(1, '\x80') + "xy"), El(0x10, "b", I32(3))})},
  };
}

class StoredBytes : public TempStoreTest {
 protected:
  std::string Put(const std::string& coll, const std::string& bytes) {
    (void)store_->DropCollection("app", coll);
    Error e = store_->Insert("app", coll, {bytes}, true, nullptr);
    EXPECT_FALSE(e) << e.Text();
    return coll;
  }
  std::vector<std::string> All(const std::string& coll, const std::string& projection = "") {
    FindRequest req;
    req.projection = projection;
    auto [docs, err] = store_->Find("app", coll, req);
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> out;
    for (const DocBytes& d : docs) out.push_back(*d);
    return out;
  }
};

// What the general way makes of a stored document under a find projection.
std::string Projected(const std::string& stored, const std::string& projection) {
  Value doc, def, out;
  EXPECT_FALSE(DecodeDocument(stored, &doc));
  EXPECT_FALSE(DecodeDocument(projection, &def));
  auto [p, err] = Projection::Compile(def, Projection::Mode::kFind);
  EXPECT_FALSE(err) << err.Text();
  if (!p) return "";
  EXPECT_FALSE(p->Apply(doc, 0, &out));
  return EncodeDocument(out);
}

TEST_F(StoredBytes, TopLevelProjectionsGiveTheGeneralWaysBytes) {
  const char* projections[] = {"{a: 1}", "{b: 1, a: 1}", "{a: 1, _id: 0}", "{_id: 1, b: true}", "{a: 1, zz: 1}",
                               "{a.d: 1, b: 1}", "{c: 1}", "{_id: 0, b: 1, j: 1}"};
  for (const Stored& s : StoredForms()) {
    const std::string coll = Put("p", s.bytes);
    const std::vector<std::string> stored = All(coll);
    ASSERT_EQ(stored.size(), 1u) << s.name;
    for (const char* p : projections) {
      const std::string def = Shell(p);
      const std::vector<std::string> got = All(coll, def);
      ASSERT_EQ(got.size(), 1u) << s.name << " " << p;
      EXPECT_EQ(got[0], Projected(stored[0], def)) << s.name << " " << p;
    }
  }
}

// A document damaged on disk: a projection that keeps the damaged field fails the find, as decoding it
// does; one that leaves it out steps over it, as decoding only the kept fields does.
TEST_F(StoredBytes, ADamagedFieldFailsAProjectionOnlyWhenItIsKept) {
  Put("d", Shell("{_id: 1, a: ['x'], b: 3}"));
  store_.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
  // The text inside the array claims 50 bytes.
  const std::string damaged = Doc({kId, El(0x04, "a", Doc({El(0x02, "0", I32(50) + "x" + std::string(1, '\0'))})),
                                   El(0x10, "b", I32(3))});
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE c1 SET doc = ?", -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_bind_blob(st, 1, damaged.data(), int(damaged.size()), SQLITE_STATIC);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(st);
  sqlite3_close(db);
  auto [s, err] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(err) << err.Text();
  store_ = s;

  const std::string keeps = Shell("{a: 1, b: 1}"), leaves = Shell("{b: 1}");
  FindRequest req;
  req.projection = keeps;
  auto [none, ferr] = store_->Find("app", "d", req);
  EXPECT_EQ(ferr.Code(), kInternalError) << ferr.Text();
  EXPECT_NE(ferr.Text().find("damaged document"), std::string::npos) << ferr.Text();
  EXPECT_EQ(All("d", leaves), std::vector<std::string>{Shell("{_id: 1, b: 3}")});
}

// What the general way makes of a stored document under an update by its id: the bytes, or the error.
std::string Updated(const std::string& stored, const std::string& update, Error* err) {
  Value doc, def, filter;
  EXPECT_FALSE(DecodeDocument(stored, &doc));
  EXPECT_FALSE(DecodeDocument(Shell("{_id: 1}"), &filter));
  auto [m, merr] = Matcher::Compile(filter);
  EXPECT_FALSE(merr);
  *err = DecodeDocument(update, &def);
  if (*err) return stored;
  auto [u, uerr] = Update::Compile(def, false);
  if ((*err = uerr)) return stored;
  if ((*err = u->Apply(&doc, false, m.get(), nullptr))) return stored;
  return EncodeDocument(doc);
}

// An update by id, one at a time and in a bulk, twice (the second on the first one's document): the general
// way's errors, counts and bytes.
TEST_F(StoredBytes, TopLevelSetsWriteTheGeneralWaysBytes) {
  const std::vector<std::string> updates = {
      Shell("{$set: {b: 'y', new1: 1, a: [1, 2], new2: {x: 1}}}"),
      Shell("{$set: {a: 1}}"),                    // the stored value: nothing modified when unchanged
      Shell("{$set: {b: 'z'}}"),                  // the other fields as they are stored
      Shell("{$set: {a.d: 5}}"),                  // a dotted path: the general way
      Shell("{$set: {_id: 1}}"),                  // the id, unchanged
      Shell("{$set: {_id: 2}}"),                  // the id, changed: refused
      Shell("{$set: {$x: 1}}"),                   // refused
      Shell("{$set: {}}"),                        // nothing to set
      Shell("{$set: {b: 1}, $unset: {a: ''}}"),   // another operator besides
      Shell("{$inc: {b: 1}}"),
      Doc({El(0x03, "$set", Doc({El(0x10, "b", I32(1)), El(0x10, "b", I32(2))}))}),  // a key twice: refused
      Doc({El(0x03, "$set", Doc({El(0x04, "b", Doc({El(0x10, "3", I32(1))}))}))}),   // a value the encoder re-keys
      Doc({El(0x03, "$set", Doc({El(0x08, "b", std::string(1, '\2'))}))}),           // a flag byte of 2
      Doc({El(0x03, "$set", Doc({El(0x10, "a", I32(9)), El(0x02, "", Text("e"))}))}),  // an empty name: refused
  };
  const std::string filter = Shell("{_id: 1}");
  for (const Stored& s : StoredForms())
    for (size_t u = 0; u < updates.size(); ++u) {
      SCOPED_TRACE(std::string(s.name) + ", update " + std::to_string(u));
      Error want1, want2;
      const std::string once = Updated(s.bytes, updates[u], &want1);
      const std::string twice = want1 ? once : Updated(once, updates[u], &want2);
      const Error& want = want1 ? want1 : want2;
      const size_t runs = want1 ? 0 : want2 ? 1 : 2;
      const int64_t changes = (runs > 0 && once != s.bytes) + (runs > 1 && twice != once);

      Put("single", s.bytes);
      WriteResult one;
      Error got;
      size_t singles = 0;
      while (singles < 2 && !(got = store_->Update("app", "single", filter, updates[u], false, false, &one))) ++singles;
      Put("bulk", s.bytes);
      WriteResult many;
      size_t done = 99;
      Error bulk = store_->UpdateEach("app", "bulk", {{filter, updates[u], false}, {filter, updates[u], false}}, &many,
                                      &done);
      for (const Error* e : {&got, &bulk}) {
        EXPECT_EQ(e->Code(), want.Code());
        EXPECT_EQ(e->Text(), want.Text());
      }
      EXPECT_EQ(singles, runs);
      EXPECT_EQ(done, runs);
      EXPECT_EQ(one.modified, changes);
      if (!want) {
        EXPECT_EQ(many.modified, changes);
      }
      const std::string now = runs == 0 ? s.bytes : runs == 1 ? once : twice;
      EXPECT_EQ(All("single"), std::vector<std::string>{now});
      EXPECT_EQ(All("bulk"), std::vector<std::string>{now});
    }
}

// A batch whose bytes the caller holds shared stores each document as the batch of views stores it: the
// forms the encoder writes keep the caller's buffer (unless it holds far more memory than the document),
// the others are decoded and written anew. The caller may drop its buffers at once.
TEST_F(StoredBytes, SharedBatchesStoreWhatViewBatchesStore) {
  std::vector<Stored> forms = StoredForms();
  forms.push_back({"_id not first", Shell("{a: 1, _id: 2, b: 'x'}")});
  for (const Stored& f : forms) {
    SCOPED_TRACE(f.name);
    Put("views", f.bytes);
    (void)store_->DropCollection("app", "shared");
    auto given = std::make_shared<const std::string>(f.bytes);
    Error e = store_->Insert("app", "shared", std::vector<DocBytes>{given}, true, nullptr);
    ASSERT_FALSE(e) << e.Text();
    given.reset();
    EXPECT_EQ(All("shared"), All("views"));
  }

  (void)store_->DropCollection("app", "shared");
  // A collection read in holds the bytes given (one not read in holds none): it is made and read in first.
  ASSERT_FALSE(store_->Insert("app", "shared", {Shell("{_id: 0}")}, true, nullptr));
  ASSERT_FALSE(store_->Find("app", "shared", FindRequest{}).second);
  ASSERT_FALSE(store_->Delete("app", "shared", Shell("{_id: 0}"), false, nullptr));
  const std::string plain = Shell("{_id: 7, a: 'kept'}");
  auto kept = std::make_shared<const std::string>(plain);
  std::string roomy_bytes = Shell("{_id: 8, a: 'copied'}");
  roomy_bytes.reserve(1 << 16);
  auto roomy = std::make_shared<const std::string>(std::move(roomy_bytes));
  ASSERT_GE(roomy->capacity(), size_t(1 << 16));
  ASSERT_FALSE(store_->Insert("app", "shared", std::vector<DocBytes>{kept, roomy}, true, nullptr));
  FindRequest req;
  auto [docs, err] = store_->Find("app", "shared", req);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0], kept);
  EXPECT_NE(docs[1], roomy);
  EXPECT_EQ(*docs[1], *roomy);
  EXPECT_LT(docs[1]->capacity(), size_t(1024));

  // A missing buffer fails the batch before anything is written.
  Error e = store_->Insert("app", "shared", std::vector<DocBytes>{std::make_shared<const std::string>(Shell("{_id: 9}")), nullptr},
                           true, nullptr);
  EXPECT_TRUE(e);
  EXPECT_EQ(All("shared").size(), 2u);
}


// A document's _id key is held in place when short and apart when long, and its bytes are its own or
// shared with the caller that inserted them: every form is found by its _id, updated,
// refused as a duplicate (equal numbers of other types too) and deleted, before and after the collection
// is read in and across a reopen.
TEST_F(StoredBytes, EveryIdFormIsFoundUpdatedAndDeletedByItsKey) {
  const std::vector<std::string> ids = {
      "7", "2.5", "Date(7)", "true", "null", "MinKey", "''", "'abcdefghij'", "'abcdefghijk'",
      "'a string _id well past what a key holds in place'", "ObjectId('5f0000000000000000000001')",
      "{a: 1, b: 'x'}"};
  auto by_id = [](const std::string& id) { return Shell("{_id: " + id + "}"); };
  auto find = [&](const std::string& id) {
    FindRequest req;
    const std::string filter = by_id(id);
    req.filter = filter;
    auto [docs, err] = store_->Find("app", "ids", req);
    EXPECT_FALSE(err) << err.Text();
    std::vector<std::string> out;
    for (const DocBytes& d : docs) out.push_back(*d);
    return out;
  };
  for (size_t k = 0; k < ids.size(); ++k) {
    const std::string doc = Shell("{_id: " + ids[k] + ", n: " + std::to_string(k) + "}");
    Error e = k % 2 ? store_->Insert("app", "ids", std::vector<DocBytes>{std::make_shared<const std::string>(doc)}, true, nullptr)
                    : store_->Insert("app", "ids", {doc}, true, nullptr);
    ASSERT_FALSE(e) << ids[k] << ": " << e.Text();
  }
  // Before the collection is read in (answered from disk), then after (from memory).
  for (bool read_in : {false, true}) {
    SCOPED_TRACE(read_in ? "read in" : "on disk");
    if (read_in) { ASSERT_FALSE(store_->Count("app", "ids", Shell("{n: {$gte: 0}}")).second); }
    for (size_t k = 0; k < ids.size(); ++k)
      EXPECT_EQ(find(ids[k]), std::vector<std::string>{Shell("{_id: " + ids[k] + ", n: " + std::to_string(k) + "}")}) << ids[k];
    Error dup = store_->Insert("app", "ids", {Shell("{_id: 7L}"), Shell("{_id: 'abcdefghijk'}")}, false, nullptr);
    EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  }
  for (size_t k = 0; k < ids.size(); ++k) {
    WriteResult w;
    ASSERT_FALSE(store_->Update("app", "ids", by_id(ids[k]), Shell("{$set: {n: " + std::to_string(100 + k) + "}}"), false,
                                false, &w));
    EXPECT_EQ(w.modified, 1) << ids[k];
  }
  for (size_t k = 0; k < ids.size(); k += 2) {
    WriteResult w;
    ASSERT_FALSE(store_->Delete("app", "ids", by_id(ids[k]), false, &w));
    EXPECT_EQ(w.deleted, 1) << ids[k];
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "reopened and read in" : "as written");
    if (round) {
      Reopen();
      ASSERT_FALSE(store_->Count("app", "ids", Shell("{n: {$gte: 0}}")).second);
    }
    for (size_t k = 0; k < ids.size(); ++k) {
      const std::vector<std::string> want =
          k % 2 ? std::vector<std::string>{Shell("{_id: " + ids[k] + ", n: " + std::to_string(100 + k) + "}")}
                : std::vector<std::string>{};
      EXPECT_EQ(find(ids[k]), want) << ids[k];
    }
  }

  // Many of both lengths of key, so that the _id table grows and moves its entries: every one is found.
  std::vector<std::string> batch;
  for (int i = 0; i < 3000; ++i)
    batch.push_back(Shell("{_id: '" + std::string(i % 2 ? "long key number " : "k") + std::to_string(i) + "'}"));
  ASSERT_FALSE(store_->Insert("app", "many", std::vector<std::string_view>(batch.begin(), batch.end()), true, nullptr));
  for (int round = 0; round < 2; ++round) {
    if (round) {
      Reopen();
      ASSERT_FALSE(store_->Count("app", "many", Shell("{x: null}")).second);
    }
    for (const std::string& d : batch) {
      FindRequest req;
      req.filter = d;
      auto [docs, err] = store_->Find("app", "many", req);
      ASSERT_FALSE(err) << err.Text();
      ASSERT_EQ(docs.size(), 1u);
      EXPECT_EQ(*docs[0], d);
    }
  }
}

}  // namespace
}  // namespace docstore
