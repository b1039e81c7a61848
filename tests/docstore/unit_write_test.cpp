// A unit of writes over several collections of one database: all of them or none, each write seeing
// the ones before it, the indexes kept with the documents, and the state the same after a reopen.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "temp_store.h"

namespace docstore {
namespace {

std::string UnitDoc(Fields f) { return EncodeDocument(Value::Doc(std::move(f))); }

// The "v" of each document of the collection by _id, in natural order: "id=v".
std::vector<std::string> UnitRows(Store& s, const std::string& coll, const std::string& filter = "") {
  FindRequest req;
  std::string f = filter.empty() ? UnitDoc({}) : filter;
  req.filter = f;
  auto [docs, err] = s.Find("app", coll, req);
  EXPECT_FALSE(err) << err.Text();
  std::vector<std::string> out;
  for (const auto& d : docs) {
    Value v;
    EXPECT_FALSE(DecodeDocument(*d, &v));
    out.push_back(std::to_string(v.Get("_id").AsInt64()) + "=" + v.Get("v").s);
  }
  return out;
}

UnitOp SaveOp(const std::string& coll, const std::string& doc) { return {UnitOp::Kind::kSave, coll, doc, {}}; }
UnitOp DeleteOp(const std::string& coll, const std::string& filter) { return {UnitOp::Kind::kDelete, coll, {}, filter}; }

class UnitWriteTest : public TempStoreTest {
 protected:
  // Sets the stored bytes of the document seq of coll in the file (the store closed), then reopens.
  void SetOnDisk(const std::string& coll, int64_t seq, const std::string& bytes) {
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ + "/data/app.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rowid FROM docstore_collections WHERE name = ?", -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_text(st, 1, coll.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const std::string table = "c" + std::to_string(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_prepare_v2(db, ("UPDATE " + table + " SET doc = ? WHERE seq = ?").c_str(), -1, &st, nullptr), SQLITE_OK);
    sqlite3_bind_blob(st, 1, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(st, 2, seq);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    Reopen();
  }
};

TEST_F(UnitWriteTest, WritesEveryCollectionOrNone) {
  Store& s = *store_;
  ASSERT_FALSE(s.Insert("app", "rows", {UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("old")}}),
                                        UnitDoc({{"_id", Value::Int32(2)}, {"v", Value::String("gone")}})},
                        true, nullptr));
  ASSERT_FALSE(s.CreateIndex("app", "log", IndexDefinition{"", UnitDoc({{"v", Value::Int32(1)}}), true}));
  ASSERT_FALSE(s.Insert("app", "log", {UnitDoc({{"_id", Value::Int32(9)}, {"v", Value::String("taken")}})}, true, nullptr));

  // The last write breaks the unique index: nothing of the unit is written.
  const std::string r1 = UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("new")}});
  const std::string r3 = UnitDoc({{"_id", Value::Int32(3)}, {"v", Value::String("added")}});
  const std::string del2 = UnitDoc({{"_id", Value::Int32(2)}});
  const std::string l1 = UnitDoc({{"_id", Value::Int32(10)}, {"v", Value::String("a")}});
  const std::string clash = UnitDoc({{"_id", Value::Int32(11)}, {"v", Value::String("taken")}});
  Error e = s.WriteUnit("app", {SaveOp("rows", r1), SaveOp("rows", r3), DeleteOp("rows", del2), SaveOp("log", l1),
                                SaveOp("log", clash)},
                        nullptr);
  EXPECT_EQ(e.Code(), kDuplicateKey) << e.Text();
  EXPECT_EQ(UnitRows(s, "rows"), (std::vector<std::string>{"1=old", "2=gone"}));
  EXPECT_EQ(UnitRows(s, "log"), (std::vector<std::string>{"9=taken"}));

  WriteResult r;
  ASSERT_FALSE(s.WriteUnit("app", {SaveOp("rows", r1), SaveOp("rows", r3), DeleteOp("rows", del2), SaveOp("log", l1)}, &r));
  EXPECT_EQ(r.inserted, 2);
  EXPECT_EQ(r.modified, 1);
  EXPECT_EQ(r.deleted, 1);
  // A replacement keeps its place in natural order; the unique index holds the new key.
  EXPECT_EQ(UnitRows(s, "rows"), (std::vector<std::string>{"1=new", "3=added"}));
  EXPECT_EQ(UnitRows(s, "log", UnitDoc({{"v", Value::String("a")}})), (std::vector<std::string>{"10=a"}));

  store_.reset();
  auto [again, oerr] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(UnitRows(*again, "rows"), (std::vector<std::string>{"1=new", "3=added"}));
  EXPECT_EQ(UnitRows(*again, "log"), (std::vector<std::string>{"9=taken", "10=a"}));
  EXPECT_EQ(UnitRows(*again, "log", UnitDoc({{"v", Value::String("a")}})), (std::vector<std::string>{"10=a"}));
}

