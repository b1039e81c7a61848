// What the initiative master's grid and its workbook export share: the rows a user may see, read from
// the merged rights of "RBCONF" and the session, and the stored keys the grid selects.
//
//   country condition  Read at the country scope but neither at the global nor at the region one, with
//                      a session "country": a milestone of the initiative lists that country
//   owned condition    Owned at any scope: "ProgramManagerBankID" or "AccountableExecutiveBankID" holds
//                      the session's "username"
//   nothing            neither Read nor Owned at any scope
// Both conditions join with "and"; with none every initiative qualifies. Pure functions; safe from any
// thread.
#pragma once

#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/m.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

class BaseController;

namespace initiative_master {

inline constexpr const char* kMasterTable = "Initiative";
inline constexpr const char* kMasterModule = "Initiative Master";
inline constexpr const char* kMasterAccess = "RBCONF";

// The user's rows: `match` the $match document of the conditions (empty: every initiative), `none`
// when the user may see no initiative at all.
struct MasterScope {
  toolkit::M Match;
  bool None = false;
};

// The scope of the rights record (as GetAccess answers it) for the session's country and login; the
// conversion's error when the rights map is not a rights record.
toolkit::Error ScopeOfRights(const toolkit::M& access, const std::string& country, const std::string& login,
                             MasterScope* out);
// The same from the request's session and its rights of "RBCONF".
toolkit::Error ReadMasterScope(const BaseController& base, wefta::WebContext& k, MasterScope* out);

// The stages with the scope's $match in front (none for every initiative).
toolkit::List ScopedStages(const MasterScope& scope, toolkit::List stages);

// The 33 stored keys of a grid row, in the order of selection.
const std::vector<std::string>& GridKeys();
// The $project stage of the keys.
toolkit::M ProjectionOf(const std::vector<std::string>& keys);

}  // namespace initiative_master
}  // namespace rudev::controllers
