// web-cb's registration: its settings and what it enters, with and without a configuration file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/webext/registration.h"
#include "apps/web-cb/webext/settings.h"
#include "wefta/app.h"

namespace {

using namespace webcb::webext;

// Owns a fresh directory under /tmp for one test. The destructor deletes it with all its contents,
// so the object must outlive every use of a file below it.
class TempDir {
 public:
  TempDir() {
    // A writable array rather than a pointer to a literal, because mkdtemp overwrites the X's in
    // place with the name it chose.
    char tmpl[] = "/tmp/pxq-webcb-webext-XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs each value through two keys with opposite defaults. An unparsable "yes" gives false even
// where the default is true, so the default doesn't stand in for a value that is present but
// invalid.
TEST(WebcbSettings, Booleans) {
  struct Case {
    const char* value;
    bool want;
    bool invalid;
  };
  // An empty value counts as invalid, and so does "TRUE " because its trailing space is not
  // trimmed.
  const Case cases[] = {{"True", true, false}, {"1", true, false}, {"t", true, false}, {"false", false, false},
                        {"yes", false, true},  {"", false, true},  {"TRUE ", false, true}};
  for (const Case& c : cases) {
    toolkit::M config;
    config.Set("isUsingLDAP", std::string(c.value));
    config.Set("InsecureSkipVerify", std::string(c.value));
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadConfigBool(config, "isUsingLDAP", false), c.want) << c.value;
    // The comma operator runs Flush first, so buffered log lines reach stdout before the capture
    // is taken.
    EXPECT_EQ((webcb::helper::Log()->Flush(), testing::internal::GetCapturedStdout()), "") << c.value;  // dropped silently
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadConfigBool(config, "InsecureSkipVerify", true), c.want) << c.value;
    const std::string printed = (webcb::helper::Log()->Flush(), testing::internal::GetCapturedStdout());
    // Compares both ways: the message must appear for an invalid value and must be absent for a
    // valid one.
    EXPECT_EQ(printed.find("invalid syntax") != std::string::npos, c.invalid) << c.value << ": " << printed;
  }
}

TEST(WebcbSettings, Certificates) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitCertificates("a.pem|b.pem"), (List{"a.pem", "b.pem"}));
  // A trailing separator yields an empty last entry, whereas a wholly empty setting yields no
  // entries at all.
  EXPECT_EQ(SplitCertificates("a.pem|"), (List{"a.pem", ""}));
  EXPECT_EQ(SplitCertificates(""), List{});
}

TEST(WebcbRegistration, ConfigurationFile) {
  TempDir dir;
  const std::string path = dir.Path() + "/app.conf";
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ReadConfig opens the file.
  std::ofstream(path) << "\n"
                         "no setting\n"
                         "url=a=b\n"
                         "LDAPCertificate=a.pem|\n"
                         "isUsingLDAP=yes\n"
                         "InsecureSkipVerify=1\n"
                         "MailHost=smtp.bank.example:2525\nMailSender=noreply@bank.example\nMailCAFile=ca.pem\n"
                         "PasswordResetBaseURL=https://pxq.bank.example/web-cb/\n"
                         "downloadPath=out\r\n";
  testing::internal::CaptureStdout();
  toolkit::M config = ReadConfig(path);
  // Flushing inside the capture keeps these log lines from spilling into the next one.
  webcb::helper::Log()->Flush();
  testing::internal::GetCapturedStdout();
  // Only the first '=' splits a line, so the value may contain more of them.
  EXPECT_EQ(config.GetString("url"), "a=b");
  EXPECT_FALSE(config.Has("no setting"));
  EXPECT_FALSE(config.Has(""));
  webcb::controllers::BaseController base;
  testing::internal::CaptureStdout();
  FillBase(base, config);
  webcb::helper::Log()->Flush();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(base.LDAPCertificate, (std::vector<std::string>{"a.pem", ""}));
  EXPECT_FALSE(base.IsUsingLDAP);
  EXPECT_TRUE(base.InsecureSkipVerify);
  // The line ends in \r\n, and the carriage return must not become part of the path.
  EXPECT_EQ(base.DownloadPath, "out");
  EXPECT_EQ(base.Mail.Host, "smtp.bank.example:2525");
  EXPECT_EQ(base.Mail.Sender, "noreply@bank.example");
  EXPECT_EQ(base.Mail.CAFile, "ca.pem");
  EXPECT_EQ(base.PasswordResetBaseURL, "https://pxq.bank.example/web-cb");  // links append "/acluser/..."
  // The file sets neither of these two, so they hold without any setting.
  EXPECT_EQ(base.APP_NAME, "web-cb");
  EXPECT_EQ(base.StaticPath, "apps/web-cb/assets");
}

