// web-cb's helpers over the shared ones: the answer map, the digest, the second configuration file
// and the upload cap setting.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/web-cb/helper/log.h"
#include "apps/web-cb/helper/helper.h"
#include "toolkit/m.h"

namespace {

namespace helper = webcb::helper;

// Runs in a fresh working folder, removed at the end.
class InFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array
    // and not a pointer to a literal.
    char tmpl[] = "/tmp/pxq-webcb-helper-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    // The working folder belongs to the whole process, so the old one is kept for TearDown to
    // restore. ReadConfig looks for its file relative to this folder.
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    // Step out first, so that the process is not left standing in a folder that no longer exists.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(folder_);
  }
  std::string folder_;
  std::filesystem::path old_;
};

TEST(WebcbHelper, CreateResultPrintsOnlyFailures) {
  testing::internal::CaptureStdout();
  toolkit::M ok = helper::CreateResult(true, toolkit::Value("d"), "saved");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(ok.Get("success").Bool());
  EXPECT_EQ(ok.GetString("data"), "d");
  EXPECT_EQ(ok.GetString("message"), "saved");

  testing::internal::CaptureStdout();
  toolkit::M bad = helper::CreateResult(false, toolkit::Value(), "no rights");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR!  no rights\n");
  EXPECT_FALSE(bad.Get("success").Bool());
  EXPECT_EQ(bad.GetString("message"), "no rights");
  // The three entries are success, data and message; data is present even when its value is null.
  EXPECT_EQ(bad.Len(), 3u);
}

TEST(WebcbHelper, Md5OfAbc) { EXPECT_EQ(helper::GetMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72"); }

// A missing file is not reported to the caller as an error: the log names the path, the map is
// empty, and reading a setting from it gives an empty string.
TEST_F(InFolder, ReadConfigWithoutTheFileLogsAndGivesAnEmptyMap) {
  testing::internal::CaptureStdout();
  toolkit::M conf = helper::ReadConfig();
  const std::string logged = (webcb::helper::Log()->Flush(), testing::internal::GetCapturedStdout());
  EXPECT_EQ(conf.Len(), 0u);
  EXPECT_NE(logged.find("pxq/conf/app.conf"), std::string::npos) << logged;
  EXPECT_EQ(conf.GetString("downloadPath"), "");
}

TEST_F(InFolder, ReadConfigLineRules) {
  std::filesystem::create_directories("pxq/conf");
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before ReadConfig opens it.
  std::ofstream("pxq/conf/app.conf") << "downloadPath=out/pdf\n"
                                        " spaced = kept \n"
                                        "no setting here\n"
                                        "url=a=b\n"
                                        "downloadPath=out/later\r\n"
                                        "last=no line end";
  toolkit::M conf = helper::ReadConfig();
  // The later of two equal names wins, and the carriage return before the line end is dropped.
  EXPECT_EQ(conf.GetString("downloadPath"), "out/later");
  // Spaces around the name and the value are kept, so the setting is found only under the name
  // with its spaces.
  EXPECT_EQ(conf.GetString(" spaced "), " kept ");
  // A line splits at its first equals sign; the rest of them belong to the value.
  EXPECT_EQ(conf.GetString("url"), "a=b");
  EXPECT_EQ(conf.GetString("last"), "no line end");
  EXPECT_FALSE(conf.Has("no setting here"));
  // Six lines give four entries: the line without an equals sign is skipped and the repeated
  // downloadPath counts once.
  EXPECT_EQ(conf.Len(), 4u);
}

TEST(WebcbHelper, UploadCapSetting) {
  struct Case {
    const char* text;
    int64_t bytes;
  };
  // Zero, negative numbers and text with a unit fall back to the default. "12MB" is refused whole
  // and not read as 12 bytes.
  const Case cases[] = {{"", helper::kDefaultUploadMaxBytes},
                        {"1048576", 1048576},
                        {"0", helper::kDefaultUploadMaxBytes},
                        {"-5", helper::kDefaultUploadMaxBytes},
                        {"12MB", helper::kDefaultUploadMaxBytes}};
  for (const Case& c : cases) {
    toolkit::M conf;
    // The empty text stands for a map without the setting at all, not for a setting with an empty
    // value.
    if (*c.text) conf.Set("uploadMaxBytes", std::string(c.text));
    testing::internal::CaptureStdout();
    EXPECT_EQ(helper::ReadUploadMaxBytes(conf), c.bytes) << c.text;
    // Flushed inside the capture so that anything logged about a refused value is discarded here
    // and doesn't reach the output of the next case.
    webcb::helper::Log()->Flush();
    testing::internal::GetCapturedStdout();
  }
  EXPECT_EQ(helper::kDefaultUploadMaxBytes, 32 * 1024 * 1024);
}

}  // namespace
