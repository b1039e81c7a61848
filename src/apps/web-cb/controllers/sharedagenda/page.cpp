// The shared agenda's page of the menu: the dashboard's agenda panel on a page of its own.
#include "apps/web-cb/controllers/base/page_frame.h"
#include "apps/web-cb/controllers/sharedagenda/shared_agenda_controller.h"

namespace webcb::controllers {

namespace {

const PageFrame kSharedAgendaPage{"Shared Agenda",
                                  "Open Shared Agenda Page",
                                  {{"SharedAgenda", "SHAREDAGENDA"}},
                                  "_layout-v2.html",
                                  {"dashboard/sharedagenda.html"}};

}  // namespace

toolkit::Value SharedAgendaController::Default(wefta::WebContext& k) { return RenderPage(*Base, k, kSharedAgendaPage); }

}  // namespace webcb::controllers
