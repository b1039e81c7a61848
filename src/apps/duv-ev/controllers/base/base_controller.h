// BaseController is the one shared base object of duv-ev: the registration creates a single instance,
// fills it from the application's configuration and hands it to every controller, to the start-up jobs
// and to the background tasks they start.
//
// It carries the application's settings (database names and login, folders, page-link parts), the two
// long-lived data contexts, and the operations every handler builds on: fresh connections on demand, the
// request guard (LoadBase) with its session and role check, readers of the signed-in user's session
// values, redirects, the answer envelope ResultInfo, page keys and per-application collection names, the
// user's rights on one access id, and the rights gate of the write, administration and report routes.
//
// A handler's road: install the failure guard (AvoidPanic), call LoadBase and return at once when it did
// not pass (the redirect it wrote is the whole answer), set the output type, then, for a route that
// reads or changes business or access data, pass the rights gate (RequireRight) before anything is read
// or written. The application a handler reads and writes is that of the request's one page key,
// PageKey (never a "Key" field of its own payload): the key the guard and the gate checked.
//
//   toolkit::Value Save(wefta::WebContext& k) {
//     return AvoidPanic([&]() -> toolkit::Value {
//       auto guard = Base->LoadBase(k);
//       if (!guard) return guard.Answer;
//       k.Config.OutputType = wefta::OutputJson;
//       auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
//       if (!gate) return gate.Answer;
//       auto [table, err] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), "Initiative");
//       if (err) return Base->ErrorResultInfo(err.Text());
//       ...
//     });
//   }
//
// Threads: the registration fills the fields once, on the initialising thread, before any request; after
// that the fields are only read, except AclAction (extended by the audit writer under its own lock) and
// the two reconciliation fields (used only by the daily reconciliation task). The operations below keep
// no state and may run from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <tuple>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/extract/extract_types.h"
#include "apps/duv-ev/controllers/base/result_info.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_connection.h"
#include "dalven/connection.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev {
struct RawCoreExtractModel;
struct InitiativeMasterLiveModel;
struct InitiativeMasterGenerateModel;
struct RiskIssue;
struct LogModel;
}  // namespace duvev

namespace duvev::controllers {

struct RiskGroups;       // extract/extract_groups.h
struct MilestoneGroups;  // extract/extract_groups.h

// An interface with no operations; the base controller carries one that nothing fills.
class IBaseController {
 public:
  virtual ~IBaseController() = default;
};

// Store connections (every one passes the shared failure seam) and the rights rule come from the
// shared library of the business applications.
using appshared::OpenStoreConnection;
using appshared::Right;

// How a route answers a refusal: a ResultInfo (IsError true) or a Result ("NOK").
enum class GateAnswer { ResultInfo, Result };

// What LoadBase gives: no rows, whether the request passed, and for a refused request the answer the
// handler returns at once: nothing when the redirect is written already, the route's failure envelope
// when the request's page key is ambiguous.
struct [[nodiscard]] GuardResult {
  std::vector<toolkit::M> Rows;
  bool Passed = false;
  toolkit::Value Answer;
  explicit operator bool() const { return Passed; }
};

// What RequireRight gives: whether the route may go on, and otherwise the answer to return at once
// ("Access denied" in the route's envelope).
struct [[nodiscard]] GateResult {
  bool Passed = false;
  toolkit::Value Answer;
  explicit operator bool() const { return Passed; }
};

class BaseController {
 public:
  std::string APP_NAME;     // "duv-ev"
  std::string Host;         // database server address (`host`)
  std::string AclDatabase;  // access-control database (`acldatabase`)
  std::string Database;     // application database (`database`)
  std::string UserName;     // database user (`username`)
  std::string Password;     // database password (`password`); never logged
  // The dial limit of every connection this base opens (`dbtimeout`, in seconds; 10 when not set).
  toolkit::Duration DialTimeout = appshared::kStoreDialTimeout;
  std::shared_ptr<IBaseController> base;
  std::shared_ptr<orm::DataContext> Ctx;     // on the application database
  std::shared_ptr<orm::DataContext> AclCtx;  // on the access-control database
  std::string UploadPath;          // `uploadPath`, with its sub-folder "tmp"
  std::string UploadMetricPath;    // `metricFilePath`
  std::string DownloadPath;        // `downloadPath`
  std::string TemplatePath;        // `templatePath`
  std::string ViewsPath;           // <working folder>/apps/duv-ev/views/
  std::string StaticPath;          // apps/duv-ev/assets, relative to the working folder
  std::string ModulesURL;          // "/modules/default?key=", the start of every page link
  std::string KeyChainLocker;      // "#", the separator inside a page key
  std::string DefaultUserPassword; // `defaultUserPassword`; never logged
  std::string NotificationHost;    // `notificationHost`: base address of the notification service
  std::string RegionTreeAppID;     // `regionTreeAppID`: the application whose regions head the region picker
  int64_t BubbleYearRange = 50;    // `bubbleYearRange`: the most years one bubble-chart range may span
  // `stagingInitiativeAppID`: the application whose staging rights are read from "STAGINGINITIATIVE";
  // every other application's from "INITIATIVESTAGING".
  std::string StagingInitiativeAppID = "5a6ec6d877b8a9f91600003a";
  bool RUNNING_INITAITIVE_RECON = false;     // true while the daily progress reconciliation runs
  toolkit::Time RUNNING_INITAITIVE_RECON_TIME;  // the last start of that reconciliation
  std::set<std::string> AclAction;           // catalogue keys of the audit actions already registered

