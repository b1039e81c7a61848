// The reads of rud-ev's initiative register that other parts of the application use in-process: the
// owner candidates (the users of a retail role), the owner-name key and the two lookups built from the
// candidates (for the start-up owner-name rebuild and the Non-ITO upload), and the register's progress
// rule with its injectable clock. The routes are InitiativeController's (initiative_controller.h).
//
// Threads: every function may run from any thread; the lookup opens a connection of its own.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acl/v2/records.h"
#include "apps/rud-ev/models/initiative.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {
class BaseController;
}

namespace rudev::controllers::initiative {

// The owner candidates: the users of "acl_users" whose "groups" hold the id of a role of "acl_groups"
// whose id begins with "RB_" in any letter case, each once, in the store's order, with only ID,
// LoginID, FullName, FirstName and LastName read (no password hash, no grants). Over a connection of
// its own to the access-control database. No retail role: an empty list and no error. A failed
// connection or role read: an empty list and the error; a failed user read: the users read before it
// and the error.
std::pair<std::vector<acl::v2::User>, toolkit::Error> GetInitiativeOwnerData(const BaseController& base);

// The owner-name key of a name: the name with every blank removed.
std::string OwnerNameKey(const std::string& name);

// The two lookups of the owner directory, built going through the users in order (a later user
// replaces an earlier one under the same key).
struct OwnerLookups {
  std::map<std::string, std::string> FullNameByLogin;  // LoginID -> FullName
  // The key of FullName, and the key of "LastName, FirstName" (each part only when not empty, joined
  // with ", ", trimmed) -> LoginID.
  std::map<std::string, std::string> LoginByKey;
};
OwnerLookups BuildOwnerLookups(const std::vector<acl::v2::User>& users);

// The owned-initiative condition of the register's readers (the dashboard panel, the initiative master
// and its export): "ProgramManagerBankID" or "AccountableExecutiveBankID" holds the login id as an
// element. An empty login id owns nothing (a bank-id list may hold an empty entry).
dalven::FilterPtr OwnedCondition(const std::string& loginID);

// The initiatives of the register the signed-in user may read, by the rights on "RBINITIATIVE": none
// (nullopt) without Read and without Owned in every scope; every one (no condition) with Read in some
// scope; with Owned alone those the user owns (OwnedCondition). The rights read leaves the request's log
// line as it was.
std::optional<dalven::Filters> ReadableInitiatives(const BaseController& base, wefta::WebContext& k);

// The register's progress rule (appshared::initiative::ExactProgress over the record's StartDate,
// FinishDate, SetAsComplete and milestones) with spans that saturate at the limits of a signed 64-bit
// count of nanoseconds; neither rounded nor limited to 0-100.
double GetProgress(const InitiativeModel& r, const toolkit::Time& now);
// The clock of InitiativeController::GetProgress; an empty function brings the real one back.
void SetProgressClock(std::function<toolkit::Time()> clock);
toolkit::Time ProgressNow();

}  // namespace rudev::controllers::initiative
