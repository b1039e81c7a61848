// The rollout map's pipelines (the go-live rows per wave, the go-live summary per country, the go-live
// rows by quarter and class and the Gantt list) run by the store, on the embedded store and through the
// libmongoc backend on the wire front: the status class cases give the same one class in each (the text
// flags of a row, the 1/0 sums of a country or totals row), the quarters add up to the total, and the
// country text matches as a literal on both.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "rudev_models/backends.h"
#include "rudev_models/milestone_status_cases.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

using rudev_test::kMilestoneStatusCases;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The seeded go-live dates and the year filters both use this value, so a run filtered by year
// still covers the whole seed.
constexpr int kMapYear = 2029;

class MapPipelines : public rudev_test::BackendTest {
 protected:
  // The assertion needs a void function and leaves only this helper: a failed insert marks the
  // test as failed, but the caller goes on.
  void Insert(const M& doc) {
    auto q = Conn(rudev::Database::Application)->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << toolkit::Jsonify(Value(doc));
    q->Close();
  }
  // Returns a value, so it can only expect, not assert. After an error the rows are still handed
  // back, and the size checks of the callers stop the test.
  std::vector<M> Run(const List& stages) {
    auto [rows, err] = appshared::FetchAll(
        Conn(rudev::Database::Application)->NewQuery()->From("MasterTask")->Command("pipe", Value(stages)));
    EXPECT_FALSE(err) << GetParam().name << ": " << err.Text();
    return rows;
  }
  // Each case as a go-live milestone of a country named after it, in the month of its place in the list.
  void SeedCases() {
    // Counts the cases to spread them over the months: case 0 falls in January, case 11 in
    // December and case 12 in January again. With 19 cases every quarter holds some.
    int i = 0;
    for (const auto& c : kMilestoneStatusCases) {
      // The id is repeated as the task name because the wave, quarter and Gantt rows are read back
      // by task_name. The country built from it is unique, so the summary gives one row per case.
      M doc{{"_id", Value(std::string(c.id))},
            {"TaskName", Value(std::string(c.id))},
            {"ProgramName", Value(std::string("Programme"))},
            {"Country", Value("Land " + std::string(c.id))},
            {"MilestoneType", Value(std::string("Go-Live"))},
            {"LatestGoLiveDate", Value(toolkit::Time::Date(kMapYear, 1 + (i++ % 12), 1))}};
      // A null pointer leaves the key out altogether, which keeps a missing status ("no-status") a
      // different case from an empty one ("empty-status").
      if (c.task) doc.Set("TaskStatus", std::string(c.task));
      if (c.type) doc.Set("ProgramType", std::string(c.type));
      if (c.slippage) doc.Set("SlippageStatus", std::string(c.slippage));
      Insert(doc);
    }
  }
};
RUDEV_BOTH_BACKENDS(MapPipelines);

