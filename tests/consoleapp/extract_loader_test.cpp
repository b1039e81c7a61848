// The project-portfolio extract loader over a watched temporary folder, the embedded store and fake
// "java" and "mongo" programs first on the PATH, which record their arguments, standard input and
// environment and whether the address they are given answers on loopback. Each test waits for the
// watcher's count of handled events, never for a time.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <vector>

#include "apps/shared/store_connection.h"
#include "consoleapp/data_extractor.h"
#include "consoleapp/process_records.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "http_client/http_client.h"
#include "toolkit/checksum.h"
#include "orm/data_context.h"

namespace consoleapp_test {
namespace {

namespace fs = std::filesystem;
using consoleapp::DataExtractor;
using toolkit::M;
using toolkit::Value;

const toolkit::Duration kDelay{50 * toolkit::Duration::Millisecond};
// A ceiling for one wait, so that a loader that is stuck fails the test instead of blocking it for
// good.
const toolkit::Duration kHang{120 * toolkit::Duration::Second};

// Writes one argument to a line, so an argument with spaces that was split on the way would show
// up as several lines. Each run overwrites the record of the one before.
const char* kFakeJava = R"(#!/bin/bash
printf '%s\n' "$@" > "$PXQ_FAKE_REC/java.args"
exit 0
)";

// Records one run: its arguments, its standard input and environment, and whether the host:port before
// the "/" of its address answers; a script holding EXIT_WITH_1 ends with status 1, one holding
// WAIT_FOR_GO tells the test it runs (a line into the pipe "started") and waits until the test lets it
// go (a line from the pipe "go").
const char* kFakeMongo = R"(#!/bin/bash
n=$(( $(ls "$PXQ_FAKE_REC" | grep -c '^mongo\.[0-9]*\.stdin$') + 1 ))
printf '%s\n' "$@" > "$PXQ_FAKE_REC/mongo.$n.args"
env > "$PXQ_FAKE_REC/mongo.$n.env"
cat > "$PXQ_FAKE_REC/mongo.$n.stdin.part"
mv "$PXQ_FAKE_REC/mongo.$n.stdin.part" "$PXQ_FAKE_REC/mongo.$n.stdin"
addr="${1%%/*}"
if (exec 3<>"/dev/tcp/${addr%%:*}/${addr##*:}") 2>/dev/null; then echo up > "$PXQ_FAKE_REC/mongo.$n.reach"; else echo down > "$PXQ_FAKE_REC/mongo.$n.reach"; fi
if grep -q WAIT_FOR_GO "$PXQ_FAKE_REC/mongo.$n.stdin"; then
  echo started > "$PXQ_FAKE_REC/started"
  read -r _ < "$PXQ_FAKE_REC/go"
fi
if grep -q EXIT_WITH_1 "$PXQ_FAKE_REC/mongo.$n.stdin"; then exit 1; fi
exit 0
)";

// In running order: the entry at index n is script n + 1, so kScriptNames[2] is the one a failure
// reports as "script #3". The spaces in the names are part of the check.
const char* kScriptNames[] = {"rb 0 fix_task_program_id.js", "rb 1 import_data_clarity.js",
                              "rb 2 import_data_NON_ito.js", "rb 3 map_lifecycle_to_initiative.js",
                              "rb 4 populate_all_project_into_collection.js", "rb 5 populate master task.js"};