  // A new connection of the "mongo" driver to Host and Database with UserName, Password and the time-out
  // DialTimeout (10 seconds unless configured), already connected. The caller owns it and closes it. On failure: no connection and
  // the driver's error unchanged.
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection() const;
  // The same on AclDatabase.
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnectionAcl() const;

  // The collection name of a base name for one hosted application: "tb_", the application id, "_" and
  // ToCamelCase of the base name ("tb_5a1b_Segment" for "ss_segment").
  std::string AppTableNameNoKey(const std::string& appID, const std::string& tableName) const;
  // The yearly collection name: "tb_", the application id, "_", the year, "_" and ToCamelCase of the base
  // name ("tb_5a1b_2020_SummaryBusinessDriver").
  std::string SCTableNameNoKey(int64_t year, const std::string& appID, const std::string& tableName) const;
  // A base name beginning with "ss_" without that beginning, its "_"-separated pieces in title case and
  // joined ("ss_product_assignment" -> "ProductAssignment", "ss_a__b" -> "AB", "ss_" -> ""); every other
  // name unchanged. Title case puts the first character of a piece, and every character after a
  // separator (an ASCII character other than a letter or a digit, or a non-ASCII blank), in upper case;
  // only ASCII letters change case.
  std::string ToCamelCase(const std::string& tablename) const;

  // ---- request guard ----

  // Marks the request as not to be logged (Config.NoLog), runs IsAuthenticate and gives no rows and
  // whether the request passed. A request whose page key is ambiguous (PageKeyError) is refused before
  // that with "Invalid page key: ..." in the route's envelope `form`, as JSON; its session stays.
  GuardResult LoadBase(wefta::WebContext& k, GateAnswer form = GateAnswer::ResultInfo) const;
  // The session and role check. The request passes when its page key is not ambiguous, the framework
  // session's "sessionid" names an active access-control session (IsSessionIDActive, which slides its
  // expiry) and, when the request's page key (PageKey) opens to an application id, one of the
  // session's "group" ids is a role of that application ("SS_APP_", id, "_", role). A key that does
  // not open adds no test. A refused request gets "sessionid" set to "" and a 307 redirect to
  // /duv-ev/acluser/default. Any failure during the check (a "group" that is not a list of texts, a
  // "sessionid" that is no text) refuses.
  bool IsAuthenticate(wefta::WebContext& k) const;
  // The request's one page key, read once and kept on the request (WebContext::Single of "key"): the
  // query value, the top-level field of a JSON object body or the plain form field named "key" in any
  // letter case. None when the request carries none, or when it is ambiguous.
  std::optional<std::string> PageKey(wefta::WebContext& k) const;
  // Why the request's page key is ambiguous: named twice in one place (query, JSON body, form), keys
  // of two applications in two places (sealed copies of one application's key agree), or a JSON value
  // that is no text; empty when it is not.
  toolkit::Error PageKeyError(wefta::WebContext& k) const;

  // ---- session readers (a missing value, or one of another type, reads as empty) ----

  std::string GetCurrentUsername(wefta::WebContext& k) const;  // "username"
  std::string GetCurrentUser(wefta::WebContext& k) const;      // "username"
  std::string GetCurrentUserRegion(wefta::WebContext& k) const;   // "region"
  std::string GetCurrentUserCountry(wefta::WebContext& k) const;  // "country"
  std::vector<std::string> GetAllGroups(wefta::WebContext& k) const;  // "group"
  // Fixed answers: no narrowing by product assignment, segment, category, function, risk or conduct.
  std::vector<std::string> GetCurrentProductAssignment(wefta::WebContext& k) const;
  std::string GetCurrentSegment(wefta::WebContext& k) const;
  std::string GetInitiativeCategory(wefta::WebContext& k) const;
  std::string GetCurrentFunction(wefta::WebContext& k) const;
  std::string GetCurrentRiskSubtype(wefta::WebContext& k) const;
  std::string GetCurrentConduct(wefta::WebContext& k) const;

  // ---- roles and application records ----

