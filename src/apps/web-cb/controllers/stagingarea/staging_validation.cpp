// The metric validation page, its list of key metrics with the unopened upload notices, the value grid
// of one metric and the opening of a notice.
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/period_range.h"
#include "apps/shared/staging_review.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/validation_request.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

const char* const kNotices = "BusinessMetricsNotification";
const char* const kStaged = "BusinessMetricsDataTemp";

// web-cb finds the latest notice by its greatest update date, whatever the store's natural order, and
// records an opener by one atomic push.
const appshared::NoticeRules kWebcbNoticeRules{"$max", true};

const PageFrame kStagingPage{"Metric Validation",
                             "Open Country Analysis Page",
                             {{"StagingArea", "STAGINGAREA"}, {"Initiative", "INITIATIVE"}},
                             "_layout-v2.html",
                             {"stagingarea/export.html"}};

dalven::ConnectionPtr ConnOf(const BaseController& base) { return base.Ctx ? base.Ctx->Connection : nullptr; }

}  // namespace

toolkit::Value StagingAreaController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kStagingPage,
                    [&](M& data) { data.Set("UserCountry", Base->GetSessionText(k, "country")); });
}

std::pair<toolkit::M, toolkit::Error> StagingAreaController::getNotif(const toolkit::List& dates,
                                                                      wefta::WebContext& k) const {
  return appshared::UnopenedNotices<webcb::BusinessMetricsNotificationModel>(ConnOf(*Base), kNotices, dates,
                                                                            Base->GetSessionText(k, "username"));
}

toolkit::Value StagingAreaController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Read);
    if (!gate) return gate.Answer;
    appshared::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, req.SCYear);
    toolkit::List periods;
    for (int m = range.First; m <= range.Last; ++m)
      periods.push_back(Value(M{{"Title", appshared::PeriodTitle(range.Year, m)},
                                {"Period", appshared::PeriodKey(range.Year, m)}}));
    const dalven::ConnectionPtr conn = ConnOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(Base->SCTableName(req.SCYear, "BusinessDriverL1")),
                                      &categories)) {
      Base->WriteLog(Value("Metric validation: the categories of " + std::to_string(req.SCYear) +
                           " could not be read: " + err.Text()));
      categories.clear();  // no metrics; the months are still answered
    }
    auto [dates, aerr] = appshared::LatestNoticeDates(conn, kNotices, kWebcbNoticeRules.Accumulator);
    if (aerr) {
      Base->WriteLog(Value("Metric validation: the notices could not be grouped: " + aerr.Text()));
      return Value(Base->ErrorResultInfo("The upload notices could not be read"));
    }
    auto [notices, nerr] = getNotif(dates, k);
    if (nerr) {
      Base->WriteLog(Value("Metric validation: the notices could not be read: " + nerr.Text()));
      return Value(Base->ErrorResultInfo("The upload notices could not be read"));
    }
    toolkit::List selected;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric) {
        if (!appshared::MetricPasses(m.Id, m.DataPoint, req.BMID, req.Search)) continue;
        selected.push_back(Value(appshared::ValidationListEntry(m, notices)));
      }
    return Value(Base->SetResultInfo(false, "", Value(M{{"SelectedData", Value(selected)},
                                                        {"SelectedPeriod", Value(periods)}})));
  });
}

void StagingAreaController::getBMData(toolkit::M& line, int year, const std::string& code, const std::string& bmid,
                                      const toolkit::Time& endDate) const {
  std::vector<webcb::BusinessMetricsDataTempModel> staged;
  if (const dalven::ConnectionPtr conn = ConnOf(*Base)) {
    auto q = conn->NewQuery()->From(kStaged)->Where(
        {dalven::Eq("bmid", bmid), dalven::Eq("year", int64_t(year)), dalven::Eq("countrycode", code)});
    if (appshared::ReadAll(q, &staged)) staged.clear();  // unread rows: as if there were none
  }
  std::vector<const webcb::BusinessMetricsDataTempModel*> refs;
  for (const auto& r : staged) refs.push_back(&r);
  appshared::FillStagedLine(line, year, endDate.Month(), false, refs);
}

toolkit::Value StagingAreaController::GetDataList(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    appshared::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const M rights = Base->GetAccess(k, "STAGINGAREA");
    const bool global = appshared::ScopeFlag(rights, "Global", "Read"),
               countryRead = appshared::ScopeFlag(rights, "Country", "Read"),
               regionRead = appshared::ScopeFlag(rights, "Region", "Read");
    toolkit::List lines;
    const dalven::ConnectionPtr conn = ConnOf(*Base);
    if (!conn || !(global || countryRead || regionRead)) return Value(Base->SetResultInfo(false, "", Value(lines)));
    std::vector<webcb::RegionModel> regions;
    if (appshared::ReadAll(conn->NewQuery()->From("Region")->Order({"Major_Region", "Country"}), &regions))
      regions.clear();
    const appshared::PeriodRange range = appshared::RangeOf(req.To, req.From, req.SCYear);
    const appshared::GridSource source = appshared::ChainedGridSource(
        req.BMID, req.SCYear, range.Year,
        [&](const std::string& id, int64_t scYear, int64_t year) { return getChain(id, scYear, year); });
    webcb::BusinessDriverL1Model category;
    if (!appshared::ReadOne(conn, Base->SCTableName(source.TableYear, "BusinessDriverL1"),
                            {dalven::Eq("businessmetric.id", source.BMId)}, &category)) {
      const std::vector<M> geographies =
          appshared::GridGeographies(regions, req.Country, req.Region, global, countryRead, regionRead);
      lines = appshared::StagedGridLines<webcb::BusinessMetricsDataTempModel>(
          conn, kStaged, category.BusinessMetric, source.BMId, req.Search, geographies, range.Year, range.GridEnd(),
          [](const webcb::BusinessMetric&) { return false; });
    }
    return Value(Base->SetResultInfo(false, "", Value(lines)));
  });
}

toolkit::Value StagingAreaController::UpdateNotification(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Opening changes stored notices: it needs the read right of the page.
    auto gate = Base->RequireRight(k, "STAGINGAREA", Right::Read);
    if (!gate) return gate.Answer;
    appshared::NotificationParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const dalven::ConnectionPtr conn = ConnOf(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const appshared::NoticeOpening opened = appshared::OpenLatestNotice<webcb::BusinessMetricsNotificationModel>(
        conn, kNotices, req.BMId, req.Type, Base->GetSessionText(k, "username"), kWebcbNoticeRules,
        Base->Ctx->Pooling());
    if (opened.Err) {
      Base->WriteLog(Value("Metric validation: the notice of " + req.BMId + " (" + req.Type +
                           ") could not be opened: " + opened.Err.Text()));
      return Value(Base->ErrorResultInfo(opened.Kept ? "The notice was opened, but the older notices could not be removed"
                                                     : "The notice could not be opened"));
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace webcb::controllers
