// Which application a role belongs to. The portal and the business applications keep their roles
// ("acl_groups") in one access-control database; every role belongs to exactly one application, told
// by its id alone:
//   - web-cb: the id begins with "CB_";
//   - rud-ev: the id begins with "RB_";
//   - duv-ev: the id begins with "SS_"; one beginning with "SS_APP" is a role of one hosted application
//     (hosted id: the text between "SS_APP_" and the next "_"), any other a role of duv-ev itself;
//   - the portal: every other id ("admin" and the portal's own groups).
// The prefixes are compared without regard to letter case, as the store's starts-with filters that
// list an application's roles and users compare them ("cb_x" is web-cb's); the hosted application's id
// is compared exactly. An application reads rights, "is a user" and "is an administrator" only from
// the roles that belong to it, and its role and user saves touch only those.
//
// Pure functions and values; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace appshared {

// The applications that own roles.
enum class Application { Portal, WebCb, RudEv, DuvEv };

// The application's name as its routes begin: "main", "web-cb", "rud-ev", "duv-ev".
std::string_view ApplicationName(Application app);

// The beginning of the application's role ids, as the store's starts-with filters (which ignore letter
// case) list them: "CB_", "RB_", "SS_" (duv-ev's, of itself and of its hosted applications); the
// portal's roles have none, so "" (a portal role is one of no other application's prefix).
constexpr const char* RolePrefix(Application app) {
  switch (app) {
    case Application::WebCb:
      return "CB_";
    case Application::RudEv:
      return "RB_";
    case Application::DuvEv:
      return "SS_";
    case Application::Portal:
      break;
  }
  return "";
}

// The owner of one role: its application and, for duv-ev, whether it is a hosted application's role
// and that application's id (empty for a role "SS_APP..." of no other form, which no application
// has).
struct RoleOwner {
  Application App = Application::Portal;
  bool Hosted = false;
  std::string HostedID;
  bool operator==(const RoleOwner&) const = default;
};

// The owner of the role id.
RoleOwner OwnerOfRole(std::string_view role);

// Whether the role belongs to the application (duv-ev: to duv-ev itself or to any hosted one).
bool RoleBelongsTo(std::string_view role, Application app);

// The roles an application may act on, as a value: a whole application, one duv-ev hosted
// application, or duv-ev itself without its hosted ones. A copyable value; safe from any thread.
class RoleScope {
 public:
  // Every role of the application (duv-ev: itself and every hosted application).
  static RoleScope Whole(Application app);
  // The roles of one duv-ev hosted application; an empty id holds no role.
  static RoleScope HostedApplication(std::string appID);
  // The roles of duv-ev itself ("SS_" and no "SS_APP"), none of a hosted application.
  static RoleScope DuvEvItself();

  // Whether the role is within the scope.
  bool Holds(std::string_view role) const;
  // The roles within the scope, in their order.
  std::vector<std::string> Own(const std::vector<std::string>& roles) const;
  // The roles outside the scope, in their order.
  std::vector<std::string> Others(const std::vector<std::string>& roles) const;
  // Whether at least one of the roles is within the scope.
  bool HoldsAny(const std::vector<std::string>& roles) const;
  // Whether an account with these groups is the scope's own to manage (its password, its removal, its
  // state): it holds at least one group and every one is within the scope.
  bool ManagesAccount(const std::vector<std::string>& groups) const;

 private:
  enum class Kind { Whole, Hosted, DuvEvItself };
  RoleScope(Kind kind, Application app, std::string hosted)
      : kind_(kind), app_(app), hosted_(std::move(hosted)) {}
  Kind kind_;
  Application app_;
  std::string hosted_;
};

}  // namespace appshared