  // The user's role for one hosted application. The id: appID when not empty; else the application of
  // the query value "key" when present and not empty (empty when the key does not open); else the query
  // value "app"; else the session's "app_id". With an id, the first group containing "SS_APP" whose
  // third "_"-piece is the id; without, the first role of duv-ev itself (a group beginning with "SS_"
  // that holds no "SS_APP": an application's role never speaks for duv-ev). Empty when none.
  std::string GetCurrentGroup(wefta::WebContext& k, const std::string& appID = "") const;
  // "SS_" and the name in upper case; with an application id "SS_APP_", the id, "_" and the name.
  std::string CreateGroupName(const std::string& groupName, const std::string& appID = "") const;
  // APP_NAME; with an application id "duv-ev#" and the id.
  std::string CreateAppName(const std::string& appID = "") const;
  // The "Name" of the "applications" record "duv-ev#<appID>", over a connection of its own;
  // "UNDEFINED" when it cannot be read.
  std::string GetAppName(const std::string& appID) const;

  // ---- redirects, logging, answers ----

  // Drops empty "/"-pieces, keeping a leading and a trailing slash; a text without pieces is unchanged.
  static std::string CleanUrl(const std::string& urlString);
  // A 307 to CleanUrl("/" APP_NAME "/" controller "/" action), logged first on the standard log as
  // "# Redirecting to : <target>". Sets the output type to none.
  void Redirect(wefta::WebContext& k, const std::string& controller, const std::string& action) const;
  // The same to the target unchanged.
  void RedirectURL(wefta::WebContext& k, const std::string& url) const;
  // The value in its detailed literal form (type, field names and values) on the standard log.
  void WriteLog(const toolkit::Value& msg) const;
  ResultInfo SetResultInfo(bool isError, const std::string& msg, const toolkit::Value& data) const;
  ResultInfo ErrorResultInfo(const std::string& msg, const toolkit::Value& data = {}) const;
  // The message in the words of the page's user, as ErrorResultInfo shows it: a store's or the system's
  // own text (a component error, "[component.object.method] message") becomes a plain sentence and its
  // detail goes to the log; the handler's own messages come back unchanged. For answers that carry a
  // bare text or a Result in place of a ResultInfo.
  std::string UserMessage(const std::string& msg) const;

  // ---- page keys and collection names ----

  // ModulesURL followed by the page key sealed from the application id, "#" and the path; the key part
  // is empty when sealing fails.
  std::string EncodeURL(const std::string& appname, const std::string& path) const;
  // The application id and the page path of a key; two empty texts for a key that does not open or
  // whose opened text holds no "#" (a path holding "#" comes back cut at it).
  std::pair<std::string, std::string> Open(const std::string& key) const;
  // AppTableNameNoKey / SCTableNameNoKey for the application of the key (an empty id when it does not
  // open, so "tb__Initiative"): for reads.
  std::string AppTableName(const std::string& key, const std::string& tableName) const;
  std::string SCTableName(int64_t year, const std::string& key, const std::string& tableName) const;
  // The same for writes: a key that does not open is refused with "Invalid page key" (and no name).
  std::pair<std::string, toolkit::Error> AppTableNameForWrite(const std::string& key,
                                                              const std::string& tableName) const;
  std::pair<std::string, toolkit::Error> SCTableNameForWrite(int64_t year, const std::string& key,
                                                             const std::string& tableName) const;

  // ---- rights ----

  // The rights of the session's roles on the access id (without prefix) for the application of the
  // page key (`Key` when given, else the request's PageKey): the JSON form of an AccessibilityModel
  // whose 21 flags of Global, Region and Country are OR-merged over the matching "acl_accessibility"
  // rows and whose AllowStatus is that of the last row read. Rows match on "roleid" (one of the
  // session's groups, none without an application id) and "accessid" ("SS_APP_<id>_<AccessID>" for a
  // member of the application, else "SS_<AccessID>"); with an empty access id and a request address
  // other than "" or "#" they match on "url" instead. An absent M when the query fails. Sets NoLog.
  toolkit::M GetAccess(wefta::WebContext& k, const std::string& AccessID,
                       const std::optional<std::string>& Key = std::nullopt) const;
  // {"Root": whether "acl_groups" holds the user's current role (GetCurrentGroup, with appID when not
  // empty) with "ispartofadmin" true}; an absent M when the query fails.
  toolkit::M GetCurrentAccess(wefta::WebContext& k, const std::string& appID = "") const;
  // The rights gate: passes for "Root" (IsRoot of the page key's application when the request carries a
  // key that opens, else of duv-ev itself: a duv-ev administrator only), or when GetAccess for the
  // access id and the request's page key (PageKey) grants the right in Global, Region or Country (the
  // shared rights rule, appshared::HoldsRight). An ambiguous page key is refused. Otherwise the answer
  // "Access denied" in the given envelope.
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  // The same gate passing when any one of the rights is held ({Right::Read, Right::Owned}: "read or
  // owned"); "Root" passes as above, and an empty list passes for "Root" only.
  GateResult RequireRight(wefta::WebContext& k, const std::string& accessID, const std::vector<Right>& anyOf,
                          GateAnswer form = GateAnswer::ResultInfo) const;
  // Whether the signed-in user administers the application: "Root" of GetCurrentAccess for appID, or a
  // duv-ev administrator. With an empty appID the question is about duv-ev itself and only a duv-ev
  // administrator is "Root" (no id is taken from the query or the session). False when the role cannot
  // be read.
  bool IsRoot(wefta::WebContext& k, const std::string& appID = "") const;
  // Whether the session holds a role of duv-ev itself ("SS_<name>", of no hosted application) that is
  // part of the administration ("ispartofadmin"). Such an administrator administers every hosted
  // application, also a new one that has no roles yet: the guard lets it open any application's pages
  // and the rights gate counts it as "Root" there. False when the roles cannot be read.
  bool IsDuvEvAdministrator(wefta::WebContext& k) const;
  // Whether the session may read the records of the hosted application: it holds a role of it, or is a
  // duv-ev administrator. False for an empty id and when the roles cannot be read.
  bool HoldsApplication(wefta::WebContext& k, const std::string& appID) const;
  // The administrator gate of the routes that change what every hosted application is built from
  // (hosted applications, module registry, configuration, geography, sealing): passes for a duv-ev
  // administrator only, otherwise the answer "Access denied" in the given envelope.
  GateResult RequireRoot(wefta::WebContext& k, GateAnswer form = GateAnswer::ResultInfo) const;