// Reads the class of each case twice, from the text flags inside a wave row's _id and from the
// sums of its country's summary row, and compares both with the case table.
TEST_P(MapPipelines, EachClassCaseHasItsOneClassInTheWaveRowsAndTheCountrySums) {
  SeedCases();
  rudev::controllers::MapParamwYear waves;
  // Lower case on purpose: it has to find "Land c-ito" and the other seeded countries whatever
  // their letter case.
  waves.Country = "land ";
  waves.YearPeriod = {kMapYear};
  std::map<std::string, std::string> byWave;
  for (const M& row : Run(rudev::controllers::map::WavesPipeline(waves))) {
    const M id = row.Get("_id").AsM();
    std::string found;
    for (const std::string& name : appshared::MilestoneStatusNames()) {
      // Checked before the text is read, so that a flag that is absent or a number fails here and
      // does not pass for an unset one.
      ASSERT_TRUE(id.Get("Status" + name).IsString()) << toolkit::Jsonify(Value(id));
      // Set flags are joined, so a row with two of them gives a text such as "LiveDelay", which
      // equals no expected class.
      if (!id.GetString("Status" + name).empty()) found += id.GetString("Status" + name);
    }
    byWave[id.GetString("task_name")] = found;
  }
  rudev::controllers::MapParamNew summary;
  summary.YearPeriod = {kMapYear};
  std::map<std::string, std::string> byCountry;
  for (const M& row : Run(rudev::controllers::map::SummaryPipeline(summary))) {
    std::string found;
    // A country holds a single milestone, so each class sum must be 1 or 0; any other number fails
    // in the else branch.
    for (const std::string& name : appshared::MilestoneStatusNames())
      if (row.GetInt("value" + name) == 1) found += name;
      else EXPECT_EQ(row.GetInt("value" + name), 0) << name;
    EXPECT_EQ(row.GetInt("valueDelayWithStatusDelay"), row.GetInt("valueDelay"));
    EXPECT_EQ(row.GetInt("value"), 1);
    // One date lies in one quarter, so the four sums add up to 1: ns-ito, the fourth case, is
    // dated in April and gives 0+1+0+0. Despite the "Live" in the key, this holds for milestones
    // of every class.
    int64_t quarters = 0;
    for (int q = 1; q <= 4; ++q) quarters += row.GetInt("valueQ" + std::to_string(q) + "TotalLive");
    EXPECT_EQ(quarters, 1) << row.GetString("country");
    // Drops the five characters of "Land ", so "Land c-ito" is filed under "c-ito".
    byCountry[row.GetString("country").substr(5)] = found;
  }
  // The sizes come first because operator[] below makes an empty text for a missing key, which
  // would pass for a case that expects no class.
  ASSERT_EQ(byWave.size(), std::size(kMilestoneStatusCases));
  ASSERT_EQ(byCountry.size(), std::size(kMilestoneStatusCases));
  for (const auto& c : kMilestoneStatusCases) {
    EXPECT_EQ(byWave[c.id], c.status) << GetParam().name << " wave " << c.id;
    EXPECT_EQ(byCountry[c.id], c.status) << GetParam().name << " country " << c.id;
  }
}

// The one class of a row's five flags ("" for none); every flag is a text.
std::string FlagsOf(const M& row) {
  // Takes the _id of a quarter row or a whole Gantt row, since both carry the flags under the same
  // names. Two set flags join into a text that matches no class.
  std::string found;
  for (const std::string& name : appshared::MilestoneStatusNames()) {
    EXPECT_TRUE(row.Get("Status" + name).IsString()) << toolkit::Jsonify(Value(row));
    found += row.GetString("Status" + name);
  }
  return found;
}

