// Shared pieces of the access-administration suites: the fixture's server with the repository's views
// copied into its views folder, page keys, JSON bodies and reads of the stores.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_acl_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

class AclTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();

  // A page key of the application and path.
  static std::string PageKey(const std::string& appID, const std::string& path);
  // The JSON text of a map.
  static std::string Json(const toolkit::M& m);
  // Every document of an access-control or application collection that has the key equal to the value
  // (all documents when the key is empty).
  static std::vector<toolkit::M> AclRows(const std::string& table, const std::string& key = "",
                                         const toolkit::Value& value = {});
  static std::vector<toolkit::M> AppRows(const std::string& table, const std::string& key = "",
                                         const toolkit::Value& value = {});
  static void RemoveAcl(const std::string& table, const std::string& key, const toolkit::Value& value);
  static void RemoveApp(const std::string& table, const std::string& key, const toolkit::Value& value);
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  // Stores menu items ("acl_access") of the application ("duv-ev#<id>", or "duv-ev"), replacing earlier
  // ones of the same ids: the access items a role save of that application writes rights rows for.
  static void AddAccessItems(const std::string& application, const std::vector<std::string>& ids);
  // An account that logs in with "password" (through the fixture's login), replacing one of the same
  // login id.
  static void AddAccount(const std::string& login, const std::vector<std::string>& groups);
  // A right row in the stored form.
  static toolkit::M RightRow(const std::string& id, const std::string& role, const std::string& access,
                             const std::string& title, const toolkit::M& global = {}, bool landing = false);
  // The seven flags of one scope, those named true.
  static toolkit::M Flags(std::initializer_list<const char*> on = {});
};

}  // namespace duvev_acl_test
