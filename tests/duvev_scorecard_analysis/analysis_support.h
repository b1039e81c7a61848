// What the scorecard analysis suites share: the duv-ev loopback fixture, application A's page key and
// collections, seeded definitions, geography and metric rows, and the analysis route.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_analysis_test {

inline constexpr int kYear = 2024;
inline constexpr double kNA = 130895111188;

class AnalysisTest : public duvev_controllers_test::ServerTest {
 protected:
  // Empties the definitions of kYear, the geography and the metric rows.
  void SetUp() override;

  static std::string Key();
  static std::string Table(const std::string& base);
  static std::string YearTable(int year, const std::string& base);
  static void Clear(const std::string& table);
  static void Insert(const std::string& table, const toolkit::M& doc);

  // A definition entry; `valueType` not 0: higher is better.
  static duvev::BusinessMetric Entry(const std::string& id, int valueType, const std::string& type = "",
                                     const std::string& chainId = "");
  // One definition row of kYear (category `seq`) holding the entries.
  static void Define(std::vector<duvev::BusinessMetric> entries, int seq = 1);
  // A geography row.
  static void Geo(const std::string& major, const std::string& country);
  // A metric row of the country and month with target and year-to-date actual.
  static duvev::BusinessMetricsDataModel Row(const std::string& bmid, const std::string& country, int year, int month,
                                             double target, double actual);
  static void Save(duvev::BusinessMetricsDataModel r);

  // POST /duv-ev/scorecardanalysis/getdata for the metric (and reporting month "YYYYMMDD").
  static duvev_controllers_test::Answer Ask(Browser& b, const std::string& bmid, const std::string& period = "");
  // The answer's Data under the key.
  static toolkit::Value Part(const duvev_controllers_test::Answer& a, const std::string& key);
  // The country records of the answer as maps.
  static std::vector<toolkit::M> Countries(const duvev_controllers_test::Answer& a);
};

}  // namespace duvev_analysis_test
