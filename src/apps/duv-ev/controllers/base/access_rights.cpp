// The rights of the signed-in user (GetAccess, GetCurrentAccess) and the rights gate of BaseController.
#include <optional>
#include <stdexcept>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/rights.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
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
    std::vector<std::string> roles;
    if (!appID.empty()) roles = *groups;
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
      if (!AccessID.empty() || address.empty() || address == "#") {
        filters.push_back(dalven::Eq("accessid", member ? "SS_APP_" + appID + "_" + AccessID : "SS_" + AccessID));
      } else {
        filters.push_back(dalven::Eq("url", address));
      }
      auto reading = ReadingRoleRights();
      auto rows = ReadRows(AclCtx, "acl_accessibility", filters);
      reading.unlock();
      if (!rows) return toolkit::M::Nil();
      for (const auto& row : *rows) {
        Merge(row, "global", merged.Global);
        Merge(row, "region", merged.Region);
        Merge(row, "country", merged.Country);
        merged.AllowStatus = row.Get("allowstatus").Bool();
      }
    }

    toolkit::M out;
    if (auto err = toolkit::StructToM(toolkit::Value(merged), &out)) throw std::runtime_error(err.Text());
    return out;
  });
}

toolkit::M BaseController::GetCurrentAccess(wefta::WebContext& k, const std::string& appID) const {
  return AvoidPanic([&]() -> toolkit::M {
    std::string role = GetCurrentGroup(k, appID);
    auto rows = ReadRows(AclCtx, "acl_groups", {dalven::Eq("id", role), dalven::Eq("ispartofadmin", true)});
    if (!rows) return toolkit::M::Nil();
    return toolkit::M{{"Root", !rows->empty()}};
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
    auto groups = detail::SessionGroups(k);
    if (!groups) return false;
    toolkit::List own;
    for (const auto& g : *groups)
      if (detail::IsDuvEvRole(g)) own.push_back(toolkit::Value(g));
    if (own.empty()) return false;
    auto rows = ReadRows(AclCtx, "acl_groups", {dalven::InList("id", own), dalven::Eq("ispartofadmin", true)});
    return rows && !rows->empty();
  });
}

bool BaseController::HoldsApplication(wefta::WebContext& k, const std::string& appID) const {
  if (appID.empty()) return false;
  return AvoidPanic([&] {
    auto groups = detail::SessionGroups(k);
    if (!groups) return false;
    for (const auto& g : *groups)
      if (detail::IsRoleOfApplication(g, appID)) return true;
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
