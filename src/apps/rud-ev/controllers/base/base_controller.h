// BaseController is the one shared base object of rud-ev: the registration creates a single instance,
// fills it from the application's configuration and its two data contexts, and hands it to every one of
// the 32 controllers, which hold nothing but a pointer to it.
//
// A handler's road: install the failure guard (AvoidPanic), pass the session gate (LoadBase) and return
// its answer at once when it refused, set the output type, and for a route that reads or changes
// business or access data pass the rights gate (RequireRight) before anything is read or written.
//
//   toolkit::Value Save(wefta::WebContext& k) {
//     return Base->AvoidPanic([&]() -> toolkit::Value {
//       auto guard = Base->LoadBase(k);
//       if (!guard) return guard.Answer;
//       k.Config.OutputType = wefta::OutputJson;
//       auto gate = Base->RequireRight(k, "RBINITIATIVE", Right::Update);
//       if (!gate) return gate.Answer;
//       ...
//     });
//   }
//
// Rights, "is a user" and "is an administrator" are read only from the session's roles that belong to
// rud-ev (appshared::RoleBelongsTo: its "RB_" roles); rights rows of any other application's roles count for nothing, whatever access
// ids they carry. Session values that are missing, or hold a value of another type than expected, count
// as missing.
//
// Threads: the registration fills the fields once before any request; afterwards they are only read
// (RUNNING_MASTER_TASK_RECON, which is atomic, and RUNNING_MASTER_TASK_RECON_TIME apart: once the nightly
// task runs only it writes them) and every operation may run from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/action_catalogue.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/previlege.h"
#include "apps/shared/result_info.h"
#include "apps/shared/rights.h"
#include "dalven/connection.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {
struct PageAccess;
}  // namespace appshared

namespace wefta {
class WebContext;
}

namespace rudev {
struct LogModel;
}

namespace rudev::controllers {

using appshared::Previlege;
using appshared::ResultInfo;
using appshared::Right;

// The application's name in the access control: groups' application lists, the action catalogue, the
// URL prefix.
inline constexpr const char* kAppName = "rud-ev";
// The session gates' failure text.
inline constexpr const char* kSessionNotActive = "Session is not active";
// The rights gate's failure text.
inline constexpr const char* kAccessDenied = "Access denied";

// How a route answers a refusal of the rights gate: a ResultInfo (IsError true), the Result envelope
// {"Result": "NOK", "Message": ...}, the older result map of CreateResult, or the bare text.
enum class GateAnswer { ResultInfo, Result, CreateResult, Text };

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
  BaseController();
  ~BaseController();
  BaseController(const BaseController&) = delete;
  BaseController& operator=(const BaseController&) = delete;

  std::string Host;
  std::string AclDatabase;
  std::string Database;
  std::string UserName;
  std::string Password;  // never logged
  std::string APP_NAME = kAppName;
  toolkit::M DBConfig;  // the whole configuration as read at registration
  std::string StaticPath;
  std::shared_ptr<orm::DataContext> Ctx;     // the application's database
  std::map<std::string, std::shared_ptr<orm::DataContext>> DataSourceCtx;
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
  std::string ConfigPATH;           // the extract folder (DataExtractorPath)
  std::string DataExtractorSCRIPT;  // the extract loader's script folder
  std::string DataExtractorPATH;    // the configuration file the extract loader reads
  std::atomic<bool> RUNNING_MASTER_TASK_RECON{false};
  toolkit::Time RUNNING_MASTER_TASK_RECON_TIME;

  // ---- connections (the caller closes what it got) ----

  // A new connection to the application's database (Host, Database, UserName, Password), connected,
  // with the dial limit of 10 seconds; it passes the store seam (appshared::OpenStoreConnection).
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection() const;
  // The same to the access-control database (AclDatabase).
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnectionAcl() const;
  // The same as PrepareConnection with host, database, user and password from DBConfig.
  std::pair<dalven::ConnectionPtr, toolkit::Error> NewConnection() const;

  // ---- session gates ----

