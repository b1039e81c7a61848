// web-cb's password reset over HTTP: the reset request mails the configured link over STARTTLS to a
// local SMTP server, a server without STARTTLS gets no credentials, refused requests send nothing, the
// answer never tells which addresses have accounts and comes before the mail server's (the mail is sent
// behind it), the requests are throttled, the mailed token
// changes the password once, and a signed-in user changes it from the old one (the length rule and the
// login throttle on both ways).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "mail/send_queue.h"
#include "mail/smtp_sink.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using mail_test::SmtpSink;
using toolkit::M;
using toolkit::Value;

const char* kSender = "noreply@bank.example";
const char* kMailPassword = "mail-Pa55";
const char* kResetBase = "http://pxq.bank.example/web-cb";

class PasswordReset : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    if (tls_) return;
    tls_ = std::make_unique<SmtpSink>(true, kSender, kMailPassword);
    plain_ = std::make_unique<SmtpSink>(false, kSender, kMailPassword);
    AddMailAccount("rita", "rita@bank.example", 0);
    AddMailAccount("sam", "sam@bank.example", 0);
    AddMailAccount("lena", "lena@bank.example", 1);  // a directory (LDAP) account
    AddMailAccount("olga", "olga@bank.example", 0);
    AddMailAccount("pia", "pia@bank.example", 0);
    AddMailAccount("nora", "nora@bank.example", 0);
    AddMailAccount("tom", "tom@bank.example", 0);
    AddMailAccount("ivy", "ivy@bank.example", 0);
  }
  static void TearDownTestSuite() {
    tls_.reset();
    plain_.reset();
  }
  void SetUp() override {
    ServerTest::SetUp();
    ASSERT_EQ(tls_->StartError(), "");
    ASSERT_EQ(plain_->StartError(), "");
    UseSink(*tls_);
    acl::v2::ResetLoginThrottle();
  }
  void TearDown() override {
    acl::v2::SetLoginThrottle(acl::LoginThrottleSettings());
    acl::v2::ResetLoginThrottle();
    ServerTest::TearDown();
  }

  static void AddMailAccount(const std::string& login, const std::string& email, int loginType) {
    InsertAcl("acl_users", M{{"_id", "u-" + login}, {"id", "u-" + login}, {"loginid", login}, {"email", email},
                             {"enable", true}, {"logintype", loginType}, {"groups", Value(toolkit::List{})}});
    ASSERT_FALSE(acl::v2::ChangePassword("u-" + login, "password"));
  }
  static void UseSink(const SmtpSink& sink) {
    base_->Mail.Host = sink.HostSetting();
    base_->Mail.Sender = kSender;
    base_->Mail.Password = kMailPassword;
    base_->Mail.CAFile = sink.CAFile();
    base_->PasswordResetBaseURL = kResetBase;
  }
  static Answer Reset(const std::string& body) {
    Browser b;
    return Post(b, "/web-cb/acluser/resetpassword", body);
  }
  static std::string ResetBody(const std::string& email, const std::string& baseurl = "http://localhost:8090/web-cb") {
    return toolkit::Jsonify(Value(M{{"email", email}, {"baseurl", baseurl}}));
  }
  static void ExpectResetAnswer(const Answer& a, const std::string& message, bool success, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("message"), message) << what << ": " << a.body;
    EXPECT_EQ(a.json.AsM().Get("success").Bool(), success) << what << ": " << a.body;
  }
  static std::string ValidToken(const std::string& userID) {
    auto [t, err] = acl::v2::GetToken(userID, "ChangePassword");
    return err ? std::string() : t.ID;
  }
  static bool SignsIn(const std::string& login, const std::string& password) {
    auto [sid, info, err] =
        acl::v2::Login(login, password, false, "", "", "", "", {}, "", "", "", "", false, "", {}, false);
    return !err && !sid.empty();
  }
  static std::string ExpectedBody(const std::string& userID, const std::string& tokenID) {
    return "Hi, <br/><br/> We received a request to reset your password, <br/><br/>Follow the link below to set a new "
           "password : <br/><br/> <a href='http://pxq.bank.example/web-cb/acluser/confirmreset?1=" +
           userID + "&2=" + tokenID +
           "'>Click</a> <br/><br/>If you don't want to change your password, you can ignore this email <br/><br/> "
           "Thanks,</body></html>";
  }
  static Answer Save(Browser& b, const M& body) {
    return Post(b, "/web-cb/acluser/savenewpassword", toolkit::Jsonify(Value(body)));
  }

  // The answer is JSON null.
  static bool IsNull(const Answer& a) { return a.status == 200 && (a.body == "null" || a.body == "null\n"); }

  static std::unique_ptr<SmtpSink> tls_;
  static std::unique_ptr<SmtpSink> plain_;
};

