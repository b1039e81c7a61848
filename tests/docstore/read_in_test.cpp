// A large collection is read in on several threads, in chunks of its seq range, and its indexes are built
// behind the read that needed it: the read answers from every document once, writes wait for the
// indexes, and a damaged file gives its errors as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "temp_store.h"

namespace docstore {
namespace {

// Past the size from which a collection is read in on several threads.
constexpr int kDocs = 100000;

std::string Doc(int i) {
  return EncodeDocument(Value::Doc({{"_id", Value::Int64(i)},
                                    {"code", Value::String("K" + std::to_string(i))},
                                    {"n", Value::Int32(i % 10)},
                                    {"tag", Value::Int32(i % 3)}}));
}

std::string Bson(Fields f) { return EncodeDocument(Value::Doc(std::move(f))); }

class ReadInTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    IndexDefinition code, n;
    code.keys = Bson({{"code", Value::Int32(1)}});
    code.unique = true;
    n.keys = Bson({{"n", Value::Int32(1)}});
    ASSERT_FALSE(store_->CreateIndex("app", "big", code));
    ASSERT_FALSE(store_->CreateIndex("app", "big", n));
    std::vector<std::string> batch;
    for (int i = 0; i < kDocs; ++i) {
      batch.push_back(Doc(i));
      if (batch.size() == 5000 || i + 1 == kDocs) {
        std::vector<std::string_view> views(batch.begin(), batch.end());
        ASSERT_FALSE(store_->Insert("app", "big", views, true, nullptr));
        batch.clear();
      }
    }
  }
  void Reopen() {
    store_.reset();
    auto [s, err] = Store::Open(dir_ + "/data");
    ASSERT_FALSE(err) << err.Text();
    store_ = s;
  }
  // The _ids of the documents filter finds, in the order found.
  std::vector<int64_t> Ids(const std::string& filter, Error* err = nullptr) {
    FindRequest req;
    req.filter = filter;
    auto [docs, e] = store_->Find("app", "big", req);
    if (err) *err = e;
    EXPECT_TRUE(err || !e) << e.Text();
    std::vector<int64_t> out;
    for (const auto& d : docs) {
      Value v;
      EXPECT_FALSE(DecodeDocument(*d, &v));
      out.push_back(v.Get("_id").AsInt64());
    }
    return out;
  }
  Error Insert(const std::string& coll, const std::string& doc) {
    return store_->Insert("app", coll, std::vector<std::string_view>{doc}, true, nullptr);
  }
};

// bytes as an SQL blob literal's digits.
std::string Hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char ch : bytes) {
    static const char* digits = "0123456789abcdef";
    hex += digits[ch >> 4];
    hex += digits[ch & 15];
  }
  return hex;
}