  // Marks the request as not logged and checks the session (IsAuthenticate). Refused: "sessionid" is
  // set to "", the answer is a 307 redirect to /acluser/default and Answer holds the failure envelope
  // that a data handler returns as the redirect's body.
  GuardResult LoadBase(wefta::WebContext& k) const;
  // LoadBase for a page handler: refused, the redirect is the whole answer (no body is written).
  GuardResult LoadPage(wefta::WebContext& k) const;
  // Whether the framework session's "sessionid" is an active access-control session (which slides its
  // expiry); when not, "sessionid" is set to "" and the redirect to /acluser/default is answered.
  bool IsAuthenticate(wefta::WebContext& k) const;
  // The same check without the redirect: refused, Answer is the failure envelope and the session keys
  // are left alone.
  GuardResult LoadBaseAjaxServ(wefta::WebContext& k) const;

  // ---- rights ----

  // The merged rights record of the session's rud-ev roles for the access id, or, when it is empty, for
  // the page address of the request (appshared::PageAddress with the session's "prefix"): "ID",
  // "RoleID", "AccessID", "Title", "Url", "ParentID", "AllowStatus", and "Global", "Region", "Country"
  // each with the eight flags ("Masked" always false). The nil map when a read fails.
  toolkit::M GetAccess(wefta::WebContext& k, const std::string& accessID) const;
  // The same record shared with other requests (kept while the rights rows are unchanged), for a page's
  // frame and view, which only read it.
  toolkit::M PageRights(wefta::WebContext& k, const std::string& accessID) const;
  // A page's access maps in their order, the session's roles and the page address read once for all;
  // each map as PageRights gives it (nil where a read failed).
  std::vector<toolkit::M> PageRightsOf(wefta::WebContext& k, const std::vector<appshared::PageAccess>& access) const;
  // The rights gate: passes when the right (or, in the second form, any of the rights) is set in some
  // scope of the access id over the session's rud-ev roles; otherwise "Access denied" in the route's
  // form. A rights record that cannot be read holds no right.
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, const std::vector<Right>& anyOf,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  // A data route's whole road behind the failure guard: the session gate, JSON output, the rights gate on
  // the access id (refused: "Access denied" in the route's form), then the work, whose value is the
  // answer.
  toolkit::Value GatedDataRoute(wefta::WebContext& k, const std::string& accessID, Right right, GateAnswer form,
                                const std::function<toolkit::Value()>& work) const;
  // The administrator rule: the session's "group" holds a rud-ev role whose group lists "rud-ev" among
  // its applications and is part of the administration ("ispartofadmin"). False when the read fails.
  bool IsAdministrator(wefta::WebContext& k) const;
  // Whether the session holds a rud-ev role whose group lists "rud-ev" among its applications (a user of
  // rud-ev). False when the read fails.
  bool IsUser(wefta::WebContext& k) const;
  // The session's roles that belong to rud-ev, in the session's order.
  std::vector<std::string> RudevGroups(wefta::WebContext& k) const;

  // The legacy page rights of the current page: at most one map ("View", "Create", "Approve", "Delete",
  // "Process", "Edit", "Menuid", "Menuname", "Username") from the first menu entry of the session's
  // first legacy role ("roles") whose Url equals the request's URL cut before its "?".
  std::vector<toolkit::M> AccessMenu(wefta::WebContext& k) const;
  // The page-rights record of a page from the rows LoadBase's callers hand it, the last row winning.
  static Previlege BuildPrevilege(const std::vector<toolkit::M>& rows);

  // ---- session readers ----

  bool IsLoggedIn(wefta::WebContext& k) const;                  // a value under "userid"
  std::string GetCurrentUser(wefta::WebContext& k) const;      // "username" when "userid" is set
  std::string GetCurrentUsername(wefta::WebContext& k) const;  // "username"
  // The role prefix of the session's "prefix" ("rud-ev" when none): "rud-ev" gives "RB", "web-fot"
  // "FOT", any other value itself.
  std::string GetPrefix(wefta::WebContext& k) const;
  // A session text; "" when missing or of another type.
  std::string GetSessionText(wefta::WebContext& k, const std::string& key) const;
  // The session's roles ("group"); empty when missing or not a list of texts.
  std::vector<std::string> GetSessionGroups(wefta::WebContext& k) const;

