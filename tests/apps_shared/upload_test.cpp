/*
 * Checks how an uploaded file gets from a request or a byte source into a folder: the name it is
 * stored under, its bytes and permissions, and what stays behind after a failure. Contents arrive
 * either through a multipart body that the framework parses or through small hand-written sources
 * that fail, trickle or must not be read. Tests then look at the folder itself, comparing its full
 * listing as well as the returned name and error. Two ways of storing are told apart: one replaces
 * an older file of the same name, the other refuses a taken name so that the caller can try the
 * next count.
 */
#include "apps/shared/upload.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps_shared/temp_folder.h"
#include "wefta/http.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace appshared {
namespace {

using testing::ReadFile;
using testing::TempFolder;

// A request whose multipart body holds one file in the form field "file", parsed by the framework.
class MultipartRequest {
 public:
  // The client's name goes into the header exactly as given, with no escaping, so a case decides
  // itself whether its backslashes arrive single or doubled. Content larger than memoryLimit is
  // moved to a temporary file, in tempDir where one is given.
  MultipartRequest(const std::string& clientName, const std::string& content, int64_t memoryLimit = 1 << 20,
                   const std::string& tempDir = "") {
    const std::string boundary = "XbOuNdArYx";
    std::string body = "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
                       "--" + boundary +
                       "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + clientName +
                       "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + boundary +
                       "--\r\n";
    wefta::MultipartLimits limits;
    limits.memoryLimit = memoryLimit;
    limits.tempDir = tempDir;
    wefta::MultipartParser parser(boundary, limits);
    // The whole body is fed in one piece; Finish must follow before the form is taken, as it
    // reports a body that ended too early.
    EXPECT_FALSE(parser.Feed(body));
    EXPECT_FALSE(parser.Finish());
    request_.Method = "POST";
    request_.Headers.Set("Content-Type", "multipart/form-data; boundary=" + boundary);
    request_.Multipart = parser.Form();
  }
  wefta::WebContext& Context() { return context_; }
  const wefta::FileHeader& File() const { return *request_.Multipart->File.at("file").front(); }

 private:
  wefta::HttpRequest request_;
  // Holds a pointer to request_, so it is declared after it and destroyed before it.
  wefta::WebContext context_{wefta::ResponseConfig{}, nullptr, &request_, nullptr};
};

// A directory is listed in no fixed order, hence the sort. Hidden files are listed too, so a
// leftover temporary file shows up whatever its name.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Keeps only the permission bits. If stat fails, the zeroed struct gives 0, a mode that no test
// expects.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Gives `good` bytes, then fails.
class FailingSource : public UploadSource {
 public:
  explicit FailingSource(size_t good) : good_(good) {}
  std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) override {
    // The error comes on the call after the last good byte: with good_ 10 and a large buffer, the
    // first read gives 10 bytes and the second fails. The source never signals a normal end.
    if (given_ >= good_) return {0, toolkit::Error("connection reset while reading the upload")};
    size_t take = std::min(n, good_ - given_);
    std::fill(buf, buf + take, 'n');
    given_ += take;
    return {take, toolkit::Error()};
  }

 private:
  size_t good_, given_ = 0;
};

// The mask is set to 022 so that the expected modes don't depend on the environment: 0640 stays
// 0640 under it. The mask belongs to the whole process, and TearDown runs even after a failed
// ASSERT, so a test that changes it cannot affect the next one. The test framework builds a new
// fixture for each test, which therefore starts with an empty folder.
class Upload : public ::testing::Test {
 protected:
  void SetUp() override { oldMask_ = ::umask(022); }
  void TearDown() override { ::umask(oldMask_); }
  TempFolder dir_;
  mode_t oldMask_ = 0;
};

