// The reads of the initiative register: the owner candidates (in-process and as
// /rud-ev/initiative/getinitiativeownerlist), the register's header list (getdata), the milestone types
// (getdatamilestonetype), one initiative with its lists (getbyid, and by its document id getbyrecordid),
// the stored values an edit keeps (getkeptfields), the owner-name key and lookups, and the progress rule.
#include "apps/rud-ev/controllers/initiative/initiative_read.h"

#include <functional>
#include <set>

#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/shared/initiative_progress.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_read {

// The body of getbyid: an initiative record, of which only InitiativeID is read.
struct ByIdRequest {
  std::string InitiativeID;
};
PXQ_RECORD(controllers, ByIdRequest, (InitiativeID))
// The body of getbyrecordid: the hexadecimal text of the document's object id.
struct ByRecordIdRequest {
  std::string Id;
};
PXQ_RECORD(controllers, ByRecordIdRequest, (Id))

namespace {

using toolkit::Value;

constexpr const char* kInitiatives = "Initiative";
constexpr const char* kMilestoneTypes = "MasterMilestoneType";
// Groups whose id starts with this text make their members owner candidates.
constexpr const char* kRetailRolePrefix = "RB_";
constexpr const char* kNoData = "No data found";

// The base of DetailKeys as well, so a key added here also appears in the answers of getbyid and
// getbyrecordid. The keys are the stored names, such as the lower-case "type".
const std::vector<std::string>& HeaderKeys() {
  static const std::vector<std::string> keys = {
      "_id", "InitiativeID", "ProgramName", "StartDate", "FinishDate", "ClarityId", "ProgramManager",
      "AccountableExecutive", "TechnologyLead", "BusinessImpact", "ProgramClassification", "ProblemStatement",
      "ProgramDescription", "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId", "ProgressCompletion",
      "DisplayProgress", "TotalCapexApproved", "TotalOpexApproved", "PlannedCost", "ProjectDriver", "InitiativeType",
      "type", "BusinessDriverImpact", "OE", "EX", "InvestmentId", "ImprovedEfficiencyTarget",
      "ImprovedEfficiencyCurrent", "ClientExperienceTarget", "ClientExperienceCurrent", "OperationalImprovementTarget",
      "OperationalImprovementCurrent", "CSRIncreaseTarget", "CSRIncreaseCurrent", "TurnAroundTimeTarget",
      "TurnAroundTimeCurrent", "CBLedInitiatives", "KeyMetrics", "updated_by", "updated_date"};
  return keys;
}

// The 43 header keys followed by nine more, which are the id lists, the regions and the nested
// lists; 52 in all.
const std::vector<std::string>& DetailKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k = HeaderKeys();
    for (const char* more : {"ProgramManagerBankID", "AccountableExecutiveBankID", "TechnologyLeadBankID", "Region",
                             "Milestones", "RiskIssues", "Training", "Execution", "Attachments"})
      k.push_back(more);
    return k;
  }();
  return keys;
}

// What getkeptfields answers of each document: the stored values the dialog's edit posts back but
// getbyid does not answer.
const std::vector<std::string>& KeptKeys() {
  static const std::vector<std::string> keys = {"_id", "Country", "IsGlobal", "SetAsComplete", "CompletedDate"};
  return keys;
}

// The rows of the query as stored maps into the Result envelope; "NOK" and the text on a failure.
Value ResultOfRows(const dalven::QueryPtr& q) {
  // Runs the query at once, so the caller's connection must still be open. No rows is a success
  // with an empty list.
  auto [rows, err] = appshared::FetchAll(q);
  if (err) return appshared::NokResult(err.Text());
  toolkit::List list;
  for (auto& r : rows) list.push_back(Value(std::move(r)));
  return appshared::OkResult(Value(list));
}

// One clock for the whole process: SetProgressClock replaces it and ProgressNow reads it.
appshared::initiative::ProgressClock progressClock;

}  // namespace
}  // namespace initiative_read

