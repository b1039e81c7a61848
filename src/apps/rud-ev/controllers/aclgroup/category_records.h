// What the group maintenance (aclgroup/) and the user-record routes of the login controller (acluser/)
// share: the application category ("appcategory") of a stored group or user, which the access control's
// records do not declare, and whether groups are part of the administration. Both read the
// access-control database through the base's AclCtx. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// A stored record's category: whether the record is stored and its "appcategory" ("" when it has none).
struct StoredCategory {
  bool Found = false;
  std::string Category;
  toolkit::Error Err;  // the read failed
};
StoredCategory CategoryOf(const BaseController& base, const std::string& table, const std::string& id);

// Writes "appcategory" on the stored record (a new record of a category-scoped route).
toolkit::Error SetCategoryOf(const BaseController& base, const std::string& table, const std::string& id,
                             const std::string& category);

// Whether any of the groups is a stored group that is part of the administration ("ispartofadmin");
// true when the read fails, so that a doubt asks for an administrator.
bool AnyAdminGroup(const BaseController& base, const std::vector<std::string>& groups);

// The refusal of the category-scoped routes: a record of another category, or one that holds (or would
// hold) an administration group while the session's user is no administrator.
bool MayTouchRecord(const BaseController& base, wefta::WebContext& k, const StoredCategory& stored,
                    const std::vector<std::string>& adminCheckedGroups);

// The page of a category-scoped route (its view named after the controller and method) in the layout,
// with "metric-upload.html" and "clarity-upload.html", its request line off.
toolkit::Value RenderCategoryPage(const BaseController& base, wefta::WebContext& k, const std::string& title);

// Sets the request's output to JSON.
void UseJsonOutput(wefta::WebContext& k);

// The data routes' road: the failure guard, the session gate, JSON output, then the work.
template <class F>
toolkit::Value CategoryRoute(const BaseController& base, wefta::WebContext& k, F&& work) {
  return base.AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    UseJsonOutput(k);
    return work();
  });
}

// Fetches every record of an access control's Find into *out; the "NOK" answer of the failed query or
// fetch, none when the records were read.
template <class Record>
std::optional<toolkit::Value> FetchRecords(std::pair<dalven::CursorPtr, toolkit::Error> found, std::vector<Record>* out) {
  auto& [cur, err] = found;
  if (err) return appshared::NokResult(err.Text());
  if (!cur) return appshared::NokResult("Acl.Find: no cursor");
  toolkit::Error ferr = cur->Fetch(out, 0, false);
  cur->Close();
  if (ferr) return appshared::NokResult(ferr.Text());
  return std::nullopt;
}

}  // namespace rudev::controllers
