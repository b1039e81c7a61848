// The country list of the geography master: one entry per distinct stored "Country" of "Region".
#include "apps/shared/region_lists.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/mastercountry/master_country_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MasterCountryController::GetData(wefta::WebContext& k) {
  using toolkit::Value;
  return masters::Route(*Base, k, masters::Check::LoadBase, masters::Output::Json, [&]() -> Value {
    auto [rows, err] = appshared::CountryGroups(masters::AppConnection(*Base), false);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace webcb::controllers
