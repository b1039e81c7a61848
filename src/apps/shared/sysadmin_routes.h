// What the system administrations of the business applications share: the gate of their data routes
// (the application's session gate, then its administrator rule) answering in the route's failure form,
// the texts of payload keys, the reading of a payload into a ResultInfo's failure, the classification of
// a read by id ("none stored" against a failed read) and the one algorithm of their delete routes. The
// session gate and the administrator rule are the application's, passed in; nothing here knows which
// application it serves. Stateless; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/result_info.h"
#include "apps/shared/role_application.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace appshared::sysadmin {

inline constexpr const char* kAccessDenied = "Access denied";

// The failure form of a route: a ResultInfo, the result map of CreateResult, or the reset answer
// {"message", "success"}.
enum class Refusal { ResultInfo, CreateResult, Reset };

// The application's two checks: whether the request's session is active (the application's own gate,
// which may also set a redirect) and whether its user is an administrator of the application.
struct AdminRule {
  std::function<bool(wefta::WebContext& k)> SessionActive;
  std::function<bool(wefta::WebContext& k)> IsAdministrator;
  std::string SessionRefusal;  // the message of an inactive session
};

// The refusal `message` in the route's form.
toolkit::Value RefusalIn(Refusal form, const std::string& message);

// Sets the JSON output and passes the session gate and the administrator rule; the refusal in the
// route's form when either fails ("Access denied" for a user who is no administrator), nothing when the
// route may go on.
std::optional<toolkit::Value> AdminGate(const AdminRule& rule, wefta::WebContext& k, Refusal form);

// The text of a payload key: its value's text form, empty when the key is missing or null.
std::string Text(const toolkit::M& body, const std::string& key);

// The outcome of reading one stored record by id: found, not stored, or the read failed (its error).
struct Stored {
  bool found = false;
  toolkit::Error err;  // set only when the read itself failed
};

// Classifies the error of an access control's FindByID: its "Not found" means none is stored.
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
toolkit::Value DeleteByID(wefta::WebContext& k, const DeleteRoute& route,
                          const std::function<toolkit::Error(const std::string& id)>& remove);

// The ResultInfo of a list read: its rows as stored, none of them with a "password", Total their count
// and Message the success message; or the failure of the query that could not start ("109. Cursor found
// error", Data {}) or of the fetch ("115. " and its text).
ResultInfo ListAnswer(const std::string& message, std::vector<toolkit::M> rows, bool started, const toolkit::Error& err);

// ListAnswer of what an access control's Find gave: the query's failure, or every record of its cursor
// as stored (the cursor is closed); with `keep`, only the records it keeps.
ResultInfo FoundListAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                           const std::function<bool(const toolkit::M& row)>& keep = nullptr);

// The system administration's lists of one application hold only its own: the accounts holding one of its
// roles, its roles, and the sessions of its accounts (the portal's administration lists them all).
ResultInfo OwnAccountsAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                             Application app);
ResultInfo OwnRolesAnswer(const std::string& message, std::pair<dalven::CursorPtr, toolkit::Error> found,
                          Application app);

// The sessions' list of an administration page (the access control's "acl_sessions" through conn): for a
// request that asks no page every session, newest log-in first, as ListAnswer gives it ("Get data session
// login"); for one that asks a page (a GridPageRequest: sorted by "loginid", "fullname", "created" or
// "expired", newest log-in first when it names no sort; its search text looked for in the login id and
// the full name) that page as Data ({"Rows", "Total", "Page", "PageSize"}, no row with a "password") and
// Total the sessions the search selects. A session id is a sign-in secret: each row's "_id" is answered
// as the session's sealed handle for `application` (session_handles.h), and the list is neither sorted
// nor searched by it. A request that does not decode, or asks a sort the list lacks, fails with its text
// before anything is read. With `onlyUsers`, only the sessions of those accounts (their "userid") are
// listed and counted: an application's own.
ResultInfo SessionListAnswer(wefta::WebContext& k, const dalven::ConnectionPtr& conn, const std::string& application,
                             const std::vector<std::string>* onlyUsers = nullptr);
// SessionListAnswer of the sessions of the application's accounts; a failed read of the accounts fails as
// a list query does ("109. Cursor found error").
ResultInfo OwnSessionsAnswer(wefta::WebContext& k, const dalven::ConnectionPtr& conn, Application app);

// The pieces of the text between its commas, as they are (an empty text is one empty piece).
std::vector<std::string> CommaPieces(const std::string& text);

// The members of the payload key when it is a list of texts; false (and *out partly filled) otherwise.
bool ListOfTexts(const toolkit::M& body, const std::string& key, std::vector<std::string>* out);

// The refusal of a record of another application ("role", "user", "menu item" and its id).
std::string OtherApplicationMessage(const std::string& what, const std::string& id);

}  // namespace appshared::sysadmin