namespace initiative {

// Matches when the login is among the program managers or the accountable executives; technology
// leads do not count as owners. An empty login must not be compared as text, since it could match
// a stored empty id, so both sides then ask for membership in an empty list.
dalven::FilterPtr OwnedCondition(const std::string& loginID) {
  if (loginID.empty())
    return dalven::Or(dalven::InList("ProgramManagerBankID", toolkit::List()),
                      dalven::InList("AccountableExecutiveBankID", toolkit::List()));
  return dalven::Or(dalven::Eq("ProgramManagerBankID", toolkit::Value(loginID)),
                    dalven::Eq("AccountableExecutiveBankID", toolkit::Value(loginID)));
}

// Has three outcomes that callers must keep apart: an empty filter list means no restriction, one
// filter limits the reads to owned initiatives, and nullopt means neither right is held. Treating
// nullopt like the empty list would open the whole register.
std::optional<dalven::Filters> ReadableInitiatives(const BaseController& base, wefta::WebContext& k) {
  // Saved before the rights checks and put back after them, so the checks leave the request's log
  // setting as it was.
  const bool quiet = k.Config.NoLog;
  const bool reader = static_cast<bool>(base.RequireRight(k, "RBINITIATIVE", Right::Read));
  // Owned is asked for only when Read is missing, so a user with both rights is not limited to
  // owned initiatives.
  const bool owner = !reader && static_cast<bool>(base.RequireRight(k, "RBINITIATIVE", Right::Owned));
  k.Config.NoLog = quiet;
  if (reader) return dalven::Filters{};
  if (!owner) return std::nullopt;
  return dalven::Filters{OwnedCondition(base.GetSessionText(k, "username"))};
}

// Works in two reads over the access-control connection: first the ids of the groups with the
// retail prefix, then the users who belong to one of them.
std::pair<std::vector<acl::v2::User>, toolkit::Error> GetInitiativeOwnerData(const BaseController& base) {
  using initiative_read::kRetailRolePrefix;
  auto [conn, cerr] = base.PrepareConnectionAcl();
  // A missing connection without an error gets a text of its own, so the caller does not take it
  // for an empty result.
  if (cerr || !conn) return {{}, cerr ? cerr : toolkit::Error("No connection")};
  appshared::ConnectionCloser closer(conn);
  auto [roles, rerr] = appshared::FetchAll(conn->NewQuery()
                                               ->From("acl_groups")
                                               ->Select("_id", "id")
                                               ->Where(dalven::And(dalven::Startwith("_id", kRetailRolePrefix))));
  if (rerr) return {{}, rerr};
  toolkit::List ids;
  for (const auto& r : roles) ids.push_back(r.Get("_id"));
  // Without matching groups there can be no candidates, so the users are not queried and the
  // result is an empty list without an error.
  if (ids.empty()) return {{}, {}};
  auto [rows, uerr] = appshared::FetchAll(conn->NewQuery()
                                              ->From("acl_users")
                                              ->Select("loginid", "fullname", "firstname", "lastname")
                                              ->Where(dalven::InList("groups", ids)));
  std::vector<acl::v2::User> users;
  users.reserve(rows.size());
  // The store answers each matching user once; a user seen twice (a store that answers one record per
  // matching role) is kept at its first place.
  std::set<std::string> seen;
  for (const toolkit::M& row : rows) {
    const toolkit::Value id = row.Get("_id");
    // An id that is not a string is replaced by its JSON text, both for spotting repeats and as
    // the user's ID.
    const std::string key = id.IsString() ? id.Str() : toolkit::JsonString(id);
    if (!seen.insert(key).second) continue;
    acl::v2::User u;
    u.ID = id.IsString() ? id.Str() : key;
    u.LoginID = row.GetString("loginid");
    u.FullName = row.GetString("fullname");
    u.FirstName = row.GetString("firstname");
    u.LastName = row.GetString("lastname");
    users.push_back(std::move(u));
  }
  // The error of the user read is not tested before the loop; it is returned together with the
  // users that were read, which getinitiativeownerlist relies on.
  return {std::move(users), uerr};
}

// Drops blanks only; tabs, letter case and punctuation stay. "Doe, Jane" gives "Doe,Jane", so
// spellings that differ just in their blanks share a key.
std::string OwnerNameKey(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  for (char c : name)
    if (c != ' ') key.push_back(c);
  return key;
}

// Enters each user's login under two name keys, so a name is found in either form. First name
// "Jane", last name "Doe" and full name "Jane Doe" give "JaneDoe" and "Doe,Jane". When two users
// share a key or a login, the later one in the list replaces the earlier.
OwnerLookups BuildOwnerLookups(const std::vector<acl::v2::User>& users) {
  OwnerLookups l;
  for (const auto& u : users) {
    l.FullNameByLogin[u.LoginID] = u.FullName;
    l.LoginByKey[OwnerNameKey(u.FullName)] = u.LoginID;
    std::string lastFirst = u.LastName;
    // The comma is added only between two names that are present; with the last name empty the
    // result is the first name alone.
    if (!u.FirstName.empty()) lastFirst += (lastFirst.empty() ? "" : ", ") + u.FirstName;
    l.LoginByKey[OwnerNameKey(appshared::TrimBlanks(lastFirst))] = u.LoginID;
  }
  return l;
}

// The time is a parameter, so the result does not depend on the shared clock; the controller's
// GetProgress passes ProgressNow().
double GetProgress(const InitiativeModel& r, const toolkit::Time& now) {
  return appshared::initiative::RecordProgress(r, now, appshared::initiative::ProgressSpans{.Saturating = true});
}

// Affects later progress calculations of all requests in the process, not just the caller's.
void SetProgressClock(std::function<toolkit::Time()> clock) { initiative_read::progressClock.Set(std::move(clock)); }

toolkit::Time ProgressNow() { return initiative_read::progressClock.Now(); }

}  // namespace initiative

