// The dashboard's header: six initiative counts (led by commercial banking, bank-wide, high and medium
// business impact, remaining and finished this year) under the page's finish-date window and geography.
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/global_value.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// One counter: its answer key, whether its flag lets its count show, and its own conditions.
struct HeaderCounter {
  const char* key;
  bool reported;
  dalven::Filters where;
};

}  // namespace

toolkit::Value DashboardController::CountHeader(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The panel and the header read web-cb's data, which a session of another application's roles does
    // not see.
    if (!Base->IsApplicationUser(k)) return Value(Base->ErrorResultInfo("Access denied"));
    HeaderCountRequest p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));

    // The window, or this year's bounds for the last two counters.
    dalven::Filters common, remaining, finished;
    if (!p.FromDate.empty() && !p.ToDate.empty()) {
      common.push_back(dalven::Gte("FinishDate", Value(panel::DateOrZero(p.FromDate))));
      common.push_back(dalven::Lte("FinishDate", Value(panel::DateOrZero(p.ToDate))));
    } else {
      const Time now = dashboard::DashboardNow();
      const int year = now.UTC().Year();
      remaining = {dalven::Gte("FinishDate", Value(now)), dalven::Lte("FinishDate", Value(Time::Date(year, 12, 31)))};
      finished = {dalven::Gte("FinishDate", Value(Time::Date(year, 1, 1))), dalven::Lte("FinishDate", Value(now))};
    }
    // The page's geography narrows every count as it narrows the panel.
    if (!p.Region.empty())
      common.push_back(panel::ListedGeography("Region", p.Region, appshared::checkGlobalValue(p.Region)));
    if (!p.Country.empty())
      common.push_back(panel::ListedGeography("Country", p.Country, appshared::checkGlobalValue(p.Country)));

    std::vector<HeaderCounter> counters = {
        {"NumberofCBled ", p.CBLead, {dalven::Eq("type", Value("CBLED"))}},
        {"NumberofBankwide ", p.BankWide, {dalven::Eq("type", Value("BANKWIDE"))}},
        {"NumberofHigh ", p.High, {dalven::Eq("BusinessImpact", Value("High"))}},
        {"NumberofMedium  ", p.Medium, {dalven::Eq("BusinessImpact", Value("Medium"))}},
        {"NumberofRemaining  ", true, remaining},
        {"NumberofYTDComplate  ", true, finished},
    };
    M data;
    for (HeaderCounter& c : counters) {
      c.where.insert(c.where.end(), common.begin(), common.end());
      auto q = Base->Ctx->Connection->NewQuery()->From("Initiative")->Select({"_id"})->Take(1);
      if (!c.where.empty()) q->Where(c.where);
      // The count the cursor keeps is that of every matching record; one record is asked for.
      auto cur = q->Cursor().first;
      if (!cur) {
        q->Close();
        return Value(Base->ErrorResultInfo("Cursor Not initialized.."));
      }
      const int64_t count = cur->Count();
      cur->Close();
      q->Close();
      data.Set(c.key, Value(c.reported ? count : int64_t{0}));
    }
    return Value(Base->SetResultInfo(false, "Total Header", Value(data)));
  });
}

}  // namespace webcb::controllers
