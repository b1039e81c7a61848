// SearchController: the routes under /rud-ev/search/, the keyword search over "Initiative" and "Task"
// through the hits shared with web-cb and duv-ev (apps/shared/keyword_hits.h).
//   AutoComplete {Keyword, InitiativeType} -> ResultInfo, Data the suggestions: the texts of the
//                programme name, the three people fields and task names and owners that contain the
//                keyword, one per distinct text, ranked; more than 50 answer the first 49.
//   GetResult    {Keyword, KeywordEscaped, InitiativeType} -> ResultInfo, Data {"Keyword" and eleven ranked
//                lists, one hit per record each, never cut}.
// Both check the session first; a session without a rud-ev role is answered "Access denied". The session's country (or else its region's countries, any of them) narrow
// the initiatives; a searcher with neither Read nor Owned on "RBINITIATIVE" in any scope gets no
// initiative hits. Tasks are never narrowed. The keyword reaches the store only as a literal Contains text.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class SearchController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value AutoComplete(wefta::WebContext& k);
  toolkit::Value GetResult(wefta::WebContext& k);

  WEFTA_CONTROLLER(SearchController, AppController, (AutoComplete)(GetResult))
};

}  // namespace rudev::controllers
