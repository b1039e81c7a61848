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
  Browser b;
  Answer map = Get(b, "/rud-ev/map/hello");
  EXPECT_EQ(map.status, 200);
  EXPECT_EQ(map.json.Str(), "map");
  Answer region = Get(b, "/rud-ev/masterregion/hello");
  EXPECT_EQ(region.status, 200);
  EXPECT_EQ(region.json.Str(), "masterregion");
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