std::pair<std::vector<acl::v2::User>, toolkit::Error> InitiativeController::GetInitiativeOwnerData() const {
  return initiative::GetInitiativeOwnerData(*Base);
}

double InitiativeController::GetProgress(const InitiativeModel& r) const {
  return initiative::GetProgress(r, initiative::ProgressNow());
}

toolkit::Value InitiativeController::GetInitiativeOwnerList(wefta::WebContext& k) {
  using toolkit::Value;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    // Calls the member function, which opens the access-control connection itself; that is why
    // this handler prepares none.
    auto [users, err] = GetInitiativeOwnerData();
    toolkit::List list;
    for (const auto& u : users) list.push_back(Value(u));
    // A failed lookup answers "NOK" with the users read before the failure.
    toolkit::Result r = *toolkit::NewResult();
    if (err) r.SetError(err);
    r.SetData(Value(list));
    return Value(r);
  });
}

toolkit::Value InitiativeController::GetData(wefta::WebContext& k) {
  using namespace initiative_read;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    const std::optional<dalven::Filters> readable = initiative::ReadableInitiatives(*Base, k);
    // Missing rights are answered as a success with an empty list, before a connection is opened.
    if (!readable) return appshared::OkResult(Value(toolkit::List()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return appshared::NokResult(cerr ? cerr.Text() : "No connection");
    appshared::ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From(kInitiatives)->Select(HeaderKeys());
    // An empty filter list stands for unrestricted reading, so the query is then left without a
    // condition.
    if (!readable->empty()) q->Where(dalven::And(*readable));
    return ResultOfRows(q);
  });
}

toolkit::Value InitiativeController::GetDataMilestoneType(wefta::WebContext& k) {
  using namespace initiative_read;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return appshared::NokResult(cerr ? cerr.Text() : "No connection");
    appshared::ConnectionCloser closer(conn);
    // Only the id is read, and the sort fixes the order of the answer; getdata asks for no order.
    return ResultOfRows(conn->NewQuery()->From(kMilestoneTypes)->Select("_id")->Order("_id"));
  });
}

