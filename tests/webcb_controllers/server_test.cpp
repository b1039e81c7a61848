// web-cb's base controller over HTTP: the session gate and the data gate on the wire, the sliding
// session under the access control's clock, the protected download folder, the body limits of the
// login path, of data and of uploads, the probe's routes by their URLs, and store failures injected
// into a read and a write of the base.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/helper/helper.h"
#include "failing_store/failing_store.h"
#include "wefta/http_client.h"
#include "wefta/report_file.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

const char* kRefusedLocation = "/acluser/default";

class WebcbServer : public ServerTest {
 protected:
  // The status of a POST whose head announces a body of `length` bytes: a body above the route's limit
  // is refused from the head alone, before a byte of it is read.
  static int AnnouncedPostStatus(const std::string& target, size_t length, const std::string& contentType) {
    wefta_test::Client c(Port());
    if (!c.Connect()) return -1;
    if (!c.SendAll("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + contentType +
                   "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n"))
      return -2;
    return c.ReadResponse().status;
  }
  static void ExpectEnvelope(const Answer& a, bool isError, const std::string& message, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().Get("IsError").Bool(), isError) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), message) << what << ": " << a.body;
  }
  static void ExpectRefused(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 307) << what;
    EXPECT_EQ(a.location, kRefusedLocation) << what;
    ExpectEnvelope(a, true, "Session is not active", what);
  }
  static void ExpectPassed(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what << ": " << a.body;
    EXPECT_EQ(a.location, "") << what;
    ExpectEnvelope(a, false, "", what);
  }
  // The audit rows the probe's gate wrote with the source text.
  static size_t AuditRows(const std::string& source) {
    size_t n = 0;
    for (const auto& row : AclRows("acl_log"))
      if (row.GetString("sources") == source) ++n;
    return n;
  }
};

TEST_F(WebcbServer, SessionGateRedirectsWithTheFailureEnvelopeAndEndsTheSessionId) {
  struct Case {
    const char* what;
    bool login;
    const char* sessionid;  // nullptr: left as the login made it
  };
  const Case cases[] = {{"no session at all", false, nullptr},
                        {"a session id the access control does not know", false, "5f0000000000000000000000"},
                        {"an empty session id", false, ""},
                        {"a login whose id was replaced", true, "not-a-session"}};
  for (const Case& c : cases) {
    Browser b = c.login ? Login("ann") : Browser{};
    if (c.sessionid) SetSession(b, "sessionid", c.sessionid);
    ExpectRefused(Get(b, "/web-cb/probe/page"), c.what);
    EXPECT_EQ(SessionValue(b, "sessionid"), "") << c.what;
  }
  // A refused gate does no work: no audit row of the gated route.
  Browser none;
  ExpectRefused(Get(none, "/web-cb/probe/gate?access=DASH&right=read&source=refused"), "gated route");
  EXPECT_EQ(AuditRows("refused"), 0u);
  Browser ann = Login("ann");
  Answer a = Get(ann, "/web-cb/probe/page");
  ExpectPassed(a, "signed in");
  EXPECT_EQ(a.json.AsM().GetString("Data"), "page");
  EXPECT_NE(SessionValue(ann, "sessionid"), "");
}

TEST_F(WebcbServer, DataGateAnswersTheEnvelopeWithoutRedirectAndLeavesTheSession) {
  Browser b;
  SetSession(b, "sessionid", "5f0000000000000000000000");
  SetSession(b, "username", "ann");
  Answer a = Get(b, "/web-cb/probe/data");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.location, "");
  ExpectEnvelope(a, true, "Session is not active", "stale session");
  EXPECT_EQ(SessionValue(b, "sessionid"), "5f0000000000000000000000");
  EXPECT_EQ(SessionValue(b, "username"), "ann");

  Browser ann = Login("ann");
  ExpectPassed(Get(ann, "/web-cb/probe/data"), "signed in");
}