// Creates the parent folders and replaces a file that exists. Binary mode keeps "\r\n" and byte
// order marks as given, and the temporary stream is closed at the end of the statement, so the
// file is complete on return.
void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that is missing reads as empty text, so a comparison with recorded text fails without an
// exception.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Tells whether something listens on this loopback port, by trying to connect and closing the
// socket at once.
bool Answers(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Gives each test its own root folder, with the watched folder, the scripts, the records of the
// fakes, the configuration and the store below it. The loader finds the store through app.conf and
// the test through conn_, both by host_, which is how a test sees the rows the loader wrote. PATH,
// TZ and PXQ_FAKE_REC belong to the whole process, so tests of this fixture cannot run side by
// side in one process.
class ExtractLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // mkdtemp replaces the six X in place, so the template has to be a writable string and root_
    // is taken from it afterwards.
    std::string tmpl = (fs::temp_directory_path() / "pxq-extract-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // The quotes and spaces would break a command line put together for a shell; ACompleteRun
    // checks that the path reaches the converter whole.
    data_ = root_ + "/extract \"drop\" folder";
    scripts_ = root_ + "/rb scripts";
    rec_ = root_ + "/rec";
    fs::create_directories(data_);
    fs::create_directories(rec_);
    Write(fs::path(scripts_) / "xlsbcsv" / "xlsbcsv.jar", "jar");
    for (int n = 0; n < 6; ++n) Write(fs::path(scripts_) / kScriptNames[n], "// script " + std::to_string(n + 1) + "\n");
    Write(fs::path(root_) / "bin" / "java", kFakeJava);
    Write(fs::path(root_) / "bin" / "mongo", kFakeMongo);
    for (const char* p : {"java", "mongo"})
      fs::permissions(fs::path(root_) / "bin" / p, fs::perms::owner_all);
    // Kept for TearDown, and used by tests that change PATH themselves and then go back to the
    // fakes.
    oldPath_ = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
    ::setenv("PXQ_FAKE_REC", rec_.c_str(), 1);
    host_ = "embedded:" + root_ + "/store";
    // Needs host_, so it comes after it. A test that wants a password writes the file again before
    // it starts the loader.
    WriteConfig("");
    auto [conn, err] = appshared::OpenStoreConnection(host_, "rb", "", "");
    ASSERT_FALSE(err) << err.Text();
    conn_ = conn;
  }
  void TearDown() override {
    // The loader goes first, so that it handles no event while the connection closes and the
    // folder disappears. Both pointers may be null when SetUp or the test ended early.
    if (de_) de_->Stop();
    de_.reset();
    if (conn_) conn_->Close();
    ::setenv("PATH", oldPath_.c_str(), 1);
    std::error_code ec;
    // The error code form does not throw, so a leftover file cannot turn a passed test into a
    // failed one.
    fs::remove_all(root_, ec);
  }

  void WriteConfig(const std::string& password) {
    Write(root_ + "/app.conf", "host=" + host_ + "\ndatabase=rb\nusername=loader\npassword=" + password + "\n");
  }
  // Writes the row that lets a run start. A failed ASSERT in here leaves only this helper, not the
  // test that called it.
  void SetFlag(bool status) {
    consoleapp::FlagModel f = consoleapp::NewFlag();
    f.Name = "Upload Clarity";
    f.Status = status;
    auto q = conn_->NewQuery()->From("Flag")->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&f)}}));
    q->Close();
  }
  // Looks at the first row only and takes an empty collection as false. Tests that set the flag a
  // second time therefore delete the old row first.
  bool Flag() {
    auto rows = Rows("Flag");
    return !rows.empty() && rows.front().Get("status").Bool();
  }
  // Reads a whole collection: the 0 given to Fetch sets no limit, as the tests with 800 rows rely
  // on. A collection nobody has written to yet gives an empty list and no error.
  std::vector<M> Rows(const std::string& table) {
    std::vector<M> rows;
    auto q = conn_->NewQuery()->From(table);
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (cur) {
      EXPECT_FALSE(cur->Fetch(&rows, 0, true));
      cur->Close();
    }
    q->Close();
    return rows;
  }
  // The four extracts: two core projects, a country, two milestones, a risk.
  void WriteExtracts() {
    Write(fs::path(data_) / "core_project.csv",
          "PROJECT_ID|PROGRAM_ID|PROGRAM_NAME|TOTAL_CAPEX_SPEND\n11|500|Alpha|1.5\n12|600|Beta|2\n");
    Write(fs::path(data_) / "impacted_countries.csv", "PROJECT_ID|COUNTRY\n11|SG\n");
    // Project 11 belongs to programme 500, Alpha. Project 99 is in no core row, which makes
    // "Orphan" the milestone without a programme.
    Write(fs::path(data_) / "milestones.csv", "PROJECT_ID|TASK\n11|Go live\n99|Orphan\n");
    Write(fs::path(data_) / "project_risk.csv", "PROJECT_ID|RISK\n12|High\n");
  }
  // Starts the loader and makes one folder event (a new sub-folder); waits until it was handled.
  std::string StartAndTrigger() {
    // Capturing starts before the loader does, so the returned text covers the start and the whole
    // run.
    http_test_client::Capture out(1);
    de_ = std::make_unique<DataExtractor>(data_, scripts_, root_ + "/app.conf", kDelay, "rud-ev");
    toolkit::Error err = de_->Start();
    EXPECT_FALSE(err) << err.Text();
    if (!err) {
      // The number makes the name new on every call, since a folder that already exists would
      // cause no event. The sub-folder also counts as an entry of the watched folder.
      fs::create_directory(fs::path(data_) / ("trigger" + std::to_string(++triggers_)));
      EXPECT_TRUE(de_->WaitHandled(1, kHang));
    }
    return out.Stop();
  }
  // The fake renames its standard input record into place once it is complete, so a run counts
  // only after its whole input was read. Counting stops at the first gap.
  int MongoRuns() {
    int n = 0;
    while (fs::exists(fs::path(rec_) / ("mongo." + std::to_string(n + 1) + ".stdin"))) ++n;
    return n;
  }

  std::string root_, data_, scripts_, rec_, host_, oldPath_;
  int triggers_ = 0;
  dalven::ConnectionPtr conn_;
  std::unique_ptr<DataExtractor> de_;
};

