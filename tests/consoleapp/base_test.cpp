// The loader's file copy and error filter over real files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "consoleapp/loader_base.h"
#include "consoleapp/loader_fixture.h"
#include "http_client/http_client.h"

namespace consoleapp_test {
namespace {

using consoleapp::CopyFile;

class CopyFileTest : public LoaderTest {};

// Where the destination does not exist yet, the copy is a hard link: both names show one inode
// with a link count of 2. Removing the source then drops only a name, and the contents stay
// readable through the other.
TEST_F(CopyFileTest, InOneFileSystemTwoNamesForOneFile) {
  WriteFile("source", "a.csv", "one\n");
  const std::string src = Folder("source") + "a.csv", dst = Folder("processing") + "b.csv";
  ASSERT_FALSE(CopyFile(src, dst));
  struct stat s {}, d {};
  ASSERT_EQ(::stat(src.c_str(), &s), 0);
  ASSERT_EQ(::stat(dst.c_str(), &d), 0);
  EXPECT_EQ(s.st_ino, d.st_ino);
  EXPECT_EQ(d.st_nlink, 2u);
  std::filesystem::remove(src);
  EXPECT_EQ(ReadFile(dst), "one\n");
}

TEST_F(CopyFileTest, OntoAnExistingFileReplacesItsContentsAndOntoItselfDoesNothing) {
  WriteFile("source", "a.csv", "new content\n");
  // Longer than the new content on purpose: a copy that did not shorten the destination would
  // leave the old tail behind.
  WriteFile("done", "old.csv", "an older and longer content\n");
  const std::string src = Folder("source") + "a.csv", dst = Folder("done") + "old.csv";
  ASSERT_FALSE(CopyFile(src, dst));
  EXPECT_EQ(ReadFile(dst), "new content\n");
  // Still two files: the contents were copied, no link replaced the destination.
  struct stat s {}, d {};
  ASSERT_EQ(::stat(src.c_str(), &s), 0);
  ASSERT_EQ(::stat(dst.c_str(), &d), 0);
  EXPECT_NE(s.st_ino, d.st_ino);
  EXPECT_EQ(ReadFile(src), "new content\n");

  EXPECT_FALSE(CopyFile(src, src));
  EXPECT_EQ(ReadFile(src), "new content\n");
  // A second name of the same file counts as the file itself.
  const std::string linked = Folder("failed") + "l.csv";
  ASSERT_FALSE(CopyFile(src, linked));
  // Both names lead to one inode here, so opening the destination with truncation would empty the
  // source before it was read. Comparing the paths alone would not notice this.
  EXPECT_FALSE(CopyFile(linked, src));
  EXPECT_EQ(ReadFile(src), "new content\n");
}

TEST_F(CopyFileTest, NonRegularFilesAndMissingSourcesFail) {
  std::filesystem::create_directories(Folder("source") + "sub.csv");
  WriteFile("source", "a.csv", "x\n");
  auto err = CopyFile(Folder("source") + "sub.csv", Folder("done") + "x.csv");
  ASSERT_TRUE(err);
  // A search with rfind from position 0 finds the text only at the very start, so this is a prefix
  // check. The "d" after the quote begins the mode text of a folder.
  EXPECT_EQ(err.Text().rfind("CopyFile: non-regular source file sub.csv (\"d", 0), 0u) << err.Text();
  EXPECT_FALSE(std::filesystem::exists(Folder("done") + "x.csv"));

  auto derr = CopyFile(Folder("source") + "a.csv", Folder("source") + "sub.csv");
  ASSERT_TRUE(derr);
  EXPECT_EQ(derr.Text().rfind("CopyFile: non-regular destination file sub.csv", 0), 0u) << derr.Text();

  auto merr = CopyFile(Folder("source") + "missing.csv", Folder("done") + "y.csv");
  EXPECT_TRUE(merr);
  EXPECT_FALSE(std::filesystem::exists(Folder("done") + "y.csv"));
  // A missing destination folder is a failure, not a file left somewhere else.
  EXPECT_TRUE(CopyFile(Folder("source") + "a.csv", folder_ + "/nowhere/a.csv"));
}

// The end-of-data texts are matched as a part of the message, so "record not found" and a text
// with "(cursor)" after it are both held back. "Not found" differs by its capital and is printed.
TEST(ErrorHandling, PrintsAllButTheEndOfDataTextsWhoseMatchIsCaseSensitive) {
  struct Case {
    const char* text;
    bool printed;
  };
  const Case cases[] = {{"Not found", true},
                        {"record not found", false},
                        {"No more data to fetched! (cursor)", false},
                        {"no more data to fetched!", true},
                        {"disk full", true}};
  for (const Case& c : cases) {
    // A fresh capture for each row keeps one row's output out of the next row's comparison.
    http_test_client::Capture out(1);
    consoleapp::ErrorHandling(toolkit::Error(c.text), false);
    EXPECT_EQ(out.Stop(), c.printed ? std::string(c.text) + "\n" : "") << c.text;
  }
  http_test_client::Capture out(1);
  consoleapp::ErrorHandling(toolkit::Error(), false);
  EXPECT_EQ(out.Stop(), "");
  // With the second argument true, an error that would be printed is thrown as std::runtime_error,
  // while an end-of-data text still passes quietly.
  EXPECT_THROW(consoleapp::ErrorHandling(toolkit::Error("disk full"), true), std::runtime_error);
  EXPECT_NO_THROW(consoleapp::ErrorHandling(toolkit::Error("not found"), true));
}

}  // namespace
}  // namespace consoleapp_test