TEST_F(WebcbServer, SessionSlidesForTwoHoursUnderTheInjectedClock) {
  Browser ann = Login("ann");
  // Each check slides the expiry: three times almost two hours pass the gate.
  for (int i = 0; i < 3; ++i) {
    Advance(7200 - 5);
    ExpectPassed(Get(ann, "/web-cb/probe/page"), "check " + std::to_string(i));
  }
  // Two hours and a little without a request end it.
  Advance(7200 + 5);
  ExpectRefused(Get(ann, "/web-cb/probe/page"), "after two idle hours");
  EXPECT_EQ(SessionValue(ann, "sessionid"), "");
  // The data gate of another login sees the same lifetime.
  Browser other = Login("ann");
  Advance(7200 + 5);
  ExpectEnvelope(Get(other, "/web-cb/probe/data"), true, "Session is not active", "data gate after two hours");
}

// A generated workbook goes to the user who made it and to web-cb's administrators; a web-cb user who
// did not make it, a duv-ev user, a portal user of no group and anyone not signed in get 404, as for a
// file that does not exist. A template put into the template folder by hand goes to every web-cb user.
TEST_F(WebcbServer, DownloadsGoToTheirMakerAndWebcbAdministratorsOnly) {
  const std::string folder = (std::filesystem::current_path() / "apps/web-cb/assets/download").string();
  ASSERT_FALSE(wefta::RecordReportOwner(folder, kDownloadFile, "ann"));
  const std::string templates = (std::filesystem::current_path() / "apps/web-cb/assets/template").string();
  std::filesystem::create_directories(templates);
  {
    std::ofstream out(templates + "/by-hand.xlsx", std::ios::binary);
    out << "template";
  }
  AddAccount("dlreader", {"CB_ANALYST"});
  AddAccount("dladmin", {"CB_ADMIN"});
  AddAccount("dlduvev", {"SS_APP_6f08000000000000000000aa_ISOREADER"});
  const std::string file = std::string("/web-cb/static/download/") + kDownloadFile;
  const std::string byHand = "/web-cb/static/template/by-hand.xlsx";
  struct Case {
    const char* who;  // "" for no session
    int report, tmpl;
  };
  for (const Case& c : {Case{"ann", 200, 200}, Case{"dladmin", 200, 200}, Case{"dlreader", 404, 200},
                        Case{"dlduvev", 404, 404}, Case{"eve", 404, 404}, Case{"", 404, 404}}) {
    Browser b = *c.who ? Login(c.who) : Browser();
    Answer a = Get(b, file);
    EXPECT_EQ(a.status, c.report) << c.who;
    if (c.report == 200) {
      EXPECT_EQ(a.body, kDownloadContent) << c.who;
    }
    EXPECT_EQ(Get(b, byHand).status, c.tmpl) << c.who;
    EXPECT_EQ(Get(b, "/web-cb/static/download/missing.txt").status, 404) << c.who;
  }
  Browser stale;
  SetSession(stale, "sessionid", "5f0000000000000000000000");
  EXPECT_EQ(Get(stale, file).status, 404);

  Browser ann = Login("ann");
  // Outside the download folder the static files are open.
  Browser none;
  Answer css = Get(none, "/web-cb/static/css/site.css");
  EXPECT_EQ(css.status, 200);
  EXPECT_EQ(css.body, "body{}\n");
  // An expired login is no login.
  Advance(7200 + 5);
  EXPECT_EQ(Get(ann, file).status, 404);
}

