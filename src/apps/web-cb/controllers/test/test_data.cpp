// The test scorecard data generator: global value rows from the "C1" actual values of the master's key
// metrics.
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/test/test_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"

namespace webcb::controllers {

namespace {

using toolkit::Value;

const char* const kTestDataAuthor = "quenmar";

// Today's date at midnight in the server's local zone.
toolkit::Time LocalMidnight(const toolkit::Time& now) {
  const toolkit::Time local = now.Local();
  const toolkit::CivilTime c = local.Civil();
  return toolkit::Time::Date(c.year, c.month, c.day, 0, 0, 0, 0, local.Offset(), local.Abbr());
}

webcb::BusinessMetricsDataModel TestRow(const webcb::BusinessDriverL1Model& category, const webcb::BusinessMetric& m,
                                        const webcb::ActualValue& actual, const toolkit::Time& now) {
  webcb::BusinessMetricsDataModel r = webcb::NewBusinessMetricsDataModel();
  r.Period = appshared::initiative::parse::Date(actual.PeriodStr);
  r.Year = r.Period.Year();
  r.BusinessName = "COMMERCIAL BANKING";
  r.SCId = category.Id;
  r.ScorecardCategory = category.Name;
  r.BMId = m.Id;
  r.BusinessMetric = m.DataPoint;
  r.BusinessMetricDescription = m.Description;
  r.MajorRegion = r.Region = r.Country = r.CountryCode = "GLOBAL";
  r.Baseline = m.BaseLineValue;
  r.Actual = actual.Value;
  r.ActualYTD = r.FullYearForecast = 0;
  r.Target = m.TargetValue;
  r.CreatedDate = LocalMidnight(now);
  r.CreatedBy = kTestDataAuthor;
  r.UpdatedDate = now;
  r.UpdatedBy = kTestDataAuthor;
  return r;
}

}  // namespace

toolkit::Value TestController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->TestDataGenerator)
      return Value(Base->ErrorResultInfo("The test data generator is switched off (setting testDataGenerator)"));
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1")->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    const toolkit::Time now = toolkit::Time::Now();
    std::vector<webcb::BusinessMetricsDataModel> rows;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric)
        for (const auto& actual : m.ActualData)
          if (actual.Flag == "C1") rows.push_back(TestRow(c, m, actual, now));
    toolkit::List written;
    for (auto& row : rows) {
      auto q = conn->NewQuery()->From("BusinessMetricsData")->Save();
      toolkit::Error err = q->Exec(toolkit::M{{"data", Value(&row)}});
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      written.push_back(Value(row));
    }
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace webcb::controllers