TEST_F(Upload, StoredNames) {
  struct Case {
    std::string clientName;
    int existCount;
    std::string stored;
  } cases[] = {
      {"a.xlsx", 2, "2 - a.xlsx"},
      {"a.xlsx", 0, "a.xlsx"},
      {"a.xlsx", -1, "a.xlsx"},
      {"C:\\\\dir\\\\a.xlsx", 0, "a.xlsx"},  // backslashes escaped in the quoted file name
      {"C:\\dir\\raw.xlsx", 0, "raw.xlsx"},    // a raw Windows path, as older browsers send it
      {"../../etc/b.xlsx", 0, "b.xlsx"},
      {"dir/sub\\\\c d.pdf", 12, "12 - c d.pdf"},
  };
  // Seven cases leave five files: a.xlsx is stored three times through the replacing form. Only a
  // count above zero adds a prefix, so 0 and -1 give the same name.
  for (const Case& c : cases) {
    MultipartRequest req(c.clientName, "content of " + c.stored);
    auto [err, name] = UploadHandler(req.Context(), "file", dir_.Path(), c.existCount);
    ASSERT_FALSE(err) << c.clientName << ": " << err.Text();
    EXPECT_EQ(name, c.stored);
    EXPECT_EQ(ReadFile(dir_.File(c.stored)), "content of " + c.stored);
    EXPECT_EQ(ModeOf(dir_.File(c.stored)), 0640u);
  }
  // Nothing but the stored files: no temporary file stays behind.
  EXPECT_EQ(Entries(dir_.Path()), (std::vector<std::string>{"12 - c d.pdf", "2 - a.xlsx", "a.xlsx", "b.xlsx", "raw.xlsx"}));
}

// A source that must not be read: refused names never reach the folder.
class UntouchedSource : public UploadSource {
 public:
  // The failure is recorded without stopping the test, and the empty read without an error then
  // ends the content.
  std::pair<size_t, toolkit::Error> Read(char*, size_t) override {
    ADD_FAILURE() << "content read for a refused name";
    return {0, toolkit::Error()};
  }
};

// The name is what follows the last slash or backslash, and the rules apply to that part: "x/./"
// leaves nothing and "a\.." leaves "..", both refused. The limit of 255 bytes is also counted
// after the cut, so "dir/" plus 255 letters passes. Control bytes, 0x7f included, are refused,
// while the bytes of a UTF-8 letter are kept.
TEST_F(Upload, NameRules) {
  struct Case {
    std::string sent, name;  // an empty name: refused
  } cases[] = {
      {"C:\\dir\\a.xlsx", "a.xlsx"}, {"/abs/b.pdf", "b.pdf"}, {"..x", "..x"}, {"a b.xlsx", "a b.xlsx"},
      {"caf\xc3\xa9.xlsx", "caf\xc3\xa9.xlsx"},
      {"..", ""}, {".", ""}, {"", ""}, {"dir/", ""}, {"a\\..", ""}, {"x/./", ""}, {"bad\nname.xlsx", ""},
      {"tab\tname", ""}, {"del\x7f", ""},
      {std::string(255, 'n'), std::string(255, 'n')}, {"dir/" + std::string(255, 'n'), std::string(255, 'n')},
      {std::string(256, 'n'), ""}, {std::string(5000, 'n') + ".png", ""},
  };
  for (const Case& c : cases) {
    auto [name, err] = UploadFileName(c.sent);
    EXPECT_EQ(name, c.name) << c.sent;
    EXPECT_EQ(bool(err), c.name.empty()) << c.sent;
    if (!c.name.empty()) continue;
    EXPECT_NE(err.Text().find("upload file name"), std::string::npos) << err.Text();
    EXPECT_LT(err.Text().size(), 200u) << "a long name is not echoed whole";
    // The count of 1 matters: "1 - .." would be an ordinary name, so the check has to look at the
    // sent name before the prefix is added. The same error text shows that it does.
    UntouchedSource source;
    auto [serr, stored] = StoreUpload(source, c.sent, dir_.Path(), 1);
    EXPECT_EQ(serr.Text(), err.Text());
    EXPECT_EQ(stored, "");
  }
  // Through a request as well.
  MultipartRequest req("..", "x");
  auto [err, name] = UploadHandler(req.Context(), "file", dir_.Path(), 0);
  EXPECT_TRUE(err);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(Entries(dir_.Path()).empty());
}

