// The country and region lists of the region master, each over a connection of its own.
#include "apps/rud-ev/controllers/mastercountry/master_country_controller.h"
#include "apps/rud-ev/controllers/masterregion/master_region.h"
#include "apps/shared/region_lists.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

// The session gate, then the list for a user of rud-ev.
template <class Read>
toolkit::Value RegionListRoute(const BaseController& base, wefta::WebContext& k, Read&& read) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!base.IsUser(k)) return toolkit::Value(base.ErrorResultInfo(kAccessDenied));
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr) return toolkit::Value(base.ErrorResultInfo(cerr.Text()));
    auto [rows, err] = read(conn);
    conn->Close();
    if (err) return toolkit::Value(base.ErrorResultInfo(err.Text()));
    return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

}  // namespace

toolkit::Value MasterCountryController::GetData(wefta::WebContext& k) {
  return RegionListRoute(*Base, k, [](const dalven::ConnectionPtr& conn) { return appshared::CountryGroups(conn, true); });
}

toolkit::Value MasterRegion::GetData(wefta::WebContext& k) {
  return RegionListRoute(*Base, k, [](const dalven::ConnectionPtr& conn) { return appshared::RegionsByCountry(conn); });
}

}  // namespace rudev::controllers
