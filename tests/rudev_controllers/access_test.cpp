// rud-ev's rights over HTTP: GetAccess over the session's rud-ev roles (the union of their rows, the last
// row's AllowStatus, Masked never set, lookups by access id or page address with the prefix removed only
// as a whole segment), the role prefix, the menu icons and the legacy page rights; the rights gate in each
// failure form, refusing before anything is written; the administrator rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

bool Flag(const M& access, const char* scope, const char* flag) {
  return access.Get(scope).AsM().Get(flag).Bool();
}

class Access : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
  }
  void TearDown() override {
    ClearRights();
    AddRights("RB_USER", "RBDASH", "/dashboard/default", M{{"read", true}}, M(), M());
    ServerTest::TearDown();
  }
  static M AccessOf(Browser& b, const std::string& id, const std::string& path = "/rud-ev/baseprobe/access") {
    Answer a = Get(b, path + "?id=" + id);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M::Nil();
  }
};

TEST_F(Access, TheRecordIsTheUnionOfTheRudevRolesRows) {
  AddRole("RB_SECOND", {"rud-ev"}, false);
  AddAccount("two", {"RB_USER", "RB_SECOND", "CB_ANALYST"});
  AddRights("RB_USER", "RBMAP", "", M{{"read", true}}, M(), M(), true);
  AddRights("RB_SECOND", "RBMAP", "", M{{"masked", true}}, M{{"create", true}}, M(), false);
  // Rights of another application's role on the same access id count for nothing.
  AddRights("CB_ANALYST", "RBMAP", "", M{{"delete", true}, {"upload", true}}, M(), M{{"update", true}}, true);
  Browser b = Login("two");
  const M access = AccessOf(b, "RBMAP");
  ASSERT_FALSE(access.IsNil());
  EXPECT_TRUE(Flag(access, "Global", "Read"));
  EXPECT_TRUE(Flag(access, "Region", "Create"));
  EXPECT_FALSE(Flag(access, "Global", "Masked"));
  EXPECT_FALSE(Flag(access, "Global", "Delete"));
  EXPECT_FALSE(Flag(access, "Global", "Upload"));
  EXPECT_FALSE(Flag(access, "Country", "Update"));
  // The last rud-ev row read decides AllowStatus: RB_SECOND's false.
  EXPECT_FALSE(access.Get("AllowStatus").Bool());
  EXPECT_NE(access.GetString("ID"), "");
  for (const char* key : {"RoleID", "AccessID", "Title", "Url", "ParentID"}) EXPECT_EQ(access.GetString(key), "") << key;
}

TEST_F(Access, TheRecordFollowsEveryChangeOfTheRowsAndIsTheRolesOwn) {
  AddAccount("kept", {"RB_USER"});
  AddAccount("keptadmin", {"RB_ADMIN"});
  AddRights("RB_USER", "RBMAP", "", M{{"read", true}}, M(), M());
  Browser b = Login("kept");
  Browser other = Login("keptadmin");
  // Asked twice (a page asks each access id once, and its data routes again): the same record.
  EXPECT_TRUE(Flag(AccessOf(b, "RBMAP"), "Global", "Read"));
  EXPECT_TRUE(Flag(AccessOf(b, "RBMAP"), "Global", "Read"));
  // Another role set has a record of its own.
  EXPECT_FALSE(Flag(AccessOf(other, "RBMAP"), "Global", "Read"));
  // A changed row is read at the next request: a new flag, then the rows gone.
  AddRights("RB_USER", "RBMAP", "", M(), M{{"update", true}}, M());
  const M widened = AccessOf(b, "RBMAP");
  EXPECT_TRUE(Flag(widened, "Global", "Read"));
  EXPECT_TRUE(Flag(widened, "Region", "Update"));
  ClearRights();
  const M none = AccessOf(b, "RBMAP");
  EXPECT_FALSE(Flag(none, "Global", "Read"));
  EXPECT_FALSE(Flag(none, "Region", "Update"));
  EXPECT_EQ(none.GetString("ID"), "");
}

TEST_F(Access, ARoleThatIsNoGroupOfRudevIsIgnored) {
  // A role named as rud-ev's whose group does not list rud-ev among its applications.
  AddRole("RB_STRAY", {"web-cb"}, true);
  AddAccount("stray", {"RB_STRAY"});
  AddRights("RB_STRAY", "RBMAP", "", M{{"read", true}}, M(), M());
  Browser b = Login("stray");
  EXPECT_FALSE(Flag(AccessOf(b, "RBMAP"), "Global", "Read"));
  Browser admin = Login("stray");
  EXPECT_FALSE(Get(admin, "/rud-ev/baseprobe/admin").json.Bool());
}

TEST_F(Access, NoGroupGivesEveryFlagFalse) {
  AddRights("RB_USER", "RBMAP", "", M{{"read", true}}, M(), M());
  Browser b;
  SetSession(b, "username", "nobody");
  const M access = AccessOf(b, "RBMAP");
  ASSERT_FALSE(access.IsNil());
  for (const char* scope : {"Global", "Region", "Country"})
    for (const char* flag : {"Create", "Read", "Update", "Delete", "Owned", "Curtain", "Masked", "Upload"})
      EXPECT_FALSE(Flag(access, scope, flag)) << scope << flag;
  EXPECT_EQ(access.GetString("ID"), "");
}