// Finds, counts and pipelines by an indexed equality right after the read-in, while the indexes are still
// being built behind it, answer as they do once the indexes are there (and as before the reopen): the
// documents, their order, the counts.
TEST_F(ReadInTest, IndexedReadsDuringTheBuildAnswerAsAfterIt) {
  WriteResult r;
  ASSERT_FALSE(store_->Delete("app", "big", Bson({{"code", Value::String("K77")}}), true, &r));
  ASSERT_FALSE(store_->Update("app", "big", Bson({{"_id", Value::Int64(12)}}),
                              Bson({{"$set", Value::Doc({{"n", Value::Int32(42)}, {"code", Value::String("K-twelve")}})}}), false, false, &r));
  const std::vector<std::string> filters = {
      Bson({{"code", Value::String("K99999")}}),
      Bson({{"code", Value::String("K77")}}),
      Bson({{"code", Value::String("K-twelve")}}),
      Bson({{"code", Value::String("K12")}}),
      Bson({{"n", Value::Int32(42)}}),
      Bson({{"n", Value::Int32(7)}, {"tag", Value::Int32(2)}}),
      Bson({{"code", Value::Doc({{"$in", Value::Array({{"0", Value::String("K5")}, {"1", Value::String("K50000")},
                                                        {"2", Value::String("K77")}})}})}}),
  };
  auto answers = [&] {
    std::vector<std::vector<int64_t>> out;
    for (const std::string& f : filters) {
      out.push_back(Ids(f));
      auto [n, err] = store_->Count("app", "big", f);
      EXPECT_FALSE(err) << err.Text();
      out.push_back({n});
      Value filter;
      EXPECT_FALSE(DecodeDocument(f, &filter));
      auto [docs, aerr] = store_->Aggregate(
          "app", "big", EncodeDocument(Value::Array({{"0", Value::Doc({{"$match", filter}})},
                                                     {"1", Value::Doc({{"$project", Value::Doc({{"n", Value::Int32(1)}})}})}})));
      EXPECT_FALSE(aerr) << aerr.Text();
      std::vector<int64_t> ids;
      for (const auto& d : docs) {
        Value v;
        EXPECT_FALSE(DecodeDocument(*d, &v));
        ids.push_back(v.Get("_id").AsInt64() * 100 + v.Get("n").AsInt64());
      }
      out.push_back(ids);
    }
    return out;
  };
  const auto before = answers();
  Reopen();
  // A read no index serves reads the collection in; the indexes are then built behind it.
  EXPECT_EQ(Ids(Bson({{"tag", Value::Int32(5)}})), std::vector<int64_t>{});
  EXPECT_EQ(answers(), before);
  // Once they are built (ensuring one waits for them, as a write does).
  IndexDefinition code;
  code.keys = Bson({{"code", Value::Int32(1)}});
  code.unique = true;
  ASSERT_FALSE(store_->CreateIndex("app", "big", code));
  EXPECT_EQ(answers(), before);
}

// Documents gone here and there leave holes in the seq range that the chunks split: every document that is
// left comes back once, in natural order, by a scan, by _id and by each index, and a write right after the
// read-in is checked against the whole unique index.
TEST_F(ReadInTest, EveryDocumentComesBackOnceAndWritesSeeTheIndexes) {
  WriteResult r;
  ASSERT_FALSE(store_->Delete("app", "big", Bson({{"tag", Value::Int32(1)}, {"_id", Value::Doc({{"$lt", Value::Int64(40000)}})}}),
                              true, &r));
  ASSERT_FALSE(store_->Delete("app", "big", Bson({{"_id", Value::Doc({{"$gte", Value::Int64(60000)}, {"$lt", Value::Int64(70000)}})}}),
                              true, &r));
  std::vector<int64_t> left;
  for (int i = 0; i < kDocs; ++i)
    if (!(i < 40000 && i % 3 == 1) && !(i >= 60000 && i < 70000)) left.push_back(i);
  Reopen();
  EXPECT_EQ(Ids(Bson({{"tag", Value::Doc({{"$gte", Value::Int32(0)}})}})), left);
  std::vector<int64_t> sevens;
  for (int64_t i : left)
    if (i % 10 == 7) sevens.push_back(i);
  EXPECT_EQ(Ids(Bson({{"n", Value::Int32(7)}})), sevens);
  EXPECT_EQ(Ids(Bson({{"code", Value::String("K99999")}})), std::vector<int64_t>{99999});
  EXPECT_EQ(Ids(Bson({{"code", Value::String("K65000")}})), std::vector<int64_t>{});
  EXPECT_EQ(Ids(Bson({{"_id", Value::Int64(39999)}})), std::vector<int64_t>{39999});
  // A code already held is refused, a new one taken and found by its index.
  Error dup = Insert("big", Bson({{"_id", Value::Int64(kDocs)}, {"code", Value::String("K5")}}));
  EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  EXPECT_NE(dup.Text().find("code_1"), std::string::npos) << dup.Text();
  ASSERT_FALSE(Insert("big", Bson({{"_id", Value::Int64(kDocs)}, {"code", Value::String("K65000")}, {"n", Value::Int32(7)}})));
  EXPECT_EQ(Ids(Bson({{"code", Value::String("K65000")}})), std::vector<int64_t>{kDocs});
  sevens.push_back(kDocs);
  EXPECT_EQ(Ids(Bson({{"n", Value::Int32(7)}})), sevens);
  auto [count, cerr] = store_->Count("app", "big", Bson({{"n", Value::Doc({{"$gte", Value::Int32(0)}})}}));
  EXPECT_FALSE(cerr);
  EXPECT_EQ(count, int64_t(left.size()) + 1);
}