TEST_F(WebcbServer, BodyLimitsOfTheLoginPathOfDataAndOfUploads) {
  const size_t loginLimit = 1 << 20;
  const size_t dataLimit = 32u << 20;
  const std::string formType = "application/x-www-form-urlencoded";
  EXPECT_EQ(AnnouncedPostStatus("/web-cb/acluser/login", loginLimit + 1, formType), 413);
  EXPECT_EQ(AnnouncedPostStatus("/web-cb/acluser/login?next=1", loginLimit + 1, formType), 413);
  // A body within the limit is read and reaches the route, which refuses it as no JSON.
  Browser b;
  Answer withinLogin = Post(b, "/web-cb/acluser/login", std::string(loginLimit, 'x'), formType);
  EXPECT_EQ(withinLogin.status, 200);
  ASSERT_TRUE(withinLogin.json.IsMap()) << withinLogin.body.substr(0, 200);
  EXPECT_FALSE(withinLogin.json.AsM().Get("valid").Bool());
  Browser ann = Login("ann");
  // The login limit is the login path's alone.
  Answer beyondLogin = Post(ann, "/web-cb/probe/data", std::string(loginLimit + 1, 'x'));
  ExpectPassed(beyondLogin, "a data body above the login limit");
  EXPECT_EQ(beyondLogin.json.AsM().GetInt("Data"), static_cast<int64_t>(loginLimit + 1));
  EXPECT_EQ(AnnouncedPostStatus("/web-cb/probe/data", dataLimit + 1, "application/json"), 413);
  Answer atData = Post(ann, "/web-cb/probe/data", std::string(dataLimit, 'x'));
  ExpectPassed(atData, "a data body of the data limit");
  EXPECT_EQ(atData.json.AsM().GetInt("Data"), static_cast<int64_t>(dataLimit));

  // A file of uploadMaxBytes goes through the server and is stored; one byte more is refused by the cap.
  const int64_t cap = webcb::helper::UploadMaxBytes();
  ASSERT_EQ(cap, 33554432);
  http_test_client::Form form;
  form.files.push_back({"file", "full.bin", std::string(static_cast<size_t>(cap), 'u')});
  Answer full = PostMultipart(ann, "/web-cb/probe/upload", form);
  ExpectPassed(full, "a file of the cap");
  EXPECT_EQ(full.json.AsM().GetString("Data"), "full.bin");
  EXPECT_EQ(std::filesystem::file_size(UploadFolder() + "/full.bin"), static_cast<uintmax_t>(cap));
  std::filesystem::remove(UploadFolder() + "/full.bin");

  form.files[0] = {"file", "over.bin", std::string(static_cast<size_t>(cap) + 1, 'u')};
  Answer over = PostMultipart(ann, "/web-cb/probe/upload", form);
  EXPECT_EQ(over.status, 200);
  ASSERT_TRUE(over.json.IsMap()) << over.body.substr(0, 200);
  EXPECT_TRUE(over.json.AsM().Get("IsError").Bool());
  EXPECT_NE(over.json.AsM().GetString("Message").find("larger than the limit"), std::string::npos) << over.body;
  EXPECT_FALSE(std::filesystem::exists(UploadFolder() + "/over.bin"));
}

TEST_F(WebcbServer, RoutesAreReachedByTheirUrls) {
  Browser ann = Login("ann");
  struct Case {
    const char* target;
    int status;
  };
  const Case cases[] = {{"/web-cb/probe/page", 200},       {"/web-cb/Probe/Page", 404},
                        {"/web-cb/probe/page?x=1", 200},   {"/web-cb/probe/nosuchaction", 404},
                        {"/web-cb/nosuchcontroller/page", 404}, {"/duv-ev/probe/page", 404}};
  for (const Case& c : cases) EXPECT_EQ(Get(ann, c.target).status, c.status) << c.target;
}