  // ---- audit log and action catalogue (base_audit.cpp) ----

  // Writes one "acl_log" record of the signed-in user's action and registers the action once in the
  // "acl_action" catalogue. Nothing is reported to the caller; failed writes are logged.
  void Action(wefta::WebContext& k, const std::string& module, const std::string& do_,
              const std::string& whatchanged, const std::string& oldvalue, const std::string& newvalue,
              const std::string& sourcetype, const std::string& sources);
  // The "acl_log" record of a page view ("Open ... Page"), as Action writes it with `none` in the three
  // change fields ("-"; the sponsor page writes them empty), queued on the write-behind queue of page
  // views (apps/shared/write_behind_queue.h) rather than written before the page goes out. Never for a
  // change of data.
  void PageAction(wefta::WebContext& k, const std::string& module, const std::string& do_,
                  const std::string& none = "-");
  // The "acl_log" record Action would write (the action registered in the catalogue the same way), not
  // written; none where Action writes nothing (equal texts, no signed-in user, no catalogue entry).
  std::optional<LogModel> ActionRow(wefta::WebContext& k, const std::string& module, const std::string& do_,
                                    const std::string& whatchanged, const std::string& oldvalue,
                                    const std::string& newvalue, const std::string& sourcetype,
                                    const std::string& sources);
  // Loads the "acl_action" catalogue into AclAction; an error when the database cannot be reached.
  toolkit::Error MasterAclActionByApp();

  // ---- id sequences and collection removal (base_audit.cpp) ----

  // The next number of the named sequence ("ss_sequence"); -9999 and the error when it cannot be drawn.
  // Not journaled: the draw is answered before the store syncs it to disk and becomes durable with the
  // store's next journaled write; only for a caller that stores the number solely by later journaled
  // writes of its own (a draw lost on a power loss is then a number nothing holds).
  std::pair<int64_t, toolkit::Error> GetNextIdSeq(const std::string& key, const std::string& collName,
                                                  bool journaled = true);
  // Drops a collection of the application database; the store's error when it fails.
  toolkit::Error DropCollection(const std::string& collectionName) const;

  // ---- productivity-group reconciliation (base_audit.cpp) ----

  // Brings the productivity records of "acl_users" in step with the roles' grants.
  void ReconGPUser();

  // ---- application menu (base_menu.cpp) ----

  std::vector<toolkit::M> GetApplicationMenu(wefta::WebContext& k, const std::string& appID) const;
  static std::string GetMenuIcon(const std::string& title);
  static std::string FindMenuByID(const std::string& menuID, const std::vector<toolkit::M>& menus);

  // ---- application configuration and reference lookups (base_lookups.cpp) ----

  toolkit::M GetApplicationConfig(const std::string& appID) const;
  std::pair<std::vector<std::string>, toolkit::Error> GetRegionList(const std::string& key) const;
  // Login id -> full name of the application's users.
  toolkit::M GetUserReference(const std::string& appID) const;
  std::pair<std::vector<toolkit::M>, toolkit::Error> GetDataFromDBTkm(const std::vector<toolkit::M>& pipe,
                                                                      const std::string& tableName) const;
  static std::string GetStringAfter(const std::string& value, const std::string& separator);

  // ---- one-time start-up migration (base_release14dec.cpp) ----

  // Turns the global initiatives of applications with summary field CF42 on into plain-country ones.
  toolkit::Error Release14Dec_Initiator();

  // ---- portfolio extracts (controllers/extract/) ----
  // The operations of the extract scheduler's run: the support operations, the raw collection reset and
  // the loaders of the extract files. None keeps state; each opens its own connections and closes them
  // on every way out. Progress and failure lines go to standard output.

