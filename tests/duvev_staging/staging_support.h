// What the staging suites share: the loopback server of duvev_test_fixture with one hosted application
// per suite, its roles and staging rights, page keys, staged and live records, and the JSON of requests
// and answers.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace staging_support {

using duvev_controllers_test::Answer;

class StagingServer : public duvev_controllers_test::ServerTest {
 public:
  // An acl_groups role of the application.
  static void Role(const std::string& app, const std::string& id);
  // A rights row of the role on "SS_APP_<app>_<accessID>": the rights named (of "create", "read",
  // "update", "delete", "owned") true in the scope ("global", "region", "country"), all others false.
  static void Rights(const std::string& app, const std::string& role, const std::string& accessID,
                     const std::vector<std::string>& rights, const std::string& scope);
  // The page key of the staging page of the application.
  static std::string Key(const std::string& app);
  static std::string StagingTable(const std::string& app);
  static std::string LiveTable(const std::string& app);
  // Empties a collection of the application database.
  static void Clear(const std::string& table);
  static void Put(const std::string& table, const toolkit::M& doc);
  // The documents of the collection, in stored order.
  static std::vector<toolkit::M> Rows(const std::string& table, const toolkit::M& where = toolkit::M());
  // The JSON body {"Key": key, <rest>}; `rest` holds further members' JSON.
  static std::string Body(const std::string& key, const std::string& rest);
  // A route under /duv-ev/initiativestaging/ posted with the body and the key in the query too.
  static Answer Call(Browser& b, const std::string& route, const std::string& key, const std::string& body);
  static bool IsFailure(const Answer& a);
};

}  // namespace staging_support