TEST_F(Access, AnEmptyAccessIDLooksThePageAddressUp) {
  AddRights("RB_USER", "RBPAGE", "/baseprobe/accesspage", M{{"read", true}}, M(), M());
  AddRights("RB_USER", "RBROOT", "/rud-ev/baseprobe/accesspage", M(), M{{"read", true}}, M());
  struct Case {
    const char* prefix;  // "" for none
    bool global, region;
  } cases[] = {
      {"rud-ev", true, false},  // "/rud-ev" removed as a whole segment
      {"", false, true},        // a portal login sets no prefix: nothing removed
      {"rud", false, true},     // "/rud" is no whole segment of "/rud-ev/..."
  };
  for (const Case& c : cases) {
    Browser b = Login("ann");
    if (*c.prefix) SetSession(b, "prefix", c.prefix);
    Answer a = Get(b, "/rud-ev/baseprobe/accesspage");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M access = a.json.AsM();
    EXPECT_EQ(Flag(access, "Global", "Read"), c.global) << c.prefix;
    EXPECT_EQ(Flag(access, "Region", "Read"), c.region) << c.prefix;
  }
}

TEST_F(Access, PrefixIconsAndLegacyPageRights) {
  Browser b = Login("ann");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/prefix").json.Str(), "RB");
  SetSession(b, "prefix", "web-fot");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/prefix").json.Str(), "FOT");
  SetSession(b, "prefix", "other");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/prefix").json.Str(), "other");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/icon?title=Scorecard%20%26%20Initiatives").json.Str(), "fa fa-area-chart");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/icon?title=Metric%20Upload").json.Str(), "fa fa-file-text-o");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/icon?title=Unknown").json.Str(), "fa fa-file-text-o");

  SetSession(b, "username", "ann");
  SetSessionJson(b, "roles",
                 R"([{"Menu":[{"Url":"/rud-ev/baseprobe/other","View":true},)"
                 R"({"Url":"/rud-ev/baseprobe/menu","View":true,"Edit":true,"Menuid":"M1","Menuname":"Staging"}]},)"
                 R"({"Menu":[{"Url":"/rud-ev/baseprobe/menu","Delete":true}]}])");
  Answer menu = Get(b, "/rud-ev/baseprobe/menu?x=1");
  ASSERT_TRUE(menu.json.IsList()) << menu.body;
  ASSERT_EQ(menu.json.Len(), 1u);
  const M row = menu.json.Items().front().AsM();
  EXPECT_TRUE(row.Get("View").Bool());
  EXPECT_TRUE(row.Get("Edit").Bool());
  EXPECT_FALSE(row.Get("Delete").Bool());
  EXPECT_EQ(row.GetString("Menuid"), "M1");
  EXPECT_EQ(row.GetString("Menuname"), "Staging");
  EXPECT_EQ(row.GetString("Username"), "ann");
  SetSessionJson(b, "roles", "[]");
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/menu").json.Len(), 0u);
}

TEST_F(Access, TheRightsGateInEachForm) {
  AddRights("RB_USER", "RBREAD", "", M(), M(), M{{"read", true}});
  AddRights("RB_USER", "RBUPLOAD", "", M{{"upload", true}}, M(), M());
  AddRights("RB_USER", "RBOWNED", "", M(), M{{"owned", true}}, M());
  struct Case {
    const char* id;
    const char* rights;
    bool passes;
  } cases[] = {
      {"RBREAD", "read", true},           {"RBREAD", "update", false},   {"RBUPLOAD", "upload", true},
      {"RBUPLOAD", "update", false},      {"RBOWNED", "read,owned", true}, {"RBREAD", "read,owned", true},
      {"RBNONE", "read", false},
  };
  Browser b = Login("ann");
  for (const Case& c : cases) {
    const size_t before = AppRows("ProbeWrites").size();
    Answer a = Get(b, std::string("/rud-ev/baseprobe/gate?id=") + c.id + "&rights=" + c.rights);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(!a.json.AsM().Get("IsError").Bool(), c.passes) << c.id << " " << c.rights << ": " << a.body;
    EXPECT_EQ(AppRows("ProbeWrites").size(), before + (c.passes ? 1 : 0)) << c.id << " " << c.rights;
  }
  // No row refuses everything with "Access denied" in the route's form, and writes nothing.
  const size_t before = AppRows("ProbeWrites").size();
  Answer info = Get(b, "/rud-ev/baseprobe/gate?id=RBNONE&rights=read,create,update,delete,owned,upload");
  EXPECT_EQ(info.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(info.json.AsM().Get("IsError").Bool());
  Answer result = Get(b, "/rud-ev/baseprobe/gate?id=RBNONE&rights=read&form=result");
  EXPECT_EQ(result.json.AsM().GetString("Status"), "NOK") << result.body;
  EXPECT_EQ(result.json.AsM().GetString("Message"), "Access denied") << result.body;
  Answer create = Get(b, "/rud-ev/baseprobe/gate?id=RBNONE&rights=read&form=create");
  EXPECT_FALSE(create.json.AsM().Get("success").Bool());
  EXPECT_EQ(create.json.AsM().GetString("message"), "Access denied");
  Answer text = Get(b, "/rud-ev/baseprobe/gate?id=RBNONE&rights=read&form=text");
  EXPECT_EQ(text.json.Str(), "Access denied");
  EXPECT_EQ(AppRows("ProbeWrites").size(), before);
}

TEST_F(Access, TheAdministratorRuleReadsOnlyRudevRoles) {
  struct Case {
    const char* login;
    bool admin;
  } cases[] = {{"ada", true}, {"ann", false}, {"cid", false}, {"dov", false}, {"eve", false}};
  for (const Case& c : cases) {
    Browser b = Login(c.login);
    EXPECT_EQ(Get(b, "/rud-ev/baseprobe/admin").json.Bool(), c.admin) << c.login;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
