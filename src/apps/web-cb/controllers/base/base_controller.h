// BaseController is the one shared base object of web-cb: the registration creates a single instance,
// fills it from the application's configuration and its two data contexts, and hands it to every
// controller.
//
// A handler's road: install the failure guard (appshared::AvoidPanic), pass the session gate (LoadBase,
// or LoadBaseAjaxServ for the data routes that must not redirect) and return its answer at once when it
// refused, set the output type, and for a route that reads or changes business or access data pass the
// rights gate (RequireRight) before anything is read or written.
//
//   toolkit::Value Save(wefta::WebContext& k) {
//     return appshared::AvoidPanic([&]() -> toolkit::Value {
//       auto guard = Base->LoadBase(k);
//       if (!guard) return guard.Answer;
//       k.Config.OutputType = wefta::OutputJson;
//       auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
//       if (!gate) return gate.Answer;
//       ...
//     });
//   }
//
// Session values that are missing, or hold a value of another type than expected, count as missing.
// Threads: the registration fills the fields once before any request; afterwards they are only read and
// every operation may run from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/result_info.h"
#include "apps/shared/rights.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/masters.h"
#include "mail/mail.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}
namespace appshared {
struct PageAccess;
}

namespace webcb::controllers {

using appshared::ResultInfo;
using appshared::Right;

// The data gate's failure text.
inline constexpr const char* kSessionNotActive = "Session is not active";

// How a route answers a refusal of the rights gate: a ResultInfo (IsError true), the older result map
// of CreateResult, or the bare text.
enum class GateAnswer { ResultInfo, CreateResult, Text };

// What the session gates give: whether the request passed and, when refused, the answer the handler
// returns at once (the failure envelope "Session is not active").
struct [[nodiscard]] GuardResult {
  bool Passed = false;
  toolkit::Value Answer;
  explicit operator bool() const { return Passed; }
};

// What RequireRight gives: whether the route may go on, otherwise "Access denied" in the route's form.
struct [[nodiscard]] GateResult {
  bool Passed = false;
  toolkit::Value Answer;
  explicit operator bool() const { return Passed; }
};

class BaseController {
 public:
  std::string APP_NAME = "web-cb";
  std::string StaticPath = "apps/web-cb/assets";
  std::shared_ptr<orm::DataContext> Ctx;     // the application's database
  std::shared_ptr<orm::DataContext> AclCtx;  // the access-control database
  std::string UploadPath;
  std::string DownloadPath;
  std::string TemplatePath;
  std::string UploadMetricPath;
  bool IsUsingLDAP = false;
  std::string ServerNameLDAP;
  std::string AddressLDAP;
  std::string BaseDNLDAP;
  std::string LDAPType;
  std::vector<std::string> LDAPCertificate;
  std::string UserDNLDAP;
  std::string UserAuthAttrLDAP;
  std::string BindUsernameLDAP;
  std::string BindPasswordLDAP;  // never logged
  bool InsecureSkipVerify = false;
  std::string BindFilterLDAP;
  std::string BusinessMetricDataPATH;
  bool TestDataGenerator = false;  // testDataGenerator: the test data generator answers
  // The reset mails: MailHost, MailSender, MailPassword (never logged) and MailCAFile of the
  // configuration, and the base of the reset links (PasswordResetBaseURL).
  mail::Settings Mail;
  std::string PasswordResetBaseURL;

  // ---- session gates ----

  // Marks the request as not logged and asks the access control whether the framework session's
  // "sessionid" is active (which slides its expiry). Refused: "sessionid" is set to "", the answer is a
  // 307 redirect to /acluser/default, and Answer holds the failure envelope as its body.
  GuardResult LoadBase(wefta::WebContext& k) const;
  // LoadBase's check and refusal without marking the request as not logged.
  GuardResult CheckSession(wefta::WebContext& k) const;
  // The same check without the redirect: refused, Answer is the failure envelope and the session keys
  // are left alone.
  GuardResult LoadBaseAjaxServ(wefta::WebContext& k) const;
  // The redirecting check of LoadBase; true when the session is active.
  bool IsAuthenticate(wefta::WebContext& k) const;

  // ---- rights ----

