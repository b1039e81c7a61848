// What the master-data suites share: the duv-ev loopback fixture, page keys of the fixture's hosted
// applications, and plain reads and writes of the application database.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_masters_test {

class MastersTest : public duvev_controllers_test::ServerTest {
 protected:
  // The page key of the application (what page links carry after "key=").
  static std::string KeyOf(const std::string& appID, const std::string& path = "masters");
  // The key escaped for a query.
  static std::string QueryKey(const std::string& appID) ;
  static std::vector<toolkit::M> AppRows(const std::string& table, const toolkit::M& selector = toolkit::M());
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  static void ClearApp(const std::string& table);
  // A JSON object text of the map.
  static std::string Json(const toolkit::M& m);
};

}  // namespace duvev_masters_test
