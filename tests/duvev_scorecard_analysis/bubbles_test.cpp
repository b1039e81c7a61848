// The bubble chart of three metrics over HTTP: the sums per group, the period kinds of a range, the
// grouping field and the failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "analysis_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev_analysis_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Rows are written as raw documents, not through the metric model, so a test can choose the period
// number and the currency basis freely.
class BubblesTest : public AnalysisTest {
 protected:
  // The period is a number of year times 100 plus a suffix. Besides months such as 202403 it may
  // hold values that are no calendar month, such as 202414 or 202400, which the range test relies
  // on.
  static void Stored(const std::string& bmid, const std::string& country, const std::string& code,
                     const std::string& major, int64_t period, double actual, const std::string& fx = "USD") {
    Insert(Table("BusinessMetricsData"),
           M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", bmid}, {"country", country}, {"countrycode", code},
             {"majorregion", major}, {"shortperiodnumber", period}, {"fx", fx}, {"actual", actual}});
  }
  // Leaves the time out: a single-period request still needs Date, a range needs DateMode,
  // YearStart and YearFinish.
  static M Body(const std::string& x, const std::string& y, const std::string& size, const std::string& scenario) {
    return M{{"XAxis", x}, {"YAxis", y}, {"BubbleSize", size}, {"Scenario", scenario}, {"FX", "USD"},
             {"Key", Key()}};
  }
  static Answer Single(Browser& b, M body) {
    return Post(b, "/duv-ev/metricanalysis/getdatabubble", toolkit::Jsonify(Value(body)));
  }
  static Answer Range(Browser& b, M body) {
    return Post(b, "/duv-ev/metricanalysis/getdatabubblerangeyear", toolkit::Jsonify(Value(body)));
  }
  // An error answer and an answer without rows both come back as an empty list, so IsError has to
  // be checked separately where the difference matters.
  static List Data(const Answer& a) {
    if (!a.json.IsMap()) return {};
    Value d = a.json.AsM().Get("Data");
    return d.IsList() ? d.Items() : List();
  }
  // Bubble rows by group key: {x, y, size}.
  static std::map<std::string, std::vector<double>> ByGroup(const List& rows) {
    std::map<std::string, std::vector<double>> out;
    for (const auto& r : rows) {
      M m = r.AsM();
      // The group's value is under "country" whatever field did the grouping, so with majorregion
      // the key here is a region. A repeated group would overwrite the earlier one in the map.
      out[m.GetString("country")] = {m.GetFloat64("x"), m.GetFloat64("y"), m.GetFloat64("size")};
    }
    return out;
  }
};

// Nine rows are stored, and the last three each differ from the request in one respect: currency,
// period or metric. Their value of 100 would stand out in any sum that wrongly took them in.
TEST_F(BubblesTest, SumsPerGroupOfOnePeriod) {
  Stored("BMX", "France", "FR", "EUR", 202403, 10);
  Stored("BMX", "France", "FR", "EUR", 202403, 5);
  Stored("BMY", "France", "FR", "EUR", 202403, 7);
  Stored("BMS", "France", "FR", "EUR", 202403, 3);
  Stored("BMX", "Spain", "ES", "EUR", 202403, 4);  // only one of the three metrics
  Stored("BMX", "India", "IN", "ASA", 202403, 9);
  Stored("BMX", "France", "FR", "EUR", 202403, 100, "EUR");  // another basis
  Stored("BMX", "France", "FR", "EUR", 202402, 100);         // another period
  Stored("BMZ", "France", "FR", "EUR", 202403, 100);         // another metric
  Browser b = Login("ann");
  M body = Body("BMX", "BMY", "BMS", "country");
  body.Set("Date", 202403);
  Answer a = Single(b, body);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto groups = ByGroup(Data(a));
  // France, Spain and India: holding just one of the three metrics is enough to get a bubble.
  EXPECT_EQ(groups.size(), 3u) << a.body;
  // x is 10 + 5 = 15 from two rows of the same metric; y and size come from one row each.
  EXPECT_EQ(groups["France"], (std::vector<double>{15, 7, 3}));
  // Metrics without rows in the group count as 0 and do not drop it.
  EXPECT_EQ(groups["Spain"], (std::vector<double>{4, 0, 0}));
  // The regions narrow the rows; by region the group is the region.
  body.Set("Regions", Value(List{Value("EUR")}));
  body.Set("Scenario", "majorregion");
  groups = ByGroup(Data(Single(b, body)));
  EXPECT_EQ(groups.size(), 1u);
  // India falls away because its region is ASA. France and Spain merge into EUR, so x is 10 + 5 +
  // 4 = 19.
  EXPECT_EQ(groups["EUR"], (std::vector<double>{19, 7, 3}));
  // The same metric on both axes.
  body = Body("BMX", "BMX", "BMS", "country");
  body.Set("Date", 202403);
  groups = ByGroup(Data(Single(b, body)));
  // One metric feeds both axes in full; its rows are not split between them or counted twice.
  EXPECT_EQ(groups["France"], (std::vector<double>{15, 15, 3}));
  // Countries match "country" for one period.
  body.Set("Countries", Value(List{Value("France")}));
  groups = ByGroup(Data(Single(b, body)));
  EXPECT_EQ(groups.size(), 1u);
  // The code FR finds nothing here, while the range route below matches on exactly that code.
  body.Set("Countries", Value(List{Value("FR")}));
  EXPECT_TRUE(Data(Single(b, body)).empty());
}