// A run needs both enough entries in the folder and a flag that is true. The first half has the
// flag but three entries, the second has the entries but a flag that is false.
TEST_F(ExtractLoaderTest, FewEntriesOrNoFlagStartNothing) {
  SetFlag(true);
  Write(fs::path(data_) / "core_project.csv", "PROJECT_ID\n1\n");
  Write(fs::path(data_) / "milestones.csv", "PROJECT_ID\n1\n");
  StartAndTrigger();  // three entries with the trigger
  EXPECT_TRUE(Rows("Process").empty());
  EXPECT_FALSE(fs::exists(fs::path(rec_) / "java.args"));
  de_->Stop();

  // Removes the true flag of the first half, so that the false one saved next is the only row.
  ASSERT_FALSE(conn_->NewQuery()->From("Flag")->Where({dalven::Ne("_id", "")})->Delete()->Exec());
  SetFlag(false);
  // With the four extracts and two trigger folders there are now six entries, more than a complete
  // run needs, so the flag is what holds this one back.
  WriteExtracts();
  StartAndTrigger();
  EXPECT_TRUE(Rows("Process").empty());
  EXPECT_FALSE(fs::exists(fs::path(rec_) / "java.args"));
  EXPECT_TRUE(Rows("RAW_CORE_PROJECT").empty());
}

TEST_F(ExtractLoaderTest, ACompleteRun) {
  SetFlag(true);
  WriteExtracts();
  const std::string out = StartAndTrigger();
  EXPECT_FALSE(Flag()) << out;
  auto procs = Rows("Process");
  ASSERT_EQ(procs.size(), 1u) << out;
  const M& p = procs.front();
  EXPECT_EQ(p.GetString("App"), "rud-ev");
  EXPECT_EQ(p.GetString("ProcessName"), "CLARITY");
  EXPECT_EQ(p.GetString("Status"), "COMPLETED") << out;
  EXPECT_EQ(p.Get("Progress").Float(), 100.0);
  EXPECT_EQ(p.GetString("Message"), "");
  EXPECT_EQ(p.Get("Duration").Float(), 0.0);
  EXPECT_EQ(p.GetString("Processed_By"), "system");
  EXPECT_FALSE(p.Get("Start_Date").AsTime().IsZero());
  EXPECT_FALSE(p.Get("Finish_Date").AsTime().IsZero());
  // The process row repeats its own id as hexadecimal text.
  EXPECT_EQ(p.GetString("ProcessID"), p.Get("_id").AsObjectId().Hex());
  std::vector<std::string> keys;
  const Value names = p.Keys();
  for (const auto& k : names.Items()) keys.push_back(k.Str());
  // Vectors compare in order, so this fixes the order of the stored fields as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"_id", "App", "ProcessID", "ProcessName", "Progress", "Status", "Message",
                                            "Start_Date", "Finish_Date", "Duration", "Processed_By"}));
  std::vector<std::string> progress;
  std::regex line("Updating log process to  ([0-9.]+)\n");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    progress.push_back((*it)[1]);
  // 10 is written once the raw collections are loaded. After script n the value is (n + 1) / 7 of
  // 100: script 1 gives 200 / 7 = 28.57, and script 6 gives 700 / 7 = 100. The digits are compared
  // as text, so the order of the arithmetic matters too.
  EXPECT_EQ(progress, (std::vector<std::string>{"10", "28.57142857142857", "42.857142857142854", "57.14285714285714",
                                                "71.42857142857143", "85.71428571428571", "100"}))
      << out;

  // The converter and the scripts, without a shell.
  EXPECT_EQ(Read(fs::path(rec_) / "java.args"), "-jar\n" + scripts_ + "/xlsbcsv/xlsbcsv.jar\n" + data_ + "\n");
  ASSERT_EQ(MongoRuns(), 6);
  std::string address;
  for (int n = 1; n <= 6; ++n) {
    const std::string base = rec_ + "/mongo." + std::to_string(n);
    EXPECT_EQ(Read(base + ".stdin"), "// script " + std::to_string(n) + "\n");
    // The fake tried the address while it ran, so "up" means the store was reachable during this
    // very script.
    EXPECT_EQ(Read(base + ".reach"), "up\n") << n;
    const std::string args = Read(base + ".args");
    EXPECT_TRUE(std::regex_match(args, std::regex("127\\.0\\.0\\.1:[0-9]+/rb\n"))) << args;
    // The port differs from run to run, so only its form is checked; the first script's address is
    // then the one the other five must get too.
    if (n == 1) address = args;
    EXPECT_EQ(args, address);
  }
  // stoi stops at the "/" after the digits, so the database name does no harm.
  const int port = std::stoi(address.substr(address.find(':') + 1));
  // The address served the scripts alone: once the run has been handled, nothing may listen there.
  EXPECT_FALSE(Answers(port));

  // The raw collections, milestones joined to their programme.
  EXPECT_EQ(Rows("RAW_CORE_PROJECT").size(), 2u);
  EXPECT_EQ(Rows("RAW_TASK_IMPACTED_COUNTRIES").size(), 1u);
  EXPECT_EQ(Rows("RAW_PROJECT_RISK").size(), 1u);
  auto tasks = Rows("RAW_TASK_EXTRACT");
  ASSERT_EQ(tasks.size(), 2u);
  // The rows are told apart by their task, so the order the store returns them in does not matter.
  for (const M& t : tasks) {
    if (t.GetString("TASK") == "Go live") {
      EXPECT_EQ(t.GetString("PROGRAM_ID"), "500");
      EXPECT_EQ(t.GetString("PROGRAM_NAME"), "Alpha");
    } else {
      // A milestone without a core project still carries the column, with a nil value, so a reader
      // finds the key either way.
      EXPECT_TRUE(t.Has("PROGRAM_ID"));
      EXPECT_TRUE(t.Get("PROGRAM_ID").IsNil());
      EXPECT_TRUE(t.Get("PROGRAM_NAME").IsNil());
    }
  }
}

