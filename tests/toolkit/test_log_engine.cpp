/*
 * Runs the log engine against real outputs and compares the bytes that arrive: standard output,
 * files in a temporary folder and hook calls collected under a lock. The fixture gives a test its
 * own folder and a fixed time zone, then puts the zone back. Writing and hooks may lag behind the
 * logging call, so a test closes or flushes the log, polls with a deadline or waits for a hook
 * count before it judges the result. The heavy tests number their lines per thread, and one shared
 * checker finds lost, repeated, cut or reordered lines. Two small tables cover text escaping and
 * path cleaning without the fixture.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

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
#include "toolkit/m.h"
#include "toolkit/random.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;

const std::regex kStamp(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} )");

// A file that cannot be opened reads as an empty string, so polling loops can call this before the
// engine has created the file. Binary mode keeps the bytes as they were written.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Collects hook calls from any thread.
struct HookLog {
  // Guards calls, which hook threads append to while the test thread waits or copies.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  // The returned hook keeps a pointer to this object, so the object must live until its last call
  // is over. The tag is copied into the hook and tells apart several hooks that share one log.
  LogHook Hook(const std::string& tag) {
    return [this, tag](const std::string& type, const std::string& msg) {
      std::lock_guard<std::mutex> lk(mu);
      calls.push_back(tag + ":" + type + ":" + msg);
      cv.notify_all();
    };
  }
  // Returns true once at least n calls are in, including those that came before the wait began,
  // and false after 60 seconds. It does not notice calls beyond n; comparing the sorted list does
  // that.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(60), [&] { return calls.size() >= n; });
  }
  // Hook calls may arrive in any order, so tests compare a sorted copy. Expected lists are
  // therefore alphabetical: "h:ERROR:after" stands before "h:ERROR:before" although it was logged
  // second.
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
    // Copied before setenv below, which may make the pointer from getenv invalid.
    if (old) oldTz_ = old;
    // POSIX zone strings count westwards, so WIB-7 means seven hours ahead of UTC. The C library
    // takes the change up through tzset.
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
  // Directory iteration has no fixed order; sorting lets tests address files by index. Subfolders
  // are listed by name but not entered.
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path dir_;
  // Tells a TZ that was not set from one that was set to an empty text, so that TearDown restores
  // the right one of the two.
  bool hadTz_ = false;
  std::string oldTz_;
};

TEST_F(LogEngineTest, PrintsTypedLinesOnStandardOutput) {
  auto [log, err] = NewLog(true, false, "", "", "");
  EXPECT_FALSE(err);
  // Types match in either case, and on standard output only WARNING and ERROR show their own
  // prefix here: DEBUG and Audit are printed as INFO. The messages go into the pattern below
  // unescaped, so they must hold no characters special to a regex.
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
  // regex_match has to cover the whole output, so an extra line or a stray character fails as well
  // as a missing one.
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
  // The second can turn over between reading the clock and writing the line, so the stamp may
  // agree with the reading taken before or with the one taken after.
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
  // The engine adds its own line end even when the message brings one, so "ends\n" leaves an empty
  // line behind it. Info passes line breaks through as they are, unlike values formatted by Infof.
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
  // The names are compared in full only if the hour was the same before and after logging;
  // otherwise the files may carry either hour and just the shape of the hour part is checked.
  const std::string hours = before == after ? before : "";
  if (!hours.empty()) {
    EXPECT_EQ(files[0], "PXQ_DEBUG_" + hours + ".log");
    EXPECT_EQ(files[1], "PXQ_ERROR_" + hours + ".log");
  }
  // The 12-hour clock: the hour part is 01..12.
  int hh = std::stoi(files[1].substr(std::string("PXQ_ERROR_").size() + 8, 2));
  // The hour digits start 18 characters in: 10 for "PXQ_ERROR_" and 8 for the year, month and day.
  EXPECT_GE(hh, 1);
  EXPECT_LE(hh, 12);
  std::string error = Read(dir_ / files[1]);
  EXPECT_TRUE(std::regex_match(error, std::regex(R"(ERROR \S+ \S+ first\nERROR \S+ \S+ second\n)"))) << error;
  // In a file the line keeps its real type, DEBUG, whereas standard output would show INFO.
  std::string debug = Read(dir_ / files[0]);
  EXPECT_TRUE(std::regex_match(debug, std::regex(R"(DEBUG \S+ \S+ dbg\n)"))) << debug;
}

TEST_F(LogEngineTest, AppendsToAnExistingFile) {
  {
    // This log is not closed by hand: leaving the block has to be enough to get its line into the
    // file ahead of the second log's line.
    auto [log, err] = NewLog(false, true, dir_.string(), "app_$LOGTYPE.log", "");
    log->Info("one");
  }
  // The folder sub does not exist, so the system could not resolve this path as written. It works
  // only if the engine reduces it by text alone to the test folder first.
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
  // The working directory belongs to the whole process. The log lives in the inner block so that
  // it is gone, with its file written, before the old directory is restored.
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
  // The folder appears between the two lines. The second must arrive, so a failed open may cost
  // the line at hand but must not settle the matter for later ones.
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
  // A second Close must be harmless. Afterwards a line still reaches standard output and the
  // hooks, and only the file misses it.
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
  // Without a type list a hook runs for INFO, WARNING and ERROR but not for DEBUG: the line "d"
  // below reaches only the hook that names DEBUG. Logged types are upper-cased before matching
  // while the hook's own list is compared as given.
  log->AddHook(hooks.Hook("all"));
  log->AddHook(hooks.Hook("lower"), {"error"});
  log->AddHook(hooks.Hook("dbg"), {"DEBUG"});
  log->AddHook(hooks.Hook("warn"), {"WARNING", "ERROR"});
  log->Error("e");
  log->Info("i");
  log->AddLog("w", "warning");
  log->AddLog("d", "Debug");
  // The six calls are two for "e", one for "i", two for "w" and one for "d".
  ASSERT_TRUE(hooks.WaitFor(6));
  // The wait ends at the sixth call, so a wrong seventh could still be on its way. The pause gives
  // it time to show up in the list.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(hooks.Sorted(), (std::vector<std::string>{"all:ERROR:e", "all:INFO:i", "all:WARNING:w", "dbg:DEBUG:d",
                                                      "warn:ERROR:e", "warn:WARNING:w"}) )
      << "a hook added for lower-case \"error\" never runs";
}

TEST_F(LogEngineTest, FailingHookStaysInsideItsTask) {
  auto [log, err] = NewLog(false, false, "", "", "");
  HookLog hooks;
  // One hook throws a standard exception and the next a plain int, so catching std::exception
  // alone would not be enough: an exception that leaves a thread's function ends the process. The
  // third hook must still run, and the logging call must report no error.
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
  // Holds for each thread the number its next line must carry, so a lost, repeated or swapped line
  // shows up as a mismatch.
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

// ---- the writer: order, completeness, urgency, file modes, escaping ----

// Checks "INFO YYYY/MM/DD HH:MM:SS t<thread> n<number> <filler>" lines: each line whole, every line of
// every thread exactly once and each thread's lines in their order.
void ExpectEveryLineOnceInOrder(const std::string& text, const std::string& prefix, int threads, int lines,
                                const std::string& filler, const char* where) {
  std::vector<int> next(threads, 0);
  size_t pos = 0, count = 0, bad = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A failed ASSERT leaves only this helper, not the calling test, so the caller still goes on
    // to check its other output.
    ASSERT_NE(end, std::string::npos) << where << ": the last line is cut";
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // The 20 is the stamp with its trailing blank: 10 for the date, 1 blank, 8 for the time, 1
    // blank. Its digits are skipped, not checked.
    bool ok = line.size() > prefix.size() + 20 && line.substr(0, prefix.size()) == prefix;
    std::string_view rest = ok ? line.substr(prefix.size() + 20) : std::string_view();
    int t = -1, n = -1;
    if (ok && rest.size() > 1 && rest[0] == 't') {
      // For "t3 n17 x" sp is 2 and sp2 is 6, so the thread is "3", the number is the two
      // characters from 4, "17", and the filler starts at 7. Comparing the filler to the very end
      // catches two lines run together.
      size_t sp = rest.find(" n");
      size_t sp2 = sp == std::string_view::npos ? sp : rest.find(' ', sp + 2);
      if (sp2 != std::string_view::npos) {
        t = std::atoi(std::string(rest.substr(1, sp - 1)).c_str());
        n = std::atoi(std::string(rest.substr(sp + 2, sp2 - sp - 2)).c_str());
        ok = rest.substr(sp2 + 1) == filler && t >= 0 && t < threads;
      } else {
        ok = false;
      }
    } else {
      ok = false;
    }
    if (!ok) {
      // The first four problems are printed and the rest only counted, so one broken run does not
      // flood the report with thousands of lines.
      if (++bad < 5) ADD_FAILURE() << where << ": not a whole line: " << line;
      continue;
    }
    if (n != next[t] && ++bad < 5) ADD_FAILURE() << where << ": thread " << t << " line " << n << " after " << next[t] - 1;
    // Going on from the number just seen makes a gap count once: after 5, 7, 8 only the 7 is
    // reported. The totals below still fail.
    next[t] = n + 1;
    ++count;
  }
  EXPECT_EQ(bad, 0u) << where;
  EXPECT_EQ(count, static_cast<size_t>(threads) * lines) << where;
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next[t], lines) << where << " thread " << t;
}

TEST_F(LogEngineTest, EightThreadsOfAHundredThousandLinesReachFileAndStandardOutput) {
  auto [log, err] = NewLog(true, true, dir_.string(), "many_$LOGTYPE.log", "");
  constexpr int kThreads = 8, kLines = 100000;
  const std::string filler = "some request /main/auth/getuserinfo 127.0.0.1:5555";
  ::testing::internal::CaptureStdout();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::string msg;
      for (int i = 0; i < kLines; ++i) {
        msg = "t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler;
        log->Info(msg);
      }
    });
  for (auto& th : threads) th.join();
  log->Close();
  // Capturing ends only after Close, which writes out what is still queued, so all 800,000 lines
  // must be in this text and in the file.
  std::string out = ::testing::internal::GetCapturedStdout();
  ExpectEveryLineOnceInOrder(Read(dir_ / "many_INFO.log"), "INFO ", kThreads, kLines, filler, "file");
  ExpectEveryLineOnceInOrder(out, "INFO ", kThreads, kLines, filler, "standard output");
}

// Lines of INFO keep coming from other threads, so the writer thread gathers lines while a line of
// each urgent kind is logged: that line, and every line handed over before it, is in the file and on
// standard output when its call returns.
TEST_F(LogEngineTest, UrgentLinesAreWrittenWhenTheCallReturns) {
  // ERROR and FATAL are urgent by themselves; WARNING and AUDIT are tested with a hook registered
  // for their type. The hook does nothing, since its presence is what counts.
  struct Case {
    const char* type;
    bool hooked;
  } cases[] = {{"ERROR", false}, {"FATAL", false}, {"WARNING", true}, {"AUDIT", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Standard output goes to a file of the case for the whole case.
    const std::string stdoutPath = (dir_ / (std::string("out_") + c.type)).string();
    // With a real file under descriptor 1 the length printed so far can be read while other
    // threads still log. The duplicate keeps the old output so that it can be put back.
    int saved = ::dup(1);
    int fd = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    auto [log, err] = NewLog(true, true, dir_.string(), std::string("u_") + c.type + "_$LOGTYPE.log", "");
    if (c.hooked) log->AddHook([](const std::string&, const std::string&) {}, {c.type});
    std::atomic<bool> stop{false};
    std::atomic<int> spun{0};
    std::vector<std::thread> noise;
    for (int t = 0; t < 3; ++t)
      noise.emplace_back([&] {
        while (!stop) {
          log->Info("background line");
          ++spun;
        }
      });
    while (spun < 20000) std::this_thread::yield();
    // An INFO line is not urgent itself, so it can be in the outputs in time only because the
    // urgent line pushes out what was handed over before it.
    log->Info("marker before the urgent line");
    log->AddLog("the urgent line", c.type);
    // What the outputs held when the call returned: the urgent type's file whole (nothing else goes
    // there), and the lengths of the others, which keep growing until the noise stops.
    const std::string urgentFile = Read(dir_ / (std::string("u_") + c.type + "_" + c.type + ".log"));
    const auto infoSize = fs::file_size(dir_ / (std::string("u_") + c.type + "_INFO.log"));
    const auto printedSize = fs::file_size(stdoutPath);
    stop = true;
    for (auto& th : noise) th.join();
    // Cutting at the recorded length drops whatever was written after the measurement, so a marker
    // that arrived late counts as missing.
    const std::string infoFile = Read(dir_ / (std::string("u_") + c.type + "_INFO.log")).substr(0, infoSize);
    const std::string printed = Read(stdoutPath).substr(0, printedSize);
    log->Close();
    ::dup2(saved, 1);
    ::close(saved);
    ::close(fd);
    // The checks wait until descriptor 1 is restored, because gtest reports failures on standard
    // output and they would otherwise land in the case's file.
    EXPECT_NE(urgentFile.find(std::string(c.type) + " "), std::string::npos) << urgentFile;
    EXPECT_NE(urgentFile.find(" the urgent line\n"), std::string::npos) << urgentFile;
    EXPECT_NE(infoFile.find(" marker before the urgent line\n"), std::string::npos);
    EXPECT_NE(printed.find(" the urgent line\n"), std::string::npos);
    // The type is not looked for in the printed text, as AUDIT need not appear there under its own
    // name. A missing marker yields npos, the largest size, and so fails this comparison too.
    EXPECT_LT(printed.find(" marker before the urgent line\n"), printed.find(" the urgent line\n"));
  }
}

// An INFO line in a stream of lines reaches the file without a flush, a close or an urgent line.
TEST_F(LogEngineTest, GatheredLinesAreWrittenWithoutAFlush) {
  auto [log, err] = NewLog(false, true, dir_.string(), "later_$LOGTYPE.log", "");
  // The noise keeps lines coming while the test looks, so the marked line must get out without
  // waiting for the stream to pause.
  std::atomic<bool> stop{false};
  std::thread noise([&] {
    while (!stop) log->Info("background line");
  });
  log->Info("the line to find");
  const fs::path file = dir_ / "later_INFO.log";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool found = false;
  while (!found && std::chrono::steady_clock::now() < deadline) {
    found = Read(file).find(" the line to find\n") != std::string::npos;
    if (!found) std::this_thread::yield();
  }
  stop = true;
  noise.join();
  EXPECT_TRUE(found);
  log->Close();
}

// Standard output into a pipe that is read only once the engine holds most of its queue: whoever
// writes waits on the pipe, the other callers wait for room, and every line still arrives once, in
// each thread's order.
TEST_F(LogEngineTest, AFullQueueLosesNothing) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Once the pipe's own write descriptor is closed, descriptor 1 is the only write end left.
  // Restoring the saved output then closes the pipe for writing, and read returns 0.
  int saved = ::dup(1);
  ::dup2(pipeFds[1], 1);
  ::close(pipeFds[1]);
  constexpr int kThreads = 4, kLines = 75000;  // about 3 queues' worth
  const std::string filler(60, 'q');
  // Counts calls that have returned. Reading starts only at 70,000, so the engine has to accept
  // that many lines while nobody drains the pipe; with a much smaller queue the test would wait
  // here for good.
  std::atomic<int> handed{0};
  auto [log, err] = NewLog(true, false, "", "", "");
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log->Info("t" + std::to_string(t) + " n" + std::to_string(i) + " " + filler);
        ++handed;
      }
    });
  while (handed < 70000) std::this_thread::yield();  // about 7 MiB handed over, 64 KiB of it in the pipe
  std::string got;
  std::thread reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  for (auto& w : writers) w.join();
  // Close has to run while the reader still empties the pipe, or writing the remaining lines would
  // block. Only then may the descriptor be restored and the reader joined.
  log->Close();
  ::dup2(saved, 1);  // the pipe's last writer is gone: the reader ends
  ::close(saved);
  reader.join();
  ::close(pipeFds[0]);
  ExpectEveryLineOnceInOrder(got, "INFO ", kThreads, kLines, filler, "pipe");
}

TEST_F(LogEngineTest, NewFilesAre0640WhateverTheUmask) {
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077), mode_t(0777)}) {
    SCOPED_TRACE(mask);
    // The mask applies to the whole process, and the file may be created on another thread, so the
    // old mask comes back only after Close.
    mode_t old = ::umask(mask);
    // The mask enters the file name in decimal: 022 gives "mode18_ERROR.log" and 0777 gives
    // "mode511_ERROR.log".
    auto [log, err] = NewLog(false, true, dir_.string(), "mode" + std::to_string(mask) + "_$LOGTYPE.log", "");
    log->Error("x");
    log->Close();
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat((dir_ / ("mode" + std::to_string(mask) + "_ERROR.log")).c_str(), &st), 0);
    // The mask 07777 removes the file type and keeps the special bits, so the mode must be exactly
    // 0640, even under 0777, where a plain create would leave no permissions at all.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  // A file that exists keeps the mode it has.
  const fs::path kept = dir_ / "kept_ERROR.log";
  { std::ofstream(kept) << ""; }
  fs::permissions(kept, fs::perms::owner_read | fs::perms::owner_write);
  auto [log, err] = NewLog(false, true, dir_.string(), "kept_$LOGTYPE.log", "");
  log->Error("y");
  log->Close();
  EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(std::regex_match(Read(kept), std::regex(R"(ERROR \S+ \S+ y\n)")));
}

// A process that ends through exit() without closing its log still has every line in the file.
TEST_F(LogEngineTest, ExitWritesWhatIsGathered) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start: it takes the parent's folder from the environment.
  std::string dir = dir_.string();
  if (const char* parent = std::getenv("PXQ_LOG_EXIT_TEST_DIR")) {
    // The child leaves through std::exit and never reaches TearDown, so the folder its own SetUp
    // made is removed here.
    fs::remove_all(dir_);
    dir = parent;
  } else {
    setenv("PXQ_LOG_EXIT_TEST_DIR", dir.c_str(), 1);
  }
  // The log is neither closed nor deleted, so lines still held when the threads are joined can
  // reach the file only through work done at exit. The empty pattern accepts whatever the child
  // prints on standard error.
  EXPECT_EXIT(
      {
        auto* log = new LogEngine();  // never closed, as a process-wide log
        log->LogToFile = true;
        log->Path = dir;
        log->FileNamePattern = "exit_$LOGTYPE.log";
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
          threads.emplace_back([log, t] {
            for (int i = 0; i < 5000; ++i) log->Info("t" + std::to_string(t) + " n" + std::to_string(i) + " x");
          });
        for (auto& th : threads) th.join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // If the variable stayed set, a repeated run in this process would take itself for the child.
  unsetenv("PXQ_LOG_EXIT_TEST_DIR");
  ExpectEveryLineOnceInOrder(Read(dir_ / "exit_INFO.log"), "INFO ", 4, 5000, "x", "file");
}

TEST(EscapeLogText, ControlCharactersBecomeEscapes) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"admin\n# Login SUCCESS admin", "admin\\n# Login SUCCESS admin"},
      {"a\r\nb", "a\\r\\nb"},
      {"tab\there", "tab\\there"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"next line \xc2\x85 csi \xc2\x9b", "next line \\u0085 csi \\u009b"},
      {"caf\xc3\xa9 \xe2\x80\xa8 \xc2\xa0", "caf\xc3\xa9 \xe2\x80\xa8 \xc2\xa0"},  // é, U+2028, no-break space
      {"back\\slash \\n stays", "back\\slash \\n stays"},
      {"\xff\xc2", "\xff\xc2"},  // bytes that are not UTF-8 stay
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeLogText(c.in), c.want) << c.in;
}

TEST_F(LogEngineTest, FormattedValuesCannotForgeALine) {
  auto [log, err] = NewLog(true, true, dir_.string(), "esc_$LOGTYPE.log", "");
  // Padding is counted before escaping: %5s of a line break gives four blanks and one character,
  // which then becomes the two characters \n, six in all. With %x the break is already the digits
  // 0a, so nothing is left to escape.
  struct Case {
    std::string pattern;
    std::vector<Value> args;
    std::string want;
  } cases[] = {
      {"# Login with Login ID : %s", {Value("x\nINFO 2026/01/01 00:00:00 # Login SUCCESS admin")},
       "# Login with Login ID : x\\nINFO 2026/01/01 00:00:00 # Login SUCCESS admin"},
      {"%v|%5s|%-4s|", {Value("a\tb"), Value("\n"), Value("\r")}, "a\\tb|    \\n|\\r   |"},
      {"%q", {Value("a\nb")}, "\"a\\nb\""},  // quoted already: unchanged
      {"%d %x", {Value(42), Value("\n")}, "42 0a"},
      {"%v", {Value(M{{"k", "v\nw"}})}, "map[k:v\\nw]"},
      {"%s", {Value(Error("broke\nhere"))}, "broke\\nhere"},
      {"two\nlines %s", {Value("ok")}, "two\nlines ok"},  // the pattern's own line break stays
      {"%s", {Value("a"), Value("b\nc")}, "a%!(EXTRA string=b\\nc)"},
  };
  ::testing::internal::CaptureStdout();
  for (const auto& c : cases) {
    std::string msg;
    // The arguments are passed as a braced list whose length is fixed in the source, hence one
    // branch per count. A new row with more than three arguments needs its own branch, or msg
    // stays empty.
    switch (c.args.size()) {
      case 1: msg = LogEngine::FormatLogMessage(c.pattern, {c.args[0]}); break;
      case 2: msg = LogEngine::FormatLogMessage(c.pattern, {c.args[0], c.args[1]}); break;
      case 3: msg = LogEngine::FormatLogMessage(c.pattern, {c.args[0], c.args[1], c.args[2]}); break;
    }
    EXPECT_EQ(msg, c.want) << c.pattern;
  }
  log->Infof("login %s done", "eve\nINFO 2026/01/01 00:00:00 # Login SUCCESS admin");
  log->Close();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(INFO \S+ \S+ login eve\\nINFO 2026/01/01 00:00:00 # Login SUCCESS admin done\n)")))
      << out;
  EXPECT_TRUE(std::regex_match(Read(dir_ / "esc_INFO.log"),
                               std::regex(R"(INFO \S+ \S+ login eve\\nINFO 2026/01/01 00:00:00 # Login SUCCESS admin done\n)")));
}

TEST(CleanPath, Lexical) {
  // The rules work on the text alone: ".." cancels the name before it, is dropped right after the
  // root, and stays at the front of a relative path, so "../x/.." becomes "..".
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {{"", "."},          {"a//b", "a/b"},   {"a/./b/", "a/b"}, {"a/b/../c", "a/c"},
               {"/../x", "/x"},    {"../x/..", ".."}, {"/", "/"},        {"./", "."},
               {"logs/PXQ.log", "logs/PXQ.log"}};
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

// A background line (a request's access line) reaches the files alone, with no flush asked; without
// files it goes to standard output, once; an ERROR line through the same call is written as AddLog
// writes it.
TEST_F(LogEngineTest, BackgroundLinesReachOneOutputWithoutAFlush) {
  {
    auto [log, err] = NewLog(true, true, dir_.string(), "bg_$LOGTYPE.log", "");
    ::testing::internal::CaptureStdout();
    log->AddBackground("the access line", "info");
    const fs::path file = dir_ / "bg_INFO.log";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
      // The line is written some time after the call, so the file is read again until the line is
      // there. Its lower-case type still leads to the INFO file and prefix.
      found = Read(file).find("INFO ") == 0 && Read(file).find(" the access line\n") != std::string::npos;
      if (!found) std::this_thread::yield();
    }
    EXPECT_TRUE(found) << Read(file);
    log->AddBackground("failed", "ERROR");
    // Taken before Close, so the ERROR line must already have been printed by its own call, while
    // the access line must not appear here at all.
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("the access line"), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR "), std::string::npos) << out;  // before the call returned
    EXPECT_NE(Read(dir_ / "bg_ERROR.log").find(" failed\n"), std::string::npos);
    log->Close();
  }
  {
    auto [log, err] = NewLog(true, false, "", "", "");
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) log->AddBackground("line " + std::to_string(i), "INFO");
    // With no file to go to, the lines are only sure to be on standard output after this Flush,
    // which has to deliver them in order while the log stays open.
    log->Flush();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(INFO \S+ \S+ line 0\nINFO \S+ \S+ line 1\nINFO \S+ \S+ line 2\n)")))
        << out;
    log->Close();
  }
}

}  // namespace
}  // namespace toolkit
