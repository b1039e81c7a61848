// Shared set-up of the menu suite: menu items, roles, rights rows and accounts of one hosted
// application in the access-control database, written through the fixture's connection.
#pragma once

#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "menu_probe.h"
#include "toolkit/m.h"

namespace duvev_menu_test {

class MenuSuite : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    StartProbe(base_);
  }

  // An item of the hosted application `application` names (an id "SS_APP_<application id>_..." names
  // its own when none is given): a menu shows only its application's items.
  static void AddItem(const std::string& id, const std::string& title, const std::string& url, int64_t index,
                      int64_t category = 2, bool enable = true, const std::string& parent = "",
                      std::string application = "") {
    if (application.empty() && id.rfind("SS_APP_", 0) == 0) application = "duv-ev#" + id.substr(7, id.find('_', 7) - 7);
    InsertAcl("acl_access", toolkit::M{{"_id", id},         {"id", id},         {"title", title},
                                       {"category", category}, {"url", url},   {"index", index},
                                       {"enable", enable},  {"parentid", parent}, {"icon", ""},
                                       {"application", toolkit::Value(toolkit::List{toolkit::Value(application)})}});
  }
  static void AddRole(const std::string& role, const std::vector<std::string>& grants) {
    toolkit::List g;
    for (const auto& a : grants) g.push_back(toolkit::Value(toolkit::M{{"accessid", a}, {"accessvalue", 2}}));
    InsertAcl("acl_groups", toolkit::M{{"_id", role}, {"id", role}, {"title", role}, {"grants", toolkit::Value(g)}});
  }
  static void AddRight(const std::string& id, const std::string& role, const std::string& access,
                       const std::string& parent, bool landing) {
    InsertAcl("acl_accessibility", toolkit::M{{"_id", id},
                                              {"roleid", role},
                                              {"accessid", access},
                                              {"parentid", parent},
                                              {"islandingpage", landing}});
  }
  static std::vector<toolkit::M> Menu(Browser& b, const std::string& appID) {
    Answer a = ProbeGet(b, "/duv-ev/menuprobe/menu?appid=" + appID);
    EXPECT_EQ(a.status, 200);
    std::vector<toolkit::M> out;
    for (const auto& e : a.json.Items()) out.push_back(e.AsM());
    EXPECT_TRUE(a.json.IsList()) << a.body;
    return out;
  }
  static std::vector<std::string> Ids(const std::vector<toolkit::M>& menu) {
    std::vector<std::string> ids;
    for (const auto& e : menu) ids.push_back(e.GetString("_id"));
    return ids;
  }
};

}  // namespace duvev_menu_test