  // One named action on a collection of Database over a session of its own (PrepareConnection's: Host,
  // Database, UserName, Password against "admin", 10 seconds at most): "DropCollection" drops
  // `tablename` (the store's "ns not found" when it does not exist), "FindUseWhere" counts the
  // documents matching `where` (0 when the count cannot be taken; never a failure), any other action
  // does nothing. A connection that cannot be opened is the failure of every action. `indexAll`,
  // `newtablename` and `indexname` are not used.
  std::pair<int64_t, toolkit::Error> MgoQuery(const std::string& tablename, const std::string& action,
                                              const std::vector<std::string>& indexAll,
                                              const std::string& newtablename, const std::string& indexname,
                                              const toolkit::M& where) const;
  // Drops every collection named by a value of the map (in no fixed order); a missing one is no failure.
  // Any other failure is written after "???" and returned at once.
  toolkit::Error DropAllRawTable(const TextMap& RawAll) const;
  // Removes the listed entries of the folder in list order, then the lock file "DoNotBotherMe.lock";
  // the first failure is returned at once, leaving the later entries and the lock. An entry that is not
  // a file (a sub-folder, a pipe) is left where it is and named on standard output.
  toolkit::Error RemoveFiles(const std::vector<std::string>& fl, const std::string& path) const;
  // Removes the file or empty folder `filename` inside `path` (the joined path cleaned).
  toolkit::Error DeleteFile(const std::string& filename, const std::string& path) const;
  // The date at the start of `val` read with the layout (kCalendarDateLayout: the first ten bytes as
  // year-month-day) at midnight UTC; the zero time for a shorter text or one that is no such date.
  toolkit::Time DateByFormat(const std::string& val, const std::string& valFormat) const;
  // The fixed translation tables of the extracts, a fresh map at each call: risk codes, milestone
  // statuses and status colours (with their rank digit, "1red" < "2amber" < "3green").
  TextMap MappingRiskIssue() const;
  TextMap MappingMilestone() const;
  TextMap MappingProjectStatus() const;

  // Loads the risk extract `filename` of the folder `path` into "RawRisk": one record per row whose
  // business unit (column 1) maps to an application. An empty file name loads nothing and succeeds.
  // A connection or a file that cannot be opened, and a failed save, are returned (rows saved before a
  // failed save stay).
  toolkit::Error RiskIssueRAW(const std::string& path, const std::string& filename,
                              const ExtractSettings& settings) const;

  // The settings file of the extracts: ExtractConfPath, or apps/duv-ev/conf/extract.conf of the
  // working folder when that is empty.
  std::string ExtractConfigPath() const;
  // The extract settings, read afresh from the settings file at every call (a run reads them once and
  // hands them to every step). Lines "AppMap:<business unit>=<application id>", and
  // "ProjectLevelApps=", "CbLedPortals=" (lists separated by ";"), "YesFilterApp=",
  // "ApprovalFilterApp=", "CompliancePortal=". A missing file gives empty settings (no unit is mapped)
  // and one line on the standard log.
  ExtractSettings ReadExtractSettings() const;
  // The user maps from "acl_users" of AclDatabase: users whose groups begin with "SS_APP_" and whose
  // first group has exactly four "_"-parts ("SS_APP_<id>_<ROLE>"); a later user replaces an earlier one.
  std::pair<UserMaps, toolkit::Error> MasterUserAllApp() const;
  // Loads the core-project extract into "RawCoreExtract" (rows of mapped units passing their
  // application's screening) and the in-scope entries into "tb_<id>_Inscope". A connection or a file
  // that cannot be opened and a failed save are returned, with empty maps; an empty file name loads
  // nothing and succeeds.
  std::pair<CoreExtractResult, toolkit::Error> CoreExtractRAW(const std::string& path, const std::string& filename,
                                                              const TextMap& MasterUser, const TextMap& UserID,
                                                              const ExtractSettings& settings) const;
  // The in-scope list of a text: its ";"-pieces that are not empty, without leading and trailing
  // blanks (the space only), in order with duplicates; each is added to Unique of App.
  std::vector<std::string> InscopeFormat(const std::string& str, InscopeSets& Unique, const std::string& App) const;
  // The initiative type and the central-bank-led flag of a business unit.
  std::pair<std::string, bool> MappingTypeInitiative(const std::string& portal, const ExtractSettings& settings) const;
  // Every "MasterExcel" record, the last one fetched of a key winning.
  std::pair<CountryMaps, toolkit::Error> MasterCountryAll() const;
  // Loads the impacted-country extract into "RawImpactedCountry". A connection or a file that cannot
  // be opened and a failed save are returned; an empty file name loads nothing and succeeds.
  toolkit::Error ImpactCountryRAW(const std::string& path, const std::string& filename, const TextMap& ProgramID,
                                  const TextMap& MasterCountry, const TextMap& MasterRegion,
                                  const ExtractSettings& settings) const;
  // Loads the go-live and pilot go-live milestones into "RawMilestones" and gives the keys application
  // id + program id of rows whose program differs from their project. Failures as ImpactCountryRAW.
  std::pair<TextSet, toolkit::Error> MilestoneRAW(const std::string& path, const std::string& filename,
                                                  const TextMap& ProgramID, const TextMap& MasterCountry,
                                                  const TextMap& MasterRegion, const ExtractSettings& settings) const;