namespace initiative_read {
namespace {

// getbyid's road, shared by getkeptfields: the login (the request keeps its log line), the body, the
// rights (none: "No data found"), then the documents of the posted InitiativeID with `keys`, which
// `answer` turns into the ResultInfo's data; none found is "No data found".
Value ByInitiativeID(const BaseController& base, wefta::WebContext& k, const std::vector<std::string>& keys,
                     const std::function<Value(std::vector<toolkit::M>&&)>& answer) {
  return base.AvoidPanic([&]() -> Value {
    // LoadBase may change the log setting, so the request's own value is restored right after it,
    // also when the session turns out to be inactive.
    const bool quiet = k.Config.NoLog;
    auto guard = base.LoadBase(k);
    k.Config.NoLog = quiet;
    // Passes on the guard's own answer, where the list reads build a "NOK" envelope.
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ByIdRequest req;
    if (auto err = k.GetPayload(&req)) return Value(base.ErrorResultInfo(err.Text()));
    std::optional<dalven::Filters> where = initiative::ReadableInitiatives(base, k);
    // The same text as for an unknown InitiativeID, so the answer does not tell a user without
    // rights whether the initiative exists.
    if (!where) return Value(base.ErrorResultInfo(kNoData));
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    where->push_back(dalven::Eq("InitiativeID", Value(req.InitiativeID)));
    // The ownership filter, if there is one, and the InitiativeID must both hold. A user with
    // Owned alone therefore gets just those documents of the initiative that name them as owner.
    auto [rows, err] =
        appshared::FetchAll(conn->NewQuery()->From(kInitiatives)->Select(keys)->Where(dalven::And(*where)));
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    // Must come before `answer` is called: getbyid takes the first row without testing for one.
    if (rows.empty()) return Value(base.ErrorResultInfo(kNoData));
    return Value(base.SetResultInfo(false, "Success", answer(std::move(rows))));
  });
}

}  // namespace
}  // namespace initiative_read

// An InitiativeID can have several documents, one per classification row. The query sets no order,
// so the first is whichever the store returns first.
toolkit::Value InitiativeController::GetById(wefta::WebContext& k) {
  using namespace initiative_read;
  return ByInitiativeID(*Base, k, DetailKeys(), [](std::vector<toolkit::M>&& rows) { return Value(std::move(rows.front())); });
}

// Answers a list even for a single document, because each document of the initiative has its own
// values to keep; "_id" tells them apart.
toolkit::Value InitiativeController::GetKeptFields(wefta::WebContext& k) {
  using namespace initiative_read;
  return ByInitiativeID(*Base, k, KeptKeys(), [](std::vector<toolkit::M>&& rows) {
    toolkit::List list;
    for (auto& r : rows) list.push_back(Value(std::move(r)));
    return Value(std::move(list));
  });
}

// Goes through its checks in a fixed order: session, role, body, id format, rights. The store
// connection is opened only after all of them have passed.
toolkit::Value InitiativeController::GetByRecordId(wefta::WebContext& k) {
  using namespace initiative_read;
  return Base->AvoidPanic([&]() -> Value {
    // As getbyid, the request keeps its log line.
    const bool quiet = k.Config.NoLog;
    auto guard = Base->LoadBase(k);
    k.Config.NoLog = quiet;
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsUser(k)) return Value(Base->ErrorResultInfo(kAccessDenied));
    ByRecordIdRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId id;
    // The text is converted because the filter compares object ids; a malformed id is reported
    // here and never becomes part of a query.
    if (!toolkit::ObjectId::FromHex(req.Id, &id))
      return Value(Base->ErrorResultInfo("The initiative id \"" + req.Id + "\" is not 24 hexadecimal digits."));
    std::optional<dalven::Filters> readable = initiative::ReadableInitiatives(*Base, k);
    // Having neither right is answered "Access denied", unlike in getbyid. A user with Owned alone
    // who asks for someone else's initiative passes this point, but the ownership filter removes
    // the row and the answer is "No data found".
    if (!readable) return Value(Base->ErrorResultInfo(kAccessDenied));
    // `readable` is moved from here and must not be used afterwards.
    dalven::Filters where = std::move(*readable);
    where.push_back(dalven::Eq("_id", Value(id)));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    auto [rows, err] =
        appshared::FetchAll(conn->NewQuery()->From(kInitiatives)->Select(DetailKeys())->Where(dalven::And(where)));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    if (rows.empty()) return Value(Base->ErrorResultInfo(kNoData));
    return Value(Base->SetResultInfo(false, "Success", Value(std::move(rows.front()))));
  });
}

}  // namespace rudev::controllers
