// What the scorecard suites share: the duv-ev loopback fixture, the page key of application A, its
// scorecard collections, and records written straight into the store.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev_scorecard_test {

class ScorecardTest : public duvev_controllers_test::ServerTest {
 protected:
  // The page key of application A's scorecard page.
  static std::string Key();
  // "tb_<A>_<base>" and "tb_<A>_<year>_<base>".
  static std::string Table(const std::string& base);
  static std::string YearTable(int year, const std::string& base);
  static int CurrentYear();

  // Removes every row of the collection.
  static void Clear(const std::string& table);
  static std::vector<toolkit::M> Rows(const std::string& table);
  static void Insert(const std::string& table, const toolkit::M& doc);

  static void SaveCategory(int year, duvev::BusinessDriverL1Model c);
  static void SaveSummary(int year, duvev::SummaryBusinessDriverModel s);
  static void SaveRow(duvev::BusinessMetricsDataModel r);
  // A scorecard period "<year>|<geography>|<bmid>" of the month.
  static void SavePeriod(int year, const std::string& geography, const std::string& bmid, const toolkit::Time& period);
  // Application A's scorecard switches ("CF39" regions, "CF40" countries), in order.
  static void SetSwitches(const std::vector<std::pair<std::string, bool>>& entries);

  static duvev::BusinessMetric Metric(const std::string& id, const std::string& type = "NUMERIC", int valueType = 1);
  static duvev::BusinessDriverL1Model Category(int id, const std::string& idx, int seq,
                                               std::vector<duvev::BusinessMetric> metrics = {});
  // A published row of the metric for a geography and month; GLOBAL fills all four geography fields.
  static duvev::BusinessMetricsDataModel Published(const std::string& bmid, const std::string& country,
                                                   const std::string& majorRegion, int year, int month, double actual);

  static std::string Json(const toolkit::M& m);
  // POST /duv-ev/scorecard/<route> with the body.
  static duvev_controllers_test::Answer Call(Browser& b, const std::string& route, const std::string& body);
  // The grid request's Data entries.
  static toolkit::List Grid(const duvev_controllers_test::Answer& a);
};

// The crash tests' server processes: this test binary started again as a child that runs the tests the
// filter names, with the server's store in `folder` (the fixture's PXQ_TEST_SERVER_FOLDER), the role in
// PXQ_KILL_ROLE and, when `stopAt` is not empty, PXQ_STOP_AT (the named point where the server kills
// itself). Waits for the child and gives its wait status; its output is appended to folder/child.log.
int RunServerChild(const std::string& filter, const std::string& folder, const std::string& role,
                   const std::string& stopAt);
// The child's role (PXQ_KILL_ROLE); empty in an ordinary run.
std::string ChildRole();
// What the children wrote, for a failure message.
std::string ChildLog(const std::string& folder);

}  // namespace duvev_scorecard_test
