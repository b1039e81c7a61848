// The analysis route: a payload that is no JSON, an unknown metric, an inner failure beside a computed
// ranking, and a request without a session.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "analysis_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/m.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Posts to the analysis route and checks the answer at two levels: the outer envelope with
// IsError, Message and Data, and the two parts under Data, which can fail independently of each
// other. Store operations are observed or made to fail by a FailOperations object, which lives in
// a block of its own around one request, so set-up before it and later requests are not affected.
class RouteTest : public AnalysisTest {};

TEST_F(RouteTest, APayloadThatIsNoJsonRunsNothing) {
  std::vector<std::string> read;
  std::mutex lock;
  Browser b = Login("ann");
  Answer a;
  {
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      // Tables with other names are ignored, so store access that has nothing to do with metric
      // rows or regions cannot fail the test. The lock guards the vector in case the callback runs
      // on another thread.
      if (table.find("BusinessMetricsData") != std::string::npos || table.find("Region") != std::string::npos)
        read.push_back(table);
      return false;
    });
    a = Post(b, "/duv-ev/scorecardanalysis/getdata?key=" + Key(), "{\"BusinessMetrics\": ");
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message"), "") << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  EXPECT_TRUE(read.empty());
}

// A metric with neither definition nor rows is no error: the country part is an empty list, while
// the ranking keeps its twelve entries.
TEST_F(RouteTest, AnUnknownMetricAnswersBothKeys) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 90));
  Browser b = Login("ann");
  Answer a = Ask(b, "BM404", "20240301");
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Value countries = Part(a, "CountryAnalysis"), months = Part(a, "FullYearRanking");
  ASSERT_TRUE(countries.IsList()) << a.body;
  EXPECT_TRUE(countries.Items().empty());
  ASSERT_TRUE(months.IsList()) << a.body;
  EXPECT_EQ(months.Items().size(), 12u);
}

TEST_F(RouteTest, AnInnerFailureLeavesTheOtherPartComputed) {
  Define({Entry("BM1", 1)});
  Geo("EUR", "France");
  Save(Row("BM1", "France", kYear, 3, 100, 90));
  Browser b = Login("ann");
  Answer a;
  {
    // The country analysis reads the metric rows first (two per country); the ranking reads third.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 1));
    // France is the one country stored, so read 1 belongs to the country analysis and read 3 to
    // the ranking. With a second country the ranking's read would become the fifth, and the number
    // 3 further down would have to follow.
    a = Ask(b, "BM1", "20240301");
  }
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  Value countries = Part(a, "CountryAnalysis");
  ASSERT_TRUE(countries.IsString()) << a.body;
  EXPECT_NE(countries.Str(), "");
  Value months = Part(a, "FullYearRanking");
  ASSERT_TRUE(months.IsList()) << a.body;
  // Index 2 is March, the month of the stored row, so a list here proves that the ranking was
  // really computed.
  EXPECT_TRUE(months.Items()[2].IsList()) << a.body;

  // A definition query that cannot be run is a failure envelope under the key.
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", YearTable(kYear, "BusinessDriverL1"), 1));
    a = Ask(b, "BM1", "20240301");
  }
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  countries = Part(a, "CountryAnalysis");
  ASSERT_TRUE(countries.IsMap()) << a.body;
  EXPECT_TRUE(countries.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(Part(a, "FullYearRanking").IsList()) << a.body;

  // The ranking's failure is its error's text; the country analysis stands.
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 3));
    a = Ask(b, "BM1", "20240301");
  }
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(Part(a, "CountryAnalysis").Items().size(), 1u) << a.body;
  ASSERT_TRUE(Part(a, "FullYearRanking").IsString()) << a.body;
}

TEST_F(RouteTest, WithoutASessionNothingIsRead) {
  Define({Entry("BM1", 1)});
  std::vector<std::string> read;
  std::mutex lock;
  Browser stranger;
  Answer a;
  {
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      // Searching backwards from position 0 can match at the start alone, which makes this a
      // prefix test on the table name.
      if (table.rfind("tb_", 0) == 0) read.push_back(table);
      return false;
    });
    a = Ask(stranger, "BM1", "20240301");
  }
  EXPECT_EQ(a.status, 307);
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace duvev_analysis_test
