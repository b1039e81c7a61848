// The bounds of rud-ev's workbook uploads over HTTP, on the metric and the Non-ITO routes: a workbook
// past the row cap is refused at the field with memory where it was, and every refused file (past the
// cap, no workbook, a zip bomb, a broken shared-string index) is removed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/upload_cap.h"
#include "process_memory/resident_bytes.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;
using workbook_check::Hostile;

// Reads the file whole and in binary mode, so a workbook's zip bytes arrive unchanged. A file that
// can't be opened gives an empty string rather than an error, so the tests assert that the file
// was written before they read it.
std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder, its hidden ones left out.
std::vector<std::string> KeptFiles(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overload doesn't throw when the folder is missing. SetUp deletes the upload
  // folders, so a folder the server hasn't made again counts as empty.
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
  return names;
}

struct UploadRoute {
  const char* path;
  const char* folder;  // where the route stores its uploads, under the fixture's folder
};
// The order matters: tests that need only the metric route take it as kUploadRoutes[0].
const UploadRoute kUploadRoutes[] = {{"/rud-ev/metricupload/uploadmetricfile", "data/rud-ev/metricfile"},
                         {"/rud-ev/metricupload/uploadnonito", "data/rud-ev/nonito"}};

class UploadBounds : public AppRows {
 protected:
  // The base fixture is set up first, then its rights are replaced by read and upload on the two
  // pages behind the routes. Both upload folders are deleted so that each test can count stored
  // files from zero.
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    AddRights("RB_USER", "RBMETRICUPLOAD", "/metricupload/default", M{{"read", true}, {"upload", true}}, M(), M());
    AddRights("RB_USER", "RBINITIATIVE_NONITO", "/rud-ev/initiative/default", M{{"read", true}, {"upload", true}},
              M(), M());
    for (const UploadRoute& r : kUploadRoutes) fs::remove_all(fs::path(Folder()) / r.folder);
  }
  // The work folder lies beside the upload folders, not inside them, so the workbooks a test
  // builds here never show up in KeptFiles.
  static fs::path Work(const std::string& name) {
    const fs::path dir = fs::path(Folder()) / "upload-bounds-work";
    fs::create_directories(dir);
    return dir / name;
  }
  // Sends the bytes as the form's "data-file" under the name given in sent. A refusal is expected
  // with status 200 too, so callers tell it by IsError and Message. An answer that isn't a JSON
  // map comes back as an empty M.
  static M Upload(Browser& b, const char* route, const std::string& sent, const std::string& bytes) {
    http_test_client::Form form;
    form.files.push_back({"data-file", sent, bytes});
    Answer a = PostMultipart(b, route, form);
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

TEST_F(UploadBounds, AWorkbookPastTheRowCapIsRefusedWithMemoryWhereItWas) {
  const fs::path book = Work("rows.xlsx");
  ASSERT_TRUE(workbook_check::WriteHostileFile(book.string(), Hostile::ManyRows, 400000));
  const std::string bytes = FileBytes(book);
  // The file has 400,000 rows but must stay under 4 MiB. Four request bodies then take less than
  // 16 MiB, and growth past the 64 MiB limit below would have to come from more than the bytes
  // sent.
  ASSERT_LT(bytes.size(), size_t{4} << 20);
  Browser b = Login("ann");
  for (const UploadRoute& r : kUploadRoutes) {
    SCOPED_TRACE(r.path);
    // Measured after the workbook is loaded and the login is done, so neither counts as growth.
    const int64_t before = process_memory::ResidentBytes();
    // Four at once, as several people uploading their month.
    std::vector<M> answers(4);
    std::vector<std::thread> callers;
    // The answers vector already has its full size, so each thread writes its own element without
    // a lock and nothing is reallocated under it.
    for (size_t i = 0; i < answers.size(); ++i)
      callers.emplace_back([&, i] {
        // Each thread sends through its own copy of the logged-in browser, so they share the login
        // but not the object.
        Browser own = b;
        answers[i] = Upload(own, r.path, "month.xlsx", bytes);
      });
    // Joining comes before the second measurement and before the answers are read. It also keeps
    // the variables captured by reference alive until the threads are done.
    for (auto& t : callers) t.join();
    const int64_t after = process_memory::ResidentBytes();
    for (const M& a : answers) {
      EXPECT_TRUE(a.Get("IsError").Bool());
      EXPECT_EQ(a.GetString("Message"), "The workbook holds more than 100,000 rows; split it");
    }
    // The difference is signed, as resident memory may also shrink between the two readings.
    EXPECT_LT(after - before, int64_t{64} << 20) << "before " << before << ", after " << after;
    EXPECT_TRUE(KeptFiles(fs::path(Folder()) / r.folder).empty());
  }
}

// The cap is inclusive: the same 300-row workbook is refused at 299 and read at 300.
TEST_F(UploadBounds, TheRowCapFollowsItsSettingAndAWorkbookWithinItReads) {
  const fs::path book = Work("rows.xlsx");
  ASSERT_TRUE(workbook_check::WriteHostileFile(book.string(), Hostile::ManyRows, 300));
  Browser b = Login("ann");
  const int cap = rudev::helper::UploadMaxRows();
  for (const UploadRoute& r : kUploadRoutes) {
    SCOPED_TRACE(r.path);
    rudev::helper::SetUploadMaxRows(299);
    const M refused = Upload(b, r.path, "rows.xlsx", FileBytes(book));
    rudev::helper::SetUploadMaxRows(300);
    const M read = Upload(b, r.path, "rows.xlsx", FileBytes(book));
    // The cap outlives a single request, so the earlier value is put back before the next route
    // and the next test.
    rudev::helper::SetUploadMaxRows(cap);
    EXPECT_EQ(refused.GetString("Message"), "The workbook holds more than 299 rows; split it");
    EXPECT_FALSE(read.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(read)).first;
    // Exactly one file proves both halves: the accepted upload was kept and the refused one before
    // it was removed.
    EXPECT_EQ(KeptFiles(fs::path(Folder()) / r.folder).size(), 1u);
  }
}

TEST_F(UploadBounds, RefusedFilesAreRemovedAndStoredOnesEndInXlsx) {
  struct Case {
    const char* what;
    Hostile kind;
    int size;
    const char* message;  // a part of the refusal
  } cases[] = {
      {"a zip that is no workbook", Hostile::PlainZip, 0, "not a workbook"},
      {"a zip bomb", Hostile::ZipBomb, 600, "zip bomb"},
      {"a broken shared-string index", Hostile::BrokenSharedString, 0, "shared string 7 does not exist"},
  };
  Browser b = Login("ann");
  for (const Case& c : cases) {
    const fs::path file = Work("hostile.xlsx");
    // Each case overwrites the same work file; its bytes are read once and sent to both routes.
    ASSERT_TRUE(workbook_check::WriteHostileFile(file.string(), c.kind, c.size)) << c.what;
    const std::string bytes = FileBytes(file);
    for (const UploadRoute& r : kUploadRoutes) {
      const M a = Upload(b, r.path, "month.xlsx", bytes);
      EXPECT_TRUE(a.Get("IsError").Bool()) << c.what << " on " << r.path;
      EXPECT_NE(a.GetString("Message").find(c.message), std::string::npos)
          << c.what << " on " << r.path << ": " << a.GetString("Message");
      // The refusal must not show the person the server's folder path.
      EXPECT_EQ(a.GetString("Message").find(Folder()), std::string::npos) << a.GetString("Message");
      EXPECT_TRUE(KeptFiles(fs::path(Folder()) / r.folder).empty()) << c.what << " on " << r.path;
    }
  }
  // A text sent as a workbook is not kept by the metric route either.
  const M text = Upload(b, kUploadRoutes[0].path, "notes.xlsx", "just text");
  EXPECT_TRUE(text.Get("IsError").Bool());
  EXPECT_TRUE(KeptFiles(fs::path(Folder()) / kUploadRoutes[0].folder).empty());
  // A workbook sent as "ok.php" is stored under the server's ".xlsx".
  const fs::path ok = Work("ok.xlsx");
  ASSERT_TRUE(workbook_check::WriteHostileFile(ok.string(), Hostile::ManyRows, 3));
  const M php = Upload(b, kUploadRoutes[0].path, "ok.php", FileBytes(ok));
  EXPECT_FALSE(php.Get("IsError").Bool()) << toolkit::JsonMarshal(Value(php)).first;
  const std::vector<std::string> kept = KeptFiles(fs::path(Folder()) / kUploadRoutes[0].folder);
  // The refused uploads above left nothing behind, so the one file here is the "ok.php" upload.
  // This is an assertion because kept[0] is read next.
  ASSERT_EQ(kept.size(), 1u);
  // 25 characters are a 20-character name followed by the 5 of ".xlsx".
  EXPECT_EQ(kept[0].size(), 25u);
  EXPECT_EQ(kept[0].substr(20), ".xlsx") << kept[0];
}

// The routes that take an upload's reviewed rows refuse more rows than the cap, before anything is read
// or written.
TEST_F(UploadBounds, ReviewedRowsPastTheCapAreRefused) {
  Browser b = Login("ann");
  // The session names a workbook that isn't there, so the expected row-cap message can't come from
  // having read it.
  SetSession(b, "uploadednonitofilename", "/nowhere/none.xlsx");
  const int cap = rudev::helper::UploadMaxRows();
  // Each body holds three rows, one past this cap. Initiatives and Tasks are tried separately,
  // with the other list empty, so a check on just one of them would fail here.
  rudev::helper::SetUploadMaxRows(2);
  struct Case {
    const char* route;
    const char* body;
  } cases[] = {
      {"/rud-ev/metricupload/processuploadedmetricdata", R"({"Data":[{},{},{}]})"},
      {"/rud-ev/metricupload/assignkeymetricsnonito", R"({"Data":[{},{},{}]})"},
      {"/rud-ev/metricupload/processuploadednonito", R"({"Initiatives":[{},{},{}],"Tasks":[]})"},
      {"/rud-ev/metricupload/processuploadednonito", R"({"Initiatives":[],"Tasks":[{},{},{}]})"},
  };
  for (const Case& c : cases) {
    Answer a = Post(b, c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.route << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The workbook holds more than 2 rows; split it") << c.route << " " << c.body;
  }
  rudev::helper::SetUploadMaxRows(cap);
}

// Text that is no number, zero, negative or too large falls back to 100,000 and logs one line.
// "12abc" is refused whole, not read as 12, and the largest value accepted here is 1,048,576.
TEST(UploadRowCap, TheSettingIsAPositiveWholeNumberOfRows) {
  struct Case {
    const char* text;
    int rows;
    bool logged;
  } cases[] = {{"", 100000, false},       {"250000", 250000, false}, {"1", 1, false},
               {"0", 100000, true},       {"-5", 100000, true},      {"12abc", 100000, true},
               {"2000000", 100000, true}, {"1048576", 1048576, false}};
  for (const Case& c : cases) {
    M config;
    // An empty text leaves the key out altogether: a missing setting gives the default without a
    // log line.
    if (*c.text) config.Set("uploadMaxRows", Value(std::string(c.text)));
    std::vector<std::string> lines;
    EXPECT_EQ(appshared::ReadUploadMaxRows(config, [&](const std::string& l) { lines.push_back(l); }), c.rows)
        << c.text;
    EXPECT_EQ(lines.size(), c.logged ? 1u : 0u) << c.text;
  }
  // Commas group the digits by three from the right: 1234567 becomes 1,234,567, while 999 gets
  // none.
  EXPECT_EQ(appshared::TooManyRowsText(100000), "The workbook holds more than 100,000 rows; split it");
  EXPECT_EQ(appshared::TooManyRowsText(1234567), "The workbook holds more than 1,234,567 rows; split it");
  EXPECT_EQ(appshared::TooManyRowsText(999), "The workbook holds more than 999 rows; split it");
}

}  // namespace
}  // namespace rudev_controllers_test
