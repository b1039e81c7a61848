// The common shape of web-cb's master routes (MController, RegionController, MasterCountryController,
// MasterRegion): the session check each route begins with, the page forms, the rights gate of the
// writes, object ids posted as text, and the page data of the write controls.
//
// A page route (and the reads the tables mark so) runs LoadBase, which also switches the request line
// off; the other routes run the same check through CheckSession and keep their request line. Without
// an active session both redirect to the login page and the route does nothing more. Every route runs
// under the failure guard.
//
// Stateless; safe from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/shared/previlege.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "dalven/connection.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers::masters {

// The access id of the application's configuration page, whose rights the driver, life-cycle and
// region masters' writes need.
inline constexpr const char* kConfigAccess = "APPCONFIG";

// The connection of the application's database; null without one.
dalven::ConnectionPtr AppConnection(const BaseController& base);

// Which session check a route runs.
enum class Check { LoadBase, Session };
// The output a route sets once its check passed.
enum class Output { Page, Json };

// The check, the output type, then the body; the check's refusal is answered as it is.
toolkit::Value Route(const BaseController& base, wefta::WebContext& k, Check check, Output output,
                     const std::function<toolkit::Value()>& body);

// The page forms: the dedicated one ("_layout_dedicated.html" with "shared/sidebar.html") and the plain
// one (the application's default layout, no include files).
void DedicatedForm(wefta::WebContext& k);
void PlainForm(wefta::WebContext& k);

// The rights gate of a write (any scope of the access id over the session's roles), keeping the
// request line as the route's check left it. Refused: "Access denied" as a failure ResultInfo.
GateResult RequireWrite(const BaseController& base, wefta::WebContext& k, const std::string& accessID, Right right);
// Whether the session holds the right, for the page's write controls.
bool Holds(const BaseController& base, wefta::WebContext& k, const std::string& accessID, Right right);

// The privilege record of a master page from the access maps of the session check; web-cb's LoadBase
// gives none, so the record is all false and empty.
appshared::Previlege PagePrevilege();

// The object id a posted text spells; false with the failure text "<field> is not 24 hexadecimal
// digits" otherwise (an empty text included).
bool ObjectIdOf(const std::string& text, const std::string& field, toolkit::ObjectId* id, std::string* failure);

}  // namespace webcb::controllers::masters
