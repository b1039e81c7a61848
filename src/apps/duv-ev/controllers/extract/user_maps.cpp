// The user maps of an extract run, from the access-control database.
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"

namespace duvev::controllers {

namespace {

// An underscore at either end or next to another gives an empty part, so the count of parts is the
// underscores plus one.
std::vector<std::string> SplitAtUnderscore(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find('_', start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

}  // namespace

std::pair<UserMaps, toolkit::Error> BaseController::MasterUserAllApp() const {
  auto [conn, cerr] = PrepareConnectionAcl();
  if (cerr) return {UserMaps(), cerr};
  std::vector<MasterUserModel> users;
  {
    appshared::ConnectionCloser closer(conn);
    toolkit::Error err = appshared::ReadAll(
        conn->NewQuery()->From(MasterUserModel().TableName())->Where(dalven::Startwith("groups", "SS_APP_")), &users);
    if (err) return {UserMaps(), err};
  }
  UserMaps maps;
  for (const MasterUserModel& user : users) {
    if (user.Groups.empty()) continue;
    // Only the first group names the application: "SS_APP_X_Y" splits into four parts and gives
    // "X", while a first group with more or fewer parts skips the user, whatever the later groups
    // hold.
    std::vector<std::string> parts = SplitAtUnderscore(user.Groups.front());
    if (parts.size() != 4) continue;
    const std::string& app = parts[2];
    // Keys join application and name with no separator, so a lookup must build them the same way.
    // When two users share a full name within one application, the later one read wins in UserID.
    maps.MasterUser[app + user.Loginid] = user.Fullname;
    maps.UserID[app + user.Fullname] = user.Loginid;
  }
  return {std::move(maps), toolkit::Error()};
}

}  // namespace duvev::controllers