// Runs the quarter rows without a status first, then once per status picked, and last checks the
// Gantt rows against the Gantt totals.
TEST_P(MapPipelines, EachClassCaseHasItsOneClassInTheQuarterRowsAndTheGanttRowsAndTotals) {
  SeedCases();
  rudev::controllers::MapParamNew quarters;
  quarters.YearPeriod = {kMapYear};
  std::map<std::string, std::string> byQuarterRow;
  for (const M& row : Run(rudev::controllers::map::WavesTotalPipeline(quarters)))
    byQuarterRow[row.Get("_id").AsM().GetString("task_name")] = FlagsOf(row.Get("_id").AsM());
  // Each class picked keeps exactly its cases.
  const std::pair<const char*, const char*> picks[] = {{"LIVE", "Live"}, {"NS", "NS"}, {"DELAY", "Delay"}, {"AoS", "AoS"}, {"NoChange", "NoChange"}};
  for (const auto& [picked, name] : picks) {
    // The same parameters are used again with only the status replaced, so the unfiltered run has
    // to stay ahead of this loop.
    quarters.Status = picked;
    std::set<std::string> got, expected;
    for (const M& row : Run(rudev::controllers::map::WavesTotalPipeline(quarters))) got.insert(row.Get("_id").AsM().GetString("task_name"));
    // The four cases with an empty class belong to no pick. DELAY, for example, must give
    // started-delay, started-no-type-delay and nonito-delay and nothing else.
    for (const auto& c : kMilestoneStatusCases)
      if (std::string(c.status) == name) expected.insert(c.id);
    EXPECT_EQ(got, expected) << GetParam().name << " " << picked;
  }

  rudev::controllers::MapParam2 gantt;
  gantt.Year = {kMapYear};
  std::map<std::string, std::string> byGanttRow;
  std::map<std::string, int64_t> counted;
  // The Total part gives one row per milestone; the single row of sums comes from the Info part.
  // The classes counted here are what those sums are compared with.
  for (const M& row : Run(rudev::controllers::map::GanttPipeline(gantt, rudev::controllers::map::GanttPart::Total))) {
    byGanttRow[row.GetString("task_name")] = FlagsOf(row);
    ++counted[FlagsOf(row)];
  }
  const std::vector<M> info = Run(rudev::controllers::map::GanttPipeline(gantt, rudev::controllers::map::GanttPart::Info));
  // Asserted because info[0] is read next.
  ASSERT_EQ(info.size(), 1u);
  EXPECT_TRUE(info[0].Get("_id").IsNil()) << toolkit::Jsonify(Value(info[0]));
  // The total includes milestones without a class: 19 in all, while the class totals are 3 Live, 2
  // NS, 3 Delay, 2 AoS and 5 NoChange, together 15.
  EXPECT_EQ(info[0].GetInt("total"), static_cast<int64_t>(std::size(kMilestoneStatusCases)));
  for (const std::string& name : appshared::MilestoneStatusNames())
    EXPECT_EQ(info[0].GetInt("total" + name), counted[name]) << GetParam().name << " " << name;

  ASSERT_EQ(byQuarterRow.size(), std::size(kMilestoneStatusCases));
  ASSERT_EQ(byGanttRow.size(), std::size(kMilestoneStatusCases));
  for (const auto& c : kMilestoneStatusCases) {
    EXPECT_EQ(byQuarterRow[c.id], c.status) << GetParam().name << " quarter row " << c.id;
    EXPECT_EQ(byGanttRow[c.id], c.status) << GetParam().name << " gantt row " << c.id;
  }
}

// Seeds country names that tell a literal match from a pattern match, then compares the tasks
// found for each text.
TEST_P(MapPipelines, TheCountryTextIsALiteralWithoutRegardToLetterCase) {
  for (const char* country : {"Cote (North)", "St. Lucia", "Stx Lucia", "saint lucia", "A+B", "AAB"})
    Insert(M{{"_id", Value(std::string(country))},
             {"TaskName", Value(std::string(country))},
             {"Country", Value(std::string(country))},
             {"MilestoneType", Value(std::string("Go-Live"))},
             {"LatestGoLiveDate", Value(toolkit::Time::Date(kMapYear, 5, 5))}});
  struct Case {
    const char* text;
    std::set<std::string> tasks;
  };
  // Read as a pattern, "st. l" would also find "Stx Lucia", and "A+B" would find "AAB" but not
  // "A+B". "(" and a lone backslash are not even valid patterns, and "^S" and "[a-z]" would find
  // rows where the literal finds none.
  const Case cases[] = {
      {"(", {"Cote (North)"}}, {"st. l", {"St. Lucia"}}, {"A+B", {"A+B"}}, {"LUCIA", {"St. Lucia", "Stx Lucia", "saint lucia"}},
      {"^S", {}}, {"[a-z]", {}}, {"\\", {}},
  };
  for (const Case& c : cases) {
    // Made anew for each text with no year set, so the country is the only filter the test gives.
    rudev::controllers::MapParamwYear p;
    p.Country = c.text;
    std::set<std::string> got;
    for (const M& row : Run(rudev::controllers::map::WavesPipeline(p))) got.insert(row.Get("_id").AsM().GetString("task_name"));
    EXPECT_EQ(got, c.tasks) << GetParam().name << " '" << c.text << "'";
  }
}

}  // namespace