TEST(WebcbRegistration, WithoutAFileTheRoutesStillExist) {
  TempDir dir;
  testing::internal::CaptureStdout();
  // The directories in this path don't exist either, yet Register must still return an app.
  auto app = Register(dir.Path() + "/apps/web-cb/conf/app.conf");
  webcb::helper::Log()->Flush();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string& err = out;
  ASSERT_TRUE(app);
  EXPECT_NE(err.find("app.conf"), std::string::npos) << err;
  EXPECT_NE(err.find("___INIT FINISH_____"), std::string::npos) << err;
  // The quotes are part of the search, so the bare word in a message would not fail the test.
  EXPECT_EQ(out.find("\"Password\""), std::string::npos) << out;
  // Stops the test here if the entry is missing, since at() below would throw.
  ASSERT_EQ(wefta::Apps().count("web-cb"), 1u);
  auto& controllers = wefta::Apps().at("web-cb")->Controllers();
  // An exact count: adding or removing a controller means changing it.
  EXPECT_EQ(controllers.size(), 31u);
  // The adjacent literals join into the single key "aclusercontroller", so the loop checks five
  // keys.
  for (const char* key : {"masterregion", "pxqsponsorcontroller", "searchcontroller", "acluser" "controller",
                          "loadmetricscontroller"})
    EXPECT_EQ(controllers.count(key), 1u) << key;
  EXPECT_EQ(app->ViewsPath, "apps/web-cb/views/");
  EXPECT_EQ(app->LayoutTemplate, "_layout.html");
  EXPECT_EQ(app->Statics().at("static"), "apps/web-cb/assets");
}

TEST(WebcbRegistration, SecretsFromTheEnvironmentAreNeverPrinted) {
  TempDir dir;
  const std::string path = dir.Path() + "/app.conf";
  std::ofstream(path) << "host=embedded:" << dir.Path() << "/store\n"
                      << "database=webcb\nacldatabase=pxq\nusername=\npassword=file-password\n"
                      << "BindPasswordLDAP=file-bind\nCipherKey32Char=pxq-webcb-development-key-32char\n"
                      << "MailPassword=file-mail\n";
  // The variable name is PXQ_WEBCB_ plus the setting's key in capitals; the file sets the same key
  // to another value.
  setenv("PXQ_WEBCB_PASSWORD", "env-password-value", 1);
  setenv("PXQ_WEBCB_BINDPASSWORDLDAP", "env-bind-value", 1);
  testing::internal::CaptureStdout();
  auto app = Register(path);
  webcb::helper::Log()->Flush();
  const std::string printed = testing::internal::GetCapturedStdout();
  // Cleared before the assertion, which may leave the test early and would otherwise leak the
  // variables into later tests.
  unsetenv("PXQ_WEBCB_PASSWORD");
  unsetenv("PXQ_WEBCB_BINDPASSWORDLDAP");
  ASSERT_TRUE(app);
  // Covers the overridden file values as well as the environment values that replace them.
  for (const char* secret : {"env-password-value", "file-password", "env-bind-value", "file-bind",
                             "pxq-webcb-development-key-32char", "file-mail"})
    EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
  // Shows that output was really captured; with an empty capture the absence checks above would
  // pass for nothing.
  EXPECT_NE(printed.find("Connecting to: "), std::string::npos);
  EXPECT_NE(printed.find("WARNING"), std::string::npos);  // the development cipher key
  webcb::controllers::BaseController base;
  toolkit::M config = ReadConfig(path);
  // Set only after ReadConfig has returned, so the expectations below hold only if FillBase itself
  // consults the environment.
  setenv("PXQ_WEBCB_BINDPASSWORDLDAP", "env-bind-value", 1);
  setenv("PXQ_WEBCB_MAILPASSWORD", "env-mail-value", 1);
  FillBase(base, config);
  unsetenv("PXQ_WEBCB_BINDPASSWORDLDAP");
  unsetenv("PXQ_WEBCB_MAILPASSWORD");
  EXPECT_EQ(base.BindPasswordLDAP, "env-bind-value");
  EXPECT_EQ(base.Mail.Password, "env-mail-value");
}

}  // namespace