TEST_F(BubblesTest, RangesByKindOfPeriod) {
  // One row for three kinds of period: a month, a quarter and the plain year number ending in 00.
  Stored("BMX", "France", "FR", "EUR", 202303, 10);
  Stored("BMX", "France", "FR", "EUR", 202414, 20);
  Stored("BMX", "France", "FR", "EUR", 202400, 30);
  Browser b = Login("ann");
  // The mode picks the suffixes added to each year: 01 to 12 for months, 13 to 16 for quarters, 19
  // and 20 for half years, 18 for the fiscal year. The match is case-sensitive, so "monthly" falls
  // through to the suffix 00, one period a year. A start after the finish gives no periods and no
  // error.
  struct RangeCase {
    const char* mode;
    int start, finish;
    std::vector<std::string> periods;
  } cases[] = {
      {"Monthly", 2023, 2023, {"202301", "202302", "202303", "202304", "202305", "202306", "202307", "202308",
                               "202309", "202310", "202311", "202312"}},
      {"Quarterly", 2024, 2024, {"202413", "202414", "202415", "202416"}},
      {"Half Year", 2023, 2024, {"202319", "202320", "202419", "202420"}},
      {"Fiscal Year", 2024, 2024, {"202418"}},
      {"monthly", 2023, 2024, {"202300", "202400"}},
      {"Monthly", 2024, 2023, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.start));
    M body = Body("BMX", "BMY", "BMS", "country");
    body.Set("DateMode", c.mode);
    body.Set("YearStart", c.start);
    body.Set("YearFinish", c.finish);
    body.Set("Countries", Value(List{Value("FR")}));  // a range matches "countrycode"
    Answer a = Range(b, body);
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    std::vector<std::string> periods;
    // Sums x over the groups of a period; reading a period that was never filled gives 0.
    std::map<std::string, double> x;
    for (const auto& item : Data(a)) {
      periods.push_back(item.AsM().GetString("ShortPeriod"));
      Value data = item.AsM().Get("data", Value(List()));
      for (const auto& r : data.Items()) x[periods.back()] += r.AsM().GetFloat64("x");
    }
    // Compares order as well, and shows that periods without rows are still listed.
    EXPECT_EQ(periods, c.periods) << a.body;
    // The start year is part of the condition because the reversed range is Monthly too and has no
    // 202303 to look at.
    if (std::string(c.mode) == "Monthly" && c.start == 2023) { EXPECT_EQ(x["202303"], 10); }
    if (std::string(c.mode) == "Quarterly") { EXPECT_EQ(x["202414"], 20); }
    if (std::string(c.mode) == "monthly") { EXPECT_EQ(x["202400"], 30); }
  }
  // No row has the number 202418, so this period must carry an empty list, not null. The raw text
  // is searched to see exactly that.
  EXPECT_NE(Range(b, [&] {
              M body = Body("BMX", "BMY", "BMS", "country");
              body.Set("DateMode", "Fiscal Year");
              body.Set("YearStart", 2024);
              body.Set("YearFinish", 2024);
              return body;
            }()).body.find("\"data\":[]"),
            std::string::npos);
}

TEST_F(BubblesTest, RefusedAndFailingRequests) {
  Browser b = Login("ann");
  // A grouping field that is not a plain name.
  for (const char* scenario : {"$x", "a.b", ""}) {
    SCOPED_TRACE(scenario);
    M body = Body("BMX", "BMY", "BMS", scenario);
    body.Set("Date", 202403);
    Answer a = Single(b, body);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    body.Set("YearStart", 2024);
    body.Set("YearFinish", 2024);
    a = Range(b, body);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  // A plain name the rows lack: one bubble of every row, under null.
  Stored("BMX", "France", "FR", "EUR", 202403, 10);
  Stored("BMX", "Spain", "ES", "EUR", 202403, 5);
  M body = Body("BMX", "BMY", "BMS", "nosuchfield");
  body.Set("Date", 202403);
  Answer a = Single(b, body);
  List rows = Data(a);
  ASSERT_EQ(rows.size(), 1u) << a.body;
  // Both rows lack the field and fall into one group: 10 + 5 = 15.
  EXPECT_EQ(rows[0].AsM().GetFloat64("x"), 15);
  // Checked in the raw text, since reading the key as a string would not show that it is null.
  EXPECT_NE(a.body.find("\"country\":null"), std::string::npos) << a.body;
  // A range longer than the bound, before any query.
  body.Set("YearStart", 1900);
  // 1900 to 2024 by month would be 125 * 12 = 1500 periods. The grouping field is still
  // nosuchfield, which was accepted just above, so it cannot be the cause of the refusal.
  body.Set("YearFinish", 2024);
  body.Set("DateMode", "Monthly");
  a = Range(b, body);
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // A failure in the third period answers that error alone.
  body = Body("BMX", "BMY", "BMS", "country");
  body.Set("YearStart", 2024);
  body.Set("YearFinish", 2024);
  body.Set("DateMode", "Quarterly");
  {
    // The failure is in force only while this object lives, hence the inner block. Quarterly 2024
    // has four periods, so the third read is that of 202415, after two have succeeded.
    failing_store::FailOperations fail(failing_store::FailNth("READ", Table("BusinessMetricsData"), 3));
    a = Range(b, body);
  }
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
  // The two periods already read are not handed out beside the error.
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  // A payload of the wrong type.
  a = Post(b, "/duv-ev/metricanalysis/getdatabubble?key=" + Key(), "{\"Date\": \"soon\"}");
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // Without a session: the redirect.
  Browser stranger;
  // The body still holds the quarterly range, so with Date added it suits both routes and only the
  // missing session can cause the redirect.
  body.Set("Date", 202403);
  EXPECT_EQ(Single(stranger, body).status, 307);
  EXPECT_EQ(Range(stranger, body).status, 307);
}

}  // namespace
}  // namespace duvev_analysis_test
