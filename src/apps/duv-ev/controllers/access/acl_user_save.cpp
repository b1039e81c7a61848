// The user save: which stored record a save goes to, the merge of the submitted groups, the per-field
// audit, the password and the productivity reconciliation.
#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_user_handlers.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/payload.h"
#include "apps/shared/account_reach.h"
#include "apps/shared/admin_save_open.h"
#include "dalven/query.h"
#include "toolkit/random.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

const char* kCreateLabel = "Create New User";
const char* kUpdateLabel = "Update User";

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::string TrimBlanks(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// "SS_APP_<application id>" of a group id beginning with "SS_APP"; none when it has fewer than three
// "_"-separated parts.
std::optional<std::string> ApplicationPrefix(const std::string& group) {
  size_t first = group.find('_');
  if (first == std::string::npos) return std::nullopt;
  size_t second = group.find('_', first + 1);
  if (second == std::string::npos) return std::nullopt;
  size_t third = group.find('_', second + 1);
  return group.substr(0, third);
}

// The first user of the login id holding a group that starts with the prefix (case-insensitively);
// none when there is none or the read fails.
std::optional<acl::v2::User> FindApplicationRecord(const dalven::ConnectionPtr& conn, const std::string& loginID,
                                                    const std::string& prefix) {
  acl::v2::User u;
  if (ReadOne(conn, "acl_users", {dalven::Eq("loginid", loginID), dalven::Startwith("groups", prefix)}, &u))
    return std::nullopt;
  return u;
}

// The stored group document of the id; an absent map when there is none, the error when the read fails.
std::pair<M, toolkit::Error> GroupDocument(const dalven::ConnectionPtr& conn, const std::string& id) {
  if (!conn) return {M::Nil(), toolkit::Error("No connection")};
  auto [rows, err] = FetchAll(conn->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", id))->Take(1));
  if (err) return {M::Nil(), err};
  if (rows.empty()) return {M::Nil(), toolkit::Error()};
  return {rows.front(), toolkit::Error()};
}

// The groups' titles joined by ","; a group without a document shows its id.
std::pair<std::string, toolkit::Error> GroupTitles(const dalven::ConnectionPtr& conn,
                                                   const std::vector<std::string>& groups) {
  std::string out;
  for (size_t i = 0; i < groups.size(); ++i) {
    auto [doc, err] = GroupDocument(conn, groups[i]);
    if (err) return {std::string(), err};
    std::string title = doc.IsNil() ? groups[i] : doc.GetString("title");
    if (i) out += ",";
    out += title;
  }
  return {out, toolkit::Error()};
}

// Copies the fields the user form edits from the submitted user onto the record.
void TakeFormFields(const acl::v2::User& from, acl::v2::User& into) {
  into.LoginID = from.LoginID;
  into.FullName = from.FullName;
  into.FirstName = from.FirstName;
  into.LastName = from.LastName;
  into.Email = from.Email;
  into.Enable = from.Enable;
  into.Groups = from.Groups;
  into.LoginType = from.LoginType;
  into.CountryCode = from.CountryCode;
  into.Country = from.Country;
  into.Region = from.Region;
  into.Segment = from.Segment;
  into.ProductAssignment = from.ProductAssignment;
  into.Functions = from.Functions;
}

std::string OrGlobal(const std::string& s) { return s.empty() ? std::string("GLOBAL") : s; }

using acladmin::OwnGroup;

// The groups of the record as stored that belong to other applications, appended to `groups` where
// missing: a duv-ev save never takes them away.
void KeepOtherApplications(const std::vector<std::string>& stored, std::vector<std::string>& groups) {
  for (const auto& g : stored)
    if (!OwnGroup(g) && std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
}

// Empty when the save may write the record: duv-ev manages it (every stored group is duv-ev's), or the
// save changes none of its sign-in parts; otherwise the refusal.
std::string SignInRefusal(const acl::v2::User& stored, const acl::v2::User& saved, bool passwordGiven) {
  if (std::all_of(stored.Groups.begin(), stored.Groups.end(), OwnGroup)) return "";
  const std::string part = appshared::ChangedSignInPart({stored.LoginID, stored.Email, stored.LoginType, stored.Enable},
                                                        {saved.LoginID, saved.Email, saved.LoginType, saved.Enable},
                                                        passwordGiven);
  return part.empty() ? "" : appshared::OtherApplicationsAccountMessage(stored.LoginID, part);
}

// Whether the text reads as an e-mail address: one "@" between a local part and a domain; the local part
// of printable characters without the special ones, dots only between others; the domain of dot-separated
// labels of letters, digits and inner hyphens (bytes beyond ASCII allowed for international names).
bool IsMailAddress(const std::string& s) {
  size_t at = s.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= s.size() || s.find('@', at + 1) != std::string::npos) return false;
  if (s.size() > 254 || at > 64) return false;
  const std::string local = s.substr(0, at), domain = s.substr(at + 1);
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string::npos) return false;
  for (unsigned char c : local) {
    if (c <= ' ' || c == 0x7f || std::string("()<>,;:\\\"[]").find(static_cast<char>(c)) != std::string::npos)
      return false;
  }
  size_t start = 0;
  while (start <= domain.size()) {
    size_t dot = domain.find('.', start);
    std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (unsigned char c : label) {
      if (!(std::isalnum(c) || c == '-' || c >= 0x80)) return false;
    }
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

std::pair<std::string, toolkit::Error> AclUserHandlers::AdministratorRole(const std::vector<std::string>& groups) const {
  const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  for (const auto& g : groups) {
    auto [doc, err] = GroupDocument(acl, g);
    if (err) return {std::string(), err};
    if (!doc.IsNil() && doc.Get("ispartofadmin").Bool()) return {g, toolkit::Error()};
  }
  return {std::string(), toolkit::Error()};
}

bool AclUserHandlers::IsAdministrator(wefta::WebContext& k, const std::string& appID) const {
  return Base->IsRoot(k, appID);
}

Value AclUserHandlers::SaveUser(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;

    M body;
    if (auto err = k.GetPayload(&body)) return Value(Base->ErrorResultInfo(err.Text()));
    if (body.IsNil()) return Value(Base->ErrorResultInfo("The request body is not a JSON object"));
    auto text = [&](const char* name) -> std::string {
      Value v = body.Get(name);
      if (v.IsAbsent() || v.IsNil()) return std::string();
      if (!v.IsString()) throw std::runtime_error(std::string(name) + " is not a text but " + v.TypeName());
      return v.Str();
    };
    std::string mode = text("Mode");
    std::string previousGroup = text("PreviousGroup");
    std::string key = Base->PageKey(k).value_or("");
    acl::v2::User data;
    Value dataValue = body.Get("Data");
    if (!dataValue.IsAbsent() && !dataValue.IsNil()) {
      if (auto err = DecodePayloadValue(dataValue, toolkit::TypeOf<acl::v2::User>(), &data))
        return Value(Base->ErrorResultInfo(err.Text()));
    }
    const bool create = mode == "create";
    // A refusal about one field of the form: the page shows the message next to that field.
    auto fieldError = [&](const char* field, const std::string& message) {
      return Value(Base->SetResultInfo(true, message, Value(M{{"Field", field}})));
    };

    auto gate = Base->RequireRight(k, "USERMANAGEMENT", create ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::AccountGroupsFault(k.JsonBody()); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));

    // Refusals that write nothing.
    std::string appID;
    if (!key.empty()) {
      appID = Base->Open(key).first;
      if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    } else if (data.Groups.empty()) {
      return Value(Base->ErrorResultInfo("A user without a page key needs at least one group"));
    }
    if (StartsWith(previousGroup, "SS_APP") && !ApplicationPrefix(previousGroup))
      return Value(Base->ErrorResultInfo("Invalid group id: " + previousGroup));
    for (const auto& g : data.Groups) {
      if (StartsWith(g, "SS_APP") && !ApplicationPrefix(g))
        return Value(Base->ErrorResultInfo("Invalid group id: " + g));
    }

    data.Email = TrimBlanks(data.Email);
    if (TrimBlanks(data.LoginID).empty()) return fieldError("LoginID", "Enter a login ID.");
    if (!data.Email.empty() && !IsMailAddress(data.Email))
      return fieldError("Email", "\"" + data.Email + "\" is not an e-mail address (name@example.com).");

    const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;

    // N, the record as edited, and O, its old state.
    acl::v2::User edited, old;
    std::string label = create ? kCreateLabel : kUpdateLabel;
    if (create) {
      edited.ID = toolkit::RandomString(32);
    } else {
      if (auto err = acl::v2::FindByID(edited, Value(data.ID))) return Value(Base->ErrorResultInfo(err.Text()));
      if (auto err = acl::v2::FindByID(old, Value(data.ID))) return Value(Base->ErrorResultInfo(err.Text()));
    }

    // A login id is held once per application: a new user, or a changed login id, must not meet another
    // record of the same login id in the application the save goes to (the page key's, else the first
    // submitted role's; without either, one holding any of the submitted roles). Such a save would
    // otherwise be merged into that other user's record.
    if (create || data.LoginID != old.LoginID) {
      std::string scope = appID.empty() ? std::string() : "SS_APP_" + appID;
      if (scope.empty() && !data.Groups.empty() && StartsWith(data.Groups.front(), "SS_APP"))
        scope = *ApplicationPrefix(data.Groups.front());
      dalven::Filters where{dalven::Eq("loginid", data.LoginID)};
      toolkit::List roles;
      for (const auto& g : data.Groups)
        if (g != "GROUP_PRODUCTIVITY") roles.push_back(Value(g));
      if (!scope.empty()) where.push_back(dalven::Startwith("groups", scope + "_"));
      else where.push_back(dalven::InList("groups", roles));
      if (!scope.empty() || !roles.empty()) {
        auto [others, err] = ReadAll(acl, "acl_users", where);
        if (err) return Value(Base->ErrorResultInfo(err.Text()));
        for (const auto& other : others) {
          if (!create && other.GetString("_id") == data.ID) continue;
          return fieldError("LoginID", "The login ID " + data.LoginID + " is already taken in this application.");
        }
      }
    }

    // R, the application record, and C, the target record.
    std::string mergePrefix = "SS_APP";
    std::optional<acl::v2::User> appRecord, target;
    if (!key.empty()) {
      appRecord = FindApplicationRecord(acl, data.LoginID, "SS_APP_" + appID);
    } else {
      std::string prevPrefix = "SS_APP", newPrefix = "SS_APP";
      if (StartsWith(previousGroup, "SS_APP")) prevPrefix = *ApplicationPrefix(previousGroup);
      if (StartsWith(data.Groups.front(), "SS_APP")) newPrefix = *ApplicationPrefix(data.Groups.front());
      target = FindApplicationRecord(acl, data.LoginID, newPrefix);
      appRecord = FindApplicationRecord(acl, data.LoginID, prevPrefix);
      mergePrefix = prevPrefix;
    }

    // Administrator roles, and the records holding one, are given and changed by administrators only:
    // otherwise a user manager could take over an administrator's account through its password.
    {
      std::vector<std::string> added;
      for (const auto& g : data.Groups)
        if (std::find(old.Groups.begin(), old.Groups.end(), g) == old.Groups.end()) added.push_back(g);
      // Only duv-ev's roles are given here, by anyone: a role of another application (web-cb's, the
      // portal's "admin") is given through that application.
      for (const auto& g : added)
        if (!OwnGroup(g))
          return fieldError("Groups", "Only duv-ev's roles are given here; " + g +
                                          " belongs to another application and is given there. Nothing was saved.");
      // A role is given only by whoever could give it: a role of the page key's application (the
      // rights gate checked that one) or of an application the user administers; a role of duv-ev
      // itself, or a group that is no role of duv-ev (the portal's "admin", say), by a duv-ev
      // administrator only; the productivity group by any user manager.
      auto inReach = [&](const std::string& g) {
        if (g == "GROUP_PRODUCTIVITY") return true;
        if (StartsWith(g, "SS_APP_")) {
          const std::string prefix = ApplicationPrefix(g).value_or("");
          const std::string of = prefix.size() > 7 ? prefix.substr(7) : std::string();
          return !of.empty() && (of == appID || Base->IsRoot(k, of));
        }
        return Base->IsDuvEvAdministrator(k);
      };
      for (const auto& g : added)
        if (!inReach(g)) return Value(Base->ErrorResultInfo("Access denied: the role " + g + " is not yours to give"));
      // Nor is a user changed who holds a role the saver could not give (a duv-ev administrator's record,
      // say, whose password would follow).
      if (!create)
        for (const auto& g : old.Groups)
          if (!inReach(g))
            return Value(Base->ErrorResultInfo("Access denied: only an administrator of the role " + g +
                                               " may change this user"));
      std::vector<std::pair<std::string, const std::vector<std::string>*>> checks{{"", &added}};
      if (!create) checks.emplace_back(old.ID, &old.Groups);
      if (appRecord) checks.emplace_back(appRecord->ID, &appRecord->Groups);
      if (target) checks.emplace_back(target->ID, &target->Groups);
      std::optional<bool> root;
      for (const auto& [recordID, groups] : checks) {
        auto [adminRole, err] = AdministratorRole(*groups);
        if (err) return Value(Base->ErrorResultInfo(err.Text()));
        if (adminRole.empty()) continue;
        if (!root) root = IsAdministrator(k, appID);
        if (*root) break;
        if (recordID.empty())
          return Value(Base->ErrorResultInfo("Access denied: only an administrator may give the role " + adminRole));
        return Value(Base->ErrorResultInfo("Access denied: only an administrator may change a user holding the role " +
                                           adminRole));
      }
    }

    // The merge into R and its store.
    std::string storedID;
    const bool password = !data.Password.empty();
    if (appRecord) {
      bool newRecord = false;
      std::string prefix = mergePrefix;
      std::vector<std::string> working = appRecord->Groups, kept;
      for (const auto& g : data.Groups) {
        if (g == previousGroup) continue;
        if (StartsWith(g, "SS")) {
          if (StartsWith(g, "SS_APP")) prefix = *ApplicationPrefix(g);
          bool foreign = std::any_of(working.begin(), working.end(),
                                     [&](const std::string& w) { return !StartsWith(w, prefix); });
          if (foreign) {
            appRecord->ID = toolkit::RandomString(32);
            label = kCreateLabel;
            newRecord = true;
          }
          kept.push_back(g);
          working = kept;
        } else {
          working.push_back(g);
        }
      }
      data.Groups = working;
      acl::v2::User store = (key.empty() && target) ? *target : *appRecord;
      store.ID = (key.empty() && target) ? target->ID : appRecord->ID;
      // The record as stored now; none when the save makes a new one.
      std::optional<acl::v2::User> before;
      if (key.empty() && target) before = *target;
      else if (!newRecord) before = *appRecord;
      TakeFormFields(data, store);
      if (before) {
        KeepOtherApplications(before->Groups, store.Groups);
        if (auto refusal = SignInRefusal(*before, store, password); !refusal.empty())
          return Value(Base->ErrorResultInfo(refusal));
      }
      if (auto err = acl::v2::Save(store)) return Value(Base->ErrorResultInfo(err.Text()));
      storedID = store.ID;
    }

    // N takes the form's fields.
    edited.LoginType = data.LoginType == acl::v2::LoginTypeLDAP ? acl::v2::LoginTypeLDAP : acl::v2::LoginTypeBasic;
    edited.LoginID = data.LoginID;
    edited.FullName = data.FullName;
    edited.FirstName = TrimBlanks(data.FirstName);
    edited.LastName = TrimBlanks(data.LastName);
    edited.Email = data.Email;
    edited.Groups = data.Groups;
    edited.Enable = data.Enable;
    edited.CountryCode = data.CountryCode;
    edited.Country = data.Country;
    edited.Region = data.Region;
    edited.Segment = data.Segment;
    edited.ProductAssignment = data.ProductAssignment;
    edited.Functions = data.Functions;
    if (!appRecord) {
      storedID = edited.ID;
      if (!create) {
        KeepOtherApplications(old.Groups, edited.Groups);
        if (auto refusal = SignInRefusal(old, edited, password); !refusal.empty())
          return Value(Base->ErrorResultInfo(refusal));
      }
    }

    // The audit, field by field.
    const std::string changed = create ? storedID : data.ID;
    auto audit = [&](const std::string& field, const std::string& newValue, const std::string& oldValue) {
      std::string before = create ? std::string("-") : oldValue;
      SaveAuditTrail(k, appID, changed, label, field, newValue, before);
      Base->Action(k, "User Management", label, field, before, newValue, "", "");
    };
    if (!data.LoginID.empty() && data.LoginID != old.LoginID) audit("LoginID", data.LoginID, old.LoginID);
    if (!TrimBlanks(data.FirstName).empty() && data.FirstName != old.FirstName)
      audit("FirstName", data.FirstName, old.FirstName);
    if (!TrimBlanks(data.LastName).empty() && data.LastName != old.LastName)
      audit("LastName", data.LastName, old.LastName);
    if (!data.FullName.empty() && data.FullName != old.FullName) audit("FullName", data.FullName, old.FullName);
    if (!data.Email.empty() && data.Email != old.Email) audit("Email", data.Email, old.Email);
    if (data.Region != old.Region) audit("Region", OrGlobal(data.Region), OrGlobal(old.Region));
    if (data.Country != old.Country) audit("Country", OrGlobal(data.Country), OrGlobal(old.Country));
    if (data.Enable != old.Enable) audit("Status", acladmin::Flag(data.Enable), acladmin::Flag(old.Enable));
    bool roleAdded = std::any_of(data.Groups.begin(), data.Groups.end(), [&](const std::string& g) {
      return std::find(old.Groups.begin(), old.Groups.end(), g) == old.Groups.end();
    });
    if (roleAdded) {
      auto [newTitles, nerr] = GroupTitles(acl, data.Groups);
      if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
      auto [oldTitles, oerr] = GroupTitles(acl, old.Groups);
      if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
      audit("User Role", newTitles, oldTitles);
    }

    if (!appRecord) {
      if (auto err = acl::v2::Save(edited)) return Value(Base->ErrorResultInfo(err.Text()));
    }

    if (!data.Password.empty()) {
      if (auto err = acl::v2::ChangePassword(storedID, data.Password)) return Value(Base->ErrorResultInfo(err.Text()));
    }

    Base->ReconGPUser();
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace duvev::controllers
