// The dashboard's header counters (/rud-ev/dashboard/countheader): six initiative counts (CB-led,
// bank-wide, high and medium business impact, remaining and complete this year) under the page's
// finish-date window and geography. Reads only.
//
// Without a window the remaining and year-to-date counters run to 31 December and from 1 January of the
// current UTC year (00:00:00Z; apps/shared/header_counts.h): fixed instants of one past year would leave
// "remaining" at 0 for good.
#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "apps/shared/header_counts.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

}  // namespace

toolkit::Value DashboardController::CountHeader(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    Value refusal;
    if (!AdmitDashboardRead(k, &refusal)) return refusal;
    CountHeaderFilter p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    if (!Base->Ctx || !Base->Ctx->Connection) return Value(Base->ErrorResultInfo("No connection"));

    appshared::HeaderCountQuery q;
    q.CBLead = p.CBLead;
    q.BankWide = p.BankWide;
    q.High = p.High;
    q.Medium = p.Medium;
    // The window when both ends are given (an unparsable end is the zero time).
    if (!p.FromDate.empty() && !p.ToDate.empty()) {
      q.Windowed = true;
      q.From = dashboard::DateOrZero(p.FromDate);
      q.To = dashboard::DateOrZero(p.ToDate);
    }
    q.Now = dashboard::DashboardNow();
    // The page's geography narrows every count: each list given must meet the initiative's own.
    if (!p.Region.empty()) q.Geography.push_back(dalven::InList("Region", p.Region));
    if (!p.Country.empty()) q.Geography.push_back(dalven::InList("Country", p.Country));
    M data;
    bool noCursor = false;
    if (toolkit::Error err = appshared::CountHeader(Base->Ctx->Connection, q, &data, &noCursor))
      return Value(Base->ErrorResultInfo(noCursor ? "Cursor Not initialized.." : err.Text()));
    return Value(Base->SetResultInfo(false, "Total Header", Value(data)));
  });
}

}  // namespace rudev::controllers
