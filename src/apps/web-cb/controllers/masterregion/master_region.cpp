// The region list of the geography master as stored documents, by country.
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/masterregion/master_region_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MasterRegion::GetData(wefta::WebContext& k) {
  using toolkit::Value;
  return masters::Route(*Base, k, masters::Check::LoadBase, masters::Output::Json, [&]() -> Value {
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("Region")->Order("Country"));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace webcb::controllers