  // The view data of the login's internal applications (appshared::BuildInternalApps over the session's
  // "apply_internalapp" and "internalapp_list"): "InternalApp" and "InternalAppList" set on the view. A
  // value of another type than the portal's login writes throws, for the page's failure guard.
  void SetInternalApps(wefta::WebContext& k, toolkit::M& view) const;

  // ---- answers ----

  // One line of the standard log naming the target, then the 307 redirect to "/" + controller + "/" +
  // action (without the application's name).
  void Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const;
  static std::string GetMenuIcon(const std::string& title);
  ResultInfo SetResultInfo(bool isError, const std::string& msg, const toolkit::Value& data) const;
  ResultInfo ErrorResultInfo(const std::string& msg, const toolkit::Value& data = {}) const;

  // The failure guard: runs fn and, when it leaves by an exception, prints the time, " >>> " and the
  // failure's text, the stack and a rule of 63 ">" (appshared::ReportPanic), and answers fn's empty
  // result.
  template <class F>
  auto AvoidPanic(F&& fn) const {
    return appshared::AvoidPanic(std::forward<F>(fn));
  }
  // One line on standard output: the local time as "Mar 09 14:05:59 2017", " | " and the message.
  void SetLog(const std::string& message) const;
  // One line of the standard log: the value's literal form, a line feed and a carriage return; the value
  // of every field or key named like a password or a secret, and of a "body", is hidden.
  void WriteLog(const toolkit::Value& msg) const;

  // ---- audit log, action catalogue and id counters (base_audit.cpp) ----

  // The keys of the action catalogue ("acl_action"): App + Modules + Name; replaced whole when it grows.
  mutable appshared::ActionCatalogue AclAction;
  // One audit record into "acl_log" for the signed-in user ("username"; none without), after the pair of
  // module and action is in the catalogue (a failed catalogue insert writes no record). A failed save is
  // one WARNING line of the standard log; the caller's answer does not change.
  void Action(wefta::WebContext& k, const std::string& module, const std::string& do_, const std::string& whatchanged,
              const std::string& oldvalue, const std::string& newvalue, const std::string& sourcetype,
              const std::string& sources) const;
  // The record Action would write, without writing it (none where Action writes none), for a save that
  // keeps its audit rows pending until its records are stored (apps/shared/pending_audit.h).
  std::optional<rudev::LogModel> ActionRecord(wefta::WebContext& k, const std::string& module, const std::string& do_,
                                       const std::string& whatchanged, const std::string& oldvalue,
                                       const std::string& newvalue, const std::string& sourcetype,
                                       const std::string& sources) const;
  // The record of a page view, queued on the write-behind queue of page views rather than written before
  // the page goes out. Never for a change of data.
  void PageAction(wefta::WebContext& k, const std::string& module, const std::string& do_) const;
  // Loads the catalogue rows whose "app" begins with "rud-ev" (any case) into AclAction over a connection
  // of its own; the error when it cannot connect (the set then stays as it was) or when a read of the
  // rows fails (the rows read before it are loaded).
  toolkit::Error MasterAclActionByApp();
  // The next number of the named counter of "Sequence" (appshared::NextIdSeq): -9999 and the error when
  // the counter is missing or the store fails.
  std::pair<int64_t, toolkit::Error> GetNextIdSeq(const std::string& collName) const;

  // ---- the owner-name rebuild of the start-up (datagenerator/owner_name_rebuild.cpp) ----