// A script that ends with a status other than 0 stops the scripts after it, marks the run as
// failed and still clears the flag.
TEST_F(ExtractLoaderTest, AFailingScriptEndsTheRun) {
  SetFlag(true);
  WriteExtracts();
  Write(fs::path(scripts_) / kScriptNames[2], "EXIT_WITH_1\n");
  const std::string out = StartAndTrigger();
  auto procs = Rows("Process");
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0].GetString("Status"), "FAIL");
  // The value left by script 2: 300 / 7. The failing script does not move it.
  EXPECT_EQ(procs[0].Get("Progress").Float(), 42.857142857142854);
  EXPECT_EQ(procs[0].GetString("Message"), "Fail while running script #3");
  EXPECT_FALSE(procs[0].Get("Finish_Date").AsTime().IsZero());
  EXPECT_FALSE(Flag());
  // Three and not two, because the fake records its input before it exits with 1.
  EXPECT_EQ(MongoRuns(), 3);
  // The exit status goes to the output only; the stored message names just the script.
  EXPECT_NE(out.find("exit status 1"), std::string::npos) << out;
}

TEST_F(ExtractLoaderTest, AMissingExtractFailsTheRunAndKeepsTheRawRows) {
  SetFlag(true);
  WriteExtracts();
  fs::remove(fs::path(data_) / "project_risk.csv");
  // Stands in for the removed extract in the count of entries: three extracts, this file and the
  // trigger make five, as in a complete run.
  Write(fs::path(data_) / "notes.txt", "x");
  // A row from an earlier load. It must survive, because the check for missing extracts comes
  // before any raw collection is replaced.
  auto q = conn_->NewQuery()->From("RAW_CORE_PROJECT")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "old"}, {"PROJECT_ID", 1}})}}));
  q->Close();
  const std::string out = StartAndTrigger();
  EXPECT_NE(out.find("Checksum empty"), std::string::npos) << out;
  auto procs = Rows("Process");
  ASSERT_EQ(procs.size(), 1u);
  EXPECT_EQ(procs[0].GetString("Status"), "FAIL");
  EXPECT_EQ(procs[0].GetString("Message"), "Checksum empty");
  EXPECT_FALSE(Flag());
  auto core = Rows("RAW_CORE_PROJECT");
  ASSERT_EQ(core.size(), 1u);
  EXPECT_EQ(core[0].GetString("_id"), "old");
  EXPECT_EQ(MongoRuns(), 0);
}

// A PATH of one folder holding the fake programs asked for and the few tools the fakes use, so that a
// program left out is missing whatever the machine has installed.
std::string OnlyOnPath(const std::string& root, bool java, bool mongo) {
  const fs::path bin = fs::path(root) / (std::string("only") + (java ? "-java" : "") + (mongo ? "-mongo" : ""));
  // The name tells which programs are inside, so a folder made for an earlier case with the same
  // choice can be used again. Making its links a second time would throw.
  if (fs::exists(bin)) return bin.string();
  fs::create_directories(bin);
  if (java) fs::create_symlink(fs::path(root) / "bin/java", bin / "java");
  if (mongo) fs::create_symlink(fs::path(root) / "bin/mongo", bin / "mongo");
  // The external commands of the fake mongo. printf, echo and read are built into bash, and bash
  // itself is found by the full path in the first line of the script.
  for (const char* tool : {"ls", "grep", "cat", "mv", "env"})
    for (const char* dir : {"/usr/bin", "/bin"})
      if (fs::exists(fs::path(dir) / tool)) {
        fs::create_symlink(fs::path(dir) / tool, bin / tool);
        // One link per tool is enough, and a second create_symlink with the same name would throw
        // where both folders hold it.
        break;
      }
  return bin.string();
}