TEST_F(Upload, RenameHandler) {
  MultipartRequest req("original.jpeg", "PNGDATA");
  auto [err, name] = UploadAsRenameHandler(req.Context(), "file", "old.png", "logo", "png", dir_.Path(), 3);
  ASSERT_FALSE(err) << err.Text();
  // The returned name leaves out the count that the stored file carries, unlike the name
  // UploadHandler returns. Neither the client's "original.jpeg" nor the old name has a part in it.
  EXPECT_EQ(name, "logo.png");
  EXPECT_EQ(ReadFile(dir_.File("3 - logo.png")), "PNGDATA");
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"3 - logo.png"});

  MultipartRequest plain("x", "second");
  // The new name is cut to its last part too, so no folder "sub" is needed or made.
  auto [err2, name2] = UploadAsRenameHandler(plain.Context(), "file", "", "sub/logo", "png", dir_.Path(), 0);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(name2, "logo.png");
  EXPECT_EQ(ReadFile(dir_.File("logo.png")), "second");

  MultipartRequest dots("x", "y");
  auto [err3, name3] = UploadAsRenameHandler(dots.Context(), "file", "", "..", "", dir_.Path(), 0);
  // ".." + "." is "...", a plain name; a new name ending in a separator is refused.
  EXPECT_FALSE(err3);
  EXPECT_EQ(name3, "...");
  // Joined, the name is "x.png/", with nothing after the separator.
  auto [err4, name4] = UploadAsRenameHandler(dots.Context(), "file", "", "x", "png/", dir_.Path(), 0);
  EXPECT_TRUE(err4);
  EXPECT_EQ(name4, "");
}

TEST_F(Upload, ReplacesAnOlderFileOnlyWhenComplete) {
  dir_.Write("a.xlsx", "older content");
  // Many bytes are read before the failure, so the older file would be damaged if the content were
  // written straight into it.
  FailingSource halfway(100000);
  auto [err, name] = StoreUpload(halfway, "a.xlsx", dir_.Path(), 0);
  EXPECT_TRUE(err);
  EXPECT_NE(err.Text().find("connection reset"), std::string::npos);
  EXPECT_EQ(name, "");
  EXPECT_EQ(ReadFile(dir_.File("a.xlsx")), "older content");
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"a.xlsx"});

  FailingSource fresh(10);
  auto [err2, name2] = StoreUpload(fresh, "new.xlsx", dir_.Path(), 1);
  EXPECT_TRUE(err2);
  EXPECT_EQ(name2, "");
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"a.xlsx"});

  MultipartRequest req("a.xlsx", "newer");
  auto [err3, name3] = UploadHandler(req.Context(), "file", dir_.Path(), 0);
  ASSERT_FALSE(err3) << err3.Text();
  EXPECT_EQ(ReadFile(dir_.File("a.xlsx")), "newer");
}

// The content of a text, handed over in small pieces so that concurrent uploads overlap.
class TextSource : public UploadSource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) override {
    // At most seven bytes a call: the 13 bytes of "newer content" come as 7, then 6, then 0
    // without an error, which marks the end.
    size_t take = std::min({n, text_.size() - offset_, size_t{7}});
    std::copy(text_.data() + offset_, text_.data() + offset_ + take, buf);
    offset_ += take;
    return {take, toolkit::Error()};
  }

 private:
  std::string text_;
  size_t offset_ = 0;
};

TEST_F(Upload, NeverReplacingFormRefusesATakenName) {
  // The length is given because the text holds a zero byte, at which a plain literal would be cut
  // short.
  const std::string older = std::string("older\0bytes\r\n", 13);
  dir_.Write("a.xlsx", older);
  ::chmod(dir_.File("a.xlsx").c_str(), 0600);
  TextSource source("newer content");
  auto [err, name] = StoreUploadExclusive(source, "a.xlsx", dir_.Path(), 0);
  EXPECT_TRUE(IsUploadNameTaken(err)) << err.Text();
  EXPECT_EQ(err.Text().find(dir_.Path()), std::string::npos) << err.Text();
  EXPECT_EQ(name, "");
  EXPECT_EQ(ReadFile(dir_.File("a.xlsx")), older);
  // 0600 differs from the 0640 of a stored upload, so a replaced file would show by its mode even
  // if its bytes were the same.
  EXPECT_EQ(ModeOf(dir_.File("a.xlsx")), 0600u);
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"a.xlsx"});  // no staged file left

  // The caller steps its count and gets a free name.
  TextSource again("newer content");
  // A source cannot be rewound, so each attempt gets a new one.
  auto [err2, name2] = StoreUploadExclusive(again, "a.xlsx", dir_.Path(), 1);
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_EQ(name2, "1 - a.xlsx");
  EXPECT_EQ(ReadFile(dir_.File("1 - a.xlsx")), "newer content");
  EXPECT_EQ(ModeOf(dir_.File("1 - a.xlsx")), 0640u);

  // Other failures are not a taken name.
  EXPECT_FALSE(IsUploadNameTaken(toolkit::Error()));
  TextSource third("x");
  auto [err3, name3] = StoreUploadExclusive(third, "b.xlsx", dir_.File("missing-folder"), 0);
  EXPECT_TRUE(err3);
  EXPECT_FALSE(IsUploadNameTaken(err3));

  MultipartRequest req("a.xlsx", "from the form");
  auto [err4, name4] = UploadHandlerExclusive(req.Context(), "file", dir_.Path(), 0);
  EXPECT_TRUE(IsUploadNameTaken(err4)) << err4.Text();
  // The same request serves a second attempt: a refusal leaves the form's file readable.
  auto [err5, name5] = UploadHandlerExclusive(req.Context(), "file", dir_.Path(), 2);
  ASSERT_FALSE(err5) << err5.Text();
  EXPECT_EQ(ReadFile(dir_.File("2 - a.xlsx")), "from the form");
}