// Writes that come while the collection is read in (one into it, one into another collection) wait for a
// whole collection or do not wait at all, and what they wrote is there after, in memory and on disk.
TEST_F(ReadInTest, WritesDuringTheReadInSeeAWholeCollection) {
  Reopen();
  std::thread reader([&] {
    FindRequest req;
    const std::string filter = Bson({{"n", Value::Doc({{"$gte", Value::Int32(5)}})}});
    req.filter = filter;
    auto [docs, err] = store_->Find("app", "big", req);
    EXPECT_FALSE(err);
    EXPECT_GE(docs.size(), size_t(kDocs / 2));
  });
  Error dup = Insert("big", Bson({{"_id", Value::Int64(kDocs)}, {"code", Value::String("K7")}}));
  Error fresh = Insert("big", Bson({{"_id", Value::Int64(kDocs + 1)}, {"code", Value::String("new")}, {"n", Value::Int32(5)}}));
  Error other = Insert("other", Bson({{"_id", Value::Int64(1)}}));
  reader.join();
  EXPECT_EQ(dup.Code(), kDuplicateKey) << dup.Text();
  EXPECT_FALSE(fresh) << fresh.Text();
  EXPECT_FALSE(other) << other.Text();
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Ids(Bson({{"code", Value::String("new")}})), std::vector<int64_t>{kDocs + 1});
    EXPECT_EQ(Ids(Bson({{"code", Value::String("K7")}})), std::vector<int64_t>{7});
    auto [count, cerr] = store_->Count("app", "big", Bson({{"n", Value::Int32(5)}}));
    EXPECT_FALSE(cerr);
    EXPECT_EQ(count, kDocs / 10 + 1);
    Reopen();
  }
}

// A document damaged on disk in the middle of a large collection fails the read that reads it in, with
// the collection's name, as the read-in of a small one does.
TEST_F(ReadInTest, ADamagedDocumentFailsTheReadIn) {
  Sql("UPDATE c1 SET doc = x'0500000001' WHERE seq = 50001");
  Reopen();
  Error err;
  Ids(Bson({{"tag", Value::Int32(2)}}), &err);
  EXPECT_EQ(err.Code(), kInternalError) << err.Text();
  EXPECT_NE(err.Text().find("damaged document in app.big"), std::string::npos) << err.Text();
  // By _id, from disk, the others still answer.
  EXPECT_EQ(Ids(Bson({{"_id", Value::Int64(3)}})), std::vector<int64_t>{3});
}