// A missing Java runtime does not end a run by itself: with the CSV extracts already there the run
// completes and its message stays empty. Only when something else fails is it named too, in front
// of the other reason and joined to it with "; ".
TEST_F(ExtractLoaderTest, AFailedRunSaysWhichProgramTheServerLacks) {
  struct Case {
    const char* what;
    bool java, mongo, extracts;
    const char* status;
    double progress;
    const char* message;
  };
  // Progress shows how far a run came: 0 when the extracts were missing, 10 when they were loaded
  // but script 1 could not start.
  const std::vector<Case> cases = {
      {"neither program", false, false, true, "FAIL", 10,
       "The server has no Java runtime on its PATH: the converter could not run; The mongo shell is not on the "
       "server's PATH: script 1 could not run"},
      {"no mongo shell", true, false, true, "FAIL", 10,
       "The mongo shell is not on the server's PATH: script 1 could not run"},
      {"no Java and no extracts", false, true, false, "FAIL", 0,
       "The server has no Java runtime on its PATH: the converter could not run; Checksum empty"},
      {"no Java, the extracts there as CSV", false, true, true, "COMPLETED", 100, ""},
  };
  for (const Case& c : cases) {
    // Every case begins without extracts. Removing a file that is not there is no error.
    for (const char* f : {"core_project.csv", "impacted_countries.csv", "milestones.csv", "project_risk.csv"})
      fs::remove(fs::path(data_) / f);
    if (c.extracts) WriteExtracts();
    // Enough entries for a run without the extracts too.
    for (const char* f : {"notes-1.txt", "notes-2.txt", "notes-3.txt"}) Write(fs::path(data_) / f, "x");
    auto clear = conn_->NewQuery()->From("Flag")->Where({dalven::Eq("name", Value("Upload Clarity"))})->Delete();
    ASSERT_FALSE(clear->Exec());
    clear->Close();
    SetFlag(true);
    ::setenv("PATH", OnlyOnPath(root_, c.java, c.mongo).c_str(), 1);
    // The process rows of earlier cases stay in the store, so each case expects exactly one more
    // than it found.
    const size_t runs = Rows("Process").size();
    const std::string out = StartAndTrigger();
    // Stopped within the case, so that two loaders never watch the same folder at once and PATH
    // changes only when no run is left.
    de_->Stop();
    de_.reset();
    ::setenv("PATH", (root_ + "/bin:" + oldPath_).c_str(), 1);
    std::vector<M> procs = Rows("Process");
    ASSERT_EQ(procs.size(), runs + 1) << c.what << out;
    // Sorted by start time, the row of this case comes last, in whatever order the store returned
    // them.
    std::sort(procs.begin(), procs.end(), [](const M& a, const M& b) {
      return a.Get("Start_Date").AsTime().UnixNano() < b.Get("Start_Date").AsTime().UnixNano();
    });
    const M& run = procs.back();
    EXPECT_EQ(run.GetString("Status"), c.status) << c.what;
    EXPECT_EQ(run.Get("Progress").Float(), c.progress) << c.what;
    EXPECT_EQ(run.GetString("Message"), c.message) << c.what;
    EXPECT_FALSE(Flag()) << c.what;
  }
}

TEST_F(ExtractLoaderTest, ThePasswordTravelsOnlyOnStandardInput) {
  // Holds a space and quotes, so that wrong escaping would show in the recorded script.
  const std::string secret = "s3cret \"pass\"";
  WriteConfig(secret);
  SetFlag(true);
  WriteExtracts();
  const std::string out = StartAndTrigger();
  ASSERT_EQ(MongoRuns(), 6) << out;
  const std::string stdin1 = Read(rec_ + "/mongo.1.stdin");
  // The login has to be the first line, before the script's own text. Quotes in the password carry
  // a backslash, because the line is JavaScript source.
  EXPECT_EQ(stdin1.rfind("db.getSiblingDB(\"admin\").auth(\"loader\", \"s3cret \\\"pass\\\"\");\n", 0), 0u) << stdin1;
  EXPECT_NE(stdin1.find("// script 1"), std::string::npos);
  // Other processes may be able to read arguments and environment, and output tends to end up in
  // logs, so the password may appear in none of the three.
  EXPECT_EQ(Read(rec_ + "/mongo.1.args").find("s3cret"), std::string::npos);
  EXPECT_EQ(Read(rec_ + "/mongo.1.env").find("s3cret"), std::string::npos);
  EXPECT_EQ(out.find("s3cret"), std::string::npos);
}

