// Downloads per owner over the whole site: a workbook one user exported is served to that user and to
// duv-ev administrators, and answers 404 to everyone else (a user of another application, the
// administrator of the same one, no session); a template put into the template folder by hand is served
// to every signed-in user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "duvev_site/site_fixture.h"
#include "isolation_support.h"
#include "toolkit/m.h"

namespace duvev_isolation_test {
namespace {

class Downloads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SeedWorld(); }
};

TEST_F(Downloads, AnExportGoesToItsOwnerOnly) {
  Browser reader = SignIn("iso_reader_a");
  Answer made = Send(reader, "POST", "/duv-ev/scorecard/getdataexportexcel?key=" + PageKey(kAppA, "scorecard"), "{}");
  ASSERT_TRUE(made.json.IsMap()) << made.body;
  ASSERT_EQ(made.json.AsM().GetString("Status"), "OK") << made.body;
  const std::string name = made.json.AsM().GetString("Data");
  ASSERT_FALSE(name.empty());
  const std::string link = "/duv-ev/static/download/" + name;

  const struct {
    const char* login;
    int status;
  } cases[] = {
      {"iso_reader_a", 200},     // the owner
      {"iso_duvev_admin", 200},  // a duv-ev administrator
      {"iso_user_b", 404},       // a user of another application
      {"iso_admin_a", 404},      // another user of the same application, its administrator too
      {"", 404},                 // no session
  };
  for (const auto& c : cases) {
    Browser b = c.login[0] ? SignIn(c.login) : Browser();
    Answer got = Send(b, "GET", link);
    EXPECT_EQ(got.status, c.status) << (c.login[0] ? c.login : "no session");
    if (c.status == 200) {
      EXPECT_EQ(got.body.substr(0, 2), "PK") << "a workbook";
    }
  }
  // The owner records are no downloads, by any name.
  for (const std::string& hidden : {"/duv-ev/static/download/.owners/" + name, std::string("/duv-ev/static/download/.owners/")}) {
    Browser admin = SignIn("iso_duvev_admin");
    EXPECT_EQ(Send(admin, "GET", hidden).status, 404) << hidden;
  }
}

TEST_F(Downloads, TemplatesPutThereByHandStayOpenToSignedInUsers) {
  const std::string folder = duvev_site::StartSite().workdir + "/apps/duv-ev/assets/template";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/IsoTemplate.csv") << "a,b\n";
  Browser b = SignIn("iso_user_b");
  Answer got = Send(b, "GET", "/duv-ev/static/template/IsoTemplate.csv");
  EXPECT_EQ(got.status, 200) << got.body;
  EXPECT_EQ(got.body, "a,b\n");
  Browser none;
  EXPECT_EQ(Send(none, "GET", "/duv-ev/static/template/IsoTemplate.csv").status, 404);
}

}  // namespace
}  // namespace duvev_isolation_test