TEST_F(Upload, ConcurrentNeverReplacingUploadsOfOneNameKeepBoth) {
  constexpr int kUploads = 8;
  std::vector<std::string> stored(kUploads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kUploads; ++i) {
    threads.emplace_back([&, i] {
      // Each content is 315 bytes, 45 reads of seven, and ends in a letter of its own, so mixed or
      // swapped contents would be noticed.
      const std::string content = "upload number " + std::to_string(i) + std::string(300, 'a' + i);
      // With eight uploads a thread can meet at most seven taken names, so 32 tries are ample; the
      // bound keeps a faulty refusal from looping forever. A thread that ran out would leave its
      // entry empty, which is checked below.
      for (int count = 0; count < 4 * kUploads; ++count) {
        TextSource source(content);
        auto [err, name] = StoreUploadExclusive(source, "same.pdf", dir_.Path(), count);
        if (IsUploadNameTaken(err)) continue;
        EXPECT_FALSE(err) << err.Text();
        // Each thread writes only its own element and the vector never grows, so no lock is
        // needed; the elements are read after the joins.
        stored[i] = name;
        return;
      }
    });
  }
  for (auto& t : threads) t.join();
  // The set drops duplicates, so its size is eight only if no two uploads were given the same
  // name.
  std::set<std::string> names(stored.begin(), stored.end());
  EXPECT_EQ(names.size(), static_cast<size_t>(kUploads));
  EXPECT_EQ(Entries(dir_.Path()).size(), static_cast<size_t>(kUploads));
  for (int i = 0; i < kUploads; ++i) {
    ASSERT_FALSE(stored[i].empty());
    EXPECT_EQ(ReadFile(dir_.File(stored[i])), "upload number " + std::to_string(i) + std::string(300, 'a' + i));
    EXPECT_EQ(ModeOf(dir_.File(stored[i])), 0640u);
  }
}

TEST_F(Upload, ReplacingFormReplacesWhole) {
  // The older file is much longer than the new one, so any remainder of it would show.
  dir_.Write("r.csv", std::string(5000, 'o'));
  TextSource source("short");
  auto [err, name] = StoreUpload(source, "r.csv", dir_.Path(), 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ReadFile(dir_.File("r.csv")), "short");
  EXPECT_EQ(ModeOf(dir_.File("r.csv")), 0640u);
  EXPECT_EQ(Entries(dir_.Path()), std::vector<std::string>{"r.csv"});
}

TEST_F(Upload, LargeFileFromDisk) {
  std::string content;
  // The pattern repeats every 26 bytes, which does not divide 4096 or other powers of two, so
  // swapped blocks of such sizes would not go unnoticed.
  for (int i = 0; i < 200000; ++i) content += static_cast<char>('a' + i % 26);
  MultipartRequest req("big.bin", content, 4096);  // the part goes to a temporary file
  auto [err, name] = UploadHandler(req.Context(), "file", dir_.Path(), 0);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ReadFile(dir_.File("big.bin")), content);
}

