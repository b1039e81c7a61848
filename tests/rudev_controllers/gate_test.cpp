// rud-ev's session gate over HTTP: an unknown or expired access session on a data route answers 307 to
// /acluser/default with the failure ResultInfo as its body and does no work; on a page route only the
// redirect; an active session is extended by the access control's lifetime of 7,200 seconds. And the
// download folders of a fresh start: every configured folder is made, and a generated file goes to its
// maker and to rud-ev's administrators only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "acl/v2/acl.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "wefta/report_file.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;

class SessionGate : public ServerTest {};


TEST_F(SessionGate, AnUnknownOrExpiredSessionOnADataRouteIsRedirectedWithTheFailureEnvelope) {
  const size_t before = AppRows("ProbeWrites").size();
  Browser unknown;
  SetSession(unknown, "sessionid", "no-such-session");
  Browser expired = Login("ann");
  Advance(7201);
  for (Browser* b : {&unknown, &expired}) {
    Answer a = Get(*b, "/rud-ev/baseprobe/data");
    EXPECT_EQ(a.status, 307);
    EXPECT_EQ(a.location, "/acluser/default");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Session is not active");
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil() || a.json.AsM().Get("Data").IsAbsent());
    EXPECT_EQ(SessionValue(*b, "sessionid"), "");
  }
  EXPECT_EQ(AppRows("ProbeWrites").size(), before);
}

TEST_F(SessionGate, APageRouteAnswersOnlyTheRedirect) {
  Browser none;
  Answer a = Get(none, "/rud-ev/baseprobe/page");
  EXPECT_EQ(a.status, 307);
  EXPECT_EQ(a.location, "/acluser/default");
  EXPECT_EQ(a.body, "");
}

TEST_F(SessionGate, AnActiveSessionIsExtendedToNowPlusTwoHours) {
  Browser b = RetailLogin("ann");
  const std::string sid = SessionValue(b, "sessionid");
  Advance(3600);
  Answer a = Get(b, "/rud-ev/baseprobe/data");
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool());
  bool found = false;
  for (const M& s : AclRows("acl_sessions")) {
    if (s.GetString("_id") != sid) continue;
    found = true;
    EXPECT_EQ(s.Get("expired").AsTime().UnixSec(), ClockNow() + 7200);
  }
  EXPECT_TRUE(found);
  // Still active one second before the new expiry, refused one second after it.
  Advance(7199);
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/data").status, 200);
  Advance(7201);
  EXPECT_EQ(Get(b, "/rud-ev/baseprobe/data").status, 307);
}

class Segments : public ServerTest {};

TEST_F(Segments, AHandlerOfAControllerAnswersUnderItsSegment) {
  Browser b = Login("ann");
  Answer map = Get(b, "/rud-ev/map/hello");
  EXPECT_EQ(map.status, 200);
  EXPECT_EQ(map.json.Str(), "map");
  Answer region = Get(b, "/rud-ev/masterregion/hello");
  EXPECT_EQ(region.status, 200);
  EXPECT_EQ(region.json.Str(), "masterregion");
}

// Every route of rud-ev stands behind its gate: a signed-in account holding no rud-ev role gets the route's
// refusal, whatever the route would read; the sign-in, sign-out and password-reset routes stay open.
class RouteGate : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool once = [] {
      AddRole("portalgrp", {"main"}, false);
      AddAccount("pam", {"portalgrp"});
      return true;
    }();
    (void)once;
  }
};

TEST_F(RouteGate, ARouteOffTheOpenListGivesAnAccountWithoutARudevRoleItsRefusal) {
  struct Case {
    const char* route;
    const char* body;  // null: a GET
    int status;
    const char* location;  // the redirect's target, or null
    bool denied;           // the JSON failure "Access denied"
  };
  const Case cases[] = {
      // Data routes: the failure envelope, before the route reads anything.
      {"/rud-ev/stagingarea/getdata", "{\"Year\":2024,\"BMID\":\"\",\"Country\":\"\",\"FX\":\"na\"}", 200, nullptr, true},
      {"/rud-ev/menusetting/getselectmenu", "{\"Id\":\"\"}", 200, nullptr, true},
      {"/rud-ev/acluser/getlisttopmenu", nullptr, 200, nullptr, true},
      // A route of the older result envelope answers in it ({"Status": "NOK"}).
      {"/rud-ev/initiative/getdatamilestonetype", "{}", 200, nullptr, false},
      // A page: the redirect to sign-in, as for a lost session, with nothing of the page.
      {"/rud-ev/dashboard/default", nullptr, 307, "/acluser/default", false},
      // A file: 404, as for a file that does not exist.
      {"/rud-ev/initiative/downloadattachment?id=x&file=y.pdf", nullptr, 404, nullptr, false},
  };
  for (const char* login : {"pam", "cid", "dov", "eve"}) {
    Browser b = Login(login);
    for (const Case& c : cases) {
      const std::string what = std::string(login) + " " + c.route;
      Answer a = c.body ? Post(b, c.route, c.body) : Get(b, c.route);
      EXPECT_EQ(a.status, c.status) << what << ": " << a.body.substr(0, 200);
      if (c.location) EXPECT_EQ(a.location, c.location) << what;
      if (c.denied) {
        ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body.substr(0, 200);
        EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << what;
        EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << what;
      } else if (!c.location && c.status == 200) {
        ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body.substr(0, 200);
        EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << what;
        EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << what;
      }
    }
    // The account stays signed in: the gate refuses, it does not end the session.
    EXPECT_NE(SessionValue(b, "sessionid"), "") << login;
  }
}

