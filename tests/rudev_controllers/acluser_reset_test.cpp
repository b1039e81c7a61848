// rud-ev's password reset over HTTP: the mail to a local SMTP server over STARTTLS, byte for byte, with
// the configured link; the refusals that send nothing; one answer for known and unknown addresses; the
// same token mailed twice; the answer before the mail server's (the mail sent behind it); a server
// without STARTTLS getting no credentials; and the saving of a new
// password with the mailed token or from the old one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "mail/send_queue.h"
#include "mail/smtp_sink.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"

namespace rudev_controllers_test {
namespace {

using mail_test::SmtpSink;
using toolkit::M;
using toolkit::Value;

// The sinks are built with this address and the password below, and UseSink writes the same pair
// into the configuration, so both sides agree.
const char* kSender = "noreply@retail.example";
// Distinctive enough to be searched for in the raw mail and in the server's log.
const char* kMailPassword = "mail-Pa55-rud";
// A request must name exactly this base to be accepted. ExpectedBody spells the address out again,
// so the two change together.
const char* kAppBase = "http://pxq.retail.example/rud-ev";

// Accounts are made once for the suite, and tokens and changed passwords stay in the store between
// tests. Most tests therefore use an account of their own; one that reuses an account must allow
// for what another test leaves behind.
class AclUserReset : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // If the sinks exist, the accounts and the saved configuration do too, and nothing is inserted
    // twice.
    if (tls_) return;
    // Read before any test rewrites the file: WriteConf builds each later version from this text.
    std::ifstream in(std::filesystem::path(Folder()) / "apps/rud-ev/conf/app.conf", std::ios::binary);
    conf_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The tests call acl::v1 directly, for tokens, logins and passwords, so it needs the store
    // before the first AddMailAccount.
    ASSERT_FALSE(acl::v1::SetDb(acl_));
    // The first argument decides whether the server offers STARTTLS: tls_ does, plain_ does not.
    tls_ = std::make_unique<SmtpSink>(true, kSender, kMailPassword);
    plain_ = std::make_unique<SmtpSink>(false, kSender, kMailPassword);
    for (const char* login : {"rosa", "sven", "tina", "uma", "vera", "wim"})
      AddMailAccount(login, std::string(login) + "@retail.example", 0);
    AddMailAccount("lars", "lars@retail.example", 1);  // a directory account
  }
  static void TearDownTestSuite() {
    tls_.reset();
    plain_.reset();
  }
  // Each test starts with the STARTTLS server configured and cleared throttles; a test that needs
  // another server or password calls UseSink again.
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(tls_->StartError(), "");
    ASSERT_EQ(plain_->StartError(), "");
    UseSink(*tls_);
    acl::v1::ResetLoginThrottle();
    acl::v2::ResetLoginThrottle();
  }
  void TearDown() override {
    // Puts the original text back, without mail settings, while the server fixture is still up.
    WriteConf("");
    ServerTest::TearDown();
  }

  static void AddMailAccount(const std::string& login, const std::string& email, int loginType) {
    InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login}, {"email", email},
                             {"enable", true}, {"logintype", loginType}, {"groups", Value(toolkit::List{"RB_USER"})}});
    // The row is inserted without a password, and this call stores "password" in hashed form. It
    // runs for the directory account too.
    ASSERT_FALSE(acl::v1::ChangePassword("u-" + login, "password"));
  }
  // The fixture's configuration with the lines added (the handlers read it afresh on every call).
  static void WriteConf(const std::string& extra) {
    // Opening for output truncates the file, so added lines replace those of the last call and do
    // not pile up.
    std::ofstream out(std::filesystem::path(Folder()) / "apps/rud-ev/conf/app.conf", std::ios::binary);
    out << conf_ << extra;
  }
  // An empty password still writes the line "mailPassword=", which the handler takes as mail not
  // being configured.
  static void UseSink(const SmtpSink& sink, const std::string& password = kMailPassword) {
    // mailCAFile names the sink's own authority, so that its certificate can be verified during
    // the TLS handshake.
    WriteConf("mailHost=" + sink.HostSetting() + "\nmailSender=" + kSender + "\nmailPassword=" + password +
              "\nmailCAFile=" + sink.CAFile() + "\nappBaseUrl=" + kAppBase + "\n");
  }
  // Uses a throwaway browser: asking for a reset needs no session.
  static Answer Reset(const std::string& body) {
    Browser b;
    return Post(b, "/rud-ev/acluser/resetpassword", body);
  }
  static std::string ResetBody(const std::string& email, const std::string& baseurl = kAppBase) {
    return toolkit::Jsonify(Value(M{{"email", email}, {"baseurl", baseurl}}));
  }
  // On success the message is simply the address that was sent in; on refusal it is the reason.
  static void ExpectAnswer(const Answer& a, const std::string& message, bool success, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("message"), message) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().Get("success").Bool(), success) << what << ": " << a.body;
  }
  // Any error gives an empty string, so a token that was never made and one already claimed look
  // the same to the caller.
  static std::string ValidToken(const std::string& userID) {
    auto [t, err] = acl::v1::GetToken(userID, "ChangePassword");
    return err ? std::string() : t.ID;
  }
  // Logs in through acl::v1 and not over HTTP. The throttle is cleared first, so that earlier
  // wrong tries cannot turn a right password into a refusal.
  static bool SignsIn(const std::string& login, const std::string& password) {
    acl::v1::ResetLoginThrottle();
    auto [sid, err] = acl::v1::Login(login, password);
    return !err && !sid.empty();
  }
  // The whole body, compared byte for byte: for "u-rosa" the link ends in "?1=u-rosa&2=" and the
  // token. A change to the mail's text, even to a space, has to be made here too.
  static std::string ExpectedBody(const std::string& userID, const std::string& tokenID) {
    return "Hi, <br/><br/> We received a request to reset your password, <br/><br/>Follow the link below to set a new "
           "password : <br/><br/> <a href='http://pxq.retail.example/rud-ev/acluser/confirmreset?1=" +
           userID + "&2=" + tokenID +
           "'>Click</a> <br/><br/>If you don't want to change your password, you can ignore this email <br/><br/> "
           "Thanks,</body></html>";
  }
  // Takes the caller's browser because the form with the old password is tied to that browser's
  // session.
  static Answer Save(Browser& b, const M& body) {
    return Post(b, "/rud-ev/acluser/savenewpassword", toolkit::Jsonify(Value(body)));
  }
  // A saved password is answered with a bare JSON null, with or without a line end; a refusal is a
  // JSON string.
  static bool IsNull(const Answer& a) { return a.status == 200 && (a.body == "null" || a.body == "null\n"); }
  static std::string StoredPassword(const std::string& loginID) {
    for (const M& row : AclRows("acl_users"))
      if (row.GetString("loginid") == loginID) return row.GetString("password");
    return "";
  }

  static std::string conf_;
  static std::unique_ptr<SmtpSink> tls_;
  static std::unique_ptr<SmtpSink> plain_;
};

