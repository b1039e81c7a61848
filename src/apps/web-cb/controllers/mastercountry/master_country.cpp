// The country list of the geography master: one entry per distinct stored "Country" of "Region".
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/mastercountry/master_country_controller.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

toolkit::Value MasterCountryController::GetData(wefta::WebContext& k) {
  using toolkit::M;
  using toolkit::Value;
  return masters::Route(*Base, k, masters::Check::LoadBase, masters::Output::Json, [&]() -> Value {
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    toolkit::List pipe{Value(M{{"$group", Value(M{{"_id", "$Country"}})}}),
                       Value(M{{"$sort", Value(M{{"_id", Value(1)}})}})};
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("Region")->Command("pipe", Value(pipe)));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace webcb::controllers
