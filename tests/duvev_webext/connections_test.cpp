/*
 * Checks the two functions that open the application and the access database from the
 * configuration map: which database each one picks, what is printed on the way, where the password
 * comes from and how the dial limit is read. Standard output is captured around each call, so that
 * the printed line can be compared in full and searched for the password.
 */
#include <gtest/gtest.h>

#include "apps/duv-ev/webext/connections.h"
#include "fixture.h"

namespace duvev_webext_test {
namespace {

class ConnectionsTest : public StoreTest {
 protected:
  toolkit::M Config() {
    return toolkit::M{{"host", host_},         {"database", kDatabase}, {"acldatabase", "duvevacl"},
                      {"username", ""},        {"password", "s3cr3t-pw"}};
  }
};

TEST_F(ConnectionsTest, PrintsTheSettingsWithoutThePasswordThenAnEmptyLine) {
  // The capture ends before the first assertion, so a failure message of the test still reaches
  // the real standard output.
  Capture out(1);
  auto [conn, err] = duvev::webext::PrepareConnection(Config());
  std::string text = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(conn);
  EXPECT_EQ(conn->Info()->Database, kDatabase);
  // The password is missing from the printed line but must still reach the connection itself.
  EXPECT_EQ(conn->Info()->Password, "s3cr3t-pw");
  EXPECT_EQ(text, "Connecting to: {\"Host\":\"" + host_ + "\",\"Database\":\"" + std::string(kDatabase) +
                      "\",\"UserName\":\"\",\"Settings\":{\"timeout\":10}}\n\n");
  EXPECT_EQ(text.find("s3cr3t-pw"), std::string::npos);
  conn->Close();
}

TEST_F(ConnectionsTest, TheAccessConnectionUsesAcldatabase) {
  Capture out(1);
  auto [conn, err] = duvev::webext::PrepareACLConnection(Config());
  std::string text = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(conn->Info()->Database, "duvevacl");
  EXPECT_NE(text.find("\"Database\":\"duvevacl\""), std::string::npos) << text;
  conn->Close();
}

TEST_F(ConnectionsTest, TheEnvironmentPasswordTakesThePlaceOfTheFilesAndIsNotPrinted) {
  setenv("PXQ_DUVEV_PASSWORD", "from-env-pw", 1);
  Capture out(1);
  auto [conn, err] = duvev::webext::PrepareConnection(Config());
  std::string text = out.Stop();
  // The variable belongs to the whole process. It is removed before an ASSERT can leave the test,
  // as later tests in the same process expect the password of the map.
  unsetenv("PXQ_DUVEV_PASSWORD");
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(conn->Info()->Password, "from-env-pw");
  EXPECT_EQ(text.find("from-env-pw"), std::string::npos);
  conn->Close();
}

TEST_F(ConnectionsTest, AFailedConnectGivesTheErrorUnchangedAndNoConnection) {
  std::string notAFolder = folder_->Path() + "/file";
  WriteFile(notAFolder, "x");
  toolkit::M config = Config();
  config.Set("host", "embedded:" + notAFolder);
  // A user name is set here because the error text is expected to name the target as
  // user@host/database.
  config.Set("username", "ann");
  Capture out(1);
  auto [conn, err] = duvev::webext::PrepareConnection(config);
  std::string text = out.Stop();
  EXPECT_FALSE(conn);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("[quenmar.dalven.dbc.mongo.Connection.Connect]"), std::string::npos) << err.Text();
  EXPECT_NE(err.Text().find("ann@embedded:" + notAFolder + "/" + kDatabase), std::string::npos) << err.Text();
  EXPECT_EQ(err.Text().find("s3cr3t-pw"), std::string::npos);
  EXPECT_EQ(text.find("s3cr3t-pw"), std::string::npos);
}

TEST_F(ConnectionsTest, DbtimeoutSetsTheDialLimitAndTenSecondsStandOtherwise) {
  struct Case {
    const char* value;  // nullptr: the key is absent
    // Values arrive as text and are read as seconds, fractions included: "0.25" gives 250 ms.
    // Zero, a negative number and a word that is no number fall back to 10000 ms, just like an
    // absent key.
    int64_t ms;
  } cases[] = {{nullptr, 10000}, {"2", 2000}, {"0.25", 250}, {"0", 10000}, {"-1", 10000}, {"soon", 10000}};
  for (const auto& c : cases) {
    toolkit::M config = Config();
    if (c.value) config.Set("dbtimeout", c.value);
    EXPECT_EQ(duvev::webext::DialTimeout(config).ns, c.ms * toolkit::Duration::Millisecond) << (c.value ? c.value : "absent");
  }
  toolkit::M config = Config();
  config.Set("dbtimeout", "0.25");
  Capture out(1);
  auto [conn, err] = duvev::webext::PrepareConnection(config);
  std::string text = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  // With 0.25 the setting is called "timeoutms" and counts milliseconds, whereas without dbtimeout
  // it is "timeout" with the value 10.
  EXPECT_EQ(conn->Info()->Settings.GetInt("timeoutms"), 250);
  EXPECT_NE(text.find("\"Settings\":{\"timeoutms\":250}"), std::string::npos) << text;
  conn->Close();
}

}  // namespace
}  // namespace duvev_webext_test
