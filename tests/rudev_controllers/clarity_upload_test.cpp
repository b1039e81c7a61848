// rud-ev's extract upload and import control over HTTP on the embedded store: the upload's table of
// forms (configuration, counts, missing fields, refused names and sizes, rights, a missing flag record),
// the older upload's replacing of a same-named file, the run progress, the history and the two
// recoveries, with the folder, the flag and the run records read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/clarityupload/clarity_upload_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using http_test_client::Form;
using toolkit::M;
using toolkit::Value;

// The tests hold their own copies of these two texts, so changing the wording on the server means
// changing it here too.
constexpr const char* kConfigMessage =
    "Looks like we have a problem with this, please ask your administrator to check the configuration";
constexpr const char* kUploadMessage =
    "Looks like we have some trouble when uploading the data to the server, please check with your administrator";

// ivy may read, update and upload, while rob may only read. Each test starts with no flag record,
// no runs and an empty extract folder, and puts in the flag it needs: the record's absence is a
// case of its own.
class ClarityUploadTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // Sets the controller's pause to zero so that the uploads below do not wait for it.
    rudev::controllers::SetClarityUploadPause(toolkit::Duration{0});
    M all{{"read", true}, {"update", true}, {"upload", true}};
    AddRole("RB_IMPORT", {"rud-ev"}, false);
    AddRights("RB_IMPORT", "RBCONF", "/businessconfig/default", all, M(), M());
    AddAccount("ivy", {"RB_IMPORT"});
    AddRole("RB_IMPORTREAD", {"rud-ev"}, false);
    AddRights("RB_IMPORTREAD", "RBCONF", "/businessconfig/default", M{{"read", true}}, M(), M());
    AddAccount("rob", {"RB_IMPORTREAD"});
  }
  // The form table also calls this between its rows, so it must be able to run repeatedly within
  // one test.
  void SetUp() override {
    ServerTest::SetUp();
    Clear("Flag");
    Clear("Process");
    fs::remove_all(Extract());
    fs::create_directories(Extract());
  }

  // Must be the folder that DataExtractorPath in the configuration leads to, because uploads are
  // stored by the server and read back here.
  static std::string Extract() { return Folder() + "/data/rud-ev/extract"; }
  static dalven::ConnectionPtr App() { return base_->Ctx->Connection; }
  static void Clear(const std::string& table) {
    auto q = App()->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec(M()));
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = App()->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
    q->Close();
  }
  // Adds a record and never updates one. Call Clear("Flag") first if there is one already, since
  // FlagUp looks at the first row only.
  static void PutFlag(bool status) {
    Insert("Flag", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Upload Clarity"}, {"status", status}});
  }
  // No record counts as down, so a false result does not tell a lowered flag from an absent one.
  static bool FlagUp() {
    auto rows = AppRows("Flag");
    return !rows.empty() && rows.front().Get("status").Bool();
  }
  static std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Extract())) names.insert(e.path().filename().string());
    return names;
  }
  // A file that does not exist reads as empty text; use Files() to tell the two apart.
  static std::string Read(const std::string& name) {
    std::ifstream in(Extract() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Put(const std::string& name, const std::string& text) {
    std::ofstream(Extract() + "/" + name, std::ios::binary) << text;
  }
  // The announced total and the number of files sent are independent, so a form can promise more
  // than it carries. An empty total leaves the field out. File 0 is f0.csv with the text "a|b", a
  // line break and "0".
  static Form Upload(const std::string& total, int files) {
    Form f;
    if (!total.empty()) f.values.push_back({"filetotal", total});
    for (int i = 0; i < files; ++i)
      f.files.push_back({"FileUpload" + std::to_string(i), "f" + std::to_string(i) + ".csv", "a|b\n" + std::to_string(i)});
    return f;
  }
  // ProcessID is the hexadecimal text of the row's own _id, so a test can ask for a run by it.
  // startUnix is in seconds and decides the place in the history.
  static M Run(const std::string& app, const std::string& name, const std::string& status, double progress,
               int64_t startUnix) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    return M{{"_id", Value(id)},         {"App", app},           {"ProcessID", id.Hex()},
             {"ProcessName", name},      {"Progress", progress}, {"Status", status},
             {"Start_Date", Value(toolkit::Time::Unix(startUnix))}, {"Processed_By", "system"}};
  }
  static M Data(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
};

TEST_F(ClarityUploadTest, TheUploadFormTable) {
  // message is looked for as part of the answer's text and matters only when ok is false. A null
  // logged means that the success line must not be printed at all.
  struct Case {
    const char* what;
    std::string total;
    int files;
    bool flagRecord;
    bool ok;
    std::string message;
    std::set<std::string> stored;
    bool flagAfter;
    const char* logged;
  };
  // A total that is absent, not a number or negative counts as 0: no file is stored, yet the
  // upload succeeds and the flag goes up. With 3 announced and 2 sent, the two files stay but the
  // flag does not rise. Without a flag record the file is stored and the success line printed
  // before the error, so the flag is the last step.
  const std::vector<Case> cases = {
      {"four files", "4", 4, true, true, "", {"f0.csv", "f1.csv", "f2.csv", "f3.csv"}, true, "Upload Clarity Success [4]"},
      {"no filetotal", "", 2, true, true, "", {}, true, "Upload Clarity Success [0]"},
      {"filetotal x", "x", 2, true, true, "", {}, true, "Upload Clarity Success [0]"},
      {"filetotal -1", "-1", 2, true, true, "", {}, true, "Upload Clarity Success [0]"},
      {"fewer fields", "3", 2, true, false, kUploadMessage, {"f0.csv", "f1.csv"}, false, nullptr},
      {"no flag record", "1", 1, false, false, "Not found", {"f0.csv"}, false, "Upload Clarity Success [1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the flag and the files of the previous row; otherwise a leftover flag record would
    // spoil the "no flag record" case.
    SetUp();
    if (c.flagRecord) PutFlag(false);
    // No row lists older.csv among its stored files, so every case also checks that the upload
    // empties the folder, even when it then stores nothing or fails.
    Put("older.csv", "old");
    Browser b = Login("ivy");
    // Started after the login so that only the upload's output is captured, and stopped before the
    // checks.
    Capture out(1);
    Answer a = PostMultipart(b, "/rud-ev/clarityupload/uploaddocument", Upload(c.total, c.files));
    const std::string printed = out.Stop();
    M r = Data(a);
    EXPECT_EQ(r.Get("IsError").Bool(), !c.ok) << a.body;
    if (c.ok) {
      // Data on success is an empty list, not null.
      EXPECT_TRUE(r.Get("Data").IsList() && r.Get("Data").Len() == 0) << a.body;
    } else {
      EXPECT_NE(r.GetString("Message").find(c.message), std::string::npos) << a.body;
    }
    EXPECT_EQ(Files(), c.stored);
    EXPECT_EQ(FlagUp(), c.flagAfter);
    EXPECT_NE(printed.find("CHECKING DataExtractorPath from Configuration File"), std::string::npos) << printed;
    if (c.logged) {
      EXPECT_NE(printed.find(std::string(" | ") + c.logged), std::string::npos) << printed;
    } else {
      EXPECT_EQ(printed.find("Upload Clarity Success"), std::string::npos) << printed;
    }
  }
  // The stored content is what was sent, 0640.
  SetUp();
  PutFlag(false);
  Browser b = Login("ivy");
  // The total is 1 here, so f0.csv alone is stored and its text ends in "0".
  ASSERT_FALSE(Data(PostMultipart(b, "/rud-ev/clarityupload/uploaddocument", Upload("1", 1))).Get("IsError").Bool());
  EXPECT_EQ(Read("f0.csv"), "a|b\n0");
  EXPECT_EQ(fs::status(Extract() + "/f0.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(ClarityUploadTest, RefusedNamesSizesAndRightsStoreNothing) {
  PutFlag(false);
  Browser ivy = Login("ivy");
  Form dots;
  dots.values.push_back({"filetotal", "1"});
  // ".." would name the parent folder instead of a file inside the extract folder.
  dots.files.push_back({"FileUpload0", "..", "x"});
  M r = Data(PostMultipart(ivy, "/rud-ev/clarityupload/uploaddocument", dots));
  EXPECT_EQ(r.GetString("Message"), kUploadMessage);
  Form big;
  big.values.push_back({"filetotal", "1"});
  // One byte more than 32 times 1024 times 1024.
  big.files.push_back({"FileUpload0", "big.csv", std::string(33554433, 'x')});
  r = Data(PostMultipart(ivy, "/rud-ev/clarityupload/uploaddocument", big));
  EXPECT_EQ(r.GetString("Message"), kUploadMessage);
  // Checked after both refusals: neither left a file, not even a partial one, nor raised the flag.
  EXPECT_TRUE(Files().empty());
  EXPECT_FALSE(FlagUp());

  // Read alone, or another application's role: refused before the folder is touched.
  Put("kept.csv", "kept");
  // An accepted upload would empty the folder, so kept.csv surviving all these calls shows that
  // the right is checked before the folder is cleared.
  for (const char* who : {"rob", "cid", "ann"}) {
    Browser b = Login(who);
    for (const char* route : {"uploaddocument", "uploaddocumentold"}) {
      r = Data(PostMultipart(b, std::string("/rud-ev/clarityupload/") + route, Upload("1", 1)));
      EXPECT_TRUE(r.Get("IsError").Bool()) << who << " " << route;
      EXPECT_EQ(r.GetString("Message"), "Access denied") << who << " " << route;
    }
    // The two recoveries need more than the read right as well, so rob is refused like the
    // accounts from elsewhere.
    for (const char* route : {"unlock", "clearhanging"}) {
      r = Data(Post(b, std::string("/rud-ev/clarityupload/") + route, "{}"));
      EXPECT_EQ(r.GetString("Message"), "Access denied") << who << " " << route;
    }
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"kept.csv"}));
  EXPECT_FALSE(FlagUp());
  // Without a session: the gate's envelope.
  Browser none;
  EXPECT_EQ(Data(Post(none, "/rud-ev/clarityupload/checkuploadstatus", "{}")).GetString("Message"), "Session is not active");
}

TEST_F(ClarityUploadTest, AConfigurationWithoutTheExtractFolderStoresNothing) {
  const std::string conf = Folder() + "/apps/rud-ev/conf/app.conf";
  std::ifstream in(conf, std::ios::binary);
  // The exact bytes are kept, because the file is rewritten from them after each variant.
  const std::string kept((std::istreambuf_iterator<char>(in)), {});
  in.close();
  PutFlag(false);
  Put("older.csv", "old");
  Browser b = Login("ivy");
  std::string without;
  // Copies the file line by line, line breaks included, leaving out the line that starts with the
  // key. For "A=1", the key's line and "B=2", the first pass takes 4 characters with the break and
  // moves to 4, the second line is dropped, and the last has no break, so it is taken to the end
  // and the loop stops.
  for (size_t at = 0; at < kept.size();) {
    size_t end = kept.find('\n', at);
    std::string line = kept.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (line.rfind("DataExtractorPath=", 0) != 0) without += line;
    at = end == std::string::npos ? kept.size() : end + 1;
  }
  for (int variant = 0; variant < 2; ++variant) {
    // Variant 0 has a readable file without the key, variant 1 no file at all. Both must give the
    // same message, and the server has to read the file at each upload for the change to show.
    if (variant == 0) std::ofstream(conf, std::ios::binary) << without;
    else fs::remove(conf);  // unreadable: no file at all
    M r = Data(PostMultipart(b, "/rud-ev/clarityupload/uploaddocument", Upload("1", 1)));
    // Put back before the checks, so that the next variant and later tests find the full
    // configuration whatever the outcome here.
    std::ofstream(conf, std::ios::binary) << kept;
    EXPECT_EQ(r.GetString("Message"), kConfigMessage) << variant;
    // older.csv is still there, so the configuration must be read before the folder is emptied.
    EXPECT_EQ(Files(), (std::set<std::string>{"older.csv"}));
    EXPECT_FALSE(FlagUp());
  }
}

TEST_F(ClarityUploadTest, TheOlderUploadReplacesOnlyTheSameNamedFile) {
  PutFlag(false);
  Put("core_project.csv", "old core");
  Put("milestones.csv", "old milestones");
  Browser b = Login("ivy");
  Form f;
  // The field name does not matter to this route, and the directory in front of the file name does
  // not reach the stored name.
  f.files.push_back({"anything", "dir/core_project.csv", "new core"});
  M r = Data(PostMultipart(b, "/rud-ev/clarityupload/uploaddocumentold", f));
  EXPECT_FALSE(r.Get("IsError").Bool()) << r.GetString("Message");
  EXPECT_EQ(Read("core_project.csv"), "new core");
  EXPECT_EQ(Read("milestones.csv"), "old milestones");
  // Still two files: the upload overwrote its namesake and, unlike the newer route, did not empty
  // the folder.
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_TRUE(FlagUp());
  // A body that is not multipart answers its error and leaves the flag as it is.
  Clear("Flag");
  // The upload above raised the flag, so that record is deleted first; the refused body then has a
  // lowered flag that it must leave down.
  PutFlag(false);
  r = Data(Post(b, "/rud-ev/clarityupload/uploaddocumentold", "{}"));
  EXPECT_TRUE(r.Get("IsError").Bool());
  EXPECT_FALSE(FlagUp());
}

TEST_F(ClarityUploadTest, ProgressOfTheRetailRunsOnly) {
  // Raised, so that the flag check further down expects true and cannot pass on a default of
  // false.
  PutFlag(true);
  Browser b = Login("rob");
  const std::string route = "/rud-ev/clarityupload/checkstatus";
  // An empty body is no payload.
  M r = Data(Post(b, route, ""));
  EXPECT_TRUE(r.Get("IsError").Bool());
  // Nothing running: "" and 0.
  r = Data(Post(b, route, "{}"));
  ASSERT_FALSE(r.Get("IsError").Bool()) << r.GetString("Message");
  EXPECT_EQ(r.Get("Data").AsM().GetString("_id"), "");
  EXPECT_EQ(toolkit::ToFloat64(r.Get("Data").AsM().Get("Progress")), 0);
  // Runs of another application or process name never answer.
  Insert("Process", Run("web-cb", "CLARITY", "PROCESSING", 40, 100));
  Insert("Process", Run("rud-ev", "OTHER", "PROCESSING", 50, 100));
  // A finished run of the right application and name: it does not count as running either, so the
  // next answer is still "" and 0.
  M done = Run("rud-ev", "CLARITY", "COMPLETED", 100, 50);
  Insert("Process", done);
  r = Data(Post(b, route, "{}"));
  EXPECT_EQ(r.Get("Data").AsM().GetString("_id"), "");
  // 300 / 7 is about 42.857 and has no exact decimal form, so the comparison below would notice
  // progress rounded on its way through JSON.
  M running = Run("rud-ev", "CLARITY", "PROCESSING", 100.0 * 3 / 7, 200);
  Insert("Process", running);
  // An empty Id means the same as none: the run in progress is answered.
  r = Data(Post(b, route, R"({"Id": ""})"));
  EXPECT_EQ(r.Get("Data").AsM().GetString("_id"), running.GetString("ProcessID"));
  EXPECT_DOUBLE_EQ(toolkit::ToFloat64(r.Get("Data").AsM().Get("Progress")), 100.0 * 3 / 7);
  // With an Id the run is answered whatever its status, so a client that follows a run can still
  // see it reach 100 after it has ended.
  r = Data(Post(b, route, R"({"Id": ")" + done.GetString("ProcessID") + "\"}"));
  EXPECT_EQ(toolkit::ToFloat64(r.Get("Data").AsM().Get("Progress")), 100);
  r = Data(Post(b, route, R"({"Id": "x1"})"));
  EXPECT_TRUE(r.Get("IsError").Bool());
  EXPECT_NE(r.GetString("Message").find("24 hexadecimal digits"), std::string::npos) << r.GetString("Message");

  // The flag as it is.
  r = Data(Post(b, "/rud-ev/clarityupload/checkuploadstatus", "{}"));
  EXPECT_TRUE(r.Get("Data").Bool());

  // The history lists every run, newest first.
  r = Data(Post(b, "/rud-ev/clarityupload/history", "{}"));
  M h = r.Get("Data").AsM();
  // Unlike the progress, the history is not limited to this application: the web-cb and OTHER runs
  // count too, which makes four.
  EXPECT_EQ(toolkit::ToInt(h.Get("Total")), 4);
  ASSERT_EQ(h.Get("Data").Len(), 4u);
  // The start times are 200, 100, 100 and 50. The two at 100 tie and may come in either order, so
  // only the first and last places are checked.
  EXPECT_EQ(h.Get("Data").Items()[0].AsM().GetString("ProcessID"), running.GetString("ProcessID"));
  EXPECT_EQ(h.Get("Data").Items()[3].AsM().GetString("ProcessID"), done.GetString("ProcessID"));
}

TEST_F(ClarityUploadTest, UnlockAndClearingTheHangingRuns) {
  Browser b = Login("ivy");
  // No flag record: the store's not-found text.
  M r = Data(Post(b, "/rud-ev/clarityupload/unlock", "{}"));
  EXPECT_TRUE(r.Get("IsError").Bool());
  EXPECT_NE(r.GetString("Message").find("Not found"), std::string::npos) << r.GetString("Message");
  // Without a record the status check is an error too, not a plain false.
  EXPECT_TRUE(Data(Post(b, "/rud-ev/clarityupload/checkuploadstatus", "{}")).Get("IsError").Bool());
  PutFlag(false);
  // Round 0 unlocks a flag that is already down, which must succeed as well. The end of the loop
  // swaps in a raised flag, so round 1 is the one that really lowers it.
  for (int round = 0; round < 2; ++round) {
    Capture out(1);
    r = Data(Post(b, "/rud-ev/clarityupload/unlock", "{}"));
    // Stop() runs inside the check, which ends the capture before a failure message is printed.
    EXPECT_NE(out.Stop().find("Unlocking Upload Clarity Feature"), std::string::npos);
    EXPECT_FALSE(r.Get("IsError").Bool()) << r.GetString("Message");
    EXPECT_FALSE(FlagUp());
    Clear("Flag");
    PutFlag(true);
  }
  const M kept = Run("rud-ev", "CLARITY", "COMPLETED", 100, 10);
  Insert("Process", kept);
  // Three runs to be cleared: one in progress at 0, one that ended in FAIL, and one in progress
  // that belongs to another application. Only the COMPLETED run is to remain, so the status
  // decides and not the application or the progress.
  Insert("Process", Run("rud-ev", "CLARITY", "PROCESSING", 0, 20));
  Insert("Process", Run("rud-ev", "CLARITY", "FAIL", 100, 30));
  Insert("Process", Run("web-cb", "OTHER", "PROCESSING", 50, 40));
  Capture out(1);
  r = Data(Post(b, "/rud-ev/clarityupload/clearhanging", "{}"));
  EXPECT_NE(out.Stop().find("Clearing Hanging Clarity Upload Feature"), std::string::npos);
  EXPECT_FALSE(r.Get("IsError").Bool()) << r.GetString("Message");
  auto rows = AppRows("Process");
  ASSERT_EQ(rows.size(), 1u);
  // The count alone would not show which run is left, so its id is compared as well.
  EXPECT_EQ(rows[0].GetString("ProcessID"), kept.GetString("ProcessID"));
}

}  // namespace
}  // namespace rudev_controllers_test