  // What the rebuild stores for one owner role of one initiative: the bank-id list and the display
  // name, or, when the stored bank-id value is neither a text nor a list of texts, nothing (Kept: the
  // role's two keys stay as stored).
  struct OwnerRole {
    std::vector<std::string> BankIDs;
    std::string Name;
    bool Kept = false;
  };
  // The rule for one role of the initiative as read (`row`): a list of texts stays with its stored
  // name; a non-empty text becomes the list of it and the name its login id's full name (empty when
  // unknown); no value or an empty text gives the empty list and the full name of the login id found
  // under the trimmed stored name's owner-name key (empty when not found or when the name is blank).
  OwnerRole reconPMAETL(const toolkit::M& row, const std::string& bankIDKey, const std::string& nameKey,
                        const std::map<std::string, std::string>& loginByKey,
                        const std::map<std::string, std::string>& fullNameByLogin) const;
  // Brings every initiative's three owners to one form: reads every "Initiative" with its seven owner
  // keys, builds the lookups from the owner candidates (their read's failure ignored), and sets the six
  // keys of each, in the order accountable executive, programme manager, technology lead. The
  // connection's, the read's or the first failed update's error (the initiatives updated before it stay
  // updated). Run once by the start-up, before the routes are served.
  toolkit::Error Reconstruct() const;

  // ---- productivity-group reconciliation (base_recon.cpp) ----

  // Brings the pseudo-group records "GROUP_PRODUCTIVITY" of "acl_users" in step with the roles' grants
  // (appshared::ReconcileProductivityRecords) over a connection of its own; runs of this base (and of its
  // copies) one at a time. Behind the failure guard; a failure is printed ("ERR ReconGPUser : ") and never
  // reaches the caller.
  void ReconGPUser() const;
  std::shared_ptr<std::mutex> ReconLock_ = std::make_shared<std::mutex>();

  // ---- the nightly master-task reconciliation (base/master_task_reconcile.cpp) ----

  // Clears RUNNING_MASTER_TASK_RECON and starts the nightly task (RunMasterTaskReconTask) on a thread of
  // its own, which this base stops and joins when it goes (a task started earlier is stopped first);
  // never fails. Run once by the start-up, before the owner-name rebuild.
  toolkit::Error Reconcile_Master_Task();
  // Ends the task started by Reconcile_Master_Task: its sleeps are cut short and its thread joined (a run
  // under way finishes first). Nothing when none runs.
  void StopMasterTaskRecon();
  // The nightly task on the calling thread: MasterTaskReconTick, then a 30-second sleep, for as long as
  // the sleep answers true (appshared::RunNightly).
  void RunMasterTaskReconTask();
  // One look: a run when the mark is clear, the local day of the month differs from that of
  // RUNNING_MASTER_TASK_RECON_TIME and the local hour is 0 (appshared::NightlyTick). True when a run
  // happened; the mark is clear again afterwards, whatever the run met.
  bool MasterTaskReconTick();
  // One run: the start line, a 10-second sleep, every "MasterTask" read over Ctx and each one's
  // "SlippageStatus" set (helper::CheckingSlippageStatus; nothing else written), then the finish and
  // elapsed lines. A failed read is one log_scheduler line and ends the run; a failed update is one line
  // and the next task is written.
  void ReconcileMasterTasks();
  // One line on standard output: "[ERROR SCHEDULER] ", the job name, " : " and the error's text, one
  // blank between them (toolkit::Println).
  void log_scheduler(const std::string& job, const toolkit::Error& err) const;
  // The task's clock and sleeper (tests set them before the task starts): null gives the system clock
  // and a real sleep that ends the task when this base goes. A sleeper answering false ends the task.
  std::function<toolkit::Time()> MasterTaskReconClock;
  std::function<bool(int64_t seconds)> MasterTaskReconSleeper;
  toolkit::Time MasterTaskReconNow() const;
  bool MasterTaskReconSleep(int64_t seconds) const;

  // ---- small utilities (appshared's rules) ----

  double Round(double f) const;
  double RoundPlus(double f, int places) const;
  int64_t FirstMonday(int year, int mn) const;
  int64_t FirstWorkDay(const std::string& yearMonth) const;
  std::string GetStringAfter(const std::string& value, const std::string& separator) const;

 private:
  // The running nightly task (its thread and wake); last, so that it is stopped and joined before the
  // other fields go.
  struct NightlyTask;
  std::shared_ptr<NightlyTask> masterTaskRecon_;
};

}  // namespace rudev::controllers
