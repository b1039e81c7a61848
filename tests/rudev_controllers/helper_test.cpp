// rud-ev's helper package: uploads through real multipart requests on the fixture (names cut to their
// last element, replacement whole, numbering, refused names, the upload cap, a copy failing half-way,
// modes), the emptying of a folder (links removed, never followed), the MD5 digest, base64 files, cell
// names and folder creation.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/error.h"
#include "toolkit/format.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;

// Opens in binary, so bytes compare exactly. A file that can't be opened reads as "", so a match
// with non-empty text also proves that the file exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sorted, because directory iteration has no set order and the tests compare whole lists. The
// error code overload makes a missing folder list as empty instead of throwing, so a test that
// needs the folder itself to remain must check that separately.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Permission bits only, without the file type. lstat reports a link itself rather than its target,
// and a path that can't be read gives 0, which matches none of the modes expected here.
unsigned ModeOf(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

class Helper : public ServerTest {
 protected:
  // A fresh folder of the case below the server's working folder.
  static std::string CaseFolder(const std::string& name) {
    const fs::path dir = fs::path(Folder()) / "helper" / name;
    // Cleared first, since the tests compare the full listing and a file left by an earlier use of
    // the same name would break them.
    fs::remove_all(dir);
    rudev::helper::PrepareDirectory(dir.string());
    return dir.string();
  }
  // Sends one file under the form field `field`, while the query always asks the probe for "file";
  // any other `field` therefore stands for a missing upload. `folder` and `extra` go into the
  // address unescaped, and `extra` must begin with "&". A refused upload is still expected to
  // answer 200, with the reason under "err".
  static M Upload(Browser& b, const std::string& folder, const std::string& sentName, const std::string& content,
                  const std::string& field = "file", const std::string& route = "upload",
                  const std::string& extra = "") {
    http_test_client::Form form;
    form.files.push_back({field, sentName, content});
    Answer a = PostMultipart(b, "/rud-ev/auditprobe/" + route + "?field=file&folder=" + folder + extra, form);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

TEST_F(Helper, UploadTable) {
  Browser b = Login("ann");
  struct Case {
    const char* name;
    const char* sent;
    const char* field;
    const char* stored;  // "" when refused
  };
  // The last row is cut before it is judged: "dir/.." becomes "..", which is refused just as when
  // sent bare.
  const Case cases[] = {
      {"missing field", "a.xlsx", "other", ""},
      {"slash path", "dir/a.xlsx", "file", "a.xlsx"},
      {"backslash path", "C:\\Users\\x\\a.xlsx", "file", "a.xlsx"},
      {"dot dot", "..", "file", ""},
      {"dot", ".", "file", ""},
      {"dot dot after a path", "dir/..", "file", ""},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A folder for each row, so that a refused row's empty listing can't be upset by a file stored
    // for an earlier one.
    const std::string folder = CaseFolder("table" + std::to_string(i++));
    // The handler runs in this process, so its console lines can be captured here. The capture
    // ends before the checks below, which keeps their failure messages out of the captured text.
    Capture out(1);
    M got = Upload(b, folder, c.sent, "content", c.field);
    const std::string printed = out.Stop();
    if (*c.stored) {
      EXPECT_EQ(got.GetString("err"), "") << c.name;
      EXPECT_EQ(got.GetString("name"), c.stored) << c.name;
      EXPECT_EQ(Entries(folder), std::vector<std::string>{c.stored}) << c.name;
      EXPECT_EQ(ReadFile(fs::path(folder) / c.stored), "content") << c.name;
      EXPECT_EQ(ModeOf(fs::path(folder) / c.stored), 0640u) << c.name;
      // The first line prints the name as sent, path included; the success line prints the path
      // after the cut.
      EXPECT_NE(printed.find(std::string("UPLOADING ") + c.sent + " to " + folder), std::string::npos) << printed;
      EXPECT_NE(printed.find("UPLOAD SUCCESS : " + folder + "/" + c.stored), std::string::npos) << printed;
    } else {
      EXPECT_NE(got.GetString("err"), "") << c.name;
      EXPECT_EQ(got.GetString("name"), "") << c.name;
      EXPECT_TRUE(Entries(folder).empty()) << c.name;
      EXPECT_EQ(printed.find("UPLOAD SUCCESS"), std::string::npos) << c.name;
    }
  }
}

TEST_F(Helper, ASecondUploadOfANameReplacesTheFirstWhole) {
  Browser b = Login("ann");
  const std::string folder = CaseFolder("twice");
  EXPECT_EQ(Upload(b, folder, "a.xlsx", "the first, longer content").GetString("err"), "");
  // The second content is shorter on purpose: written over the first without truncation, the file
  // would read "secondrst, longer content".
  EXPECT_EQ(Upload(b, folder, "a.xlsx", "second").GetString("err"), "");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"a.xlsx"});
  EXPECT_EQ(ReadFile(fs::path(folder) / "a.xlsx"), "second");
}

TEST_F(Helper, InitiativeUploadsAreNumbered) {
  Browser b = Login("ann");
  const std::string folder = CaseFolder("numbered");
  // Number 0 adds no prefix. All three uploads send the same name into one folder and differ only
  // by number.
  for (const auto& [number, stored] : std::vector<std::pair<int, std::string>>{
           {0, "plan.pdf"}, {12, "12 - plan.pdf"}, {7, "7 - plan.pdf"}}) {
    Capture out(1);
    M got = Upload(b, folder, "docs/plan.pdf", "pdf", "file", "initiativeupload", "&number=" + std::to_string(number));
    const std::string printed = out.Stop();
    EXPECT_EQ(got.GetString("err"), "");
    EXPECT_EQ(got.GetString("name"), stored);
    EXPECT_TRUE(fs::exists(fs::path(folder) / stored)) << stored;
    EXPECT_EQ(printed.find("UPLOADING"), std::string::npos) << printed;
  }
}

TEST_F(Helper, AFileAboveTheCapIsRefusedWithNothingWritten) {
  Browser b = Login("ann");
  const std::string folder = CaseFolder("cap");
  EXPECT_EQ(rudev::helper::UploadMaxBytes(), 33554432);  // the fixture's configuration
  // The cap is process-wide, so it is put back before the checks, and nothing in between may leave
  // the test early.
  rudev::helper::SetUploadMaxBytes(10);
  // One byte over is refused and exactly 10 bytes pass: the limit itself is allowed.
  M over = Upload(b, folder, "big.xlsx", std::string(11, 'x'));
  M at = Upload(b, folder, "small.xlsx", std::string(10, 'x'));
  rudev::helper::SetUploadMaxBytes(33554432);
  EXPECT_NE(over.GetString("err").find("larger than the limit of 10 bytes"), std::string::npos) << over.GetString("err");
  EXPECT_EQ(at.GetString("err"), "");
  EXPECT_EQ(Entries(folder), std::vector<std::string>{"small.xlsx"});
}

TEST_F(Helper, ACopyFailingHalfWayLeavesNoFileAndAnswersAFailure) {
  Browser b = Login("ann");
  const std::string folder = CaseFolder("halfway");
  // Files of this process may not grow beyond 64 KiB while the upload (200 KiB, held in memory by the
  // form) is written: the write fails part way.
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit return an
  // error that the upload can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit drops. The hard one stays, so the process may raise the soft limit again
  // without privileges.
  small.rlim_cur = 64 << 10;
  http_test_client::Form form;
  form.files.push_back({"file", "big.xlsx", std::string(200 << 10, 'y')});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Answer a = PostMultipart(b, "/rud-ev/auditprobe/upload?field=file&folder=" + folder, form);
  ::setrlimit(RLIMIT_FSIZE, &before);
  // Limit and handler are both restored before the first ASSERT, which would return from the test
  // and leave later tests unable to write files above 64 KiB.
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.json.AsM().GetString("err"), "");
  EXPECT_EQ(a.json.AsM().GetString("name"), "");
  EXPECT_TRUE(Entries(folder).empty());
}

