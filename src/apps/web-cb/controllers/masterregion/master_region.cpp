// The region list of the geography master as stored documents, by country.
#include "apps/shared/region_lists.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/masterregion/master_region_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MasterRegion::GetData(wefta::WebContext& k) {
  using toolkit::Value;
  return masters::Route(*Base, k, masters::Check::LoadBase, masters::Output::Json, [&]() -> Value {
    auto [rows, err] = appshared::RegionsByCountry(masters::AppConnection(*Base));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace webcb::controllers
