// The adoption analysis (GetAnalysisData) over HTTP, with initiatives, region rows and adoption rows
// seeded in the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "duvev_adoption/adoption_data.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/text_case.h"

namespace duvev_adoption_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;

// Seeds initiatives and month rows in the store, posts analysis requests as a logged-in account
// and compares the decoded answers with sums worked out by hand. AddInitiative and Row note their
// initiative id in made_, and TearDown deletes whatever is noted there, while the account and the
// region row are seeded once and stay. Analyse logs in, posts and keeps the raw answer in last_,
// so that later checks can print its body; DataOf and Rows then unpack the envelope. The status
// texts are checked apart, by calling GetRAGValue directly.
const char* const kAnalysisMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

class AdoptionAnalysis : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The suite setup runs again when the tests are repeated in one process; the flag keeps the
    // account and the region row from being inserted a second time.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("analysis_user", {kRole + "ANALYSIS"});
    Insert(app_, "tb_" + kAppA + "_Region", M{{"Country", "Malawi"}, {"CountryCode", "MW-A"}});
  }
  // Runs after a failed ASSERT too, so rows of a test that stopped early do not reach the next
  // one.
  void TearDown() override { made_.RemoveFrom(app_); }
  static inline MadeInitiatives made_;

  // Takes pairs of end date and country list. Their order is kept, and it decides the order of the
  // country rows in the answer.
  static void AddInitiative(const std::string& id, std::vector<std::pair<Value, Value>> milestones) {
    made_.Add(id);
    List ms;
    for (auto& [end, countries] : milestones) ms.push_back(Value(MilestoneAt(end, countries)));
    Insert(app_, kInitiatives, M{{"InitiativeID", id}, {"InitiativeType", "KeyEnablers"}, {"Milestones", Value(ms)}});
  }
  // A stored row with the month values given (the rest 0), all months available unless listed in `na`.
  static void Row(const std::string& initiative, const std::string& metric, const std::string& name,
                  const std::string& country, int year, std::vector<double> values, std::vector<int> na = {},
                  M extra = M()) {
    // Noted here as well, since a test may store rows for an id that has no initiative record. An
    // id noted twice is harmless: the second delete finds nothing.
    made_.Add(initiative);
    M doc{{"initiativeid", initiative}, {"metricid", metric}, {"metricname", name}, {"country", country},
          {"year", year}, {"totalvalue", true}};
    // Stored keys are lower case. Values {1.5, 2} with na {1} give jan 1.5, feb 2 and 0 from mar
    // on, with nafeb alone set. The totals are 100 for jan, 101 for feb and so on up to 111, so
    // each month has its own sum.
    for (int i = 0; i < 12; ++i) {
      std::string m = toolkit::LowerText(kAnalysisMonths[i]);
      doc.Set(m, i < static_cast<int>(values.size()) ? values[i] : 0.0);
      doc.Set("na" + m, std::find(na.begin(), na.end(), i) != na.end());
      doc.Set("total" + m, 100.0 + i);
      doc.Set("natotal" + m, false);
    }
    // Applied last, so that a test can replace a default as well as add status keys such as
    // ragjan.
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    Insert(app_, kValues, doc);
  }
  static M Analyse(const M& body) {
    auto b = Login("analysis_user");
    std::string link = base_->EncodeURL(kAppA, "adoptionmodule");
    Answer a = Post(b, "/duv-ev/adoptionmodule/getanalysisdata?key=" + link.substr(link.find("key=") + 4),
                    body.ToBytes("json"));
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    // An answer that is no map leaves last_ as it was; its body has already been printed by the
    // check above.
    if (!a.json.IsMap()) return M();
    last_ = a;
    return a.json.AsM();
  }
  static M DataOf(const M& env) {
    EXPECT_FALSE(env.Get("IsError").Bool()) << last_.body;
    Value d = env.Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }
  static std::vector<M> Rows(const M& data) {
    std::vector<M> out;
    for (const auto& v : data.Get("DetailData").Items()) out.push_back(v.AsM());
    return out;
  }
  static Answer last_;
};
// The member is declared in the class without inline, so it needs this one definition.
Answer AdoptionAnalysis::last_;

TEST(AdoptionStatus, StatusTextsAsNumbers) {
  struct Case {
    const char* text;
    // The match is exact: neither blanks nor letter case are forgiven, and any text outside the
    // three known ones counts as 0, like the empty text.
    double value;
  } cases[] = {{"red", 1}, {"amber", 2}, {"green", 3}, {"", 0}, {" red", 0}, {"Red", 0}, {"GREEN", 0}, {"blue", 0}};
  for (const auto& c : cases) EXPECT_EQ(duvev::controllers::GetRAGValue(c.text), c.value) << c.text;
}

