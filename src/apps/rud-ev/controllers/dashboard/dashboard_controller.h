// DashboardController: the routes under /rud-ev/dashboard/, the dashboard and its landing page. Its handlers are declared here and
// defined in the files of this folder as their module is built (landing.cpp: the landing route and the
// dashboard page; summary.cpp: the summary of getdata; panel.cpp: the initiative panel of getpaneldata,
// whose rules are in dashboard_filter.h; header_counts.cpp: the header counters of countheader).
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // /rud-ev/dashboard/landing: a 307 to the first real entry of the session's menu (SessionMenu: after
  // "Back To Home" when it leads; a productivity entry goes to its hand-over link). The menu read's
  // failure text, or an empty answer when the menu has no such entry; nothing is written.
  toolkit::Value Landing(wefta::WebContext& k);
  // /rud-ev/dashboard/default: the "Scorecard & Initiatives" page: one audit row per visit, the rights
  // of its tabs ("Scorecard", "Initiative", "RBINITIATIVE_ITO", "RBINITIATIVE_NONITO",
  // "ExecutionTracker"; the absent value when a read fails), "UserRegion", "UserCountry", the login's
  // internal applications and the 24 include files. A session value of another kind than the login
  // writes ends in the failure guard's lines and an empty page.
  toolkit::Value Default(wefta::WebContext& k);
  // /rud-ev/dashboard/countheader: the six header counters of the posted CountHeaderFilter in one
  // ResultInfo ("Total Header"); the keys keep their trailing blanks. Reads only.
  toolkit::Value CountHeader(wefta::WebContext& k);

  // /rud-ev/dashboard/getdata: the ResultInfo of the dashboard summary (per scorecard category the key
  // metrics and initiatives, the status and direction tallies, the life cycles, the active and completed
  // initiatives and the status tally per geography row, GLOBAL last). Reads only; unscoped counts.
  toolkit::Value GetData(wefta::WebContext& k);
  // /rud-ev/dashboard/getpaneldata: the posted DashboardFilter's initiatives, owned ids, tasks, the
  // driver summary with the metric values of the chosen scope and the reference lists, as one object (a
  // failure ResultInfo otherwise). Reads only: initiatives whose ClarityId is "undefined" are left out.
  toolkit::Value GetPanelData(wefta::WebContext& k);

  WEFTA_CONTROLLER(DashboardController, AppController, (Landing)(Default)(GetData)(GetPanelData)(CountHeader))

 private:
  // The road of the dashboard's data routes before any read: JSON output, the session gate (its 307 and
  // failure body) and a session of a rud-ev role ("Access denied" otherwise). False with the answer to
  // return when refused.
  bool AdmitDashboardRead(wefta::WebContext& k, toolkit::Value* refusal) const;
};

}  // namespace rudev::controllers
