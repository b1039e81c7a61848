// The extract import end to end over HTTP: the upload routes of rud-ev and the project-portfolio loader
// watching the application's extract folder (consoleapp/data_extractor.h) with fake "java" and "mongo"
// programs first on the PATH. Each fake program, while the pipes "started" and "go" exist, tells the
// test it runs and waits until the test lets it go, so the test reads the run's progress at each step;
// the test then waits for the loader's count of handled events and reads the records, never a time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/clarityupload/clarity_upload_controller.h"
#include "consoleapp/data_extractor.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

namespace fs = std::filesystem;
using http_test_client::Form;
using toolkit::M;
using toolkit::Value;

const toolkit::Duration kDelay{20 * toolkit::Duration::Millisecond};
const toolkit::Duration kHang{120 * toolkit::Duration::Second};

// Both fakes hold at the pipes when they exist; "mongo" reads its script first, and a script holding
// EXIT_WITH_1 fails.
const char* kHold = R"(if [ -p "$PXQ_IMPORT_REC/started" ]; then echo "$1" > "$PXQ_IMPORT_REC/started"; read -r _ < "$PXQ_IMPORT_REC/go"; fi
)";

const char* kScriptNames[] = {"rb 0 fix_task_program_id.js", "rb 1 import_data_clarity.js",
                              "rb 2 import_data_NON_ito.js", "rb 3 map_lifecycle_to_initiative.js",
                              "rb 4 populate_all_project_into_collection.js", "rb 5 populate master task.js"};

void WriteFile(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class ImportRunTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    rudev::controllers::SetClarityUploadPause(toolkit::Duration{0});
  }
  void SetUp() override {
    ServerTest::SetUp();
    root_ = Folder() + "/import-run";
    fs::remove_all(root_);
    rec_ = root_ + "/rec";
    fs::create_directories(rec_);
    WriteFile(root_ + "/rb/xlsbcsv/xlsbcsv.jar", "jar");
    for (const char* name : kScriptNames) WriteFile(fs::path(root_) / "rb" / name, "// script\n");
    WriteFile(root_ + "/bin/java", std::string("#!/bin/bash\nset -- java\n") + kHold + "exit 0\n");
    WriteFile(root_ + "/bin/mongo", std::string("#!/bin/bash\nscript=$(cat)\nset -- mongo\n") + kHold +
                                        "case \"$script\" in *EXIT_WITH_1*) exit 1;; esac\nexit 0\n");
    for (const char* p : {"java", "mongo"}) fs::permissions(root_ + "/bin/" + p, fs::perms::owner_all);
    oldPath_ = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
    ::setenv("PXQ_IMPORT_REC", rec_.c_str(), 1);
    for (const char* t : {"Flag", "Process"}) {
      auto q = base_->Ctx->Connection->NewQuery()->From(t)->Delete();
      ASSERT_FALSE(q->Exec(M()));
      q->Close();
    }
    auto q = base_->Ctx->Connection->NewQuery()->From("Flag")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Upload Clarity"},
                                            {"status", false}})}}));
    q->Close();
    extract_ = Folder() + "/data/rud-ev/extract";
    fs::remove_all(extract_);
    fs::create_directories(extract_);
    static bool roles = false;
    if (!roles) {
      roles = true;
      AddRole("RB_LOADER", {"rud-ev"}, false);
      AddRights("RB_LOADER", "RBCONF", "/businessconfig/default",
                M{{"read", true}, {"update", true}, {"upload", true}}, M(), M());
      AddAccount("lou", {"RB_LOADER"});
    }
    de_ = std::make_unique<consoleapp::DataExtractor>(extract_, root_ + "/rb", Folder() + "/apps/rud-ev/conf/app.conf",
                                                      kDelay, "rud-ev");
    ASSERT_FALSE(de_->Start());
    b_ = Login("lou");
  }
  void TearDown() override {
    if (de_) de_->Stop();
    de_.reset();
    ::setenv("PATH", oldPath_.c_str(), 1);
    ServerTest::TearDown();
  }

  void Hold() {
    ASSERT_EQ(::mkfifo((rec_ + "/started").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((rec_ + "/go").c_str(), 0600), 0);
  }
  // Waits until a fake program runs; its name.
  std::string Await() {
    std::ifstream in(rec_ + "/started");
    std::string line;
    std::getline(in, line);
    return line;
  }
  // Lets the waiting program go; with `last` the pipes go first, so that later programs do not wait.
  void Release(bool last = false) {
    const int fd = ::open((rec_ + "/go").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    if (last) {
      fs::remove(rec_ + "/started");
      fs::remove(rec_ + "/go");
    }
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  }
  M Answer(const std::string& route, const std::string& body = "{}") {
    auto a = Post(b_, "/rud-ev/clarityupload/" + route, body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    M r = a.json.IsMap() ? a.json.AsM() : M();
    EXPECT_FALSE(r.Get("IsError").Bool()) << route << ": " << a.body;
    return r;
  }
  bool FlagUp() { return Answer("checkuploadstatus").Get("Data").Bool(); }
  M Progress(const std::string& id) { return Answer("checkstatus", "{\"Id\": \"" + id + "\"}").Get("Data").AsM(); }
  void Upload(const std::vector<std::string>& names) {
    Form f;
    f.values.push_back({"filetotal", std::to_string(names.size())});
    for (size_t i = 0; i < names.size(); ++i)
      f.files.push_back({"FileUpload" + std::to_string(i), names[i], "PROJECT_ID|PORTFOLIO_NAME\n11|Cards\n"});
    auto a = PostMultipart(b_, "/rud-ev/clarityupload/uploaddocument", f);
    ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  std::vector<M> Runs() { return AppRows("Process"); }

  std::string root_, rec_, extract_, oldPath_;
  std::unique_ptr<consoleapp::DataExtractor> de_;
  Browser b_;
};

const std::vector<std::string> kFour = {"Core_Project.csv", "impacted_countries.csv", "milestones.csv",
                                        "project_risk.csv"};

TEST_F(ImportRunTest, AnUploadRunsTheImportToItsEnd) {
  EXPECT_FALSE(FlagUp());  // Idle
  Hold();
  Upload(kFour);
  EXPECT_TRUE(FlagUp());  // Files delivered (or already Running)
  // Running: the converter runs right after the run record is made.
  EXPECT_EQ(Await(), "java");
  M p = Progress("");
  const std::string id = p.GetString("_id");
  ASSERT_EQ(id.size(), 24u);
  EXPECT_EQ(toolkit::ToFloat64(p.Get("Progress")), 0);
  Release();
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Await(), "mongo") << k;
    const double want = k == 0 ? 10 : static_cast<double>(k + 1) / 7 * 100;
    EXPECT_NEAR(toolkit::ToFloat64(Progress(id).Get("Progress")), want, 1e-9) << k;
    EXPECT_TRUE(FlagUp());
    const int64_t handled = de_->HandledEvents();
    Release(k == 5);
    if (k == 5) {
      ASSERT_TRUE(de_->WaitHandled(handled + 1, kHang));
    }
  }
  // Idle again: completed, the flag down.
  EXPECT_EQ(toolkit::ToFloat64(Progress(id).Get("Progress")), 100);
  EXPECT_FALSE(FlagUp());
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].GetString("Status"), "COMPLETED");
  EXPECT_EQ(runs[0].GetString("App"), "rud-ev");
  M history = Answer("history").Get("Data").AsM();
  EXPECT_EQ(toolkit::ToInt(history.Get("Total")), 1);
  EXPECT_EQ(history.Get("Data").Items()[0].AsM().GetString("Status"), "COMPLETED");
}

