/*
 * Pins how configuration text becomes settings and which source a setting is taken from. The
 * parser tests write a small file into a temporary folder, pass its path to ReadConfigFile and
 * look keys up in the map it returns. The ReadConfig tests run as exit tests and are judged by the
 * child's exit code and error output. The secret lookup changes the process environment step by
 * step, so the order of its lines matters.
 */
#include "apps/duv-ev/helper/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "duvev_helper/temp_folder.h"

namespace duvev::helper {
namespace {

using testing::TempFolder;

TEST(ConfigFile, KeysAndValues) {
  TempFolder dir;
  // A line is split at its first "=", so "a=b=c" sets a to "b=c". Spaces are kept, a carriage
  // return before the line feed is dropped, and the last line counts without a line end.
  std::string path = dir.Write("app.conf",
                               "a=b=c\n"
                               "flag\n"
                               " spaced key = spaced value \n"
                               "\n"
                               "empty=\n"
                               "=novalue\n"
                               "dup=1\r\n"
                               "dup=2\r\n"
                               "host=localhost:27017");
  auto [m, err] = ReadConfigFile(path);
  ASSERT_FALSE(err) << err.Text();
  struct Case {
    std::string key, value;
  } cases[] = {
      {"a", "b=c"},
      {"flag", "flag"},
      {" spaced key ", " spaced value "},
      {"empty", ""},
      {"dup", "2"},
      {"host", "localhost:27017"},
  };
  for (const Case& c : cases) {
    const toolkit::Value* v = m.Find(c.key);
    ASSERT_NE(v, nullptr) << c.key;
    EXPECT_TRUE(v->IsString()) << c.key;
    EXPECT_EQ(v->Str(), c.value) << c.key;
  }
  // The empty line sets the empty key; "=novalue" sets it again afterwards.
  ASSERT_NE(m.Find(""), nullptr);
  EXPECT_EQ(m.Find("")->Str(), "novalue");
  // Keys are not trimmed, so the setting is found only with its surrounding spaces.
  EXPECT_EQ(m.Find("spaced key"), nullptr);
  // Nine lines give seven keys, because the empty key and dup are each set twice and the later
  // value replaces the earlier.
  EXPECT_EQ(m.Len(), 7u);
}

TEST(ConfigFile, EmptyLineSetsEmptyKey) {
  TempFolder dir;
  auto [m, err] = ReadConfigFile(dir.Write("app.conf", "a=1\n\nb=2\n"));
  ASSERT_FALSE(err);
  ASSERT_NE(m.Find(""), nullptr);
  EXPECT_EQ(m.Find("")->Str(), "");
}

TEST(ConfigFile, LongLineArrivesAsTwoSettings) {
  TempFolder dir;
  std::string line = "k=" + std::string(4998, 'v');  // 5,000 bytes
  auto [m, err] = ReadConfigFile(dir.Write("app.conf", line + "\n"));
  ASSERT_FALSE(err);
  // The first piece is 4,096 bytes: 2 for "k=" and 4,094 of the value. That leaves 4,998 - 4,094 =
  // 904 bytes for the second piece.
  EXPECT_EQ(m.GetString("k"), std::string(4094, 'v'));
  // The second piece has no "=": it is its own key and value.
  std::string rest(904, 'v');
  ASSERT_NE(m.Find(rest), nullptr);
  EXPECT_EQ(m.Find(rest)->Str(), rest);
}

TEST(ConfigFile, MissingFileIsAnError) {
  TempFolder dir;
  auto [m, err] = ReadConfigFile(dir.File("none.conf"));
  EXPECT_TRUE(err);
  EXPECT_NE(err.Text().find("none.conf"), std::string::npos);
  EXPECT_EQ(m.Len(), 0u);
}

// ReadConfig keeps process-wide state, so each check runs in a process of its own (which re-runs the
// test from its start); the child removes its own files before it exits.
TEST(ReadConfigTest, FirstPathFixesTheFileForTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit does not run the destructors of local objects, so the folder lives in an inner block
  // that closes first, and the result is kept outside it. Exit code 3 marks a wrong result.
  EXPECT_EXIT(
      {
        bool ok;
        {
          TempFolder dir;
          std::string first = dir.Write("first.conf", "host=one\n");
          std::string second = dir.Write("second.conf", "host=two\n");
          toolkit::M a = ReadConfig(first, "ignored");
          toolkit::M b = ReadConfig(second);
          toolkit::M c = ReadConfig();
          ok = a.GetString("host") == "one" && b == a && c == a;
        }
        std::exit(ok ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ReadConfigTest, MissingFileEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = "/nonexistent-duvev-helper-folder/apps/duv-ev/conf/app.conf";
  // The pattern is matched against the child's error output; the brackets around the path are
  // escaped to be taken literally.
  EXPECT_EXIT(ReadConfig(path), ::testing::ExitedWithCode(1),
              "[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+ File config \\(" + path + "\\) does not exists");
}

TEST(ReadConfigTest, DefaultPathIsBelowTheWorkingFolder) {
  char buf[4096];
  ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
  EXPECT_EQ(GetConfigPath(), std::string(buf) + "/apps/config/app.conf");
}

TEST(ConfigSecretTest, EnvironmentBeforeFile) {
  toolkit::M config{{"password", "from-file"}, {"defaultUserPassword", "p1"}};
  // The name is the prefix plus the key in upper case, with no separator put between the words of
  // the key.
  EXPECT_EQ(SecretEnvironmentName("defaultUserPassword"), "PXQ_DUVEV_DEFAULTUSERPASSWORD");
  ::unsetenv("PXQ_DUVEV_PASSWORD");
  EXPECT_EQ(ConfigSecret(config, "password"), "from-file");
  ::setenv("PXQ_DUVEV_PASSWORD", "from-env", 1);
  EXPECT_EQ(ConfigSecret(config, "password"), "from-env");
  ::setenv("PXQ_DUVEV_PASSWORD", "", 1);
  // A variable that is set but empty still wins over the file: its presence decides, not its
  // content.
  EXPECT_EQ(ConfigSecret(config, "password"), "");
  ::unsetenv("PXQ_DUVEV_PASSWORD");
  // A key found in neither place gives an empty text and no error, so a caller cannot tell it from
  // an empty secret.
  EXPECT_EQ(ConfigSecret(config, "missing"), "");
}

}  // namespace
}  // namespace duvev::helper