// A form file stored never replacing, whether the server kept it in memory or in a temporary file (on
// the folder's file system, where it is linked into place, or on another one): the same bytes, the same
// permissions under the file-creation mask, a taken name refused, nothing left behind.
TEST_F(Upload, FormFileStoredNeverReplacing) {
  std::string content;
  // As 251 is prime, the values run through all of 0 to 250 before repeating, zero bytes and line
  // ends included.
  for (int i = 0; i < 100000; ++i) content += static_cast<char>(i * 7 % 251);
  TempFolder spill;  // beside dir_, on its file system
  struct Case {
    std::string what;
    int64_t memoryLimit;
    std::string tempDir;
    // The expected mode is 0640 less the bits of the mask: 077 takes away the group's read bit and
    // leaves 0600.
    mode_t mask, mode;
    bool linked;  // the stored file is the temporary file under a second name
  };
  std::vector<Case> cases = {{"in memory", 1 << 20, "", 022, 0640, false},
                             {"temporary file beside", 4096, spill.Path(), 022, 0640, true},
                             {"temporary file beside, mask 077", 4096, spill.Path(), 077, 0600, true},
                             {"in memory, mask 077", 1 << 20, "", 077, 0600, false}};
  struct stat shm {}, here {};
  // A hard link cannot cross file systems, so here the bytes must be copied. The case is added
  // only where /dev/shm exists and is on another device than the test's folder.
  if (::stat("/dev/shm", &shm) == 0 && ::stat(dir_.Path().c_str(), &here) == 0 && shm.st_dev != here.st_dev)
    cases.push_back({"temporary file on another file system", 4096, "/dev/shm", 022, 0640, false});
  std::vector<std::string> want{"taken.png"};
  dir_.Write("taken.png", "older");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string name = "p" + std::to_string(i) + ".png";
    want.push_back(name);
    ::umask(c.mask);
    {
      MultipartRequest req("x.png", content, c.memoryLimit, c.tempDir);
      ASSERT_EQ(req.File().OnDisk(), c.memoryLimit < (1 << 20)) << c.what;
      // The refused attempt comes first on purpose: it must leave the form's file whole for the
      // one that follows.
      toolkit::Error taken = WriteFormFileExclusive(req.File(), dir_.Path(), "taken.png");
      EXPECT_TRUE(IsUploadNameTaken(taken)) << c.what << ": " << taken.Text();
      EXPECT_EQ(ReadFile(dir_.File("taken.png")), "older") << c.what;
      toolkit::Error err = WriteFormFileExclusive(req.File(), dir_.Path(), name);
      ASSERT_FALSE(err) << c.what << ": " << err.Text();
      if (req.File().OnDisk()) {
        struct stat stored {}, temp {};
        ASSERT_EQ(::stat(dir_.File(name).c_str(), &stored), 0);
        ASSERT_EQ(::stat(req.File().DiskPath().c_str(), &temp), 0);
        // An inode number is unique only within its device, so both must agree before the two
        // names are known to be one file.
        EXPECT_EQ(stored.st_ino == temp.st_ino && stored.st_dev == temp.st_dev, c.linked) << c.what;
      }
    }
    ::umask(022);
    // The request is over and its temporary file is gone; the stored file stays whole.
    EXPECT_EQ(ReadFile(dir_.File(name)), content) << c.what;
    EXPECT_EQ(ModeOf(dir_.File(name)), c.mode) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(spill.Path())) << c.what;
  }
  // Entries returns sorted names, and "taken.png" was put in ahead of the others.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Entries(dir_.Path()), want);  // no staged file left
}

TEST_F(Upload, RequestFailures) {
  MultipartRequest req("a.xlsx", "x");
  auto [err, name] = UploadHandler(req.Context(), "other", dir_.Path(), 0);
  EXPECT_TRUE(err);
  EXPECT_NE(err.Text().find("\"other\""), std::string::npos);
  EXPECT_EQ(name, "");

  wefta::HttpRequest json;
  // No form was parsed for this request, so the refusal must speak of multipart rather than of a
  // missing field.
  json.Method = "POST";
  json.Body = "{}";
  wefta::WebContext ctx(wefta::ResponseConfig{}, nullptr, &json, nullptr);
  auto [err2, name2] = UploadHandler(ctx, "file", dir_.Path(), 0);
  EXPECT_TRUE(err2);
  EXPECT_NE(err2.Text().find("multipart"), std::string::npos);
  EXPECT_EQ(name2, "");

  auto [err3, name3] = UploadHandler(req.Context(), "file", dir_.File("missing-folder"), 0);
  EXPECT_TRUE(err3);
  // The answer names the problem; the server's folder stays out of it (it goes to the log).
  EXPECT_NE(err3.Text().find("could not be stored"), std::string::npos) << err3.Text();
  // The system's reason is kept in the answer, though the path it concerns is not.
  EXPECT_NE(err3.Text().find("No such file"), std::string::npos) << err3.Text();
  EXPECT_EQ(err3.Text().find("missing-folder"), std::string::npos) << err3.Text();
  EXPECT_EQ(err3.Text().find(dir_.Path()), std::string::npos) << err3.Text();
  EXPECT_EQ(name3, "");
  EXPECT_TRUE(Entries(dir_.Path()).empty());
}

}  // namespace
}  // namespace appshared
