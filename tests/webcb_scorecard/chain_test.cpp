// The chain walk of web-cb's staging area over three yearly category collections on the embedded store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "failing_store/failing_store.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

class ChainWalk : public ScorecardServer {
 protected:
  void SetUp() override {
    ScorecardServer::SetUp();
    for (int64_t y : {2117, 2118, 2119}) Clear("cb_" + std::to_string(y) + "_BusinessDriverL1");
    // 2119: BM30 came from BM20; BM40 names no predecessor; BM50 came from BM51, which 2118 lacks.
    SaveCategory(2119, Category(1, 1, {Metric("BM30", "BM20"), Metric("BM40", ""), Metric("BM50", "BM51")}));
    // 2118: BM20 came from BM10; BM40 (kept under its id) came from BM41. A second category before it
    // holds neither.
    SaveCategory(2118, Category(7, 1, {Metric("BM70", "BM71")}));
    SaveCategory(2118, Category(2, 2, {Metric("BM20", "BM10"), Metric("BM40", "BM41")}));
    SaveCategory(2117, Category(3, 1, {Metric("BM10", ""), Metric("BM41", "")}));
  }
  webcb::controllers::StagingAreaController staging_{base_};
};

TEST_F(ChainWalk, FollowsChainIdsDownToTheTargetYear) {
  struct Case {
    const char* what;
    std::string bmid;
    int64_t from, to;
    std::string id;       // the answer
    std::string matched;  // the id of the record found last ("" for none)
    std::string matchedChain;
  };
  const Case cases[] = {
      {"two years down", "BM30", 2119, 2117, "BM10", "BM20", "BM10"},
      {"one year down", "BM30", 2119, 2118, "BM20", "BM30", "BM20"},
      {"an empty ChainId restarts from the given id", "BM40", 2119, 2117, "BM41", "BM40", "BM41"},
      {"a year without the metric ends the walk", "BM50", 2119, 2117, "", "BM50", "BM51"},
      {"an id no year holds", "BM99", 2119, 2117, "", "", ""},
  };
  for (const Case& c : cases) {
    auto [id, m] = staging_.getChain(c.bmid, c.from, c.to);
    EXPECT_EQ(id, c.id) << c.what;
    EXPECT_EQ(m.Id, c.matched) << c.what;
    EXPECT_EQ(m.ChainId, c.matchedChain) << c.what;
  }
}

TEST_F(ChainWalk, ReadsOneCollectionPerYearAndNothingWhenTheTargetIsNotEarlier) {
  std::vector<std::string> reads;
  {
    failing_store::FailOperations watch([&](const std::string& kind, const std::string& table) {
      if (kind == "READ") reads.push_back(table);
      return false;
    });
    for (int64_t to : {2119, 2120}) {
      auto [id, m] = staging_.getChain("BM30", 2119, to);
      EXPECT_EQ(id, "") << to;
      EXPECT_EQ(m.Id, "") << to;
    }
    EXPECT_TRUE(reads.empty());
    EXPECT_EQ(staging_.getChain("BM30", 2119, 2117).first, "BM10");
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"cb_2119_BusinessDriverL1", "cb_2118_BusinessDriverL1"}));
}

TEST_F(ChainWalk, AFailedReadEndsWithTheEmptyIdAndTheRecordFoundSoFar) {
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "cb_2118_BusinessDriverL1"));
  auto [id, m] = staging_.getChain("BM30", 2119, 2117);
  EXPECT_EQ(id, "");
  EXPECT_EQ(m.Id, "BM30");
}

}  // namespace
}  // namespace webcb_scorecard_test