// A unit into a collection not read in (a store just opened) writes on disk alone: a damaged document it
// does not name is never met. The unique index and the unit's all-or-nothing hold as in memory, and the
// collection read in later (after a reopen, or in the same run) holds the unit's rows.
TEST_F(UnitWriteTest, UnitsIntoACollectionNotReadInWriteOnDiskAndKeepTheirChecks) {
  auto row = [](int id, const char* v) { return UnitDoc({{"_id", Value::Int32(id)}, {"v", Value::String(v)}}); };
  ASSERT_FALSE(store_->CreateIndex("app", "log", IndexDefinition{"", UnitDoc({{"v", Value::Int32(1)}}), true}));
  ASSERT_FALSE(store_->Insert("app", "log", {row(1, "a"), row(2, "b"), row(3, "c")}, true, nullptr));
  SetOnDisk("log", 2, std::string("\x05\0\0\0\x01", 5));

  const std::string l10 = row(10, "x"), l11 = row(11, "y"), r1 = row(1, "r");
  WriteResult r;
  ASSERT_FALSE(store_->WriteUnit("app", {SaveOp("log", l10), SaveOp("log", l11), SaveOp("rows", r1)}, &r));
  EXPECT_EQ(r.inserted, 3);

  // Refused whole: a key stored on disk, a key twice in the unit, a key the unit takes from a document
  // that keeps it.
  const std::string l12 = row(12, "z"), clash = row(13, "c"), l14 = row(14, "w"), l15 = row(15, "w"), l1c = row(1, "c");
  struct Refused {
    const char* name;
    std::vector<UnitOp> ops;
  };
  for (const Refused& u : std::vector<Refused>{{"stored key", {SaveOp("log", l12), SaveOp("log", clash), SaveOp("rows", r1)}},
                                               {"key twice", {SaveOp("log", l14), SaveOp("log", l15)}},
                                               {"key kept by another", {SaveOp("log", l1c)}}}) {
    Error e = store_->WriteUnit("app", u.ops, nullptr);
    EXPECT_EQ(e.Code(), kDuplicateKey) << u.name << ": " << e.Text();
    EXPECT_NE(e.Text().find("v_1"), std::string::npos) << u.name << ": " << e.Text();
  }
  // A key another document of the unit gives up, a removal by _id and a key it frees.
  const std::string l3q = row(3, "q"), del10 = UnitDoc({{"_id", Value::Int32(10)}}), l16 = row(16, "x");
  r = WriteResult();
  ASSERT_FALSE(store_->WriteUnit("app", {SaveOp("log", l3q), SaveOp("log", l1c), DeleteOp("log", del10), SaveOp("log", l16)}, &r));
  EXPECT_EQ(r.modified, 2);
  EXPECT_EQ(r.deleted, 1);
  EXPECT_EQ(r.inserted, 1);
  const std::string named = UnitDoc({{"_id", Value::Doc({{"$in", Value::Array({{"0", Value::Int32(1)}, {"1", Value::Int32(3)},
                                                                                 {"2", Value::Int32(10)}, {"3", Value::Int32(11)},
                                                                                 {"4", Value::Int32(12)}, {"5", Value::Int32(14)},
                                                                                 {"6", Value::Int32(16)}})}})}});
  EXPECT_EQ(UnitRows(*store_, "log", named), (std::vector<std::string>{"1=c", "3=q", "11=y", "16=x"}));

  // Mended, read in after a reopen: every row of the units, in order, and the index with them.
  SetOnDisk("log", 2, row(2, "b"));
  EXPECT_EQ(UnitRows(*store_, "log"), (std::vector<std::string>{"1=c", "2=b", "3=q", "11=y", "16=x"}));
  EXPECT_EQ(UnitRows(*store_, "log", UnitDoc({{"v", Value::String("c")}})), (std::vector<std::string>{"1=c"}));
  EXPECT_EQ(UnitRows(*store_, "rows"), (std::vector<std::string>{"1=r"}));
  EXPECT_EQ(store_->Insert("app", "log", {row(17, "q")}, true, nullptr).Code(), kDuplicateKey);

  // Units into a collection they make stay on disk too, and a read in the same run holds their rows.
  const std::string f1 = row(1, "f"), f2 = row(2, "g");
  ASSERT_FALSE(store_->WriteUnit("app", {SaveOp("fresh", f1), SaveOp("fresh", f2)}, nullptr));
  ASSERT_FALSE(store_->WriteUnit("app", {SaveOp("fresh", row(3, "h"))}, nullptr));
  EXPECT_EQ(UnitRows(*store_, "fresh"), (std::vector<std::string>{"1=f", "2=g", "3=h"}));
  ASSERT_FALSE(store_->WriteUnit("app", {SaveOp("fresh", row(4, "i"))}, nullptr));
  EXPECT_EQ(UnitRows(*store_, "fresh"), (std::vector<std::string>{"1=f", "2=g", "3=h", "4=i"}));
}

