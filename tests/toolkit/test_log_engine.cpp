#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/date_format.h"
#include "toolkit/log_engine.h"
#include "toolkit/random.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

const std::regex kStamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects hook calls from any thread.
struct HookLog {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  LogHook Hook(const std::string& tag) {
    return [this, tag](const std::string& type, const std::string& msg) {
      std::lock_guard<std::mutex> lk(mu);
      calls.push_back(tag + ":" + type + ":" + msg);
      cv.notify_all();
    };
  }
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(60), [&] { return calls.size() >= n; });
  }
  std::vector<std::string> Sorted() {
    std::lock_guard<std::mutex> lk(mu);
    auto c = calls;
    std::sort(c.begin(), c.end());
    return c;
  }
};

class LogEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pxq-log-" + RandomString(10));
    fs::create_directories(dir_);
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    if (old) oldTz_ = old;
    setenv("TZ", "WIB-7", 1);
    tzset();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(LogEngineTest, PrintsTypedLinesOnStandardOutput) {
  auto [log, err] = NewLog(true, false, "", "", "");
  EXPECT_FALSE(err);
  struct Case {
    const char* type;
    const char* msg;
    const char* prefix;
  } cases[] = {{"warning", "disk low", "WARNING "}, {"ERROR", "boom", "ERROR "}, {"info", "hi", "INFO "},
               {"DEBUG", "dbg", "INFO "},          {"Audit", "x", "INFO "}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(log->AddLog(c.msg, c.type));
    std::string out = ::testing::internal::GetCapturedStdout();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, std::regex(std::string(c.prefix) + R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) )" + c.msg + "\n")))
        << out;
  }
  ::testing::internal::CaptureStdout();
  log->Info("i");
  log->Warning("w");
  log->Error("e");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(INFO \S+ \S+ i\nWARNING \S+ \S+ w\nERROR \S+ \S+ e\n)"))) << out;
}

TEST_F(LogEngineTest, FormattedVariants) {
  auto [log, err] = NewLog(true, false, "", "", "");
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(log->Infof("%d files in %s", 3, "inbox"));
  EXPECT_FALSE(log->Warningf("%q is slow", "db"));
  EXPECT_FALSE(log->Errorf("failed: %v", 2.5));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(
      out, std::regex(R"(INFO \S+ \S+ 3 files in inbox\nWARNING \S+ \S+ "db" is slow\nERROR \S+ \S+ failed: 2\.5\n)")))
      << out;
}

TEST_F(LogEngineTest, LineCarriesTheLocalDateAndTime) {
  Time before = Time::Now();
  std::string line = FormatLogLine("ERROR ", Time::Date(2017, 3, 5, 15, 20, 1, 0, 7 * 3600, "WIB"), "m");
  EXPECT_EQ(line, "ERROR 2017/03/05 15:20:01 m\n");
  auto [log, err] = NewLog(true, false, "", "", "");
  ::testing::internal::CaptureStdout();
  log->Info("now");
  std::string out = ::testing::internal::GetCapturedStdout();
  Time after = Time::Now();
  std::string a = "INFO " + Date2String(before, "yyyy/MM/dd HH:mm:ss") + " now\n";
  std::string b = "INFO " + Date2String(after, "yyyy/MM/dd HH:mm:ss") + " now\n";
  EXPECT_TRUE(out == a || out == b) << out << " vs " << a;
}

TEST_F(LogEngineTest, MessagesWithLineBreaks) {
  auto [log, err] = NewLog(true, false, "", "", "");
  ::testing::internal::CaptureStdout();
  log->Info("ends\n");
  log->Info("two\nlines");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(INFO \S+ \S+ ends\n\nINFO \S+ \S+ two\nlines\n)"))) << out;
}

TEST_F(LogEngineTest, WritesFilesNamedByTypeAndHour) {
  auto [log, err] = NewLog(false, true, dir_.string(), "PXQ_$LOGTYPE_$DATE.log", "YYYYMMddhh");
  std::string before = Date2String(Time::Now(), "YYYYMMddhh");
  log->Error("first");
  log->AddLog("dbg", "debug");
  log->Error("second");
  std::string after = Date2String(Time::Now(), "YYYYMMddhh");
  log->Close();
  auto files = Files();
  ASSERT_EQ(files.size(), 2u);
  const std::string hours = before == after ? before : "";
  if (!hours.empty()) {
    EXPECT_EQ(files[0], "PXQ_DEBUG_" + hours + ".log");
    EXPECT_EQ(files[1], "PXQ_ERROR_" + hours + ".log");
  }
  // The 12-hour clock: the hour part is 01..12.
  int hh = std::stoi(files[1].substr(std::string("PXQ_ERROR_").size() + 8, 2));
  EXPECT_GE(hh, 1);
  EXPECT_LE(hh, 12);
  std::string error = Read(dir_ / files[1]);
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(ERROR \S+ \S+ first\nERROR \S+ \S+ second\n)"))) << error;
  std::string debug = Read(dir_ / files[0]);
  EXPECT_TRUE(std::regex_match(debug, std::regex(R"(DEBUG \S+ \S+ dbg\n)"))) << debug;
}

TEST_F(LogEngineTest, AppendsToAnExistingFile) {
  {
    auto [log, err] = NewLog(false, true, dir_.string(), "app_$LOGTYPE.log", "");
    log->Info("one");
  }
  auto [log, err] = NewLog(false, true, dir_.string() + "/./sub/..//", "app_$LOGTYPE.log", "");
  log->Info("two");
  log->Close();
  EXPECT_EQ(Files(), std::vector<std::string>{"app_INFO.log"});
  EXPECT_TRUE(std::regex_match(Read(dir_ / "app_INFO.log"), std::regex(R"(INFO \S+ \S+ one\nINFO \S+ \S+ two\n)")));
}

