/*
 * Checks the helpers that write to disk: those that make folders and the one that turns base64
 * text into a file. Each test works in a temporary folder of its own and looks at what is really
 * there with stat and ReadFile. Base64To answers either with the download path as text or with an
 * error value, and the tests check the file left behind in both cases.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "apps/duv-ev/helper/base64_file.h"
#include "apps/duv-ev/helper/folders.h"
#include "duvev_helper/temp_folder.h"
#include "toolkit/error.h"
#include "toolkit/format.h"
#include "toolkit/json.h"

namespace duvev::helper {
namespace {

using testing::ReadFile;
using testing::TempFolder;

// The value for a missing path lies outside the 0777 mask, so it can never equal a real permission
// value.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 01000;  // no such path
  return st.st_mode & 0777;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Files : public ::testing::Test {
 protected:
  // The umask belongs to the whole process, so it is fixed here and put back afterwards. 022
  // removes nothing from 0750 or 0640, while a folder asked for with 0777 would show as 0755.
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  TempFolder dir_;
  mode_t oldMask_ = 0;
};

TEST_F(Files, PrepareDirectoryMakesParents) {
  std::string path = dir_.File("a/b/c");
  EXPECT_EQ(PrepareDirectory(path), path);
  EXPECT_TRUE(IsFolder(path));
  for (std::string p : {dir_.File("a"), dir_.File("a/b"), path}) EXPECT_EQ(ModeOf(p), 0750u) << p;
  // Existing folders and a trailing separator are fine; a file in the way is left alone.
  EXPECT_EQ(PrepareDirectory(path + "/"), path + "/");
  std::string file = dir_.Write("plain", "x");
  // The path comes back unchanged even when the folder could not be made, so the return value is
  // no sign of success.
  EXPECT_EQ(PrepareDirectory(file + "/sub"), file + "/sub");
  EXPECT_EQ(ReadFile(file), "x");
  EXPECT_FALSE(IsFolder(file + "/sub"));
}

TEST_F(Files, CheckFolderMakesOneFolder) {
  CheckFolder(dir_.File("one"));
  EXPECT_TRUE(IsFolder(dir_.File("one")));
  EXPECT_EQ(ModeOf(dir_.File("one")), 0750u);
  CheckFolder(dir_.File("one"));  // already there
  CheckFolder(dir_.File("x/y"));  // no parents made; nothing reported
  EXPECT_FALSE(IsFolder(dir_.File("x")));
}

TEST_F(Files, Base64ToWritesDecodedData) {
  const std::string pdf = "%PDF-1.4 minimal";
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  struct Case {
    std::string data, type, content;
  } cases[] = {
      {"data:application/pdf;base64," + toolkit::Base64Encode(pdf), "pdf", pdf},
      {toolkit::Base64Encode(pdf), "pdf", pdf},  // no prefix: the data as a whole
      {"data:image/png;base64," + toolkit::Base64Encode(png), "png", png},
      {"data:image/png;base64,aGVs\r\nbG8=\n", "png", "hello"},
      {"data:image/png;base64," + toolkit::Base64Encode(png), "jpg", ""},  // other types write nothing
      {"", "pdf", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A fresh file name for each case, so no case can read what another one wrote.
    std::string dest = dir_.File("out" + std::to_string(i++));
    toolkit::Value r = Base64To(c.data, dest, "/download/x", c.type);
    ASSERT_TRUE(r.IsString()) << c.type << " " << r.TypeName();
    EXPECT_EQ(r.Str(), "/download/x");
    EXPECT_EQ(ReadFile(dest), c.content) << c.data;
    // The jpg case and the empty data leave no content to look at; the mode shows that their files
    // were created all the same.
    EXPECT_EQ(ModeOf(dest), 0640u);
  }
}

TEST_F(Files, Base64ToFailures) {
  // All cases write to this one file. Its first content is longer than any result, so a file that
  // was not cut to zero length first would show the old tail.
  std::string dest = dir_.Write("out.pdf", "older and longer content");
  struct Case {
    std::string data, written;
  } cases[] = {
      {"aGVs*GVs", "hel"},   // what decoded before the bad quantum stays in the file
      {"aGVsbG8", "hel"},    // a cut last quantum
      {"aGVsbG8=aGVs", "hello"},  // data after the padding
      {"a===", ""},
  };
  for (const Case& c : cases) {
    toolkit::Value r = Base64To(c.data, dest, "/download/x", "pdf");
    ASSERT_EQ(r.GetSpecial(), toolkit::Special::Error) << c.data;
    // rfind with position 0 tests for a prefix; the byte number that follows is left open.
    EXPECT_EQ(toolkit::FormatValue(r).rfind("Copy File Error: illegal base64 data at input byte ", 0), 0u)
        << toolkit::FormatValue(r);
    EXPECT_EQ(ReadFile(dest), c.written) << c.data;
  }

  // Missing parent folders are not made. This failure has a text of its own, which names the type.
  toolkit::Value r = Base64To("aGVs", dir_.File("no/such/folder.png"), "/download/x", "png");
  ASSERT_EQ(r.GetSpecial(), toolkit::Special::Error);
  EXPECT_EQ(toolkit::FormatValue(r).rfind("Creating File png Error: ", 0), 0u) << toolkit::FormatValue(r);
}

}  // namespace
}  // namespace duvev::helper