  // The grouping of one application's raw rows (one aggregation each, over a connection of its own).
  // Core rows per programme (17-field key; worst colour, earliest start, latest finish, greatest
  // project name, summed cost, distinct drivers and leads, the union of the lead ids in first-met
  // order); rows of a project-level application one by one with their driver as the only entry.
  std::pair<std::vector<RawCoreExtractModel>, toolkit::Error> GetGroupCoreExtractByApp(
      const std::string& appID, const ExtractSettings& settings) const;
  // Identical risks of a project once, each with a new object id shared by its two copies.
  std::pair<RiskGroups, toolkit::Error> GetRiskByApp(const std::string& appID) const;
  // "Country" + program id and "Region" + program id to the distinct values of its rows.
  std::pair<TextListMap, toolkit::Error> GetImpactedCountryByProgramID(const std::string& appID) const;
  // Milestones of rows with a program id, one per milestone with its countries and regions.
  std::pair<MilestoneGroups, toolkit::Error> GetMilestoneByProgramID(const std::string& appID) const;
  // "Country" and "Region" to every country and major region of the application's region table
  // (deleted rows included); empty for an empty table.
  std::pair<TextListMap, toolkit::Error> GetMasterRegionApps(const std::string& appID) const;

  // The staging of one application: each grouped core row rewrites the live initiatives whose
  // InitiativeID is its program id (only the keys the extract owns, by "_id") or, without one, replaces
  // the staged initiative of that id. The first failure is returned (records written before stay).
  toolkit::Error FinalProcessAll(const std::string& AppID, const MilestoneGroups& milestones,
                                 const TextListMap& ImpCountryData, const RiskGroups& risks,
                                 const TextListMap& MsRegionApps, const TextSet& NotStandAlone,
                                 const ExtractSettings& settings) const;
  // The live initiatives of the application by InitiativeID, in the order read.
  std::pair<std::map<std::string, std::vector<InitiativeMasterLiveModel>>, toolkit::Error> LiveInitiative(
      const std::string& app) const;
  // The texts joined by a blank, the delimiter and a blank.
  std::string ArrayToString(const std::vector<std::string>& Arry, const std::string& delimiter) const;
  // Each driver followed by a blank, a line feed and a blank.
  std::string ProjectDriverFormat(const std::vector<std::string>& driver) const;
  // Replaces the run record "Scheduler" of "RawLogScheduler" with the current time.
  toolkit::Error LogScheduler() const;


  // ---- the extract scheduler ----
  // Writes "[ERROR SCHEDULER] ", the label, " : " and the failure's text on standard output.
  void log_scheduler(const std::string& label, const toolkit::Error& err) const;

  // ---- scorecard periods ----
  // The first start-up job: for every application of "ss_application" and every year from 2016 to the
  // current local year + 2, the year's key-metric ids split into text ("ABC") and numeric ids, and
  // GenerateScorecardPeriod with them. A failing connection or read ends the job with that failure.
  toolkit::Error Initiator() const;
  // Rebuilds the scorecard-period records of the application (24 hex digits) and year from its
  // published metric values. A failed connection or aggregation ends it before anything is saved; a
  // failed save skips that record. Failures show on the console and the first one is returned (the
  // start-up run goes on whatever it says; the publish reports it).
  toolkit::Error GenerateScorecardPeriod(const std::string& Key, int64_t Year, const std::vector<std::string>& BMIds_ALPHABET,
                               const std::vector<std::string>& BMIds_NUMERIC) const;
  // Saves one grouped row as the whole scorecard-period record of the table (one connection of its own).
  toolkit::Error saveScorecardPeriod(const std::string& table_name, int64_t Year, const toolkit::M& raw_data) const;
  // ---- start-up rebuilds and the daily progress reconciliation ----
  // Rewrites BusinessImpactCode, SearchIndex, KeyMetrics (names afresh; only where the initiative has
  // key metrics) and CommentList (by DateInput) of every initiative of every application, one update on
  // "_id" each. A failing connection, read or update ends the job with that failure.
  toolkit::Error Reconstructing_Initiative() const;
  // Turns a single-text "ProjectStatus" of every saved filter into a one-element list (a failing update
  // is skipped); a failing connection or read ends the job with that failure.
  toolkit::Error Reconstructing_Filters() const;
  // Clears RUNNING_INITAITIVE_RECON and starts the daily task on a copy of this base; never fails.
  toolkit::Error Reconcile_Initiative();
  // The daily task: ReconcileTick, then a 3-second ReconcileSleep, as long as the sleep answers true.
  void RunReconcileTask();
  // One look of the daily task: a pass when the flag is clear, the day of the month differs from the
  // last start and the local hour is 0. True when a pass ran. A failure escaping the pass is logged.
  bool ReconcileTick();
  // Sets ProgressCompletion of every initiative of the application (24 hex digits) after a 10-second
  // wait; the first failing connection, read or update is returned.
  toolkit::Error GenerateInitiativeData(const std::string& AppID) const;
  // The clock and the sleeper of the daily task (tests set them): null gives the system clock, and a
  // sleep that always goes on. A sleeper answering false ends the task.
  std::function<toolkit::Time()> ReconcileClock;
  std::function<bool(int64_t seconds)> ReconcileSleeper;
  toolkit::Time ReconcileNow() const;
  bool ReconcileSleep(int64_t seconds) const;