TEST_F(Helper, RemoveContentsEmptiesTheFolderAndFollowsNoLink) {
  const fs::path dir = CaseFolder("remove");
  const fs::path other = CaseFolder("remove-target");
  std::ofstream(other / "keep.txt") << "keep";
  std::ofstream(dir / "a.txt") << "a";
  fs::create_directories(dir / "sub/deeper");
  std::ofstream(dir / "sub/deeper/b.txt") << "b";
  // The link points to a folder outside the emptied one. A removal that walked through it would
  // delete keep.txt, which is read back below.
  fs::create_directory_symlink(other, dir / "link");
  Capture out(1);
  toolkit::Error err = rudev::helper::RemoveContents(dir.string());
  const std::string printed = out.Stop();
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(fs::is_directory(dir));
  EXPECT_TRUE(Entries(dir).empty());
  EXPECT_EQ(ReadFile(other / "keep.txt"), "keep");
  EXPECT_NE(printed.find("REMOVING ITEM : " + (dir / "a.txt").string()), std::string::npos) << printed;
  EXPECT_NE(printed.find("REMOVING ITEM : " + (dir / "link").string()), std::string::npos) << printed;

  // A missing folder is reported as an error, not taken as already empty.
  EXPECT_TRUE(rudev::helper::RemoveContents((dir / "missing").string()));
}

