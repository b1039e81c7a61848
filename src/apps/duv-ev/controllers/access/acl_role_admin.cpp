// Role administration of AclController: the role list, the blank role, one role with its right rows,
// and the removal of a role.
#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_role_connection.h"
#include "apps/duv-ev/controllers/access/acl_role_handlers.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/duv-ev/models/application.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace aclrole {
// The payload of GetRole and RemoveRole.
struct RoleIdPayload {
  // GetRole matches this against the field "id" of the role document, RemoveRole against "_id".
  std::string Id;
};
PXQ_RECORD(controllers, RoleIdPayload, (Id))
}  // namespace aclrole

namespace {

using toolkit::M;
using toolkit::Value;

// Fills the record with the first document of the table whose key equals the value.
template <class T>
toolkit::Error ReadRecord(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key,
                          const Value& value, T* out) {
  // An unknown key comes back as an error like a failed read, so callers can't tell the two apart
  // by the mere presence of an error.
  return ReadOne(conn, table, {dalven::Eq(key, value)}, out);
}

}  // namespace

// Reads the roles in one query, then makes two small queries per role to add the fields the list
// shows. An error in any of them fails the whole list.
Value AclRoleHandlers::GetRoleList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;
    std::string key = Base->PageKey(k).value_or("");

    // Its destructor closes the connection on every way out, including the early returns in the
    // role loop.
    acladmin::RequestConnection conn(*Base);
    if (conn.Err()) return Value(Base->ErrorResultInfo(conn.Err().Text()));

    // The "applications" values to look for. Without a page key these are duv-ev's own name and
    // one name per hosted application; with a key that opens to "a1", only the own name followed
    // by "#a1".
    toolkit::List apps;
    if (key.empty()) {
      apps.push_back(Value(Base->APP_NAME));
      auto [list, err] = getApplicationList();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      for (const auto& app : list) apps.push_back(Value(Base->CreateAppName(app.ID.Hex())));
    } else {
      apps.push_back(Value(Base->APP_NAME + "#" + Base->Open(key).first));
    }

    auto [roles, err] = ReadAll(conn.Get(), "acl_groups", {dalven::InList("applications", apps)}, {"_id"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List out;
    for (auto& role : roles) {
      Value id = role.Get("id");
      // Only the existence of a user with this role matters, so one row with just its "_id" is
      // enough.
      auto [users, uerr] = FetchAll(
          conn.Get()->NewQuery()->From("acl_users")->Select({"_id"})->Where({dalven::Eq("groups", id)})->Take(1));
      if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
      role.Set("IsAvailableUser", Value(!users.empty()));

      // Keeps this read from falling into the middle of SaveRole's row replacement, when old and
      // new rows may both be stored. It is taken anew for each role and released right after the
      // read, so a save can run between two roles.
      auto reading = Base->ReadingRoleRights();
      auto [landing, lerr] = ReadAll(conn.Get(), "acl_accessibility",
                                              {dalven::Eq("roleid", id), dalven::Eq("islandingpage", true)});
      reading.unlock();
      if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
      // With several landing rows the first one read counts. A title such as "-- Reports" is shown
      // as "Reports".
      role.Set("landingpage",
               Value(landing.empty() ? std::string("Not Yet Set")
                                     : acladmin::RemoveAll(landing.front().GetString("title"), "-- ")));
      out.push_back(Value(role));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclRoleHandlers::GetRoleManagementReferences(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;
    // A default-built group gives the client every field of a role with its blank value.
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(acl::v2::Group{})}})));
  });
}

Value AclRoleHandlers::GetRole(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Read);
    if (!gate) return gate.Answer;
    aclrole::RoleIdPayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acladmin::RequestConnection conn(*Base);
    if (conn.Err()) return Value(Base->ErrorResultInfo(conn.Err().Text()));

    auto reading = Base->ReadingRoleRights();  // the role and its rows as one save left them
    acl::v2::Group role;
    // Any read error, an unknown id included, leads to a blank role and not to an error answer.
    // The assignment also drops whatever the failed read may have filled in.
    if (ReadRecord(conn.Get(), "acl_groups", "id", Value(payload.Id), &role)) role = acl::v2::Group{};
    std::vector<AccessibilityModel> rows;
    // Uses the id of the role just read, not the payload's, so after a failed read the query looks
    // for rows with the blank role's id.
    auto q = conn.Get()->NewQuery()->From("acl_accessibility")->Where({dalven::Eq("roleid", role.ID)});
    if (auto err = ReadAll(q, &rows))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(M{{"GroupData", Value(role)}, {"AccessibilityData", Value(rows)}})));
  });
}

Value AclRoleHandlers::RemoveRole(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ROLEMANAGEMENT", Right::Delete);
    if (!gate) return gate.Answer;
    aclrole::RoleIdPayload payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    acladmin::RequestConnection conn(*Base);
    if (conn.Err()) return Value(Base->ErrorResultInfo(conn.Err().Text()));

    acl::v2::Group role;
    // A failed read, as for an unknown id, ends here with a bare empty value instead of a result
    // record; nothing is removed or logged.
    if (ReadRecord(conn.Get(), "acl_groups", "_id", Value(payload.Id), &role)) return Value();
    // Only duv-ev's own roles, of applications within the user's reach, are removed here.
    if (role.Applications.empty() || !acladmin::ApplicationsInReach(*Base, k, role.Applications))
      return Value(Base->ErrorResultInfo("Access denied"));
    // Deletes the group document alone. Rows in "acl_accessibility" and the "groups" of users
    // still name the role afterwards.
    auto q = conn.Get()->NewQuery()->From("acl_groups")->Where({dalven::Eq("_id", role.ID)})->Delete();
    // The error is kept aside so that the query is closed on failure too, before the answer is
    // chosen.
    auto derr = q->Exec();
    q->Close();
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    // The record of the removal follows the removal itself.
    Base->Action(k, "Role Management", "Remove Role Management", "ID", payload.Id, "-", "", "");
    // SaveAuditTrail takes the new value before the old one, whereas Action above takes the old
    // one first, hence the swapped "-" and id. Its result is not looked at, so the answer reports
    // success even when the audit row could not be written.
    SaveAuditTrail(k, "", payload.Id, "Remove Role Management", "ID", "-", payload.Id);
    // The answer carries the role as it was read before the removal.
    return Value(Base->SetResultInfo(false, "", Value(role)));
  });
}

}  // namespace duvev::controllers
