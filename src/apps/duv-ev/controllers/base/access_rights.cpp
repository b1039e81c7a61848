// The rights of the signed-in user (GetAccess, GetCurrentAccess) and the rights gate of BaseController.
#include <optional>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/rights.h"
#include "apps/shared/role_application.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dalven/stamped_answers.h"
#include "toolkit/result.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

std::string RemoveAll(std::string s, const std::string& what) {
  if (what.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(what, pos)) != std::string::npos) s.erase(pos, what.size());
  return s;
}

// Every row of the collection that meets the filters, by stored keys; none when the query cannot be
// made or read.
std::optional<std::vector<toolkit::M>> ReadRows(const std::shared_ptr<orm::DataContext>& ctx,
                                                const std::string& table, const dalven::Filters& filters) {
  if (!ctx || !ctx->Connection) return std::nullopt;
  auto [rows, err] = ReadAll(ctx->Connection, table, filters);
  if (err) return std::nullopt;
  return std::move(rows);
}

void Merge(const toolkit::M& row, const char* scope, AccessibilityValueModel& into) {
  toolkit::Value v = row.Get(scope);
  if (!v.IsMap()) return;
  toolkit::M m = v.AsM();
  auto flag = [&](const char* key, bool& target) {
    if (m.Get(key).Bool()) target = true;
  };
  flag("create", into.Create);
  flag("read", into.Read);
  flag("update", into.Update);
  flag("delete", into.Delete);
  flag("owned", into.Owned);
  flag("curtain", into.Curtain);
  flag("upload", into.Upload);
}

// The stamp of the table on the context's connection (none when it cannot tell).
std::optional<uint64_t> StampOf(const std::shared_ptr<orm::DataContext>& ctx, const std::string& table) {
  if (!ctx || !ctx->Connection) return std::nullopt;
  return ctx->Connection->TableStamp(table);
}

// The texts joined into one key, each closed by a byte no text of a role holds.
std::string KeyOf(const std::vector<std::string>& texts) {
  std::string key;
  for (const auto& t : texts) {
    key += t;
    key.push_back('\x1f');
  }
  return key;
}

// "Access denied" in the route's envelope.
toolkit::Value AccessDenied(const BaseController& b, GateAnswer form) {
  if (form == GateAnswer::Result) {
    toolkit::Result res;
    res.SetErrorTxt("Access denied");
    return toolkit::Value(res);
  }
  return toolkit::Value(b.ErrorResultInfo("Access denied"));
}

}  // namespace

toolkit::M BaseController::GetAccess(wefta::WebContext& k, const std::string& AccessID,
                                     const std::optional<std::string>& Key) const {
  k.Config.NoLog = true;
  return AvoidPanic([&]() -> toolkit::M {
    std::string appID;
    if (Key) {
      appID = Open(*Key).first;
    } else if (auto pageKey = PageKey(k)) {
      appID = Open(*pageKey).first;
    }

    auto groups = detail::SessionGroups(k);
    if (!groups) throw std::runtime_error("session value group is not a list of texts");
    // Only duv-ev's roles carry rights here: a role of another application grants nothing, whatever
    // rights rows it carries.
    std::vector<std::string> roles;
    if (!appID.empty()) roles = appshared::RoleScope::Whole(appshared::Application::DuvEv).Own(*groups);
    bool member = false;
    for (const auto& g : roles)
      if (detail::IsRoleOfApplication(g, appID)) member = true;

    auto prefix = detail::SessionText(k, "prefix");
    if (!prefix) throw std::runtime_error("session value prefix is not a text");
    std::string address = RemoveAll(Trim(k.Request ? k.Request->URL : std::string()), "/" + *prefix);

    AccessibilityModel merged;
    if (!roles.empty()) {
      toolkit::List roleValues(roles.begin(), roles.end());
      dalven::Filters filters{dalven::InList("roleid", roleValues)};
      const bool byAccess = !AccessID.empty() || address.empty() || address == "#";
      const std::string field = byAccess ? "accessid" : "url";
      const std::string wanted = byAccess ? (member ? "SS_APP_" + appID + "_" + AccessID : "SS_" + AccessID) : address;
      filters.push_back(dalven::Eq(field, wanted));
      // The rights of a request's roles on its page, as read before while the rights are unchanged.
      static dalven::StampedAnswers<AccessibilityModel> kept;
      const std::string key = KeyOf(roles) + KeyOf({field, wanted});
      auto reading = ReadingRoleRights();
      auto found = kept.Get(key, StampOf(AclCtx, "acl_accessibility"), [&]() -> std::optional<AccessibilityModel> {
        auto rows = ReadRows(AclCtx, "acl_accessibility", filters);
        if (!rows) return std::nullopt;
        AccessibilityModel m;
        for (const auto& row : *rows) {
          Merge(row, "global", m.Global);
          Merge(row, "region", m.Region);
          Merge(row, "country", m.Country);
          m.AllowStatus = row.Get("allowstatus").Bool();
        }
        return m;
      });
      reading.unlock();
      if (!found) return toolkit::M::Nil();
      merged = *found;
    }

    toolkit::M out;
    if (auto err = toolkit::StructToM(toolkit::Value(merged), &out)) throw std::runtime_error(err.Text());
    return out;
  });
}