std::string AclUserReset::conf_;
std::unique_ptr<SmtpSink> AclUserReset::tls_;
std::unique_ptr<SmtpSink> AclUserReset::plain_;

TEST_F(AclUserReset, MailsTheConfiguredLinkOverStartTlsAndASecondRequestMailsTheSameToken) {
  // The sink serves the whole suite, so only AUTH events past this count belong to this test.
  const size_t authBefore = tls_->Events("AUTH").size();
  ExpectAnswer(Reset(ResetBody("rosa@retail.example")), "rosa@retail.example", true, "reset");
  mail::ResetMailQueue().Flush();  // the token is made behind the answer
  const std::string token = ValidToken("u-rosa");
  ASSERT_NE(token, "");
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->tls);
  EXPECT_EQ(m->from, kSender);
  EXPECT_EQ(m->to, std::vector<std::string>{"rosa@retail.example"});
  EXPECT_EQ(m->headers.GetString("From"), kSender);
  EXPECT_EQ(m->headers.GetString("To"), "rosa@retail.example");
  EXPECT_EQ(m->headers.GetString("Subject"), "[no-reply] Self password reset");
  EXPECT_EQ(m->contentType, "text/html");
  EXPECT_EQ(m->body, ExpectedBody("u-rosa", token));
  EXPECT_EQ(m->raw.find(kMailPassword), std::string::npos);
  // AUTH came only after TLS ("AUTH 1 ...": over TLS).
  const auto auths = tls_->Events("AUTH");
  ASSERT_GT(auths.size(), authBefore);
  for (size_t i = authBefore; i < auths.size(); ++i) EXPECT_EQ(auths[i].rfind("AUTH 1 ", 0), 0u) << auths[i];

  ExpectAnswer(Reset(ResetBody("rosa@retail.example")), "rosa@retail.example", true, "second");
  auto again = tls_->WaitForMail();
  ASSERT_TRUE(again);
  // The unclaimed token is used again instead of a new one, so the link in the first mail stays
  // good.
  EXPECT_EQ(again->body, ExpectedBody("u-rosa", token));
}

