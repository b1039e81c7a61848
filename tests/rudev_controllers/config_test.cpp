// rud-ev's two configuration readers over real files: the line rules (the value ends at the second "=",
// nothing trimmed, 4,096-byte pieces, lines without "=" skipped, the last line wins, CRLF as LF), the
// open error as one standard-log line with an empty map, the handlers' reader reading afresh, and the
// secrets from the environment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/webext/registration.h"
#include "http_client/http_client.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using http_test_client::Capture;

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "rudev-config-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    folder_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  void Write(const std::string& text) {
    fs::create_directories(fs::path(folder_) / "apps/rud-ev/conf");
    std::ofstream out(fs::path(folder_) / "apps/rud-ev/conf/app.conf", std::ios::binary);
    out << text;
  }
  // Both readers of the same file: the registration's and the handlers' (from the folder as working
  // folder).
  std::pair<toolkit::M, toolkit::M> ReadBoth() {
    toolkit::M registration = rudev::webext::ReadConfig(folder_);
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    toolkit::M handlers = rudev::helper::ReadConfig();
    fs::current_path(before);
    return {registration, handlers};
  }
  std::string folder_;
};

TEST_F(ConfigFiles, TheLineRulesOfBothReaders) {
  const std::string longLine = "k=" + std::string(4094, 'v') + std::string(904, 'w');
  for (const char* end : {"\n", "\r\n"}) {
    const std::string e = end;
    Write("password=ab=cd" + e + "host = server" + e + e + "   " + e + "[section]" + e + "downloadPath=first" + e +
          "downloadPath=second" + e + "#note=kept" + e + longLine + e + "last=no end");
    auto [registration, handlers] = ReadBoth();
    for (const toolkit::M* m : {&registration, &handlers}) {
      EXPECT_EQ(m->GetString("password"), "ab");
      EXPECT_EQ(m->GetString("host"), "");
      EXPECT_EQ(m->GetString("host "), " server");
      EXPECT_EQ(m->GetString("downloadPath"), "second");
      EXPECT_EQ(m->GetString("#note"), "kept");
      EXPECT_EQ(m->GetString("k"), std::string(4094, 'v'));
      EXPECT_EQ(m->GetString("last"), "no end");
      // password, "host ", downloadPath, #note, k and last; the blank, empty, section and 904-byte lines
      // set nothing.
      EXPECT_EQ(m->Len(), 6u) << "line end " << (e.size() == 2 ? "CRLF" : "LF");
    }
  }
}

TEST_F(ConfigFiles, AMissingFilePrintsOneLineAndEveryKeyReadsEmpty) {
  Capture err(2);
  auto [registration, handlers] = ReadBoth();
  const std::string printed = err.Stop();
  EXPECT_EQ(registration.Len(), 0u);
  EXPECT_EQ(handlers.GetString("host"), "");
  size_t lines = 0;
  for (size_t at = printed.find("app.conf"); at != std::string::npos; at = printed.find("app.conf", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << printed;
}

TEST_F(ConfigFiles, TheHandlersReaderReadsAfreshAtEveryCall) {
  Write("metricFilePath=one\n");
  EXPECT_EQ(ReadBoth().second.GetString("metricFilePath"), "one");
  Write("metricFilePath=two\n");
  EXPECT_EQ(ReadBoth().second.GetString("metricFilePath"), "two");
}

TEST_F(ConfigFiles, ASecretFromTheEnvironmentReplacesTheFilesValue) {
  Write("password=from-file\nmailPassword=mail-file\nBindPasswordLDAP=bind-file\n");
  const toolkit::M config = rudev::webext::ReadConfig(folder_);
  EXPECT_EQ(rudev::helper::ConfigSecret(config, "password"), "from-file");
  ::setenv("PXQ_RUDEV_PASSWORD", "from-env", 1);
  ::setenv("PXQ_RUDEV_MAILPASSWORD", "mail-env", 1);
  ::setenv("PXQ_RUDEV_BINDPASSWORDLDAP", "bind-env", 1);
  EXPECT_EQ(rudev::helper::ConfigSecret(config, "password"), "from-env");
  EXPECT_EQ(rudev::helper::ConfigSecret(config, "mailPassword"), "mail-env");
  EXPECT_EQ(rudev::helper::ConfigSecret(config, "BindPasswordLDAP"), "bind-env");
  ::unsetenv("PXQ_RUDEV_PASSWORD");
  ::unsetenv("PXQ_RUDEV_MAILPASSWORD");
  ::unsetenv("PXQ_RUDEV_BINDPASSWORDLDAP");
}

}  // namespace
}  // namespace rudev_controllers_test