 private:
  void ReconcilePass() const;

 public:
  // Starts the scheduler task on the watched folder `path` (a copy of this base runs it): an empty path
  // is returned as the failure and starts nothing; a folder missing now is looked for at every look,
  // which says once that it is missing and once that it appeared. `configTime`, the pause in seconds,
  // is an optional sign and digits; anything else is 0 (then one second passes between looks).
  toolkit::Error GrabClarity(const std::string& path, const std::string& configTime) const;
  // The pause of `configTime` as GrabClarity reads it ("+7" 7, "-3" -3, "5 " 0).
  static int64_t SchedulerSleepTime(const std::string& configTime);
  // The scheduler loop: one look at the folder (and a run when the four extract files lie there), then
  // `sleeper` with the pause, as long as it answers true (the default sleeps and always goes on). A
  // failed run is logged, removes the lock file it created and leaves the extract files for the next
  // cycle; a failure of RemoveFiles leaves the lock. A lock whose holder no longer runs (a run killed
  // with its process) is removed at the next look, which then runs. Returns when the sleeper stops it.
  toolkit::Error RunScheduler(const std::string& path, int64_t SleepTime,
                              const std::function<bool(int64_t seconds)>& sleeper = {}) const;
  // The business-unit map of a run (AppMap of the settings file, read afresh).
  TextMap MappingApp() const;
  // The four raw collections by extract name part.
  TextMap RawTableClarity() const;
  // The load step of a run: user maps, core projects, risks, country maps, impacted countries,
  // milestones; the first failure is returned. Gives AppWillGenerate and NotStandAlone.
  std::tuple<TextMap, TextSet, toolkit::Error> InsertFilesClarity(const ExtractSettings& settings,
                                                                 const TextMap& MapTableRaw,
                                                                 const std::string& path,
                                                                 const TextMap& FileName) const;

  std::string ExtractConfPath;  // the settings file of the extracts; see ExtractConfigPath
  // Raw rows the loaders, and staged records the staging, save per request (1: every row by itself).
  size_t ExtractSaveBatch = 500;

 private:
  // Whether no one holds the folder's lock: a lock whose holder no longer runs is named in a
  // "[WARNING SCHEDULER] " line and removed, and the folder is free again (extract/extract_lock.h).
  bool ExtractLockFree(const std::string& lockPath) const;
  // One run of the scheduler on the extract files found (see RunScheduler).
  void RunExtract(const std::string& path, const std::string& lockPath, const std::vector<std::string>& listing,
                  const TextMap& files) const;

 public:
  // ---- end of portfolio extracts ----

  // ---- single-application extract loader (controllers/extract/single_app_*) ----
  // Pieces of the loader that fills one hosted application's initiatives from the four extract
  // workbooks. Each read opens a connection of its own and closes it on every way out.