TEST_F(AclUserReset, RefusedRequestsSendNothing) {
  struct Case {
    const char* what;
    std::string body;
    std::string message;  // empty: any refusal
  };
  const std::vector<Case> cases = {
      {"no baseurl", R"({"email": "sven@retail.example"})", "Data is not complete"},
      {"no email", std::string(R"({"baseurl": ")") + kAppBase + "\"}", "Data is not complete"},
      {"another baseurl", ResetBody("sven@retail.example", "http://127.0.0.1:8090/rud-ev"),
       std::string("Open this page at ") + kAppBase + " to reset a password"},
      {"a header after the address", ResetBody("a@b.c\r\nBcc: x@y.z"), ""},
      {"a second address", ResetBody("sven@retail.example, x@y.z"), ""},
  };
  // An SMTP client opens with EHLO, so an unchanged count means that no mail conversation was
  // begun.
  const size_t before = tls_->Events("EHLO").size();
  for (const auto& c : cases) {
    Answer a = Reset(c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << c.what << ": " << a.body;
    if (!c.message.empty())
      EXPECT_EQ(a.json.AsM().GetString("message"), c.message) << c.what;
    else
      EXPECT_NE(a.json.AsM().GetString("message"), "") << c.what;
  }
  EXPECT_EQ(tls_->Events("EHLO").size(), before);  // no connection was made
  EXPECT_EQ(ValidToken("u-sven"), "");               // and no token for the other base
}

TEST_F(AclUserReset, AnUnknownAddressOrADirectoryAccountGetsTheAnswerOfAKnownOneAndNoMail) {
  ExpectAnswer(Reset(ResetBody("tina@retail.example")), "tina@retail.example", true, "known");
  // Tina's mail must have arrived before the MAIL events are counted, or it could be added later
  // and look like mail to one of the addresses below.
  ASSERT_TRUE(tls_->WaitForMail());
  const size_t mails = tls_->Events("MAIL").size();
  for (const char* email : {"nobody@retail.example", "lars@retail.example"}) {
    ExpectAnswer(Reset(ResetBody(email)), email, true, email);
    // Waits for the work queued behind the answer; without it the count could be compared before a
    // wrongly sent mail arrived.
    mail::ResetMailQueue().Flush();
    EXPECT_EQ(tls_->Events("MAIL").size(), mails) << email;
  }
  EXPECT_EQ(ValidToken("u-lars"), "");
}

TEST_F(AclUserReset, AServerWithoutStartTlsGetsNoCredentialsAndTheTokenStays) {
  UseSink(*plain_);
  // The mail goes behind the answer: the answer is an account's, the failed send goes to the log only.
  Answer a = Reset(ResetBody("uma@retail.example"));
  ExpectAnswer(a, "uma@retail.example", true, "failed send");
  // The failed attempt has to be over before the log and the sink's events are read.
  mail::ResetMailQueue().Flush();
  EXPECT_EQ(ServerLogText().find(kMailPassword), std::string::npos);
  // Shows that the server was really contacted; only then does the missing AUTH mean that the
  // client stopped for want of STARTTLS.
  EXPECT_FALSE(plain_->Events("EHLO").empty());
  EXPECT_TRUE(plain_->Events("AUTH").empty());
  const std::string token = ValidToken("u-uma");
  ASSERT_NE(token, "");
  UseSink(*tls_);
  ExpectAnswer(Reset(ResetBody("uma@retail.example")), "uma@retail.example", true, "to a proper server");
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  // The token made for the failed send is the one mailed now: a mail server's failure does not use
  // it up.
  EXPECT_EQ(m->body, ExpectedBody("u-uma", token));
}

TEST_F(AclUserReset, TheAnswerComesWhileTheMailServerHoldsTheSendAndTheMailFollows) {
  // The sink now takes connections but holds back its replies, which keeps the sender waiting in
  // the middle of a send.
  ASSERT_TRUE(tls_->Hold(true));
  const size_t ehlos = tls_->Events("EHLO").size(), mails = tls_->Events("MAIL").size();
  ExpectAnswer(Reset(ResetBody("wim@retail.example")), "wim@retail.example", true, "held");
  // The sender is connected and unanswered, and the answer is already here.
  ASSERT_TRUE(tls_->WaitForEhlo(ehlos + 1));
  EXPECT_EQ(tls_->Events("MAIL").size(), mails);
  ASSERT_TRUE(tls_->Hold(false));
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to, std::vector<std::string>{"wim@retail.example"});
  EXPECT_EQ(m->body, ExpectedBody("u-wim", ValidToken("u-wim")));
}

