// What the system administration's routes share: the gate of the data routes (session, then the
// administrator rule) answering in the route's failure form, the texts of payload keys and the reads of
// stored records that tell "none stored" from a failed read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/base/base_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers::sysadmin {

inline constexpr const char* kAccessDenied = "Access denied";

// The failure form of a route: a ResultInfo, the result map of CreateResult, or the reset answer.
enum class Refusal { ResultInfo, CreateResult, Reset };

// Sets the JSON output and passes the data gate and the administrator rule; the refusal in the route's
// form when either fails, nothing when the route may go on.
std::optional<toolkit::Value> AdminGate(const BaseController& base, wefta::WebContext& k, Refusal form);

// The text of a payload key: its value's text form, empty when the key is missing or null.
std::string Text(const toolkit::M& body, const std::string& key);

// The outcome of reading one stored record by id: found, not stored, or the read failed (its error).
struct Stored {
  bool found = false;
  toolkit::Error err;  // set only when the read itself failed
};

// Classifies the error of acl::v2::FindByID: its "Not found" means none is stored.
Stored Classify(const toolkit::Error& readErr);

// Reads the JSON body into *body; when it does not decode, sets the answer's Message to
// "get payload found : " and the decoder's text and gives false.
bool ReadPayload(wefta::WebContext& k, toolkit::M* body, ResultInfo* answer);

// One record kind's delete route: the payload key of the id and the messages.
struct DeleteRoute {
  const char* idKey;
  const char* startMessage;    // kept on success
  const char* failurePrefix;   // followed by the error's text
  const char* missingMessage;  // no id, or an empty one
};

// The delete routes' one algorithm after the gate: the answer starts failing with the start message; an
// id present and not empty is removed by `remove` (its error after the failure prefix), otherwise the
// missing-id message.
toolkit::Value DeleteByID(const BaseController& base, wefta::WebContext& k, const DeleteRoute& route,
                          const std::function<toolkit::Error(const std::string& id)>& remove);

// The records of the access control this administration reaches: web-cb's own. Roles are web-cb's
// (appshared::RoleBelongsTo), menu items those whose applications hold "web-cb", users those holding a
// web-cb role; a user's password, removal and details only when every group of it is web-cb's.
bool IsOwnRole(const std::string& id);
bool IsOwnItem(const std::vector<std::string>& applications);
bool ManagesUser(const std::vector<std::string>& groups);
// The message of a refusal for a record of another application.
std::string OtherApplicationMessage(const std::string& what, const std::string& id);

}  // namespace webcb::controllers::sysadmin
