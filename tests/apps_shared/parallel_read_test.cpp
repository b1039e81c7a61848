// A read decoded on several threads gives what the plain read gives: the same records, in the store's
// order, for more documents than one run of the decoding holds, whatever the number of threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "temp_folder.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"

namespace appshared {

struct ParallelRow {
  toolkit::ObjectId Id;
  std::string Name;
  int64_t Seq = 0;
  std::vector<std::string> Tags;
  double Cost = 0;
};
PXQ_RECORD(appshared, ParallelRow, (Id, R"(bson:"_id")")(Name)(Seq)(Tags, R"(bson:"tags")")(Cost))

namespace {

using toolkit::M;
using toolkit::Value;

class ParallelRead : public ::testing::Test {
 protected:
  void SetUp() override {
    auto [c, err] = OpenStoreConnection("embedded:" + folder_.File("store"), "reads", "", "");
    ASSERT_FALSE(err) << err.Text();
    conn_ = c;
  }
  void TearDown() override {
    if (conn_) conn_->Close();
  }
  void Insert(const M& doc) {
    auto q = conn_->NewQuery()->From("rows")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  testing::TempFolder folder_;
  dalven::ConnectionPtr conn_;
};

TEST_F(ParallelRead, GivesThePlainReadsRecordsInTheStoresOrder) {
  // Three runs of the decoding and a part of a fourth; every other document lacks a field.
  for (int i = 0; i < 1700; ++i) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"name", "row " + std::to_string(1700 - i)}, {"seq", int64_t(i)}};
    if (i % 2) doc.Set("tags", Value(toolkit::List{Value("a"), Value(std::to_string(i))}));
    if (i % 3) doc.Set("cost", 0.5 * i);
    doc.Set("Unknown", "not a field");
    Insert(doc);
  }
  for (unsigned threads : {1u, 3u, 0u}) {
    SCOPED_TRACE(threads);
    std::vector<ParallelRow> plain, parallel;
    ASSERT_FALSE(ReadAll(conn_->NewQuery()->From("rows"), &plain));
    ASSERT_FALSE(ReadAllInParallel(conn_->NewQuery()->From("rows"), &parallel, threads));
    ASSERT_EQ(parallel.size(), 1700u);
    EXPECT_EQ(toolkit::Jsonify(Value(parallel)), toolkit::Jsonify(Value(plain)));
    EXPECT_EQ(parallel[1].Seq, 1);
    EXPECT_EQ(parallel[1699].Name, "row 1");
  }
  // What the target held before does not survive.
  std::vector<ParallelRow> filled(5000);
  ASSERT_FALSE(ReadAllInParallel(conn_->NewQuery()->From("rows")->Where(dalven::Eq("seq", Value(int64_t(7)))), &filled));
  ASSERT_EQ(filled.size(), 1u);
  EXPECT_EQ(filled[0].Cost, 3.5) << toolkit::Jsonify(Value(filled));
}

}  // namespace
}  // namespace appshared