  // The merged rights of the session's roles ("group") for the access id, or, when it is empty, for the
  // page address of the request (PageAddress with the session's "prefix"); none when the read fails.
  std::optional<AccessibilityModel> GetAccessStatus(wefta::WebContext& k, const std::string& accessID) const;
  // The same as the map the pages read; the nil map when the read fails.
  toolkit::M GetAccess(wefta::WebContext& k, const std::string& accessID) const;
  // The same map as the page frame hands it to a view: shared with every request of the same roles and
  // entry while the rights rows are unchanged, so only read, never changed.
  toolkit::M PageRights(wefta::WebContext& k, const std::string& accessID) const;
  // PageRights of each access map of a page, in their order, read together: the session's roles once,
  // the rights table's stamp once, one look-up of the kept maps.
  std::vector<toolkit::M> PageRightsOf(wefta::WebContext& k, const std::vector<appshared::PageAccess>& access) const;
  // The rights gate: passes when the right (or, in the second form, any of the rights) is set in some
  // scope of the access id over the session's roles; otherwise "Access denied" in the route's form.
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, const std::vector<Right>& anyOf,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  // The administrator rule over the session's "group" and "username" (IsAdministrator of base_helpers.h).
  bool IsAdministrator(wefta::WebContext& k) const;
  // Whether the session is a user of web-cb: it holds a web-cb role (HoldsWebcbRole of base_helpers.h).
  bool IsApplicationUser(wefta::WebContext& k) const;

  // The legacy privileges of the current page: at most one map ("View", "Create", "Approve", "Delete",
  // "Process", "Edit", "Menuid", "Menuname", "Username") from the first menu entry of the session's
  // first legacy role ("roles") whose Url equals the request's path without its query.
  std::vector<toolkit::M> AccessMenu(wefta::WebContext& k) const;
  // The first legacy role of the session's "roles" (what the legacy login stores); false when there is
  // none.
  bool FirstLegacyRole(wefta::WebContext& k, SysRolesModel* role) const;

  // ---- session readers ----

  bool IsLoggedIn(wefta::WebContext& k) const;                  // a value under "userid"
  std::string GetCurrentUser(wefta::WebContext& k) const;      // "username" when "userid" is set
  std::string GetCurrentUsername(wefta::WebContext& k) const;  // "username"
  // A session text; empty when missing or of another type.
  std::string GetSessionText(wefta::WebContext& k, const std::string& key) const;
  // The session's roles ("group"); empty when missing or not a list of texts.
  std::vector<std::string> GetSessionGroups(wefta::WebContext& k) const;

  // ---- answers ----

  void Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const;
  // One INFO line of web-cb's log: the value's literal form (appshared::LiteralForm), a line feed and a
  // carriage return.
  void WriteLog(const toolkit::Value& msg) const;
  ResultInfo SetResultInfo(bool isError, const std::string& msg, const toolkit::Value& data) const;
  ResultInfo ErrorResultInfo(const std::string& msg, const toolkit::Value& data = {}) const;

  // ---- audit and counters ----

  // One audit row in "acl_log" for the signed-in user (nothing without a "username"). A failed save is
  // logged as a WARNING line and never reported.
  void Action(wefta::WebContext& k, const std::string& module, const std::string& doing,
              const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
              const std::string& sourcetype, const std::string& sources) const;
  // The audit row of a page view ("Open ... Page"): the row Action writes, queued on the write-behind
  // queue of page views (apps/shared/write_behind_queue.h) rather than written before the page goes
  // out. Never for a change of data.
  void PageAction(wefta::WebContext& k, const std::string& module, const std::string& doing) const;
  // The row Action writes; none where it writes nothing (no signed-in user, no access-control
  // database, the latter logged as Action logs it).
  std::optional<LogModel> ActionRow(wefta::WebContext& k, const std::string& module, const std::string& doing,
                                    const std::string& whatchanged, const std::string& oldvalue,
                                    const std::string& newvalue, const std::string& sourcetype,
                                    const std::string& sources) const;
  // The next number of the named counter (NextIdSeq of sequence.h on Ctx).
  std::pair<int64_t, toolkit::Error> GetNextIdSeq(const std::string& collName) const;
  // The name of a scorecard-year collection (SCTableName of base_helpers.h).
  std::string SCTableName(int64_t year, const std::string& tableName) const;
};

}  // namespace webcb::controllers
