// The stamps of collection states (Store::WriteStamp) that readers keeping what they read rely on: every
// kind of write gives a new stamp, reads do not, no state repeats one (a dropped and made again
// collection, a reopened store), and a store opened again under another name is the one already open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "docstore/store.h"
#include "docstore/value.h"
#include "temp_store.h"

namespace docstore {
namespace {

std::string StampDoc(Fields f) { return EncodeDocument(Value::Doc(std::move(f))); }
std::string ById(int id) { return StampDoc({{"_id", Value::Int32(id)}}); }

using WriteStampTest = TempStoreTest;

TEST_F(WriteStampTest, EveryWriteGivesANewStampAndReadsKeepIt) {
  Store& s = *store_;
  EXPECT_EQ(s.WriteStamp("app", "rows"), 0u) << "a missing collection";
  EXPECT_EQ(s.WriteStamp("nodb", "rows"), 0u) << "a missing database";
  ASSERT_FALSE(s.Insert("app", "rows", {StampDoc({{"_id", Value::Int32(1)}, {"v", Value::Int32(1)}})}, true, nullptr));
  ASSERT_FALSE(s.Insert("app", "other", {ById(1)}, true, nullptr));
  const std::string set2 = StampDoc({{"$set", Value::Doc({{"v", Value::Int32(2)}})}});
  const std::string set3 = StampDoc({{"$set", Value::Doc({{"v", Value::Int32(3)}})}});
  const std::string keys = StampDoc({{"v", Value::Int32(1)}});
  const std::string unitDoc = StampDoc({{"_id", Value::Int32(5)}, {"v", Value::Int32(5)}});
  const std::string replacement = StampDoc({{"v", Value::Int32(7)}});
  const std::string all = StampDoc({});
  const std::vector<std::pair<std::string, std::function<Error()>>> writes = {
      {"insert", [&] { return s.Insert("app", "rows", {ById(2)}, true, nullptr); }},
      {"update", [&] { return s.Update("app", "rows", ById(1), set2, false, false, nullptr); }},
      {"replace", [&] { return s.Replace("app", "rows", ById(1), replacement, false, nullptr); }},
      {"update each", [&] {
         size_t done = 0;
         return s.UpdateEach("app", "rows", {UpdateOp{ById(1), set3}}, nullptr, &done);
       }},
      {"find and modify", [&] {
         static const std::string one = ById(1);
         FindAndModifyRequest req;
         req.filter = one;
         req.update = set2;
         return s.FindAndModify("app", "rows", req, nullptr).second;
       }},
      {"unit", [&] { return s.WriteUnit("app", {UnitOp{UnitOp::Kind::kSave, "rows", unitDoc, {}}}, nullptr); }},
      {"create index", [&] { return s.CreateIndex("app", "rows", IndexDefinition{"", keys, false}); }},
      {"drop index", [&] { return s.DropIndex("app", "rows", "v_1"); }},
      {"delete", [&] { return s.Delete("app", "rows", ById(2), false, nullptr); }},
  };
  std::set<uint64_t> seen;
  for (const auto& [what, write] : writes) {
    const uint64_t before = s.WriteStamp("app", "rows");
    const uint64_t other = s.WriteStamp("app", "other");
    EXPECT_NE(before, 0u) << what;
    FindRequest req;
    req.filter = all;
    ASSERT_FALSE(s.Find("app", "rows", req).second) << what;
    ASSERT_FALSE(s.Count("app", "rows", all).second) << what;
    EXPECT_EQ(s.WriteStamp("app", "rows"), before) << what << ": reads keep the stamp";
    seen.insert(before);
    ASSERT_FALSE(write()) << what;
    const uint64_t after = s.WriteStamp("app", "rows");
    EXPECT_NE(after, before) << what;
    EXPECT_EQ(seen.count(after), 0u) << what << ": an earlier state's stamp";
    EXPECT_EQ(s.WriteStamp("app", "other"), other) << what << ": another collection keeps its stamp";
  }
  // A write that changes nothing may keep the stamp; a failed one leaves the documents and may too.
  const uint64_t last = s.WriteStamp("app", "rows");
  ASSERT_FALSE(s.DropCollection("app", "rows"));
  EXPECT_EQ(s.WriteStamp("app", "rows"), 0u);
  ASSERT_FALSE(s.Insert("app", "rows", {ById(1)}, true, nullptr));
  const uint64_t again = s.WriteStamp("app", "rows");
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, last);
  EXPECT_EQ(seen.count(again), 0u) << "the collection made again";
}

TEST_F(WriteStampTest, AReopenedStoreRepeatsNoStampAndWritesToColdCollectionsCount) {
  ASSERT_FALSE(store_->Insert("app", "rows", {ById(1)}, true, nullptr));
  const uint64_t first = store_->WriteStamp("app", "rows");
  store_.reset();
  auto [s, err] = Store::Open(dir_ + "/data");
  ASSERT_FALSE(err) << err.Text();
  // Not read in yet: a write by _id goes to the disk only, and still gives a new stamp.
  const uint64_t reopened = s->WriteStamp("app", "rows");
  EXPECT_NE(reopened, 0u);
  EXPECT_NE(reopened, first);
  ASSERT_FALSE(s->Update("app", "rows", ById(1), StampDoc({{"$set", Value::Doc({{"v", Value::Int32(2)}})}}), false,
                         false, nullptr));
  EXPECT_NE(s->WriteStamp("app", "rows"), reopened);
  store_ = s;
}

TEST_F(WriteStampTest, AnotherNameOfTheOpenFolderGivesTheOpenStore) {
  const std::string link = dir_ + "/link";
  std::filesystem::create_directory_symlink(dir_ + "/data", link);
  const std::vector<std::string> names = {dir_ + "/data", dir_ + "/data/", dir_ + "/./data", link};
  for (const auto& name : names) {
    auto [s, err] = Store::Open(name);
    ASSERT_FALSE(err) << name << ": " << err.Text();
    EXPECT_EQ(s.get(), store_.get()) << name;
  }
  // Another folder is another store; once the last holder lets go, the folder opens afresh.
  auto [other, oerr] = Store::Open(dir_ + "/other");
  ASSERT_FALSE(oerr) << oerr.Text();
  EXPECT_NE(other.get(), store_.get());
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/other"));
  ASSERT_FALSE(store_->Insert("app", "rows", {ById(1)}, true, nullptr));
  store_.reset();
  auto [fresh, ferr] = Store::Open(link);
  ASSERT_FALSE(ferr) << ferr.Text();
  FindRequest req;
  const std::string all = StampDoc({});
  req.filter = all;
  auto [docs, derr] = fresh->Find("app", "rows", req);
  ASSERT_FALSE(derr) << derr.Text();
  EXPECT_EQ(docs.size(), 1u);
  store_ = fresh;
}

}  // namespace
}  // namespace docstore