  // The program master of the application: "MasterInitiativeGenerate" rows whose "App" is `appID`, by
  // program id (the last row read of an id wins). A connection, query or fetch failure is returned.
  std::pair<std::map<std::string, InitiativeMasterGenerateModel>, toolkit::Error>
  MasterInitiativeGenerateByProgramID(const std::string& appID) const;
  // The country master of the application: "MasterExcel" rows whose "app" is `appID`, oldval to newval
  // (DataMaster) and oldval to region (DataMaster2); a later row of an oldval wins.
  std::pair<CountryMaps, toolkit::Error> MasterCountry(const std::string& appID) const;
  // The user map of the loader's core-project step: always empty, never a failure.
  std::pair<TextMap, toolkit::Error> MasterUserByPortal(const std::string& appID) const;
  // The days from t1 to t2 as a fraction (hours / 24; negative when t2 is earlier).
  double DiffDate(const toolkit::Time& t1, const toolkit::Time& t2) const;
  // Per program (ProgramProjectID of the project), its distinct non-empty project drivers, each
  // followed by a blank, a line feed and a blank.
  TextMap DriverByProgramID(const TextMap& ProgramProjectID, const TextMap& DriverByProject) const;
  // The impacted-countries workbook `filename` of `path` (first sheet, rows of at least 18 cells): per
  // program (ProgramProjectID of cell 3) "Country" + program and "Region" + program to the distinct
  // mapped country and region of cell 15 (empty when unmapped). A workbook that cannot be read is the
  // failure.
  std::pair<TextListMap, toolkit::Error> ImpactCountryProgramID(const std::string& path, const std::string& filename,
                                                                const TextMap& ProgramProjectID,
                                                                const TextMap& CountryMap,
                                                                const TextMap& RegionMap) const;
  // Starts the loader on the calling thread: a `path` that does not exist is the failure; otherwise
  // RunSchedulerCB runs with the pause of `configTime` (as SchedulerSleepTime reads it) until it ends;
  // its failure is logged and GrabCB returns none. The served application is SingleAppLoaderApp of
  // the extract settings (its folder and pause there are what a deployment passes here).
  toolkit::Error GrabCB(const std::string& path, const std::string& configTime) const;
  // The loader's cycles: with no lock file in the folder, the entries whose lower-cased name holds
  // "xlsx" and a workbook name; at exactly four matches the lock is created (only when absent) and the
  // run's ten steps go in order, the last clearing the folder and the lock. A failure of a run ends the
  // loop with it (the lock and the workbooks stay). `sleeper` is called with the pause (at least 1
  // second) after every cycle; false ends the loop without a failure.
  toolkit::Error RunSchedulerCB(const std::string& path, int64_t SleepTime,
                                const std::function<bool(int64_t seconds)>& sleeper = {}) const;
  // The core-project workbook (rows of at least 55 cells) into "RawCoreExtract", one SaveRecord each;
  // the maps of the later steps. A workbook that cannot be read or a failed save is returned.
  std::pair<SingleAppCoreMaps, toolkit::Error> InsertRawCoreExtract(
      const std::string& path, const std::string& filename,
      const std::map<std::string, InitiativeMasterGenerateModel>& master, const TextMap& MasterUser) const;
  // Saves the raw row (insert or replace by id) over a connection of its own; a connection that
  // cannot be opened and a failed save are returned.
  toolkit::Error SaveRecord(RawCoreExtractModel& record) const;
  // One empty risk per row of at least 44 cells, by program id (cell 4); an empty file name reads
  // nothing. Nothing of it is stored.
  std::pair<std::map<std::string, std::vector<RiskIssue>>, toolkit::Error> RiskIssueByProgramID(
      const std::string& path, const std::string& filename) const;
  // The milestones workbook (rows of at least 16 cells): per program its milestones, and per project
  // its completed (code "C") and open ones with their gathered countries and regions.
  std::pair<MilestoneGroups, toolkit::Error> MilestoneByProgramID(const std::string& path, const std::string& filename,
                                                                  const TextMap& ProgramProjectID,
                                                                  const TextListMap& ProgramProjectChild,
                                                                  const TextMap& CountryMap,
                                                                  const TextMap& RegionMap) const;
  // The "CB" rows of "RawCoreExtract" grouped by their 17 key fields.
  std::pair<std::vector<RawCoreExtractModel>, toolkit::Error> GetGroupCoreExtract() const;
  // One new initiative per group into the application's initiative collection; the first failure
  // (also a connection that cannot be opened) is returned.
  toolkit::Error FinalProcess(const std::string& AppID, const MilestoneGroups& milestones,
                              const TextListMap& MasterImpCountry,
                              const std::map<std::string, std::vector<RiskIssue>>& risks,
                              const TextMap& drivers) const;

 private:
  toolkit::Error RunSingleAppExtract(const std::string& path, const std::vector<std::string>& listing,
                                     const TextMap& files) const;

 public:
  // ---- end of single-application extract loader ----


  // ---- right rows of roles ----

  // A role save replaces a role's right rows ("acl_accessibility") in several writes: the new rows, the
  // removal of the old ones, then the role itself (or, on a failure, the way back). The save holds this
  // exclusively and every reader of right rows shares it, so no request of this process sees a role half
  // replaced.
  std::shared_lock<std::shared_mutex> ReadingRoleRights() const { return std::shared_lock(*RoleRightsLock_); }
  std::unique_lock<std::shared_mutex> ReplacingRoleRights() const { return std::unique_lock(*RoleRightsLock_); }

 private:
  // Shared by copies of the base (a copy serves the same database).
  std::shared_ptr<std::mutex> ActionLock_ = std::make_shared<std::mutex>();  // AclAction, catalogue store
  std::shared_ptr<std::mutex> SeqLock_ = std::make_shared<std::mutex>();     // sequence draws
  std::shared_ptr<std::mutex> ReconLock_ = std::make_shared<std::mutex>();   // ReconGPUser runs
  std::shared_ptr<std::shared_mutex> RoleRightsLock_ = std::make_shared<std::shared_mutex>();
};

}  // namespace duvev::controllers
