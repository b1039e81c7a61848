// The fixture of web-cb's scorecard suites: web-cb's loopback server (webcb_controllers/fixture.h) and
// the rows of its store written directly: the region master, yearly categories and value rows.
#pragma once

#include <string>
#include <vector>

#include "apps/web-cb/models/scorecard.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"

namespace webcb_scorecard_test {

using webcb_controllers_test::Answer;
using webcb_controllers_test::Browser;

class ScorecardServer : public webcb_controllers_test::ServerTest {
 protected:
  static dalven::ConnectionPtr Store();
  static void Clear(const std::string& table);
  static void Insert(const std::string& table, const toolkit::M& doc);
  // The region master as (major region, country, country code) rows; the old rows go.
  static void SetRegions(const std::vector<std::vector<std::string>>& rows);
  static void SaveCategory(int64_t year, webcb::BusinessDriverL1Model c);
  static void SaveRow(webcb::BusinessMetricsDataModel row);
  // A key metric "id" chained to "chain".
  static webcb::BusinessMetric Metric(const std::string& id, const std::string& chain = "");
  static webcb::BusinessDriverL1Model Category(int id, int64_t seq, std::vector<webcb::BusinessMetric> metrics);
  // A value row of the metric for the geography at the first of the month (00:00 UTC), updated at
  // `updated` (the zero time when not given).
  static webcb::BusinessMetricsDataModel Row(const std::string& bmid, const std::string& country, int year, int month,
                                             double actualYTD, double budget = 0,
                                             const toolkit::Time& updated = toolkit::Time::Date(2030, 1, 1));
  // The account "editor" (role CB_EDITOR) with the update right of SCORECARD, SHAREDAGENDA and STAGINGAREA; the
  // account "ann" keeps only what the fixture gives her. Once per binary.
  static void GrantEditor();
  // POSTs the JSON body to /web-cb/scorecard/<route> as a signed-in analyst.
  static Answer PostScorecard(const std::string& route, const std::string& body);
  // The answer's Data as a list (empty when it is not one).
  static toolkit::List DataList(const Answer& a);
};

}  // namespace webcb_scorecard_test
