// The configuration reader, the path helpers, truth values, secrets from the environment, the string
// cipher's decoder and the registration's settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "acl/v1/acl.h"
#include "apps/main/helper/config.h"
#include "apps/main/helper/string_cipher.h"
#include "apps/main/registration.h"
#include "portal/fixture.h"
#include "webapp/portal_services.h"
#include "toolkit/sealing.h"

namespace portaltest {
namespace {

namespace fs = std::filesystem;
using portal::helper::ReadConfigGivenPath;

// A temporary ".../webapp" working directory for the length of one test.
class TempWebapp {
 public:
  // The old directory must be saved before the switch, and the new one must exist by then. The
  // working directory belongs to the whole process, so the portal of the fixture sees the change
  // too while the object lives.
  TempWebapp() {
    char tmpl[] = "/tmp/pxq-portal-cwd-XXXXXX";
    root_ = mkdtemp(tmpl);
    dir_ = root_ + "/srv/webapp";
    fs::create_directories(dir_);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Goes back first, so the process is not left in a deleted folder and later tests find the
  // fixture's directory again.
  ~TempWebapp() {
    fs::current_path(old_);
    fs::remove_all(root_);
  }
  // Creates missing parent folders and writes in binary mode, so "\r\n" reaches the file
  // unchanged. The unnamed stream is closed at the end of its statement, so the text is in the
  // file before the path is returned.
  std::string Write(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(dir_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  const std::string& Dir() const { return dir_; }

 private:
  // dir_ lies two levels below root_; removing root_ takes everything the test wrote.
  std::string root_, dir_;
  fs::path old_;
};

// A line is split at its first equals sign, and a repeated key takes the last value, so "a=3=4"
// replaces "a=1=2" and gives "3=4". Spaces around key and value are kept, and only the line end,
// "\r\n" included, is dropped. A line without an equals sign is skipped, while "empty=" still
// creates its key.
TEST(ReadConfig, LinesKeysAndValues) {
  TempWebapp w;
  std::string path = w.Write("x.conf",
                             "a=1=2\n"
                             " spaced key = spaced value \r\n"
                             "no setting here\n"
                             "\n"
                             "a=3=4\n"
                             "empty=\n"
                             "last=without line feed");
  toolkit::M m = ReadConfigGivenPath(path);
  EXPECT_EQ(m.GetString("a"), "3=4");
  EXPECT_EQ(m.GetString(" spaced key "), " spaced value ");
  EXPECT_FALSE(m.Has("no setting here"));
  EXPECT_TRUE(m.Has("empty"));
  EXPECT_EQ(m.GetString("last"), "without line feed");
  // The file does not set dbtimeout, so the reader adds it as the number 10.
  EXPECT_EQ(m.Get("dbtimeout").Int(), 10);
  EXPECT_TRUE(m.Get("dbtimeout").IsNumber());
}

// A dbtimeout in the file wins over the default of 10. A missing file gives an empty map, without
// even that default, so callers can tell it from an empty file.
TEST(ReadConfig, DbTimeoutKeptAndMissingFile) {
  TempWebapp w;
  EXPECT_EQ(ReadConfigGivenPath(w.Write("y.conf", "dbtimeout=3\n")).GetString("dbtimeout"), "3");
  toolkit::M missing = ReadConfigGivenPath(w.Dir() + "/nope.conf");
  EXPECT_EQ(missing.Len(), 0u);
  EXPECT_FALSE(missing.Has("dbtimeout"));
}

// The line is 5,002 bytes long without its line feed. The 906 bytes after the first piece hold no
// equals sign, so they set nothing and are not joined to the value of k.
TEST(ReadConfig, LongLinesAreTakenInPieces) {
  TempWebapp w;
  std::string longValue(5000, 'v');
  toolkit::M m = ReadConfigGivenPath(w.Write("z.conf", "k=" + longValue + "\n"));
  EXPECT_EQ(m.GetString("k").size(), 4094u);  // the first 4,096 bytes hold "k=" and 4,094 of the value
}

// A value that begins with "./" is resolved against the folder of app.conf, whatever its key, so
// even the password changes. A lone "." and a "./" further inside the value stay as they are.
TEST(ReadConfig, RelativeValuesOfTheApplicationFile) {
  TempWebapp w;
  w.Write("apps/main/conf/app.conf", "AppPath=./web\npassword=./secret\nplain=.\nkeep=a./b\n");
  // Unlike ReadConfigGivenPath, this takes a package path and finds conf/app.conf below the
  // working directory.
  toolkit::M m = portal::helper::ReadConfig(portal::helper::kPortalPackagePath);
  EXPECT_EQ(m.GetString("AppPath"), w.Dir() + "/apps/main/conf/web");
  EXPECT_EQ(m.GetString("password"), w.Dir() + "/apps/main/conf/secret");
  EXPECT_EQ(m.GetString("plain"), ".");
  EXPECT_EQ(m.GetString("keep"), "a./b");
}

// No folder is created under the temporary directory, so these helpers must work on paths that do
// not exist. The package path and the controllers' package path both lead to the same application
// folder.
TEST(Paths, FromThePackagePath) {
  TempWebapp w;
  using namespace portal::helper;
  EXPECT_EQ(GetAppBasePath(kPortalPackagePath), w.Dir() + "/apps/main");
  EXPECT_EQ(GetAppBasePath(kPortalControllersPackagePath), w.Dir() + "/apps/main");
  EXPECT_EQ(GetCurrentFolderName(kPortalControllersPackagePath), "main");
  EXPECT_EQ(GetCurrentFolderPath(kPortalPackagePath), w.Dir() + "/apps/main");
  EXPECT_EQ(GetConfigPath(kPortalPackagePath), w.Dir() + "/apps/main/conf/app.conf");
  // A working directory without the package's first segment is taken whole.
  EXPECT_EQ(GetCurrentFolderPath("other/apps/x"), w.Dir() + "/other/apps/x");
}

// The portal's own folder, main, is left out although it has an app.conf. The keys are the folder
// names, expected in sorted order and not in the order they were written.
TEST(Paths, AllApplicationsButThePortal) {
  TempWebapp w;
  w.Write("apps/main/conf/app.conf", "port=1\n");
  w.Write("apps/web-cb/conf/app.conf", "database=cb\n");
  w.Write("apps/duv-ev/conf/app.conf", "database=ss\n");
  auto [all, err] = portal::helper::GetAllAppsConfig();
  ASSERT_FALSE(err);
  EXPECT_EQ(all.KeyList(), (std::vector<std::string>{"duv-ev", "web-cb"}));
  EXPECT_EQ(all.Get("web-cb").AsM().GetString("database"), "cb");
}

// The second result tells whether the text was recognised; unknown text gives false for both. Case
// and spaces count: "True" is accepted, but "tRUE" and " true" are not.
TEST(Truth, Values) {
  struct Case {
    const char* text;
    bool value;
    bool ok;
  };
  for (const Case& c : {Case{"1", true, true}, Case{"t", true, true}, Case{"T", true, true}, Case{"TRUE", true, true},
                        Case{"true", true, true}, Case{"True", true, true}, Case{"0", false, true},
                        Case{"f", false, true}, Case{"FALSE", false, true}, Case{"False", false, true},
                        Case{"yes", false, false}, Case{"", false, false}, Case{" true", false, false},
                        Case{"tRUE", false, false}}) {
    auto [v, ok] = portal::helper::ParseBool(c.text);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

// The variable name is PXQ_MAIN_ followed by the key in capitals. A variable that is set replaces
// the configured value, an unset one leaves it alone, and no key appears for a secret that is in
// neither place.
TEST(Secrets, EnvironmentReplacesConfiguredValues) {
  toolkit::M m;
  m.Set("password", toolkit::Value("from-file"));
  m.Set("AccessKey16Char", toolkit::Value("file-key-16chars"));
  ::setenv("PXQ_MAIN_PASSWORD", "from-env", 1);
  ::unsetenv("PXQ_MAIN_ACCESSKEY16CHAR");
  // The variable is removed right after this call, so it cannot leak into later tests in the same
  // process.
  portal::helper::ApplySecretEnvironment(m);
  ::unsetenv("PXQ_MAIN_PASSWORD");
  EXPECT_EQ(m.GetString("password"), "from-env");
  EXPECT_EQ(m.GetString("AccessKey16Char"), "file-key-16chars");
  EXPECT_FALSE(m.Has("BindPasswordLDAP"));
}

TEST(StringCipher, Decode) {
  ::unsetenv("PXQ_STRING_CIPHER_KEY");
  // With PXQ_STRING_CIPHER_KEY unset, Decode falls back to the default key, so the text is sealed
  // with that key here.
  auto [sealed, serr] = toolkit::EncryptAES("bind secret", std::string(portal::helper::kDefaultStringCipherKey));
  ASSERT_FALSE(serr);
  auto [plain, err] = portal::helper::Decode(sealed);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(plain, "bind secret");

  // The sealed text is hexadecimal, and capital digits must open just as well as small ones.
  auto [upper, uerr] = portal::helper::Decode([&] {
    std::string s = sealed;
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }());
  EXPECT_FALSE(uerr);
  EXPECT_EQ(upper, "bind secret");

  auto [shortText, shortErr] = portal::helper::Decode("00112233445566778899aa");  // 11 bytes
  // Input this short is no error but gives empty text, so a caller cannot rely on the error alone
  // to notice it.
  EXPECT_FALSE(shortErr);
  EXPECT_EQ(shortText, "");
  // This text has 24 digits, one byte more than the short one above, and is refused because "zz"
  // is not hexadecimal.
  EXPECT_TRUE(portal::helper::Decode("zz112233445566778899aabb").second);
  std::string altered = sealed;
  // Picks a digit that surely differs from the old one. Position 30 falls in byte 15, and this
  // single change must make decoding fail instead of giving wrong text.
  altered[30] = altered[30] == '0' ? '1' : '0';
  EXPECT_TRUE(portal::helper::Decode(altered).second);

  ::setenv("PXQ_STRING_CIPHER_KEY", "another-key-of-thirty-two-bytes!", 1);
  // A key from the environment takes the place of the default, so text sealed with the default key
  // no longer opens.
  EXPECT_TRUE(portal::helper::Decode(sealed).second);
  ::unsetenv("PXQ_STRING_CIPHER_KEY");
}

TEST(Settings, FromTheConfiguration) {
  ::unsetenv("PXQ_STRING_CIPHER_KEY");
  auto [sealed, serr] = toolkit::EncryptAES("bind secret", std::string(portal::helper::kDefaultStringCipherKey));
  ASSERT_FALSE(serr);
  toolkit::M m;
  // "yes" is not a recognised truth value and therefore reads as false, while "True" below is
  // accepted.
  m.Set("isUsingLDAP", toolkit::Value("yes"));
  m.Set("IsUsingEncryptedPassword", toolkit::Value("True"));
  m.Set("BindPasswordLDAP", toolkit::Value(sealed));
  m.Set("LDAPCertificate", toolkit::Value("a.pem||b.pem"));
  m.Set("basednLDAP", toolkit::Value("cn=admin,dc=bank"));
  m.Set("LDAP_DATA_UserCountry", toolkit::Value("c"));
  portal::BaseController b;
  portal::FillSettings(b, m);
  EXPECT_FALSE(b.IsUsingLDAP);
  EXPECT_TRUE(b.IsUsingEncryptedPassword);
  EXPECT_EQ(b.BindPasswordLDAP, "bind secret");
  // The text is split at each single bar, so the double bar leaves an empty entry between the two
  // names.
  EXPECT_EQ(b.LDAPCertificate, (std::vector<std::string>{"a.pem", "", "b.pem"}));
  EXPECT_EQ(b.BaseDNLDAP, "cn=admin,dc=bank");
  EXPECT_EQ(b.LDAP_DATA.LDAP_DATA_UserCountry, "c");

  // A bind password that cannot be opened stays as configured; no certificates give an empty list.
  m.Set("BindPasswordLDAP", toolkit::Value("not-hex"));
  m.Set("LDAPCertificate", toolkit::Value(""));
  // Fills the same object a second time, so the three certificates from the first call must be
  // replaced, not added to.
  portal::FillSettings(b, m);
  EXPECT_EQ(b.BindPasswordLDAP, "not-hex");
  EXPECT_TRUE(b.LDAPCertificate.empty());
}

// Checks the registration made by the fixture, so the expected values must change together with
// the app.conf it writes. The lifetime is cut to whole seconds, not rounded: 1800.9 gives 1800 and
// not 1801.
TEST(Registration, SessionLifetimeAndApplication) {
  // loginexpired=1800.9 in the test configuration.
  EXPECT_EQ(acl::v1::ExpiredDuration().ns, 1800 * toolkit::Duration::Second);
  EXPECT_EQ(P().base.AppName, "main");
  EXPECT_EQ(P().base.AccessKey16Char, kAccessKey);
  EXPECT_EQ(P().base.LDAPCertificate, (std::vector<std::string>{"a.pem", "", "b.pem"}));
  EXPECT_EQ(P().base.LandingPage, "/main/dashboard/index");
}

TEST(Registration, AdministratorPasswordFileIsPrivate) {
  fs::path file = fs::path(P().dataDir) / portal::kAdministratorPasswordFile;
  auto perms = fs::status(file).permissions();
  // No permission bit for group or others may be set: mode 0600 passes, 0640 fails.
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  EXPECT_EQ(P().adminPassword.size(), 20u);
  // The notice for the main log names the login and the file, never the password; nothing printed
  // holds the password either.
  const std::string& out = P().registrationOutput;
  EXPECT_EQ(out.find(P().adminPassword), std::string::npos) << out;
  const auto& notices = webapp::Portal().StartupNotices;
  // Stops the test here if the list is empty, because the next lines read its first entry.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].find(P().adminPassword), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("\"admin\""), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find(file.string()), std::string::npos) << notices[0];
  // A store that holds users is left alone.
  ASSERT_FALSE(portal::SeedAdministrator(P().root + "/second-password.txt"));
  // The call reported no error, so the absent file is what shows that no second password was
  // written.
  EXPECT_FALSE(fs::exists(P().root + "/second-password.txt"));
}

// The comparison is strict and asks whether the first time is later than the second; equal times
// give false.
TEST(Time, IsTimeAfter) {
  toolkit::Time a = toolkit::Time::Unix(1000), b = toolkit::Time::Unix(1001);
  EXPECT_TRUE(portal::helper::IsTimeAfter(b, a));
  EXPECT_FALSE(portal::helper::IsTimeAfter(a, b));
  EXPECT_FALSE(portal::helper::IsTimeAfter(a, a));
}

}  // namespace
}  // namespace portaltest
