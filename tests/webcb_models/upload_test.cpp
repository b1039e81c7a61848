// Uploads as web-cb stores them: the shared replacing store under web-cb's per-file cap, over multipart
// bodies parsed by the framework.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/web-cb/helper/helper.h"
#include "wefta/http.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace {

// A request whose multipart body holds one file in the form field "file".
class FormUpload {
 public:
  // Feeds the body to the real parser in one piece, then hands the finished form to the request.
  // EXPECT is used because a constructor cannot hold gtest's fatal assertions.
  FormUpload(const std::string& clientName, const std::string& content) {
    const std::string boundary = "WebcbBoundary7";
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                       clientName + "\"\r\nContent-Type: application/pdf\r\n\r\n" + content + "\r\n--" + boundary +
                       "--\r\n";
    wefta::MultipartLimits limits;
    // 1 MiB, well above the largest content used here, which is 256 KiB.
    limits.memoryLimit = 1 << 20;
    wefta::MultipartParser parser(boundary, limits);
    EXPECT_FALSE(parser.Feed(body));
    EXPECT_FALSE(parser.Finish());
    request_.Method = "POST";
    request_.Headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
    request_.Multipart = parser.Form();
  }
  wefta::WebContext& Context() { return context_; }

 private:
  // The context points at this member, so request_ is declared first: it is built before context_
  // and destroyed after it. The constructor body fills it once the context exists, which works
  // through the pointer.
  wefta::HttpRequest request_;
  wefta::WebContext context_{wefta::ResponseConfig{}, nullptr, &request_, nullptr};
};

class WebcbUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    oldMask_ = ::umask(022);
    char tmpl[] = "/tmp/pxq-webcb-upload-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The cap is shared by the whole process, so it is set here as well as in TearDown and no test
    // depends on what ran before it.
    webcb::helper::SetUploadMaxBytes(webcb::helper::kDefaultUploadMaxBytes);
  }
  void TearDown() override {
    ::umask(oldMask_);
    std::filesystem::remove_all(dir_);
    webcb::helper::SetUploadMaxBytes(webcb::helper::kDefaultUploadMaxBytes);
  }
  // Lists whatever is in the folder, so a leftover temporary file fails a test too. Sorted,
  // because a directory is read in no fixed order.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A missing file reads as an empty string, the same as an empty file.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  mode_t oldMask_ = 0;
};

TEST_F(WebcbUpload, StoredNames) {
  struct Case {
    std::string sent;
    // A count above zero is put before the name, as in "3 - a.pdf"; zero and negative counts leave
    // the name bare.
    int64_t count;
    std::string stored;
  };
  const Case cases[] = {
      {"a.pdf", 3, "3 - a.pdf"},
      {"a.pdf", 0, "a.pdf"},
      {"a.pdf", -2, "a.pdf"},
      {"C:\\\\docs\\\\b.pdf", 0, "b.pdf"},
      {"dir/c.pdf", 0, "c.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    FormUpload req(c.sent, "pdf bytes");
    auto [err, name] = webcb::helper::UploadHandler(req.Context(), "file", dir_, c.count);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(name, c.stored);
    EXPECT_EQ(Read(c.stored), "pdf bytes");
    struct stat st {};
    ASSERT_EQ(::stat((dir_ + "/" + c.stored).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

TEST_F(WebcbUpload, SameNameReplacedWhole) {
  // The first file is much longer than the second on purpose: overwriting in place without cutting
  // would leave 4995 bytes of the old one behind "short".
  FormUpload longer("m.csv", std::string(5000, 'L'));
  ASSERT_FALSE(webcb::helper::UploadHandler(longer.Context(), "file", dir_, 0).first);
  FormUpload shorter("m.csv", "short");
  auto [err, name] = webcb::helper::UploadHandler(shorter.Context(), "file", dir_, 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(Read("m.csv"), "short");
  EXPECT_EQ(Entries(), std::vector<std::string>{"m.csv"});
}

TEST_F(WebcbUpload, RefusedNamesStoreNothing) {
  // The last literal is split after \x01 because a hex escape takes in every hex digit that
  // follows: unsplit, the "b" would join it and make a single character 0x1b.
  for (const std::string& sent : {std::string(".."), std::string(""), std::string("dir/"),
                                  std::string("a\x01" "b.pdf")}) {
    SCOPED_TRACE(sent);
    FormUpload req(sent, "x");
    auto [err, name] = webcb::helper::UploadHandler(req.Context(), "file", dir_, 0);
    EXPECT_TRUE(err);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(Entries().empty());
  }
  // A NUL in the sent name.
  FormUpload nul(std::string("a\0b.pdf", 7), "x");
  // The name was built with its length, 7, since a string made from the bare literal would end at
  // the NUL and send just "a".
  auto [err, name] = webcb::helper::UploadHandler(nul.Context(), "file", dir_, 0);
  EXPECT_TRUE(err);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(Entries().empty());
}

TEST_F(WebcbUpload, FileAboveTheCapIsRefused) {
  webcb::helper::SetUploadMaxBytes(10);
  // Exactly 10 bytes pass and 11 are refused, so the cap itself is still allowed.
  FormUpload fits("ok.pdf", std::string(10, 'a'));
  ASSERT_FALSE(webcb::helper::UploadHandler(fits.Context(), "file", dir_, 0).first);
  FormUpload big("big.pdf", std::string(11, 'a'));
  auto [err, name] = webcb::helper::UploadHandler(big.Context(), "file", dir_, 0);
  ASSERT_TRUE(err);
  EXPECT_EQ(name, "");
  EXPECT_NE(err.Text().find("10 bytes"), std::string::npos) << err.Text();
  EXPECT_EQ(err.Text().find(dir_), std::string::npos) << err.Text();
  EXPECT_EQ(Entries(), std::vector<std::string>{"ok.pdf"});
}

TEST_F(WebcbUpload, WriteFailureIsAnsweredAndTheOldFileKept) {
  {
    // The stream is a temporary, closed at the end of the statement, so "old" is in the file
    // before the upload starts.
    std::ofstream(dir_ + "/r.pdf") << "old";
  }
  // Built and parsed before the limit is lowered, so the limit affects just the store's own
  // writing.
  FormUpload req("r.pdf", std::string(256 << 10, 'n'));
  // The file-size limit of the process makes the write fail part way (EFBIG instead of the signal).
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Lowers the soft limit and leaves the hard one, because a process without privileges may raise
  // the soft limit again but not the hard one. At 64 KiB, the 256 KiB upload fails after a quarter
  // of its bytes.
  small.rlim_cur = 64 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto [err, name] = webcb::helper::UploadHandler(req.Context(), "file", dir_, 0);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  // Checked after the limit and the signal handler are back in place, so a failing assertion
  // cannot leave the lowered limit to later tests.
  ASSERT_TRUE(err);
  EXPECT_EQ(name, "");
  EXPECT_EQ(err.Text().find(dir_), std::string::npos) << err.Text();
  EXPECT_EQ(Read("r.pdf"), "old");
  // The single entry shows that the partly written data was removed and did not stay beside the
  // old file.
  EXPECT_EQ(Entries(), std::vector<std::string>{"r.pdf"});
}

}  // namespace