TEST_F(AclUserReset, MissingMailSettingsMakeNoToken) {
  UseSink(*tls_, "");
  ExpectAnswer(Reset(ResetBody("vera@retail.example")), "Mail is not configured", false, "no password");
  // The settings are checked whether or not the account exists, so an unknown address gets the
  // same refusal as a known one.
  ExpectAnswer(Reset(ResetBody("nobody@retail.example")), "Mail is not configured", false, "unknown");
  EXPECT_EQ(ValidToken("u-vera"), "");
}

TEST_F(AclUserReset, TheTokenFormChangesThePasswordOnce) {
  // Makes a token valid for 3600 seconds, one hour, without any mail; a false result means no
  // error.
  ASSERT_FALSE(acl::v1::CreateToken("u-vera", "ChangePassword", toolkit::Duration{3600 * toolkit::Duration::Second}));
  const std::string token = ValidToken("u-vera");
  ASSERT_NE(token, "");
  Browser b;
  // A wrong token is refused without using up the real one, which still works in the next save.
  Answer other = Save(b, M{{"userid", "u-vera"}, {"tokenid", "not-the-token"}, {"newpassword", "N3w-pass-22"}});
  ASSERT_TRUE(other.json.IsString()) << other.body;
  EXPECT_NE(other.json.Str().find("Token is not match"), std::string::npos) << other.body;

  Answer saved = Save(b, M{{"userid", "u-vera"}, {"tokenid", token}, {"newpassword", "N3w-pass-22"}});
  EXPECT_TRUE(IsNull(saved)) << saved.body;
  EXPECT_TRUE(SignsIn("vera", "N3w-pass-22"));
  EXPECT_FALSE(SignsIn("vera", "password"));
  EXPECT_EQ(StoredPassword("vera").rfind("pbkdf2-", 0), 0u);

  // The first save claimed the token, so the same link cannot set a third password; the login
  // below shows that the second one still stands.
  Answer again = Save(b, M{{"userid", "u-vera"}, {"tokenid", token}, {"newpassword", "Third-pass-33"}});
  ASSERT_TRUE(again.json.IsString()) << again.body;
  EXPECT_EQ(again.json.Str(), "Get token found : Token has been claimed");
  EXPECT_TRUE(SignsIn("vera", "N3w-pass-22"));
}