toolkit::M BaseController::GetCurrentAccess(wefta::WebContext& k, const std::string& appID) const {
  return AvoidPanic([&]() -> toolkit::M {
    std::string role = GetCurrentGroup(k, appID);
    // Whether the role is an administrator's, as read before while the groups are unchanged.
    static dalven::StampedAnswers<bool> kept;
    auto root = kept.Get(role, StampOf(AclCtx, "acl_groups"), [&]() -> std::optional<bool> {
      auto rows = ReadRows(AclCtx, "acl_groups", {dalven::Eq("id", role), dalven::Eq("ispartofadmin", true)});
      if (!rows) return std::nullopt;
      return !rows->empty();
    });
    if (!root) return toolkit::M::Nil();
    return toolkit::M{{"Root", *root}};
  });
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID, Right right,
                                        GateAnswer form) const {
  return RequireRight(k, accessID, std::vector<Right>{right}, form);
}

GateResult BaseController::RequireRight(wefta::WebContext& k, const std::string& accessID,
                                        const std::vector<Right>& anyOf, GateAnswer form) const {
  GateResult r;
  r.Passed = AvoidPanic([&] {
    if (PageKeyError(k)) return false;
    std::optional<std::string> key = PageKey(k);
    // "Root" counts for the application of the key the rights are checked for, so that an
    // administrator of one application is no administrator of another named only in the body.
    // Without an application, only a duv-ev administrator is "Root": an administrator of a hosted
    // application is none of duv-ev's own administration.
    std::string appID = key && !key->empty() ? Open(*key).first : std::string();
    if (IsRoot(k, appID)) return true;
    if (!key || key->empty() || anyOf.empty()) return false;
    return appshared::HoldsAnyRight(GetAccess(k, accessID, key), anyOf);
  });
  if (r.Passed) return r;
  r.Answer = AccessDenied(*this, form);
  return r;
}

bool BaseController::IsRoot(wefta::WebContext& k, const std::string& appID) const {
  // No application id is looked for elsewhere (the query, the session's last application): the
  // caller names the application it asks about, or asks about duv-ev itself.
  if (!appID.empty()) {
    toolkit::M access = GetCurrentAccess(k, appID);
    if (!access.IsNil() && access.Get("Root").Bool()) return true;
  }
  return IsDuvEvAdministrator(k);
}

bool BaseController::IsDuvEvAdministrator(wefta::WebContext& k) const {
  return AvoidPanic([&] {
    auto groups = detail::HeldSessionGroups(k);
    if (!groups) return false;
    std::vector<std::string> ownNames;
    for (const auto& g : detail::GroupItems(*groups))
      if (detail::IsDuvEvRole(g.Str())) ownNames.push_back(g.Str());
    if (ownNames.empty()) return false;
    // Whether one of the roles is an administrator's, as read before while the groups are unchanged.
    static dalven::StampedAnswers<bool> kept;
    auto admin = kept.Get(KeyOf(ownNames), StampOf(AclCtx, "acl_groups"), [&]() -> std::optional<bool> {
      toolkit::List own(ownNames.begin(), ownNames.end());
      auto rows = ReadRows(AclCtx, "acl_groups", {dalven::InList("id", own), dalven::Eq("ispartofadmin", true)});
      if (!rows) return std::nullopt;
      return !rows->empty();
    });
    return admin && *admin;
  });
}

bool BaseController::HoldsApplication(wefta::WebContext& k, const std::string& appID) const {
  if (appID.empty()) return false;
  return AvoidPanic([&] {
    auto groups = detail::HeldSessionGroups(k);
    if (!groups) return false;
    for (const auto& g : detail::GroupItems(*groups))
      if (detail::IsRoleOfApplication(g.Str(), appID)) return true;
    return IsDuvEvAdministrator(k);
  });
}

GateResult BaseController::RequireRoot(wefta::WebContext& k, GateAnswer form) const {
  GateResult r;
  r.Passed = AvoidPanic([&] { return !PageKeyError(k) && IsDuvEvAdministrator(k); });
  if (!r.Passed) r.Answer = AccessDenied(*this, form);
  return r;
}

}  // namespace duvev::controllers
