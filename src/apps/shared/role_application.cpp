// Which application a role belongs to, by its id alone.
#include "apps/shared/role_application.h"

#include <algorithm>

namespace appshared {

namespace {

// Whether the text begins with the (upper-case ASCII) prefix, letter case ignored.
bool BeginsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length check keeps text[i] in range below.
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

// The portal leaves the switch and takes the final return, "main".
std::string_view ApplicationName(Application app) {
  switch (app) {
    case Application::WebCb:
      return "web-cb";
    case Application::RudEv:
      return "rud-ev";
    case Application::DuvEv:
      return "duv-ev";
    case Application::Portal:
      break;
  }
  return "main";
}

// The order of the tests matters: "SS_APP" also begins with "SS_", so the hosted form must be
// tried before duv-ev's general prefix. "SS_APP_12_Editor" gives the hosted id "12", "SS_x" is
// duv-ev's own, and an id matching no prefix falls to the portal.
RoleOwner OwnerOfRole(std::string_view role) {
  if (BeginsWithNoCase(role, RolePrefix(Application::WebCb))) return {Application::WebCb, false, {}};
  if (BeginsWithNoCase(role, RolePrefix(Application::RudEv))) return {Application::RudEv, false, {}};
  if (BeginsWithNoCase(role, "SS_APP")) {
    // "SS_APP_<id>_<role name>": the id ends at the next "_". A role of another form is a hosted
    // application's all the same, of none that exists, and so never one of duv-ev itself.
    std::string hosted;
    if (role.size() > 6 && role[6] == '_') {
      std::string_view rest = role.substr(7);
      // Without a further "_", find gives npos and substr takes the whole rest, so "SS_APP_12"
      // also yields "12".
      hosted = std::string(rest.substr(0, rest.find('_')));
    }
    return {Application::DuvEv, true, hosted};
  }
  if (BeginsWithNoCase(role, RolePrefix(Application::DuvEv))) return {Application::DuvEv, false, {}};
  return {Application::Portal, false, {}};
}

bool RoleBelongsTo(std::string_view role, Application app) { return OwnerOfRole(role).App == app; }

RoleScope RoleScope::Whole(Application app) { return RoleScope(Kind::Whole, app, {}); }

RoleScope RoleScope::HostedApplication(std::string appID) {
  return RoleScope(Kind::Hosted, Application::DuvEv, std::move(appID));
}

RoleScope RoleScope::DuvEvItself() { return RoleScope(Kind::DuvEvItself, Application::DuvEv, {}); }

bool RoleScope::Holds(std::string_view role) const {
  RoleOwner owner = OwnerOfRole(role);
  if (owner.App != app_) return false;
  switch (kind_) {
    case Kind::Whole:
      return true;
    case Kind::Hosted:
      // A role such as "SS_APPX" is hosted with an empty id. The emptiness check stops a scope
      // built with an empty id from matching it.
      return owner.Hosted && !hosted_.empty() && owner.HostedID == hosted_;
    case Kind::DuvEvItself:
      return !owner.Hosted;
  }
  return false;
}

std::vector<std::string> RoleScope::Own(const std::vector<std::string>& roles) const {
  std::vector<std::string> out;
  for (const auto& r : roles)
    if (Holds(r)) out.push_back(r);
  return out;
}

// The complement of Own: each entry lands in exactly one of the two results, duplicates included.
std::vector<std::string> RoleScope::Others(const std::vector<std::string>& roles) const {
  std::vector<std::string> out;
  for (const auto& r : roles)
    if (!Holds(r)) out.push_back(r);
  return out;
}

bool RoleScope::HoldsAny(const std::vector<std::string>& roles) const {
  return std::any_of(roles.begin(), roles.end(), [&](const std::string& r) { return Holds(r); });
}

// std::all_of is true for an empty list, so the emptiness check is what keeps an account without
// groups out. For the groups "CB_a" and "RB_b", the whole web-cb scope gives true from HoldsAny
// but false here.
bool RoleScope::ManagesAccount(const std::vector<std::string>& groups) const {
  return !groups.empty() &&
         std::all_of(groups.begin(), groups.end(), [&](const std::string& r) { return Holds(r); });
}

}  // namespace appshared
