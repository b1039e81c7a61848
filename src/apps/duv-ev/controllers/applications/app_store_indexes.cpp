#include "apps/duv-ev/controllers/applications/app_store_indexes.h"

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "dalven/query.h"

namespace duvev::controllers {

std::vector<appshared::StoreIndex> HostedAppStoreIndexes(const BaseController& base, const std::string& appID,
                                                         int64_t yearFrom, int64_t yearTo) {
  const std::string initiatives = base.AppTableNameNoKey(appID, "Initiative");
  const std::string milestones = base.AppTableNameNoKey(appID, "MilestoneValue");
  const std::string metricData = base.AppTableNameNoKey(appID, "BusinessMetricsData");
  const std::string staged = base.AppTableNameNoKey(appID, "BusinessMetricsDataTemp");
  const std::string periods = base.AppTableNameNoKey(appID, "ScorecardPeriod");
  std::vector<appshared::StoreIndex> list = {
      // One initiative by its id (the register's reads, saves, popups and adoption pages); the
      // search and adoption lists by type and region.
      {initiatives, R"({"InitiativeID": 1})"},
      {initiatives, R"({"InitiativeType": 1})"},
      {initiatives, R"({"Region": 1})"},
      // The adoption values of one initiative, year and metric.
      {milestones, R"({"initiativeid": 1, "year": 1, "metricid": 1})"},
      // The scorecard grid's cells by metric and month, the upload's check by metric name and month.
      {metricData, R"({"bmid": 1, "period": 1})"},
      {metricData, R"({"businessmetric": 1, "period": 1})"},
      {staged, R"({"bmid": 1})"},
      {periods, R"({"year": 1})"},
  };
  if (yearTo - yearFrom >= kMaxIndexedYears) yearTo = yearFrom + kMaxIndexedYears - 1;
  for (int64_t y = yearFrom; y <= yearTo; ++y) {
    // The metric's category (metric processing and upload) and the summaries of a category.
    list.push_back({base.SCTableNameNoKey(y, appID, "BusinessDriverL1"), R"({"businessmetric.id": 1})"});
    list.push_back({base.SCTableNameNoKey(y, appID, "SummaryBusinessDriver"), R"({"parentid": 1})"});
  }
  return list;
}

toolkit::Error EnsureHostedAppIndexes(const BaseController& base, const dalven::ConnectionPtr& conn,
                                      const ApplicationModel& app) {
  const std::string appID = app.ID.Hex();
  toolkit::Error err =
      appshared::EnsureStoreIndexes(conn, HostedAppStoreIndexes(base, appID, app.PeriodFrom, app.PeriodTo));
  if (err) StandardLog("The indexes of application " + appID + " are not all made: " + err.Text());
  return err;
}

toolkit::Error EnsureAllHostedAppIndexes(const BaseController& base, const dalven::ConnectionPtr& conn) {
  std::vector<ApplicationModel> apps;
  if (toolkit::Error rerr = ReadAll(conn->NewQuery()->From("ss_application"), &apps)) {
    StandardLog("The applications could not be read to make their indexes: " + rerr.Text());
    return rerr;
  }
  toolkit::Error first;
  for (const ApplicationModel& app : apps)
    if (toolkit::Error err = EnsureHostedAppIndexes(base, conn, app); err && !first) first = err;
  return first;
}

}  // namespace duvev::controllers