// A scan of a large collection, matched in parts at once, gives its matches in natural order and in the
// order of a sort, and a document damaged past its _id fails the scans that read the damaged field once
// the matches before it are found, as one pass does: a find that stops before it answers.
TEST_F(ReadInTest, ScansInPartsAnswerAsOnePass) {
  Reopen();
  std::vector<int64_t> nines;
  for (int i = 9; i < kDocs; i += 10) nines.push_back(i);
  EXPECT_EQ(Ids(Bson({{"n", Value::Doc({{"$gt", Value::Int32(8)}})}})), nines);
  FindRequest sorted;
  const std::string filter = Bson({{"tag", Value::Int32(0)}, {"n", Value::Doc({{"$gt", Value::Int32(8)}})}});
  const std::string by_code = Bson({{"code", Value::Int32(-1)}});
  sorted.filter = filter;
  sorted.sort = by_code;
  auto [docs, err] = store_->Find("app", "big", sorted);
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> codes, want;
  for (const auto& d : docs) {
    Value v;
    ASSERT_FALSE(DecodeDocument(*d, &v));
    codes.push_back(v.Get("code").s);
  }
  for (int i = 9; i < kDocs; i += 10)
    if (i % 3 == 0) want.push_back("K" + std::to_string(i));
  std::sort(want.rbegin(), want.rend());
  EXPECT_EQ(codes, want);
  auto [count, cerr] = store_->Count("app", "big", Bson({{"tag", Value::Int32(2)}}));
  EXPECT_FALSE(cerr);
  EXPECT_EQ(count, kDocs / 3);

  // Document 50000's tag is an array whose text claims 50 bytes: the read-in steps over it whole, a read of
  // the tag meets the damage.
  auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto doc = [&](const std::string& elements) { return i32(int32_t(elements.size() + 5)) + elements + std::string(1, '\0'); };
  std::string id(8, '\0');
  const int64_t fifty_thousand = 50000;
  std::memcpy(id.data(), &fifty_thousand, 8);
  const std::string damaged = doc(std::string("\x12_id\0", 5) + id + std::string("\x10n\0", 3) + i32(0) +
                                  std::string("\x04tag\0", 5) + doc(std::string("\x02" "0\0", 3) + i32(50) + std::string("x\0", 2)));
  Sql("UPDATE c1 SET doc = x'" + Hex(damaged) + "' WHERE seq = 50001");
  Reopen();
  Error scan;
  Ids(Bson({{"tag", Value::Int32(2)}}), &scan);
  EXPECT_NE(scan.Text().find("damaged document"), std::string::npos) << scan.Text();
  auto [damaged_count, derr] = store_->Count("app", "big", Bson({{"tag", Value::Int32(2)}}));
  EXPECT_NE(derr.Text().find("damaged document"), std::string::npos) << derr.Text();
  FindRequest first;
  const std::string two = Bson({{"tag", Value::Int32(2)}});
  first.filter = two;
  first.limit = 3;
  auto [found, ferr] = store_->Find("app", "big", first);
  EXPECT_FALSE(ferr) << ferr.Text();
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(Ids(Bson({{"n", Value::Int32(3)}, {"_id", Value::Doc({{"$lt", Value::Int64(30)}})}})), (std::vector<int64_t>{3, 13, 23}));
}

// Two documents that share a unique code (written so outside the store) leave the index unbuilt: reads go
// on answering from the documents, and every write fails with the repeated key, as it did when the whole
// read-in failed.
TEST_F(ReadInTest, ARepeatedUniqueKeyFailsTheWritesAfterTheReadIn) {
  std::string twin = Bson({{"_id", Value::Int64(70000)}, {"code", Value::String("K12")}, {"n", Value::Int32(0)}, {"tag", Value::Int32(1)}});
  Sql("UPDATE c1 SET doc = x'" + Hex(twin) + "' WHERE seq = 70001");
  Reopen();
  // A scan reads the collection in; once the build has failed (a write waits for it), finds by the code
  // answer from the documents, no longer from the keys on disk.
  EXPECT_EQ(Ids(Bson({{"tag", Value::Int32(1)}})).size(), size_t(kDocs / 3));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Error e = Insert("big", Bson({{"_id", Value::Int64(kDocs)}, {"code", Value::String("fresh")}}));
    EXPECT_EQ(e.Code(), kDuplicateKey) << e.Text();
    EXPECT_NE(e.Text().find("dup key: { code: \"K12\" }"), std::string::npos) << e.Text();
  }
  EXPECT_EQ(Ids(Bson({{"code", Value::String("K12")}})), (std::vector<int64_t>{12, 70000}));
  EXPECT_EQ(Ids(Bson({{"code", Value::String("fresh")}})), std::vector<int64_t>{});
}

}  // namespace
}  // namespace docstore