TEST_F(LogEngineTest, EmptyDateFormatKeepsTheDatePlaceholder) {
  auto [log, err] = NewLog(false, true, dir_.string(), "PXQ_$LOGTYPE_$DATE.log", "");
  log->Warning("w");
  log->Close();
  EXPECT_EQ(Files(), std::vector<std::string>{"PXQ_WARNING_$DATE.log"});
}

TEST_F(LogEngineTest, EmptyPathMeansTheWorkingDirectory) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  {
    auto [log, err] = NewLog(false, true, "", "wd_$LOGTYPE.log", "");
    log->Error("here");
  }
  fs::current_path(cwd);
  EXPECT_EQ(Files(), std::vector<std::string>{"wd_ERROR.log"});
}

TEST_F(LogEngineTest, OffSwitchesDoNothing) {
  auto [quiet, err] = NewLog(false, false, dir_.string(), "x_$LOGTYPE.log", "");
  ::testing::internal::CaptureStdout();
  quiet->Error("nothing");
  quiet->Info("nothing");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  quiet->Close();
  EXPECT_TRUE(Files().empty());
}

TEST_F(LogEngineTest, UnopenableFileLosesTheLineAndRetries) {
  auto [log, err] = NewLog(false, true, (dir_ / "later").string(), "f_$LOGTYPE.log", "");
  log->Error("lost");
  fs::create_directories(dir_ / "later");
  log->Error("kept");
  log->Close();
  // The writer may take the first line before the folder exists or just after it appears.
  EXPECT_TRUE(std::regex_match(Read(dir_ / "later" / "f_ERROR.log"),
                               std::regex(R"((ERROR \S+ \S+ lost\n)?ERROR \S+ \S+ kept\n)")));
}

TEST_F(LogEngineTest, AfterCloseLinesSkipTheFile) {
  auto [log, err] = NewLog(true, true, dir_.string(), "c_$LOGTYPE.log", "");
  HookLog hooks;
  log->AddHook(hooks.Hook("h"), {"ERROR"});
  ::testing::internal::CaptureStdout();
  log->Error("before");
  log->Close();
  log->Close();
  log->Error("after");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(ERROR \S+ \S+ before\nERROR \S+ \S+ after\n)"))) << out;
  EXPECT_TRUE(std::regex_match(Read(dir_ / "c_ERROR.log"), std::regex(R"(ERROR \S+ \S+ before\n)")));
  ASSERT_TRUE(hooks.WaitFor(2));
  EXPECT_EQ(hooks.Sorted(), (std::vector<std::string>{"h:ERROR:after", "h:ERROR:before"}));
}

TEST_F(LogEngineTest, HooksRunPerUpperCasedType) {
  auto [log, err] = NewLog(false, false, "", "", "");
  HookLog hooks;
  log->AddHook(hooks.Hook("all"));
  log->AddHook(hooks.Hook("lower"), {"error"});
  log->AddHook(hooks.Hook("dbg"), {"DEBUG"});
  log->AddHook(hooks.Hook("warn"), {"WARNING", "ERROR"});
  log->Error("e");
  log->Info("i");
  log->AddLog("w", "warning");
  log->AddLog("d", "Debug");
  ASSERT_TRUE(hooks.WaitFor(6));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(hooks.Sorted(), (std::vector<std::string>{"all:ERROR:e", "all:INFO:i", "all:WARNING:w", "dbg:DEBUG:d",
                                                      "warn:ERROR:e", "warn:WARNING:w"}) )
      << "a hook added for lower-case \"error\" never runs";
}

TEST_F(LogEngineTest, FailingHookStaysInsideItsTask) {
  auto [log, err] = NewLog(false, false, "", "", "");
  HookLog hooks;
  log->AddHook([](const std::string&, const std::string&) { throw std::runtime_error("hook broke"); }, {"ERROR"});
  log->AddHook([](const std::string&, const std::string&) { throw 42; }, {"ERROR"});
  log->AddHook(hooks.Hook("next"), {"ERROR"});
  EXPECT_FALSE(log->Error("e"));
  ASSERT_TRUE(hooks.WaitFor(1));
  EXPECT_EQ(hooks.Sorted(), std::vector<std::string>{"next:ERROR:e"});
}

TEST_F(LogEngineTest, ConcurrentLinesReachTheFileWhole) {
  auto [log, err] = NewLog(false, true, dir_.string(), "mt_$LOGTYPE.log", "");
  constexpr int kThreads = 8, kLines = 250;
  std::vector<std::thread> threads;
  const std::string filler(200, 'x');
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        std::string msg = "t";
        msg += std::to_string(t);
        msg += " n";
        msg += std::to_string(i);
        msg += ' ';
        msg += filler;
        log->Info(msg);
      }
    });
  for (auto& th : threads) th.join();
  log->Close();
  std::istringstream in(Read(dir_ / "mt_INFO.log"));
  std::string line;
  std::vector<int> next(kThreads, 0);
  int count = 0;
  const std::regex shape(R"(INFO \d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} t(\d+) n(\d+) x{200})");
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    int t = std::stoi(m[1]), n = std::stoi(m[2]);
    EXPECT_EQ(n, next[t]) << "lines of one thread keep their order";
    next[t] = n + 1;
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(CleanPath, Lexical) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"", "."},          {"a//b", "a/b"},   {"a/./b/", "a/b"}, {"a/b/../c", "a/c"},
               {"/../x", "/x"},    {"../x/..", ".."}, {"/", "/"},        {"./", "."},
               {"logs/PXQ.log", "logs/PXQ.log"}};
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace toolkit