TEST_F(RouteGate, TheOpenListStaysOpenAndARudevRolePasses) {
  Browser pam = Login("pam");
  // The sign-in page and the password reset answer an account of no rud-ev role as they answer anyone:
  // the page sends a signed-in session on to the dashboard, not back to sign-in.
  Answer page = Get(pam, "/rud-ev/acluser/default");
  EXPECT_EQ(page.status, 307) << page.body.substr(0, 200);
  EXPECT_NE(page.location, "/acluser/default");
  Browser stranger;
  EXPECT_EQ(Get(stranger, "/rud-ev/acluser/default").status, 200);
  Answer reset = Post(pam, "/rud-ev/acluser/resetpassword", "{\"Email\":\"nobody@example.com\"}");
  EXPECT_EQ(reset.body.find("Access denied"), std::string::npos) << reset.body;
  Browser none;
  EXPECT_EQ(Get(none, "/rud-ev/login/default").status, 200);
  // A rud-ev role opens the gate; the route then answers by its own rights.
  Browser ann = Login("ann");
  Answer types = Post(ann, "/rud-ev/initiative/getdatamilestonetype", "{}");
  EXPECT_EQ(types.status, 200);
  EXPECT_EQ(types.body.find("Access denied"), std::string::npos) << types.body;
  // Sign-out stays open to the account without a role.
  Answer out = Get(pam, "/rud-ev/acluser/logout");
  EXPECT_NE(out.status, 404);
  EXPECT_EQ(out.body.find("Access denied"), std::string::npos) << out.body;
}

class FreshInstall : public ServerTest {};

TEST_F(FreshInstall, TheRegistrationMadeEveryConfiguredFolder) {
  for (const char* folder : {"data/rud-ev/upload", "apps/rud-ev/assets/download", "apps/rud-ev/assets/template",
                             "data/rud-ev/metricfile", "data/rud-ev/extract", "data/rud-ev/isource",
                             "data/rud-ev/nonito", "apps/rud-ev/assets/Pdf", "apps/rud-ev/assets/png"})
    EXPECT_TRUE(fs::is_directory(fs::path(Folder()) / folder)) << folder;
}

TEST_F(FreshInstall, AGeneratedFileGoesToItsMakerAndToAdministratorsOnly) {
  for (const char* sub : {"download", "Pdf", "png"}) {
    const std::string folder = Folder() + "/apps/rud-ev/assets/" + sub;
    auto [file, err] = wefta::WriteReportFile(folder, std::string("report-") + sub + ".xlsx", "the workbook", "ann");
    ASSERT_FALSE(err) << err.Text();
    const std::string url = std::string("/rud-ev/static/") + sub + "/report-" + sub + ".xlsx";
    Browser none;
    EXPECT_EQ(Get(none, url).status, 404) << url;
    Browser other = Login("eve");
    EXPECT_EQ(Get(other, url).status, 404) << url;
    Browser foreignAdmin = Login("cid");
    EXPECT_EQ(Get(foreignAdmin, url).status, 404) << url;
    Browser maker = Login("ann");
    Answer mine = Get(maker, url);
    EXPECT_EQ(mine.status, 200) << url;
    EXPECT_EQ(mine.body, "the workbook");
    Browser admin = Login("ada");
    EXPECT_EQ(Get(admin, url).status, 200) << url;
  }
}

TEST_F(FreshInstall, ATemplatePutThereByHandGoesToEverySignedInUserOfRudev) {
  {
    std::ofstream out(Folder() + "/apps/rud-ev/assets/template/metric.xlsx", std::ios::binary);
    out << "template";
  }
  Browser none;
  EXPECT_EQ(Get(none, "/rud-ev/static/template/metric.xlsx").status, 404);
  Browser user = Login("ann");
  Answer a = Get(user, "/rud-ev/static/template/metric.xlsx");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "template");
  // Signed in, but with no role of rud-ev: a web-cb administrator, a duv-ev user, no role at all.
  for (const char* login : {"cid", "dov", "eve"}) {
    Browser other = Login(login);
    EXPECT_EQ(Get(other, "/rud-ev/static/template/metric.xlsx").status, 404) << login;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