TEST_F(WebcbServer, GatedRequestsLeaveNoAccessLineAndWebcbLinesStillGoOut) {
  Browser ann = Login("ann");
  SessionValue(ann, "open-marker");
  ExpectPassed(Get(ann, "/web-cb/probe/page?gated-marker=1"), "session gate");
  ExpectPassed(Get(ann, "/web-cb/probe/data?data-marker=1"), "data gate");
  Browser none;
  ExpectRefused(Get(none, "/web-cb/probe/page?refused-marker=1"), "refused");
  const std::string log = ServerLogText();
  EXPECT_NE(log.find("/web-cb/probe/read?k=open-marker"), std::string::npos) << log;
  for (const char* marker : {"gated-marker", "data-marker", "refused-marker"})
    EXPECT_EQ(log.find(marker), std::string::npos) << marker;
  // NoLog is the access line's alone: the base's own warnings of such a request still go out.
  failing_store::FailOperations failing(failing_store::FailEvery("SAVE", "acl_log"));
  Capture out(1);
  ExpectPassed(Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=nolog"), "gated audit");
  webcb::helper::Log()->Flush();
  EXPECT_NE(out.Stop().find(" web-cb: the audit row of ann was not saved: "), std::string::npos);
}

TEST_F(WebcbServer, RightsGatePassesAndAuditsOverHttp) {
  Browser ann = Login("ann");
  ExpectPassed(Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=plain"), "read of DASH");
  EXPECT_EQ(AuditRows("plain"), 1u);
  ExpectEnvelope(Get(ann, "/web-cb/probe/gate?access=DASH&right=update&source=plain"), true, "Access denied",
                 "update of DASH");
  Browser eve = Login("eve");
  ExpectEnvelope(Get(eve, "/web-cb/probe/gate?access=DASH&right=read&source=plain"), true, "Access denied",
                 "no role");
  EXPECT_EQ(AuditRows("plain"), 1u);
}

TEST_F(WebcbServer, InjectedFailuresReachBothContexts) {
  Browser b;
  for (const char* via : {"ctx", "acl"}) {
    const std::string table = std::string("seam_") + via;
    const std::string base = std::string("/web-cb/probe/seam?via=") + via + "&table=" + table;
    ExpectPassed(Get(b, base + "&op=insert&n=0"), table);
    {
      failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
      Answer a = Get(b, base + "&op=read");
      ExpectEnvelope(a, true, a.json.IsMap() ? a.json.AsM().GetString("Message") : "", table);
      EXPECT_NE(a.body.find("injected failure"), std::string::npos) << via << ": " << a.body;
    }
    Answer read = Get(b, base + "&op=read");
    ExpectPassed(read, table);
    EXPECT_EQ(read.json.AsM().GetInt("Data"), 1) << via;
    {
      failing_store::FailOperations failing(failing_store::FailNth("INSERT", table, 2));
      ExpectPassed(Get(b, base + "&op=insert&n=1"), "first insert");
      Answer second = Get(b, base + "&op=insert&n=2");
      EXPECT_NE(second.body.find("injected failure"), std::string::npos) << via << ": " << second.body;
      ExpectPassed(Get(b, base + "&op=insert&n=3"), "third insert");
    }
    Answer after = Get(b, base + "&op=read");
    EXPECT_EQ(after.json.AsM().GetInt("Data"), 3) << via << ": the first and the third insert stay stored";
  }
}

TEST_F(WebcbServer, FailedReadOfTheRightsRefusesAndStoresNothing) {
  Browser ann = Login("ann");
  {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "acl_accessibility"));
    for (int i = 0; i < 2; ++i) {
      Answer a = Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=failedread");
      EXPECT_EQ(a.status, 200);
      ExpectEnvelope(a, true, "Access denied", "rights read failed");
      EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
    }
  }
  EXPECT_EQ(AuditRows("failedread"), 0u);
  ExpectPassed(Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=failedread"), "after the failure");
  EXPECT_EQ(AuditRows("failedread"), 1u);
}

TEST_F(WebcbServer, FailedAuditWriteIsLoggedAndTheNextOneIsStored) {
  Browser ann = Login("ann");
  failing_store::FailOperations failing(failing_store::FailNth("SAVE", "acl_log", 1));
  std::string log;
  {
    Capture out(1);
    ExpectPassed(Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=failedwrite"), "first");
    webcb::helper::Log()->Flush();
    log = out.Stop();
  }
  EXPECT_EQ(log.rfind("WARNING ", 0), 0u) << log;
  EXPECT_NE(log.find(" web-cb: the audit row of ann was not saved: "), std::string::npos) << log;
  EXPECT_EQ(AuditRows("failedwrite"), 0u);
  ExpectPassed(Get(ann, "/web-cb/probe/gate?access=DASH&right=read&source=failedwrite"), "second");
  EXPECT_EQ(AuditRows("failedwrite"), 1u);
}

}  // namespace
}  // namespace webcb_controllers_test