TEST_F(AdoptionAnalysis, WithoutValueRowsNothingIsRead) {
  // No initiative record either: the list is empty, so it is not read.
  M data = DataOf(Analyse(M{{"InitiativeId", "A-NONE"}, {"Year", 2024}, {"MetricID", "m-x"}}));
  EXPECT_FALSE(data.Get("IsResultAvailable").Bool());
  EXPECT_FALSE(data.Get("TotalValue").Bool());
  // The requested metric is echoed even though no row of it exists.
  EXPECT_EQ(data.GetString("ActiveMetric"), "m-x");
  EXPECT_TRUE(data.Get("MetricData").IsList());
  EXPECT_TRUE(data.Get("MetricData").Items().empty());
  EXPECT_TRUE(data.Get("DetailData").Items().empty());
  // The key itself must be present; a null value passes as well as an empty map, since both count
  // as length 0.
  for (const char* k : {"AnalyticData", "NASumData", "GoLiveDate"}) {
    ASSERT_TRUE(data.Get(k).IsMap() || data.Find(k)) << k << " " << last_.body;
    EXPECT_EQ(data.Find(k)->IsMap() ? data.Find(k)->AsM().Len() : 0u, 0u) << k;
  }

  // Metrics but no initiative record: the not-found failure.
  Row("A-GONE", "m-1", "Users", "Kenya", 2024, {1});
  M env = Analyse(M{{"InitiativeId", "A-GONE"}, {"Year", 2024}});
  EXPECT_TRUE(env.Get("IsError").Bool());
  EXPECT_NE(env.GetString("Message").find("Not found"), std::string::npos) << last_.body;

  // A year sent as text is the decoder's failure.
  auto b = Login("analysis_user");
  std::string link = base_->EncodeURL(kAppA, "adoptionmodule");
  Answer text = Post(b, "/duv-ev/adoptionmodule/getanalysisdata?key=" + link.substr(link.find("key=") + 4),
                     R"({"InitiativeId": "A-GONE", "Year": "2024"})");
  ASSERT_TRUE(text.json.IsMap()) << text.body;
  EXPECT_NE(text.json.AsM().GetString("Message").find("Payload Decode Error"), std::string::npos);
}

