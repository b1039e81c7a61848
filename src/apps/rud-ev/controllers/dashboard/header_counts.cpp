// The dashboard's header counters (/rud-ev/dashboard/countheader): six initiative counts (CB-led,
// bank-wide, high and medium business impact, remaining and complete this year) under the page's
// finish-date window and geography. Reads only.
//
// Without a window the remaining and year-to-date counters run to 31 December and from 1 January of the
// current UTC year (00:00:00Z): fixed instants of one past year would leave "remaining" at 0 for good.
#include <cstdint>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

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
  return Base->AvoidPanic([&]() -> Value {
    Value refusal;
    if (!AdmitDashboardRead(k, &refusal)) return refusal;
    CountHeaderFilter p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));

    // The page's geography narrows every count: each list given must meet the initiative's own.
    dalven::Filters common;
    if (!p.Region.empty()) common.push_back(dalven::InList("Region", p.Region));
    if (!p.Country.empty()) common.push_back(dalven::InList("Country", p.Country));

    // The window (both ends included), or this year's bounds for the last two counters.
    dalven::Filters remaining, finished;
    if (!p.FromDate.empty() && !p.ToDate.empty()) {
      common.push_back(dalven::Gte("FinishDate", Value(dashboard::DateOrZero(p.FromDate))));
      common.push_back(dalven::Lte("FinishDate", Value(dashboard::DateOrZero(p.ToDate))));
    } else {
      const Time now = dashboard::DashboardNow();
      const int year = now.UTC().Year();
      remaining = {dalven::Gte("FinishDate", Value(now)), dalven::Lte("FinishDate", Value(Time::Date(year, 12, 31)))};
      finished = {dalven::Gte("FinishDate", Value(Time::Date(year, 1, 1))), dalven::Lte("FinishDate", Value(now))};
    }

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
      if (!c.where.empty()) q->Where(dalven::And(c.where));
      // The cursor's count is that of every matching record; one record is asked for.
      auto [cur, cerr] = q->Cursor();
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

}  // namespace rudev::controllers