std::unique_ptr<SmtpSink> PasswordReset::tls_;
std::unique_ptr<SmtpSink> PasswordReset::plain_;

TEST_F(PasswordReset, MailsTheConfiguredLinkOverStartTlsAndTheLinkWorksOnce) {
  // The request names another host as its base: the mail still links to the configured one.
  Answer a = Reset(ResetBody("rita@bank.example", "http://attacker.example/web-cb"));
  ExpectResetAnswer(a, "rita@bank.example", true, "reset");
  mail::ResetMailQueue().Flush();  // the token is made behind the answer
  const std::string token = ValidToken("u-rita");
  ASSERT_NE(token, "");

  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->tls);
  EXPECT_EQ(m->from, kSender);
  EXPECT_EQ(m->to, std::vector<std::string>{"rita@bank.example"});
  EXPECT_EQ(m->headers.GetString("From"), kSender);
  EXPECT_EQ(m->headers.GetString("To"), "rita@bank.example");
  EXPECT_EQ(m->headers.GetString("Subject"), "[no-reply] Self password reset");
  EXPECT_EQ(m->contentType, "text/html");
  EXPECT_EQ(m->body, ExpectedBody("u-rita", token));
  EXPECT_EQ(m->raw.find("attacker.example"), std::string::npos);
  EXPECT_EQ(m->raw.find(kMailPassword), std::string::npos);
  for (const auto& e : tls_->Events("AUTH")) EXPECT_EQ(e.rfind("AUTH 1 ", 0), 0u) << e;
  EXPECT_FALSE(tls_->Events("AUTH").empty());

  // The link's page posts the token with the new password.
  Browser b;
  Answer saved = Save(b, M{{"userid", "u-rita"}, {"tokenid", token}, {"newpassword", "N3w-pass-2"}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_TRUE(IsNull(saved)) << saved.body;
  EXPECT_TRUE(SignsIn("rita", "N3w-pass-2"));
  EXPECT_FALSE(SignsIn("rita", "password"));

  // The same link again: the access control's refusal, and the password stays.
  Answer again = Save(b, M{{"userid", "u-rita"}, {"tokenid", token}, {"newpassword", "Third-pass-3"}});
  ASSERT_TRUE(again.json.IsString()) << again.body;
  EXPECT_NE(again.json.Str(), "");
  EXPECT_TRUE(SignsIn("rita", "N3w-pass-2"));
  EXPECT_FALSE(SignsIn("rita", "Third-pass-3"));
}

TEST_F(PasswordReset, AServerWithoutStartTlsGetsNoCredentialsAndTheTokenStays) {
  UseSink(*plain_);
  // The failed send answers as any other address does (web-cb's log says why).
  Answer a = Reset(ResetBody("sam@bank.example"));
  ExpectResetAnswer(a, "sam@bank.example", true, "failed send");
  mail::ResetMailQueue().Flush();
  EXPECT_EQ(ServerLogText().find(kMailPassword), std::string::npos);
  EXPECT_FALSE(plain_->Events("EHLO").empty());
  EXPECT_TRUE(plain_->Events("AUTH").empty());
  EXPECT_TRUE(plain_->Events("MAIL").empty());
  const std::string token = ValidToken("u-sam");
  ASSERT_NE(token, "");

  // A second request, to a proper server, mails the same token.
  UseSink(*tls_);
  ExpectResetAnswer(Reset(ResetBody("sam@bank.example")), "sam@bank.example", true, "second");
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body, ExpectedBody("u-sam", token));
}

