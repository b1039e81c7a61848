// The dashboard's landing page: the user's first allowed page, the page frame and the role flags.
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

const PageFrame kDashboardPage{
    "Dashboard",
    "Open Scorecard & Initiatives Page",
    {{"Access", "DASHBOARD"},
     {"Scorecard", "SCORECARD"},
     {"Initiative", "INITIATIVE"},
     {"SharedAgenda", "SHAREDAGENDA"},
     {"METRICCOUNTRYANALYSIS", "METRICCOUNTRYANALYSIS"}},
    "",
    {"dashboard/scorecard_initiative.html", "dashboard/scorecard_analysis.html",
     "dashboard/scorecard_countryanalysis.html", "dashboard/scorecard_fullyearranking.html",
     "dashboard/scorecard_fullyearprojection.html", "dashboard/scorecard_metriccountryranking.html",
     "dashboard/scorecard_detail.html", "dashboard/scorecard_detail_form.html", "dashboard/sharedagenda.html",
     "dashboard/search.html", "dashboard/chart.html", "dashboard/initiativeTab.html", "dashboard/scorecard.html",
     "dashboard/scorecard_bm.html", "dashboard/task.html", "dashboard/modalclone.html"}};

// "/web-cb" and the url of the allowed row of the roles with the lowest "index" (roles of the
// application only); "/web-cb" alone when there is none or the read fails. A url that already names
// the application (as the menu's rows and the login's landing page hold it) is taken as it is.
std::string FirstAllowedTarget(const BaseController& base, const std::vector<std::string>& groups) {
  const std::string target = "/web-cb";
  if (groups.empty() || !base.AclCtx || !base.AclCtx->Connection) return target;
  const dalven::ConnectionPtr& conn = base.AclCtx->Connection;
  // Every landing asks it: the url read for the same roles stands while "acl_accessibility" is unchanged.
  static dalven::StampedAnswers<std::string> kept;
  std::string key;
  for (const std::string& g : groups) key.append(g).push_back('\x1f');
  std::optional<std::string> url = kept.Get(key, conn->TableStamp("acl_accessibility"), [&]() -> std::optional<std::string> {
    auto q = conn->NewQuery()
                 ->From("acl_accessibility")
                 ->Where({dalven::Startwith("roleid", kWebcbRolePrefix),
                          dalven::InList("roleid", toolkit::List(groups.begin(), groups.end())),
                          dalven::Eq("allowstatus", toolkit::Value(true))})
                 ->Order({"index"})
                 ->Take(1);
    auto [rows, err] = appshared::FetchAll(q);
    if (err) return std::nullopt;
    return rows.empty() ? std::string() : rows.front().GetString("url");
  });
  if (!url || url->empty()) return target;
  if (*url == target || url->rfind(target + "/", 0) == 0) return *url;
  return target + *url;
}

}  // namespace

toolkit::Value DashboardController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kDashboardPage, [&](toolkit::M& data) {
    const std::vector<std::string> groups = Base->GetSessionGroups(k);
    const std::string target = FirstAllowedTarget(*Base, groups);
    if (target != (k.Request ? k.Request->URL : std::string())) k.Redirect(target, 307);
    // The roles and the username read once serve every flag (BaseController::IsAdministrator's rule).
    std::string username = Base->GetCurrentUsername(k);
    const bool administrator = IsAdministrator(groups, username);
    const bool production = IsProductionAdministrator(groups);
    data.Set("UserCountry", Base->GetSessionText(k, "country"));
    data.Set("IsFINADMIN", !(administrator || production));
    data.Set("IsDedicated", false);
    data.Set("IsProdADMIN", production);
    // The author the initiative actions write into a new comment.
    data.Set("UserName", std::move(username));
  });
}

}  // namespace webcb::controllers