TEST_F(ImportRunTest, AMissingExtractFailsTheRunAndUnlockOrphansARunningOne) {
  // The risk extract is missing (four entries all the same): the load fails, the run ends "FAIL" and the
  // flag comes down.
  Hold();
  Upload({"core_project.csv", "impacted_countries.csv", "milestones.csv", "notes.csv"});
  EXPECT_EQ(Await(), "java");
  int64_t handled = de_->HandledEvents();
  Release(true);
  ASSERT_TRUE(de_->WaitHandled(handled + 1, kHang));
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].GetString("Status"), "FAIL");
  EXPECT_FALSE(FlagUp());

  // Unlock while Running: the flag comes down and the run record freezes (Orphaned).
  Hold();
  Upload(kFour);
  EXPECT_EQ(Await(), "java");
  Answer("unlock");
  EXPECT_FALSE(FlagUp());
  handled = de_->HandledEvents();
  Release(true);
  ASSERT_TRUE(de_->WaitHandled(handled + 1, kHang));
  runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  int processing = 0;
  for (const M& r : runs)
    if (r.GetString("Status") == "PROCESSING") {
      ++processing;
      EXPECT_EQ(toolkit::ToFloat64(r.Get("Progress")), 0);
    }
  EXPECT_EQ(processing, 1);
  // Clearing removes the frozen and the failed runs.
  Answer("clearhanging");
  EXPECT_TRUE(Runs().empty());
  EXPECT_EQ(toolkit::ToInt(Answer("history").Get("Data").AsM().Get("Total")), 0);
}

}  // namespace
}  // namespace rudev_controllers_test
