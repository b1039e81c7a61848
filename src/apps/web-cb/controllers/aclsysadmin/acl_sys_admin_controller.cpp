// The system administration's page and its four lists.
#include "apps/web-cb/controllers/aclsysadmin/acl_sys_admin_controller.h"

#include <string>
#include <utility>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/aclsysadmin/sysadmin_common.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Attached to the page by Default on each request, whoever asks; whether their content is shown
// depends on the "Allowed" value in the page's data.
const std::vector<std::string> kPageIncludes = {"shared/sidebar.html",         "aclsysadmin/user.html",
                                                "aclsysadmin/session.html",    "aclsysadmin/access.html",
                                                "aclsysadmin/group.html",      "aclsysadmin/changePassword.html"};

// A list through the access control's Find: every record of the type that the filter matches.
template <class Record>
Value FindList(const std::string& message, const dalven::FilterPtr& filter = nullptr) {
  // The empty Record only tells Find which type to read. Without a filter, null is passed and
  // every record of that type is listed.
  return Value(sysadmin::FoundListAnswer(message, acl::v2::Find(Record{}, filter)));
}

}  // namespace

Value AclSysAdminController::Default(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    // Only the session is required here: a user who is no administrator still gets the page, with
    // "Allowed" false. The lists do not rely on that flag; each one passes AdminGate itself.
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.LayoutTemplate = "_layout_dedicated.html";
    k.Config.IncludeFiles = kPageIncludes;
    // Anyone but an administrator sees the page's refusal, and none of its parts.
    return Value(M{{"Allowed", Base->IsAdministrator(k)}});
  });
}

Value AclSysAdminController::GetDataUser(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    // Read as a loose map and not as a record, so that a missing "userid" can be told from an
    // empty one.
    M body;
    if (toolkit::Error err = k.GetPayload(&body)) {
      Base->WriteLog(Value("get payload found : " + err.Text()));
      return Value(Base->ErrorResultInfo("get payload found : " + err.Text()));
    }
    dalven::FilterPtr filter;
    // {"userid": "u1"} narrows the search to the account whose "_id" is "u1". Without the key the
    // filter stays null and the accounts are not narrowed by id; an empty "userid" still filters.
    if (body.Has("userid")) filter = dalven::Eq("_id", sysadmin::Text(body, "userid"));
    return Value(sysadmin::OwnAccountsAnswer("Get data user", acl::v2::Find(acl::v2::User{}, filter), appshared::Application::WebCb));
  });
}

Value AclSysAdminController::GetDataAccess(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    // Takes no input from the body and sets no filter, so the access records come back as one
    // whole list.
    return FindList<acl::v2::Access>("Get data access");
  });
}

Value AclSysAdminController::GetDataGroup(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    // Find reads the groups of every application; the answer is then built for web-cb, which is
    // why this list does not go through FindList.
    return Value(sysadmin::OwnRolesAnswer("Get data group", acl::v2::Find(acl::v2::Group{}, nullptr), appshared::Application::WebCb));
  });
}

// The sessions are read where the access control keeps them (its own database), newest login first.
Value AclSysAdminController::GetDataSession(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    if (auto refused = sysadmin::AdminGate(*Base, k, sysadmin::Refusal::ResultInfo)) return *refused;
    // Without an access-control context a null connection is passed on, so the helper has to cope
    // with null.
    return Value(sysadmin::OwnSessionsAnswer(k, Base->AclCtx ? Base->AclCtx->Connection : nullptr, appshared::Application::WebCb));
  });
}

}  // namespace webcb::controllers