// Holds the second script at a known point with two named pipes, clears the flag there and lets
// the script go on. The remaining scripts still run, but the process row keeps what was written
// before the flag was cleared.
TEST_F(ExtractLoaderTest, ClearingTheFlagDuringARunStopsItsWrites) {
  SetFlag(true);
  WriteExtracts();
  Write(fs::path(scripts_) / kScriptNames[1], "WAIT_FOR_GO\n");
  // Both pipes must exist before the loader starts. Without them the fake would write "started" to
  // a plain file and find no "go" to wait on.
  ASSERT_EQ(::mkfifo((rec_ + "/started").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((rec_ + "/go").c_str(), 0600), 0);
  http_test_client::Capture out(1);
  // Started by hand, since StartAndTrigger would wait for the end of a run that cannot end before
  // the test lets it go.
  de_ = std::make_unique<DataExtractor>(data_, scripts_, root_ + "/app.conf", kDelay, "rud-ev");
  ASSERT_FALSE(de_->Start());
  fs::create_directory(fs::path(data_) / "trigger");
  // The second script is running (its input is recorded) and waits for the test: reading its line from
  // the pipe waits for exactly that.
  {
    // Opening a pipe for reading waits until the script opens it for writing.
    std::ifstream started(rec_ + "/started");
    std::string line;
    ASSERT_TRUE(std::getline(started, line));
  }
  ASSERT_TRUE(fs::exists(rec_ + "/mongo.2.stdin"));
  // Changes the status of the existing row and, with upsert off, adds no row if there is none.
  auto clear = conn_->NewQuery()->From("Flag")->Where({dalven::Eq("name", "Upload Clarity")})->SetConfig("upsert", false)->Update();
  ASSERT_FALSE(clear->ExecOut(M{{"data", Value(M{{"status", false}})}}).second);
  clear->Close();
  {
    // Opening the pipe for writing waits in turn until the script reads from it, so the line
    // cannot get lost.
    std::ofstream go(rec_ + "/go");
    go << "go\n";
  }
  ASSERT_TRUE(de_->WaitHandled(1, kHang));
  out.Stop();
  EXPECT_EQ(MongoRuns(), 6);  // the run goes on to its end
  auto procs = Rows("Process");
  ASSERT_EQ(procs.size(), 1u);
  // Neither the end state nor further progress was stored: 28.57 is the value from after script 1,
  // the last one before the flag was cleared.
  EXPECT_EQ(procs[0].GetString("Status"), "PROCESSING");
  EXPECT_EQ(procs[0].Get("Progress").Float(), 28.57142857142857);
  EXPECT_FALSE(Flag());
}

// Calls the loading steps directly on a loader that is never started, so no watcher or flag takes
// part. TearDown calls Stop on it all the same, so Stop has to accept a loader that was not
// started.
class PopulateTest : public ExtractLoaderTest {
 protected:
  void SetUp() override {
    ExtractLoaderTest::SetUp();
    de_ = std::make_unique<DataExtractor>(data_, scripts_, root_ + "/app.conf", kDelay, "rud-ev");
    de_->conn = conn_;
  }
  // Writes one extract, loads it into the collection and returns the rows with the captured
  // output. The columns in ints and floats are converted and the others stay text. The error is
  // handed over only if the caller gives a place for it.
  std::pair<std::vector<M>, std::string> Load(const std::string& name, const std::string& content,
                                              const std::string& collection, const std::vector<std::string>& ints,
                                              const std::vector<std::string>& floats, toolkit::Error* err = nullptr) {
    Write(fs::path(data_) / name, content);
    http_test_client::Capture out(1);
    auto [rows, e] = de_->populateDo(conn_, data_ + "/" + name, collection, ints, floats);
    if (err) *err = e;
    return {rows, out.Stop()};
  }
};

TEST_F(PopulateTest, TypedColumnsAndTheMilestoneJoin) {
  auto [core, coreOut] = Load("core_project.csv",
                              "\xEF\xBB\xBFNAME|PROJECT_ID|PROGRAM_ID|PROGRAM_NAME|TOTAL_CAPEX_SPEND|BIG\n"
                              "a|12.5|1|First|1.123456789|3000000000\n"
                              "b|-12.5|2|Second|x|1\n"
                              "c||3|Third|2|n/a\n"
                              "d|12.5|4|Later|0|0\n",
                              "RAW_CORE_PROJECT", {"PROJECT_ID", "PROGRAM_ID", "BIG"}, {"TOTAL_CAPEX_SPEND"});
  ASSERT_EQ(core.size(), 4u) << coreOut;
  EXPECT_TRUE(core[0].Has("\xEF\xBB\xBFNAME"));  // the mark stays in the first column name
  // Halves go away from zero: 12.5 becomes 13 and -12.5 becomes -13. An empty cell and one that is
  // no number, such as "n/a", both become 0.
  EXPECT_EQ(core[0].Get("PROJECT_ID").Int(), 13);
  EXPECT_EQ(core[1].Get("PROJECT_ID").Int(), -13);
  EXPECT_EQ(core[2].Get("PROJECT_ID").Int(), 0);
  // Fractions are kept to seven decimals, so 1.123456789 ends in 568.
  EXPECT_EQ(core[0].Get("TOTAL_CAPEX_SPEND").Float(), 1.1234568);
  EXPECT_EQ(core[1].Get("TOTAL_CAPEX_SPEND").Float(), 0);
  EXPECT_EQ(core[2].Get("BIG").Int(), 0);
  // Above the 32-bit range, so the column must be handled as a 64-bit integer throughout.
  EXPECT_EQ(core[0].Get("BIG").Int(), 3000000000);
  EXPECT_NE(coreOut.find("  =====> Total 4 data saved into RAW_CORE_PROJECT"), std::string::npos) << coreOut;

  // The milestone join looks up these two members, so they have to be filled before the milestones
  // are loaded.
  de_->dataCoreProject = core;
  de_->dataCoreProjectMapByProjectID = consoleapp::mapBy(core, {"PROJECT_ID"});
  EXPECT_EQ(de_->dataCoreProjectMapByProjectID.count(""), 1u);  // the empty cell (0)
  // The rows "a" and "d" both had 12.5 and so share the key 13, in file order.
  EXPECT_EQ(de_->dataCoreProjectMapByProjectID["13"].size(), 2u);
  auto [tasks, taskOut] = Load("milestones.csv",
                               "TASK|PROJECT_ID|PROGRAM_ID\n"
                               "first|13|x\n"
                               "orphan|77|x\n"
                               "empty||x\n"
                               "short\n",
                               "RAW_TASK_EXTRACT", {"PROJECT_ID", "PROGRAM_ID"}, {});
  ASSERT_EQ(tasks.size(), 3u) << taskOut;  // the record that ends before PROJECT_ID is skipped
  // The file's own "x" is replaced by the programme found through project 13.
  EXPECT_EQ(tasks[0].GetString("PROGRAM_ID"), "1");  // the first of two core rows
  EXPECT_EQ(tasks[0].GetString("PROGRAM_NAME"), "First");
  // The task with the empty cell is not joined to core row "c", although that row's cell was empty
  // too. Both tasks also lose the "x" from the file.
  for (int i : {1, 2}) {
    EXPECT_TRUE(tasks[i].Get("PROGRAM_ID").IsNil()) << tasks[i].GetString("TASK");
    EXPECT_TRUE(tasks[i].Get("PROGRAM_NAME").IsNil()) << tasks[i].GetString("TASK");
  }
  EXPECT_EQ(Rows("RAW_TASK_EXTRACT").size(), 3u);
}

TEST_F(PopulateTest, HeaderOnlyStrayQuotesAndProgressLines) {
  toolkit::Error err;
  std::string content = "ID|NAME\n";
  // Two full steps of 400 rows, so the progress line has to appear at 400 and again at 800.
  for (int i = 0; i < 800; ++i) content += std::to_string(i) + "|n\n";
  auto [rows, out] = Load("a_core_project.csv", content, "RAW_X", {"ID"}, {}, &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(rows.size(), 800u);
  EXPECT_NE(out.find("    ===> 400 data saved\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    ===> 800 data saved\n"), std::string::npos) << out;

  // A stray quote: a load error, the collection keeps its rows.
  auto [bad, badOut] = Load("b.csv", "ID|NAME\n1|a\"b\n", "RAW_X", {"ID"}, {}, &err);
  EXPECT_TRUE(err);
  EXPECT_NE(badOut.find("  =====> ERROR Reading data from"), std::string::npos) << badOut;
  // The file is read to its end before the collection is replaced, so the 800 rows of the first
  // load are still there.
  EXPECT_EQ(Rows("RAW_X").size(), 800u);

  auto [none, noneOut] = Load("c.csv", "ID|NAME\n", "RAW_X", {"ID"}, {}, &err);
  EXPECT_FALSE(err);
  EXPECT_NE(noneOut.find("  =====> Total 0 data saved into RAW_X"), std::string::npos) << noneOut;
  // A file with only a header is valid and replaces the collection with nothing, unlike the broken
  // file above.
  EXPECT_TRUE(Rows("RAW_X").empty());
}

TEST_F(PopulateTest, TheProgressLineIsLookedAtAfterEverySkippedMilestoneToo) {
  // A skipped milestone before the first kept one (0 rows), 400 kept ones, then two skipped ones.
  std::string content = "TASK|PROJECT_ID\nshort\n";
  for (int i = 0; i < 400; ++i) content += "t" + std::to_string(i) + "|1\n";
  content += "short\nshort\n";
  auto [rows, out] = Load("milestones.csv", content, "RAW_TASK_EXTRACT", {"PROJECT_ID"}, {});
  EXPECT_EQ(rows.size(), 400u) << out;
  // Counts how often a line occurs. The "> " in front of the number keeps a search for 0 from
  // matching inside 400.
  auto count = [&out](const std::string& line) {
    size_t n = 0;
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("    ===> 0 data saved\n"), 1u) << out;
  // Once when the 400th row is kept, then once more for each of the two skipped records, where the
  // count still stands at 400.
  EXPECT_EQ(count("    ===> 400 data saved\n"), 3u) << out;
}

// An extract is found by a part of its name in any letter case, also in a sub-folder. The "~$"
// file, as Office leaves beside an open document, and the .txt file are passed over. One file may
// serve two extracts, as the fourth one does here.
TEST_F(PopulateTest, TheFilesThatServeTheExtracts) {
  Write(fs::path(data_) / "~$core_project.csv", "A\n1\n");
  Write(fs::path(data_) / "core_project.txt", "A\n2\n");
  Write(fs::path(data_) / "sub" / "Weekly_CORE_PROJECT_Extract.CSV", "A\n3\n");
  Write(fs::path(data_) / "milestones_and_project_risk.csv", "A\n4\n");
  ASSERT_FALSE(de_->getSumOfFiles(conn_));
  EXPECT_EQ(de_->sumFileCoreProject, toolkit::FileChecksum(data_ + "/sub/Weekly_CORE_PROJECT_Extract.CSV"));
  EXPECT_EQ(de_->sumFileMilestones, toolkit::FileChecksum(data_ + "/milestones_and_project_risk.csv"));
  EXPECT_EQ(de_->sumFileProjectRisk, de_->sumFileMilestones);
  // No file matches this extract, so its sum stays empty, and that is what makes populate refuse
  // below.
  EXPECT_EQ(de_->sumFileImpactedCountries, "");
  http_test_client::Capture out(1);
  EXPECT_EQ(de_->populate(conn_).Text(), "Checksum empty");
  out.Stop();
}

TEST(LoaderConfig, LinesAndErrors) {
  const std::string path = (fs::temp_directory_path() / ("pxq-loader-conf-" + std::to_string(::getpid()))).string();
  // The process id in the path keeps test processes running at the same time apart.
  Write(path, "a=b=c\nempty=\n\nno equals\nhost=one\r\nhost=two\n" + std::string(5000, 'k') + "=v\n");
  auto [cfg, err] = consoleapp::ReadLoaderConfig(path);
  EXPECT_FALSE(err);
  // The value ends at the second "=", so "a=b=c" loses its "c".
  EXPECT_EQ(cfg["a"], "b");
  // Asked with count first, because reading cfg["empty"] would add the key and hide that it was
  // missing.
  EXPECT_EQ(cfg.count("empty"), 1u);
  EXPECT_EQ(cfg["empty"], "");
  // The later of two lines with the same key wins.
  EXPECT_EQ(cfg["host"], "two");
  EXPECT_EQ(cfg.count("no equals"), 0u);
  EXPECT_EQ(cfg.count(""), 0u);
  EXPECT_EQ(cfg.count(std::string(5000, 'k')), 0u);  // cut into pieces of 4,096 bytes
  // The first piece of 4,096 bytes holds no "=" and is dropped; the remaining 904 letters with
  // "=v" are read as a line of their own.
  EXPECT_EQ(cfg[std::string(5000 - 4096, 'k')], "v");
  fs::remove(path);
  // The file is gone by now, so this is the error for one that cannot be opened.
  EXPECT_TRUE(consoleapp::ReadLoaderConfig(path).second);
}

TEST(ScheduleRun, AMissingFolderOrAFailedConnectionStartsNothing) {
  const std::string root = (fs::temp_directory_path() / ("pxq-schedule-" + std::to_string(::getpid()))).string();
  fs::create_directories(root + "/data");
  // The address names no folder for the store, so the connection attempt of the second call fails.
  Write(root + "/app.conf", "host=embedded:\ndatabase=rb\n");
  http_test_client::Capture out(1);
  // Both calls must come back with an error. The first fails on the watched folder and has to name
  // it; the second has a good folder and fails on the store.
  toolkit::Error missing = consoleapp::ScheduleRun(root + "/nowhere", root, root + "/app.conf", kDelay, "rud-ev");
  toolkit::Error noStore = consoleapp::ScheduleRun(root + "/data", root, root + "/app.conf", kDelay, "rud-ev");
  const std::string text = out.Stop();
  EXPECT_TRUE(missing);
  EXPECT_NE(missing.Text().find("nowhere"), std::string::npos) << missing.Text();
  EXPECT_TRUE(noStore);
  // The second call announces its connection attempt before it fails; the capture covers both
  // calls.
  EXPECT_NE(text.find("Connecting to: "), std::string::npos) << text;
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
}  // namespace consoleapp_test