TEST_F(PasswordReset, TheAnswerComesWhileTheMailServerHoldsTheSendAndTheMailFollows) {
  ASSERT_TRUE(tls_->Hold(true));
  const size_t ehlos = tls_->Events("EHLO").size(), mails = tls_->Events("MAIL").size();
  ExpectResetAnswer(Reset(ResetBody("ivy@bank.example")), "ivy@bank.example", true, "held");
  // The sender is connected and unanswered, and the answer is already here.
  ASSERT_TRUE(tls_->WaitForEhlo(ehlos + 1));
  EXPECT_EQ(tls_->Events("MAIL").size(), mails);
  ASSERT_TRUE(tls_->Hold(false));
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to, std::vector<std::string>{"ivy@bank.example"});
  EXPECT_EQ(m->body, ExpectedBody("u-ivy", ValidToken("u-ivy")));
}

TEST_F(PasswordReset, RefusedRequestsSendNothing) {
  struct Case {
    const char* what;
    std::string body;
    std::string message;  // empty: any refusal
  };
  const std::vector<Case> cases = {
      {"no email", R"({"baseurl": "http://x/web-cb"})", "Data is not complete"},
      {"no baseurl", R"({"email": "rita@bank.example"})", "Data is not complete"},
      {"a header after the address", ResetBody("a@b.c\r\nBcc: x@y.z"), ""},
      {"a second address", ResetBody("rita@bank.example, x@y.z"), ""},
      {"no JSON body", "email=rita@bank.example", ""},
  };
  const size_t before = tls_->Events("EHLO").size();
  for (const auto& c : cases) {
    Answer a = Reset(c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << c.what << ": " << a.body;
    if (!c.message.empty()) {
      EXPECT_EQ(a.json.AsM().GetString("message"), c.message) << c.what;
    } else {
      EXPECT_NE(a.json.AsM().GetString("message"), "") << c.what;
    }
  }
  EXPECT_EQ(tls_->Events("EHLO").size(), before);  // no connection was made
}

TEST_F(PasswordReset, KnownAndUnknownAddressesGetOneAnswer) {
  // Mail configured: the address and success for every plain address; the mail goes to an account only.
  struct Case {
    const char* what;
    const char* email;
    bool mailed;
  };
  const std::vector<Case> cases = {
      {"an account", "tom@bank.example", true},
      {"an address no account has", "nobody@bank.example", false},
      {"a directory account", "lena@bank.example", false},
  };
  for (const auto& c : cases) {
    const size_t before = tls_->Events("MAIL").size();
    ExpectResetAnswer(Reset(ResetBody(c.email)), c.email, true, c.what);
    if (c.mailed) {
      auto m = tls_->WaitForMail();
      ASSERT_TRUE(m) << c.what;
      EXPECT_EQ(m->to, std::vector<std::string>{c.email});
    } else {
      mail::ResetMailQueue().Flush();
      EXPECT_EQ(tls_->Events("MAIL").size(), before) << c.what;
    }
  }
  EXPECT_EQ(ValidToken("u-lena"), "");

  // Mail not configured: one answer for every address, and no token is made.
  acl::v2::ResetLoginThrottle();
  base_->Mail.Password.clear();
  for (const char* email : {"nora@bank.example", "nobody@bank.example", "lena@bank.example"})
    ExpectResetAnswer(Reset(ResetBody(email)), "Mail is not configured", false, email);
  EXPECT_EQ(ValidToken("u-nora"), "");
}

TEST_F(PasswordReset, ResetRequestsPassTheLoginThrottle) {
  acl::LoginThrottleSettings s;
  s.failures = 2;
  acl::v2::SetLoginThrottle(s);
  base_->Mail.Password.clear();  // no mail goes out: the throttle counts the requests all the same
  const std::string tooSoon = "Too many reset requests: please wait a moment and try again";
  ExpectResetAnswer(Reset(ResetBody("nobody@bank.example")), "Mail is not configured", false, "first");
  ExpectResetAnswer(Reset(ResetBody("nobody@bank.example")), "Mail is not configured", false, "second");
  // The third of the address comes before its wait is over; so does any address of the same client.
  ExpectResetAnswer(Reset(ResetBody("nobody@bank.example")), tooSoon, false, "third");
  ExpectResetAnswer(Reset(ResetBody("NOBODY@bank.example")), tooSoon, false, "the address in capitals");
  ExpectResetAnswer(Reset(ResetBody("rita@bank.example")), tooSoon, false, "another address");
  // Logins keep their own counts.
  Browser b = Login("olga");
  EXPECT_NE(SessionValue(b, "sessionid"), "");
}

TEST_F(PasswordReset, MissingMailSettingsAnswerWithoutAConnectionAndMakeNoToken) {
  base_->Mail.Password.clear();
  const size_t before = tls_->Events("EHLO").size();
  ExpectResetAnswer(Reset(ResetBody("olga@bank.example")), "Mail is not configured", false, "no password");
  UseSink(*tls_);
  base_->PasswordResetBaseURL.clear();
  ExpectResetAnswer(Reset(ResetBody("olga@bank.example")), "Mail is not configured", false, "no link base");
  EXPECT_EQ(tls_->Events("EHLO").size(), before);
  // No token is made while no mail can be sent.
  EXPECT_EQ(ValidToken("u-olga"), "");

  UseSink(*tls_);
  ExpectResetAnswer(Reset(ResetBody("olga@bank.example")), "olga@bank.example", true, "configured");
  auto m = tls_->WaitForMail();
  ASSERT_TRUE(m);
  const std::string token = ValidToken("u-olga");
  ASSERT_NE(token, "");
  EXPECT_EQ(m->body, ExpectedBody("u-olga", token));
}

TEST_F(PasswordReset, SavingANewPasswordWithATokenOrFromTheOldOne) {
  Browser anon;
  // The new password alone, without a session.
  Answer a = Save(anon, M{{"newpassword", "x-pass"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "Data is not complete");

  // A token that is not the account's, and an empty new password, change nothing and keep the token.
  ExpectResetAnswer(Reset(ResetBody("pia@bank.example")), "pia@bank.example", true, "reset");
  ASSERT_TRUE(tls_->WaitForMail());
  const std::string token = ValidToken("u-pia");
  ASSERT_NE(token, "");
  a = Save(anon, M{{"userid", "u-pia"}, {"tokenid", token + "x"}, {"newpassword", "Pia-new-1"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "Token is not match");
  a = Save(anon, M{{"userid", "u-pia"}, {"tokenid", token}, {"newpassword", ""}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_NE(a.json.Str(), "");
  EXPECT_EQ(ValidToken("u-pia"), token);
  EXPECT_TRUE(SignsIn("pia", "password"));

  // Signed in: the old password must match, and the posted session must be the browser's own.
  Browser b = Login("pia");
  const std::string sid = SessionValue(b, "sessionid");
  ASSERT_NE(sid, "");
  a = Save(b, M{{"sessionid", sid}, {"oldpassword", "wrong"}, {"newpassword", "Pia-new-1"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "Acl.ChangePassword: Password not matched");
  a = Save(b, M{{"sessionid", "another-session"}, {"oldpassword", "password"}, {"newpassword", "Pia-new-1"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "session is not match");
  EXPECT_TRUE(SignsIn("pia", "password"));

  a = Save(b, M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "Pia-new-1"}});
  EXPECT_TRUE(IsNull(a)) << a.body;
  EXPECT_TRUE(SignsIn("pia", "Pia-new-1"));
  EXPECT_FALSE(SignsIn("pia", "password"));
}

TEST_F(PasswordReset, ANewPasswordHasEightCharactersOnBothWays) {
  const std::string rule = "The new password must have at least 8 characters.";
  ExpectResetAnswer(Reset(ResetBody("sam@bank.example")), "sam@bank.example", true, "reset");
  ASSERT_TRUE(tls_->WaitForMail());
  const std::string token = ValidToken("u-sam");
  ASSERT_NE(token, "");
  Browser anon;
  for (const char* shortOne : {"x", "Seven-7"}) {
    Answer a = Save(anon, M{{"userid", "u-sam"}, {"tokenid", token}, {"newpassword", shortOne}});
    ASSERT_TRUE(a.json.IsString()) << a.body;
    EXPECT_EQ(a.json.Str(), rule) << shortOne;
  }
  EXPECT_EQ(ValidToken("u-sam"), token) << "a refused password leaves the token";

  Browser b = Login("sam");
  const std::string sid = SessionValue(b, "sessionid");
  Answer a = Save(b, M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "y"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), rule);
  EXPECT_TRUE(SignsIn("sam", "password"));
  EXPECT_TRUE(IsNull(Save(b, M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "Eight-88"}})));
  EXPECT_TRUE(SignsIn("sam", "Eight-88"));
  ASSERT_FALSE(acl::v2::ChangePassword("u-sam", "password"));
}

TEST_F(PasswordReset, WrongOldPasswordsPassTheLoginThrottle) {
  Browser b = Login("nora");
  const std::string sid = SessionValue(b, "sessionid");
  ASSERT_NE(sid, "");
  acl::LoginThrottleSettings s;
  s.failures = 3;
  acl::v2::SetLoginThrottle(s);
  for (int i = 0; i < 3; ++i) {
    Answer a = Save(b, M{{"sessionid", sid}, {"oldpassword", "wrong-" + std::to_string(i)}, {"newpassword", "Nora-new-1"}});
    ASSERT_TRUE(a.json.IsString()) << a.body;
    EXPECT_EQ(a.json.Str(), "Acl.ChangePassword: Password not matched") << i;
  }
  // Before the wait is over even the right password is refused unchecked.
  Answer a = Save(b, M{{"sessionid", sid}, {"oldpassword", "password"}, {"newpassword", "Nora-new-1"}});
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "Too many wrong passwords: please wait a moment and try again");
  acl::v2::ResetLoginThrottle();
  EXPECT_TRUE(SignsIn("nora", "password"));
}

TEST_F(PasswordReset, TheLinksPageRendersWithoutLayoutAndOnlyTheResetRequestIsLogged) {
  // The application's own views: the fixture links the repository's when the run names it (ctest does);
  // otherwise the page is copied into the server's working folder.
  const std::filesystem::path view = std::filesystem::current_path() / "apps/web-cb/views/acluser/confirmreset.html";
  if (!std::filesystem::exists(view)) {
    std::filesystem::create_directories(view.parent_path());
    std::filesystem::copy_file(PXQ_WEBCB_VIEWS "/acluser/confirmreset.html", view);
  }
  Browser b;
  Answer page = Get(b, "/web-cb/acluser/confirmreset?1=u-rita&2=abc");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("data-page-title=\"Set a new password\""), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("acluser/savenewpassword"), std::string::npos) << page.body;

  ExpectResetAnswer(Reset(ResetBody("nobody@bank.example")), "nobody@bank.example", true, "reset");
  Save(b, M{{"userid", "u-nobody"}, {"tokenid", "t"}, {"newpassword", "p"}});
  const std::string log = ServerLogText();
  // Request lines name the route with the peer after it; registration lines end at the route.
  EXPECT_NE(log.find("/web-cb/acluser/resetpassword 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("/web-cb/acluser/savenewpassword 127.0.0.1:"), std::string::npos) << log;
  EXPECT_EQ(log.find("/web-cb/acluser/confirmreset?"), std::string::npos) << log;
  EXPECT_EQ(log.find("/web-cb/acluser/confirmreset 127.0.0.1:"), std::string::npos) << log;
}

}  // namespace
}  // namespace webcb_controllers_test