TEST_F(AdoptionAnalysis, SumsCumulativeValuesAndEntries) {
  // Kenya's end dates are 1 March, 1 June and 1 February, so the expected go-live date of 1 June
  // is the latest, neither the first nor the last listed. The empty country name must not produce
  // a row.
  AddInitiative("A-SUM", {{Day(2024, 3, 1), Texts({"Kenya", ""})},
                          {Day(2024, 6, 1), Texts({"Ghana", "Kenya"})},
                          {Day(2024, 2, 1), Texts({"Kenya"})},
                          {Day(2024, 1, 1), Texts({"Uganda"})}});
  Row("A-SUM", "m-b", "Beta", "Kenya", 2024, {1.5, 2}, {1});       // Feb not available, still summed
  Row("A-SUM", "m-b", "Beta", "Kenya", 2024, {1000, 1000});        // a second Kenya row: ignored
  Row("A-SUM", "m-b", "Beta", "Ghana", 2024, {2.25, 4});
  Row("A-SUM", "m-b", "Beta", "TOTAL", 2024, {9, 9}, {}, M{{"ragjan", "red"}, {"ragmar", "green"}});
  Row("A-SUM", "m-b", "Beta", "TOTAL", 2024, {9, 9}, {}, M{{"ragjan", "amber"}, {"ragfeb", " red"}});  // last decides
  Row("A-SUM", "m-a", "Alpha", "Kenya", 2023, {5});                // other year: listed, first by name

  M data = DataOf(Analyse(M{{"InitiativeId", "A-SUM"}, {"Year", 2024}, {"MetricID", "m-b"}}));
  EXPECT_TRUE(data.Get("IsResultAvailable").Bool());
  EXPECT_TRUE(data.Get("TotalValue").Bool());
  auto metrics = data.Get("MetricData").Items();
  // Five stored rows of m-b make one entry of the list.
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0].AsM().GetString("MetricId"), "m-a");

  auto rows = Rows(data);
  ASSERT_EQ(rows.size(), 3u);  // Kenya, Ghana, Uganda: one row each, TOTAL not among them
  EXPECT_EQ(rows[0].GetString("Country"), "Kenya");
  EXPECT_EQ(rows[0].GetFloat64("Jan"), 1.5);
  EXPECT_EQ(rows[1].GetString("Country"), "Ghana");
  EXPECT_EQ(rows[2].GetString("Country"), "Uganda");
  EXPECT_EQ(rows[2].GetString("MetricId"), "");  // made
  EXPECT_TRUE(rows[2].Get("NAJan").Bool());

  M live = data.Get("GoLiveDate").AsM();
  EXPECT_EQ(live.Len(), 3u);
  // The hour comes from Day, which builds its dates at 12 o'clock.
  EXPECT_EQ(live.GetString("Kenya"), "2024-06-01T12:00:00Z");
  EXPECT_EQ(live.GetString("Uganda"), "2024-01-01T12:00:00Z");

  M a = data.Get("AnalyticData").AsM();
  // Kenya 1.5 plus Ghana 2.25. The duplicate Kenya row with 1000 and the TOTAL rows with 9 must
  // stay out. February adds 2 and 4, which makes the running sum 3.75 + 6 = 9.75, unchanged to
  // December because the later months are 0.
  EXPECT_EQ(a.GetFloat64("SumJan"), 3.75);
  EXPECT_EQ(a.GetFloat64("SumFeb"), 6);  // Kenya's unavailable 2 still counts
  EXPECT_EQ(a.GetFloat64("CumulativeFeb"), 9.75);
  EXPECT_EQ(a.GetFloat64("CumulativeDec"), 9.75);
  // Ghana is the last stored country row. Uganda follows it, but its made row is flagged
  // unavailable and so does not overwrite the value.
  EXPECT_EQ(a.GetFloat64("Jan"), 2.25);  // the last available row, not a sum
  EXPECT_EQ(a.GetFloat64("Feb"), 4);
  // Two counted rows with 100 each; February has 101 each, which makes 202.
  EXPECT_EQ(a.GetFloat64("SumTotalJan"), 200);
  EXPECT_EQ(a.GetFloat64("CumulativeTotalFeb"), 200 + 202);
  // The second TOTAL row alone counts: amber is 2, " red" with its blank is 0, and the green for
  // March stands only on the first TOTAL row.
  EXPECT_EQ(a.GetFloat64("RAGJan"), 2);
  EXPECT_EQ(a.GetFloat64("RAGFeb"), 0);
  EXPECT_EQ(a.GetFloat64("RAGMar"), 0);
  M na = data.Get("NASumData").AsM();
  // The flag is set only when no country has the month; Kenya and Ghana both have January.
  EXPECT_FALSE(na.Get("NASumJan").Bool());
  EXPECT_FALSE(na.Get("NASumFeb").Bool());  // Ghana has February
  EXPECT_EQ(na.Len(), 24u);

  // An empty metric analyses the first by name; it has no rows in 2024: made rows, zeros, all flags.
  M first = DataOf(Analyse(M{{"InitiativeId", "A-SUM"}, {"Year", 2024}}));
  EXPECT_EQ(first.GetString("ActiveMetric"), "m-a");
  EXPECT_TRUE(first.Get("IsResultAvailable").Bool());
  M fa = first.Get("AnalyticData").AsM();
  for (const char* m : kAnalysisMonths) {
    // Without an available row the month's own keys are left out altogether, not sent as 0.
    EXPECT_FALSE(fa.Has(m)) << m;
    EXPECT_FALSE(fa.Has(std::string("Total") + m)) << m;
    EXPECT_EQ(fa.GetFloat64(std::string("Cumulative") + m), 0) << m;
    EXPECT_EQ(fa.GetFloat64(std::string("RAG") + m), 0) << m;
    EXPECT_TRUE(first.Get("NASumData").AsM().Get(std::string("NASum") + m).Bool()) << m;
  }

  // With a country only its stored row matches; every initiative country keeps its go-live date.
  M ghana = DataOf(Analyse(M{{"InitiativeId", "A-SUM"}, {"Year", 2024}, {"MetricID", "m-b"}, {"Country", "Ghana"}}));
  auto g = Rows(ghana);
  // The country filter does not shorten the list: Kenya and Uganda still get made rows, but
  // Kenya's 1.5 no longer enters the sum, which leaves Ghana's 2.25.
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].GetString("MetricId"), "");  // Kenya made
  EXPECT_EQ(g[2].GetString("CountryCode"), "");  // Uganda has no region row
  EXPECT_EQ(g[1].GetString("MetricId"), "m-b");
  EXPECT_EQ(ghana.Get("AnalyticData").AsM().GetFloat64("SumJan"), 2.25);
  EXPECT_EQ(ghana.Get("GoLiveDate").AsM().Len(), 3u);
}

TEST_F(AdoptionAnalysis, WithoutTotalRowsEveryStatusIsZero) {
  AddInitiative("A-NOTOTAL", {{Day(2024, 3, 1), Texts({"Malawi"})}});
  // Kenya's 3 must show up neither as a row nor in SumJan, because the rows follow the milestones;
  // the single row is a made one for Malawi, with the code from the region row seeded for the
  // suite.
  Row("A-NOTOTAL", "m-1", "One", "Kenya", 2024, {3});  // a country no milestone names
  M data = DataOf(Analyse(M{{"InitiativeId", "A-NOTOTAL"}, {"Year", 2024}}));
  auto rows = Rows(data);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("CountryCode"), "MW-A");
  M a = data.Get("AnalyticData").AsM();
  for (const char* m : kAnalysisMonths) EXPECT_EQ(a.GetFloat64(std::string("RAG") + m), 0) << m;
  EXPECT_EQ(a.GetFloat64("SumJan"), 0);
}

}  // namespace
}  // namespace duvev_adoption_test