// Each write sees the ones before it: a removal takes what the unit saved, a save after a removal of
// the same _id brings it back in its place, a document added and removed again leaves nothing.
TEST_F(UnitWriteTest, EachWriteSeesTheOnesBeforeIt) {
  Store& s = *store_;
  ASSERT_FALSE(s.Insert("app", "rows", {UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("a")}}),
                                        UnitDoc({{"_id", Value::Int32(2)}, {"v", Value::String("b")}})},
                        true, nullptr));
  const std::string byB = UnitDoc({{"v", Value::String("b")}});
  ASSERT_FALSE(s.WriteUnit("app",
                           {SaveOp("rows", UnitDoc({{"_id", Value::Int32(3)}, {"v", Value::String("b")}})),
                            DeleteOp("rows", byB),
                            SaveOp("rows", UnitDoc({{"_id", Value::Int32(2)}, {"v", Value::String("back")}})),
                            SaveOp("rows", UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("once")}})),
                            SaveOp("rows", UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("twice")}}))},
                           nullptr));
  EXPECT_EQ(UnitRows(s, "rows"), (std::vector<std::string>{"1=twice", "2=back"}));
  EXPECT_EQ(s.WriteUnit("app", {SaveOp("rows", UnitDoc({{"v", Value::String("no id")}}))}, nullptr).Code(), kBadValue);
  EXPECT_EQ(UnitRows(s, "rows"), (std::vector<std::string>{"1=twice", "2=back"}));
  store_.reset();
  auto [again, oerr] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(UnitRows(*again, "rows"), (std::vector<std::string>{"1=twice", "2=back"}));
}

TEST_F(UnitWriteTest, SavedDocumentsAreStoredAsInsertStoresThem) {
  Store& s = *store_;
  for (const char* coll : {"unit", "inserted"})
    ASSERT_FALSE(s.CreateIndex("app", coll, IndexDefinition{"", UnitDoc({{"v", Value::Int32(1)}}), false}));
  // _id of fixed width, of other kinds, and not in the first place (which the store moves there).
  const std::vector<std::string> docs = {
      UnitDoc({{"_id", Value::Int32(1)}, {"v", Value::String("a")}}),
      UnitDoc({{"_id", Value::Int64(2)}, {"v", Value::Double(2.5)}, {"n", Value::Null()}}),
      UnitDoc({{"_id", Value::ObjectId(std::string(12, 'x'))}, {"v", Value::String("b")},
               {"d", Value::Date(1700000000000)}}),
      UnitDoc({{"_id", Value::String("text id")}, {"v", Value::String("a")},
               {"rows", Value::Array({{"0", Value::Doc({{"k", Value::Int32(7)}})}, {"1", Value::Bool(true)}})}}),
      UnitDoc({{"_id", Value::Doc({{"y", Value::Int32(2024)}, {"m", Value::Int32(3)}})}, {"v", Value::String("c")}}),
      UnitDoc({{"v", Value::String("b")}, {"_id", Value::Int32(6)}}),
  };
  std::vector<UnitOp> ops;
  for (const auto& d : docs) ops.push_back(SaveOp("unit", d));
  WriteResult r;
  ASSERT_FALSE(s.WriteUnit("app", ops, &r));
  EXPECT_EQ(r.inserted, int64_t(docs.size()));
  ASSERT_FALSE(s.Insert("app", "inserted", std::vector<std::string_view>(docs.begin(), docs.end()), true, nullptr));
  // The same stored bytes in the same order, all of them and through the index.
  for (const std::string& filter : {UnitDoc({}), UnitDoc({{"v", Value::String("b")}}), UnitDoc({{"v", Value::String("a")}})}) {
    FindRequest req;
    req.filter = filter;
    auto [unit, uerr] = s.Find("app", "unit", req);
    auto [inserted, ierr] = s.Find("app", "inserted", req);
    ASSERT_FALSE(uerr) << uerr.Text();
    ASSERT_FALSE(ierr) << ierr.Text();
    ASSERT_EQ(unit.size(), inserted.size());
    for (size_t k = 0; k < unit.size(); ++k) EXPECT_EQ(*unit[k], *inserted[k]) << k;
  }
  // A second unit replaces by _id whatever form the first one stored.
  ASSERT_FALSE(s.WriteUnit("app", {SaveOp("unit", UnitDoc({{"_id", Value::String("text id")}, {"v", Value::String("z")}})),
                                   SaveOp("unit", UnitDoc({{"v", Value::String("z")}, {"_id", Value::Int32(1)}}))},
                           &r));
  const std::string byZ = UnitDoc({{"v", Value::String("z")}}), none = UnitDoc({});
  FindRequest z;
  z.filter = byZ;
  auto [zs, zerr] = s.Find("app", "unit", z);
  ASSERT_FALSE(zerr) << zerr.Text();
  EXPECT_EQ(zs.size(), 2u);
  FindRequest all;
  all.filter = none;
  auto [every, aerr] = s.Find("app", "unit", all);
  ASSERT_FALSE(aerr) << aerr.Text();
  EXPECT_EQ(every.size(), docs.size());
}

