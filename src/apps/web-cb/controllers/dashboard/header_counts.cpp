// The dashboard's header: six initiative counts (led by commercial banking, bank-wide, high and medium
// business impact, remaining and finished this year) under the page's finish-date window and geography.
#include "apps/shared/avoid_panic.h"
#include "apps/shared/global_value.h"
#include "apps/shared/header_counts.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/dashboard/panel_data.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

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

    appshared::HeaderCountQuery q;
    q.CBLead = p.CBLead;
    q.BankWide = p.BankWide;
    q.High = p.High;
    q.Medium = p.Medium;
    if (!p.FromDate.empty() && !p.ToDate.empty()) {
      q.Windowed = true;
      q.From = panel::DateOrZero(p.FromDate);
      q.To = panel::DateOrZero(p.ToDate);
    }
    q.Now = dashboard::DashboardNow();
    // The page's geography narrows every count as it narrows the panel.
    if (!p.Region.empty())
      q.Geography.push_back(panel::ListedGeography("Region", p.Region, appshared::checkGlobalValue(p.Region)));
    if (!p.Country.empty())
      q.Geography.push_back(panel::ListedGeography("Country", p.Country, appshared::checkGlobalValue(p.Country)));
    M data;
    bool noCursor = false;
    if (toolkit::Error err = appshared::CountHeader(Base->Ctx->Connection, q, &data, &noCursor))
      return Value(Base->ErrorResultInfo(noCursor ? "Cursor Not initialized.." : err.Text()));
    return Value(Base->SetResultInfo(false, "Total Header", Value(data)));
  });
}

}  // namespace webcb::controllers