TEST_F(AclUserReset, TheSessionFormNeedsItsOwnSessionAndTheOldPassword) {
  Browser b;
  Answer in = Post(b, "/rud-ev/acluser/login", R"({"username": "sven", "password": "password"})");
  const std::string sid = in.json.AsM().GetString("sessionid");
  ASSERT_NE(sid, "") << in.body;
  struct Case {
    const char* what;
    M body;
    std::string answer;
  };
  // None of these may change the password: the last case and the login after the loop rely on
  // "password" still being the right one.
  const std::vector<Case> cases = {
      {"another session", M{{"sessionid", "other"}, {"oldpassword", "password"}, {"newpassword", "Fresh-pass-1"}},
       "session is not match"},
      {"no new password", M{{"sessionid", sid}, {"oldpassword", "password"}}, "Data is not complete"},
      {"a wrong old password", M{{"sessionid", sid}, {"oldpassword", "wrong"}, {"newpassword", "Fresh-pass-1"}},
       "Acl.ChangePassword: Password not matched"},
      {"too short", M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "short"}},
       acl::NewPasswordFault("short")},
  };
  for (const Case& c : cases) {
    Answer a = Save(b, c.body);
    ASSERT_TRUE(a.json.IsString()) << c.what << ": " << a.body;
    EXPECT_EQ(a.json.Str(), c.answer) << c.what;
  }
  EXPECT_TRUE(SignsIn("sven", "password"));
  // "tokenid" with a session present: the token form, whatever the session.
  Answer token = Save(b, M{{"userid", "u-sven"}, {"tokenid", "none"}, {"newpassword", "Fresh-pass-1"}});
  ASSERT_TRUE(token.json.IsString()) << token.body;
  // "oken" fits both "Token" and "token", so the check holds whichever wording the refusal uses.
  EXPECT_NE(token.json.Str().find("oken"), std::string::npos) << token.body;
  // The right old password.
  Answer ok = Save(b, M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "Fresh-pass-1"}});
  EXPECT_TRUE(IsNull(ok)) << ok.body;
  EXPECT_TRUE(SignsIn("sven", "Fresh-pass-1"));
}

TEST_F(AclUserReset, OnlyTheResetRequestIsLogged) {
  ExpectAnswer(Reset(ResetBody("nobody@retail.example")), "nobody@retail.example", true, "reset");
  Browser b;
  Save(b, M{{"userid", "u-nobody"}, {"tokenid", "t"}, {"newpassword", "Long-enough-1"}});
  Get(b, "/rud-ev/acluser/confirmreset?1=u&2=t");
  Post(b, "/rud-ev/acluser/login", R"({"username": "nobody", "password": "Body-Secret-99"})");
  const std::string log = ServerLogText();
  // A request's log entry has the route followed by the client's address. Searching for both
  // together avoids a hit on a route that is merely mentioned elsewhere.
  EXPECT_NE(log.find("/rud-ev/acluser/resetpassword 127.0.0.1:"), std::string::npos) << log;
  for (const char* route : {"savenewpassword", "confirmreset", "login"})
    EXPECT_EQ(log.find(std::string("/rud-ev/acluser/") + route + " 127.0.0.1:"), std::string::npos) << route;
  // The password typed into a failed login must not reach the log in any line.
  EXPECT_EQ(log.find("Body-Secret-99"), std::string::npos);
}

// The body is 1,048,576 letters and 13 characters of JSON around them, 1,048,589 bytes in all, so
// it passes the limit by just those 13.
TEST_F(AclUserReset, TheLoginRoutesTakeOnlyTheSmallLoginBody) {
  // Over the login limit of a mebibyte, well under the server's own.
  const std::string big = "{\"email\": \"" + std::string(size_t{1} << 20, 'a') + "\"}";
  for (const char* route : {"login", "resetpassword", "savenewpassword"}) {
    Browser b;
    Answer a = Post(b, std::string("/rud-ev/acluser/") + route, big);
    // The refusal, or the connection closed after it while the client still wrote the body.
    EXPECT_TRUE(a.status == 413 || a.status == 0) << route << ": " << a.status;
  }
  // Another route of the application takes the same body under the server's own limit.
  Browser b;
  // Shows that the smaller limit belongs to the three login routes and not to the whole server.
  EXPECT_EQ(Post(b, "/rud-ev/probe/read?k=x", big).status, 200);
}

}  // namespace
}  // namespace rudev_controllers_test