// A unit of saves and removals (by _id, by a list of ids, by _id with another condition, by another
// field) leaves what the same writes leave one at a time, on disk as in memory; a removal finds what the
// unit wrote before it under the ids it names, even when that was saved over or removed again.
TEST_F(UnitWriteTest, RemovalsByIdSeeTheUnitsWritesAsSingleWritesDo) {
  Store* s = store_.get();
  for (const char* coll : {"unit", "single"})
    ASSERT_FALSE(s->CreateIndex("app", coll, IndexDefinition{"", UnitDoc({{"v", Value::Int32(1)}}), false}));
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const char* values[] = {"a", "b", "c"};
  auto sorted = [&](const char* coll) {
    std::vector<std::string> rows = UnitRows(*s, coll);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  int64_t unitDeleted = 0, singleDeleted = 0;
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> docs;  // the bytes the ops point into
    docs.reserve(64);
    std::vector<UnitOp> ops;
    const int n = 1 + pick(14);
    for (int k = 0; k < n; ++k) {
      const int id = 1 + pick(6);
      const std::string v = values[pick(3)];
      const int kind = pick(9);
      if (kind < 4) {
        docs.push_back(UnitDoc({{"_id", Value::Int32(id)}, {"v", Value::String(v + std::to_string(round))}}));
        ops.push_back(SaveOp("unit", docs.back()));
        continue;
      }
      Fields filter;
      switch (kind) {
        case 4: filter = {{"_id", Value::Int64(id)}}; break;  // numbers of any width name the same _id
        case 5:
          filter = {{"_id", Value::Doc({{"$in", Value::Array({{"0", Value::Int32(id)}, {"1", Value::Double(1 + pick(6))},
                                                                {"2", Value::Int32(id)}})}})}};
          break;
        case 6: filter = {{"_id", Value::Int32(id)}, {"v", Value::String(v + std::to_string(round))}}; break;
        case 7:
          filter = {{"$and", Value::Array({{"0", Value::Doc({{"_id", Value::Int32(id)}})},
                                           {"1", Value::Doc({{"v", Value::Doc({{"$ne", Value::String(v)}})}})}})}};
          break;
        default: filter = {{"v", Value::String(v + std::to_string(round))}}; break;
      }
      docs.push_back(UnitDoc(std::move(filter)));
      ops.push_back(DeleteOp("unit", docs.back()));
    }
    // Every other unit meets its collection as a store just opened does: not read in.
    if (round % 2) {
      Reopen();
      s = store_.get();
    }
    WriteResult r;
    ASSERT_FALSE(s->WriteUnit("app", ops, &r)) << round;
    unitDeleted += r.deleted;
    for (const UnitOp& op : ops) {
      WriteResult one;
      if (op.kind == UnitOp::Kind::kSave) {
        Value d;
        ASSERT_FALSE(DecodeDocument(op.doc, &d));
        const std::string byId = UnitDoc({{"_id", d.Get("_id")}});
        ASSERT_FALSE(s->Replace("app", "single", byId, op.doc, true, &one));
      } else {
        ASSERT_FALSE(s->Delete("app", "single", op.filter, true, &one));
        singleDeleted += one.deleted;
      }
    }
    ASSERT_EQ(sorted("unit"), sorted("single")) << "round " << round;
    ASSERT_EQ(unitDeleted, singleDeleted) << "round " << round;
  }
  // The index holds what the documents hold, and the disk what memory holds, in the same order.
  const std::vector<std::string> kept = UnitRows(*s, "unit");
  for (const std::string& row : kept) {
    const std::string v = row.substr(row.find('=') + 1);
    const std::vector<std::string> byV = UnitRows(*s, "unit", UnitDoc({{"v", Value::String(v)}}));
    EXPECT_NE(std::find(byV.begin(), byV.end(), row), byV.end()) << row;
  }
  store_.reset();
  auto [again, oerr] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_EQ(UnitRows(*again, "unit"), kept);
}

}  // namespace
}  // namespace docstore