TEST_F(Helper, Md5Base64AndCells) {
  EXPECT_EQ(rudev::helper::GetMD5Hash(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(rudev::helper::GetMD5Hash("abc"), "900150983cd24fb0d6963f7d28e17f72");

  const fs::path dir = CaseFolder("base64");
  // "%PDF" in base64, and a PNG address given as a PDF.
  toolkit::Value good = rudev::helper::Base64To("data:application/pdf;base64,JVBERg==", (dir / "a.pdf").string(),
                                                "download/a.pdf", "pdf");
  ASSERT_TRUE(good.IsString());
  // Success returns the third argument, the address for the client, and not the disk path written
  // to.
  EXPECT_EQ(good.Str(), "download/a.pdf");
  EXPECT_EQ(ReadFile(dir / "a.pdf"), "%PDF");
  EXPECT_EQ(ModeOf(dir / "a.pdf"), 0640u);
  toolkit::Value wrong = rudev::helper::Base64To("data:image/png;base64,iVBORw0KGgo=", (dir / "b.pdf").string(),
                                                 "download/b.pdf", "pdf");
  ASSERT_EQ(wrong.GetSpecial(), toolkit::Special::Error);
  // rfind with position 0 matches only at the start, so this tests the prefix and leaves the rest
  // of the message free.
  EXPECT_EQ(toolkit::FormatValue(wrong).rfind("Copy File Error: ", 0), 0u) << toolkit::FormatValue(wrong);
  toolkit::Value other = rudev::helper::Base64To("data:image/png;base64,iVBORw0KGgo=", (dir / "c.gif").string(),
                                                 "download/c.gif", "gif");
  ASSERT_TRUE(other.IsString());
  EXPECT_TRUE(fs::exists(dir / "c.gif"));
  EXPECT_EQ(fs::file_size(dir / "c.gif"), 0u);

  // Columns count from 0 and rows are printed as given. There are 26 one-letter and 676 two-letter
  // names, 702 in all, so column 701 is ZZ and 702 starts the three-letter names at AAA. A
  // negative column gives no letters, just the row.
  const std::vector<std::pair<std::pair<int, int>, std::string>> cells{
      {{0, 1}, "A1"}, {{25, 3}, "Z3"}, {{26, 1}, "AA1"}, {{27, 10}, "AB10"},
      {{701, 2}, "ZZ2"}, {{702, 5}, "AAA5"}, {{-3, 4}, "4"}};
  for (const auto& [at, cell] : cells) EXPECT_EQ(rudev::helper::ExcelCell(at.first, at.second), cell);
}

TEST_F(Helper, CheckFolderMakesOneLevelAndPrepareDirectoryEvery) {
  const fs::path dir = CaseFolder("folders");
  // The parent is missing, so nothing is made, not even the parent.
  rudev::helper::CheckFolder((dir / "missing/child").string());
  EXPECT_FALSE(fs::exists(dir / "missing"));
  rudev::helper::CheckFolder((dir / "one").string());
  EXPECT_TRUE(fs::is_directory(dir / "one"));
  EXPECT_EQ(ModeOf(dir / "one"), 0750u);
  EXPECT_EQ(rudev::helper::PrepareDirectory((dir / "missing/child").string()), (dir / "missing/child").string());
  EXPECT_TRUE(fs::is_directory(dir / "missing/child"));
  // The parent made on the way gets the same mode as the folder asked for.
  EXPECT_EQ(ModeOf(dir / "missing"), 0750u);
  EXPECT_EQ(ModeOf(dir / "missing/child"), 0750u);
}

}  // namespace
}  // namespace rudev_controllers_test
