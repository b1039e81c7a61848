// The console printers with standard output captured in a file, PathSeparator and Div.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/number.h"
#include "toolkit/path.h"
#include "toolkit/print.h"

namespace {

// Sends file descriptor 1 into a temporary file until Stop, which gives what was written.
class CaptureStdout {
 public:
  // Whatever is already buffered must go out before descriptor 1 is switched, or earlier output
  // would end up in the captured text.
  CaptureStdout() {
    std::fflush(stdout);
    char tmpl[] = "/tmp/pxq-print-XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    file_ = tmpl;
    // Keeps the original standard output open under another number, since dup2 closes what
    // descriptor 1 referred to. A value of 0 or more also marks the capture as running.
    saved_ = ::dup(1);
    ::dup2(fd, 1);
    ::close(fd);
  }
  // Restores standard output even when a test leaves early. After an explicit Stop this second
  // call only returns the kept text.
  ~CaptureStdout() { Stop(); }
  std::string Stop() {
    if (saved_ < 0) return text_;
    // Has to run while descriptor 1 still leads to the file; text left in the C library's buffer
    // would otherwise reach the real output later and be absent from the result.
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(file_.c_str());
    text_ = ss.str();
    return text_;
  }

 private:
  std::string file_, text_;
  int saved_ = -1;
};

TEST(PrintersTest, WriteTheFormattedTextWithTheirLineEnds) {
  struct Case {
    const char* what;
    std::function<void()> print;
    std::string want;
  } cases[] = {
      {"Printf", [] { toolkit::Printf("a %d", 1); }, "a 1"},
      {"Printf without arguments", [] { toolkit::Printf("plain"); }, "plain"},
      {"Printfn", [] { toolkit::Printfn("a %d", 1); }, "a 1\n"},
      {"Printfn of a format ending in a line end", [] { toolkit::Printfn("Connecting to: %s\n", "x"); },
       "Connecting to: x\n\n"},
      {"Println of a text, a number and a list", [] { toolkit::Println("a", 1, std::vector<int>{1, 2}); },
       "a 1 [1 2]\n"},
      {"Println of nothing", [] { toolkit::Println(); }, "\n"},
      {"Println of texts with blanks of their own", [] { toolkit::Println("x ", " y"); }, "x   y\n"},
      {"Println of a map and a float", [] { toolkit::Println(std::map<std::string, int>{{"b", 2}, {"a", 1}}, 2.5); },
       "map[a:1 b:2] 2.5\n"},
  };
  for (const auto& c : cases) {
    // One capture per case, so each starts with an empty file. Stop runs before the comparison, so
    // a failure message goes to the real output.
    CaptureStdout cap;
    c.print();
    EXPECT_EQ(cap.Stop(), c.want) << c.what;
  }
}

// If the printer wrote to the descriptor without regard to the stdio buffer, "printer" would come
// out ahead of "before ".
TEST(PrintersTest, KeepTheOrderWithTextTheCLibraryStillHolds) {
  CaptureStdout cap;
  std::fputs("before ", stdout);  // buffered: stdout is a file here
  toolkit::Printf("printer");
  std::fputs(" after", stdout);
  EXPECT_EQ(cap.Stop(), "before printer after");
}

TEST(PrintersTest, ConcurrentLinesNeverInterleave) {
  CaptureStdout cap;
  const int kThreads = 8, kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Long lines, so that a line written in pieces would show up.
      std::string filler(200, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        if (i % 2) toolkit::Println("thread", t, "line", i, filler);
        else toolkit::Printfn("thread %d line %d %s", t, i, filler);
      }
    });
  for (auto& th : threads) th.join();
  std::string out = cap.Stop();
  std::map<std::string, int> seen;
  std::istringstream in(out);
  std::string line;
  int whole = 0;
  while (std::getline(in, line)) {
    int t = -1, i = -1;
    char rest[256] = {0};
    // The width 255 leaves room for the closing zero in rest. sscanf skips extra blanks and
    // ignores trailing text, so the line is also rebuilt and compared as a whole.
    if (std::sscanf(line.c_str(), "thread %d line %d %255s", &t, &i, rest) == 3 && t >= 0 && t < kThreads &&
        std::string(rest) == std::string(200, static_cast<char>('a' + t)) &&
        line == "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + rest)
      ++whole;
    ++seen[line];
  }
  EXPECT_EQ(whole, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));  // every line once
  // getline accepts a last line without its line end, so the counts above would not notice a
  // missing one.
  EXPECT_EQ(out.back(), '\n');
}

TEST(PathSeparatorTest, IsASlash) {
  EXPECT_EQ(std::string(toolkit::PathSeparator), "/");
  EXPECT_EQ(std::string("folder") + toolkit::PathSeparator + "file.xlsx", "folder/file.xlsx");
}

// Plain floating-point division would give minus infinity for -1 / 0 and for 1 / -0.0, and NaN for
// 0 / 0.
TEST(DivTest, DividesAndGivesZeroForAZeroDivisor) {
  struct Case {
    double x, y, want;
  } cases[] = {{6, 3, 2}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {1, -0.0, 0}, {1, 4, 0.25}, {-3, 2, -1.5}};
  for (const auto& c : cases) {
    double got = toolkit::Div(c.x, c.y);
    EXPECT_FALSE(std::isnan(got)) << c.x << " / " << c.y;
    EXPECT_EQ(got, c.want) << c.x << " / " << c.y;
  }
  // EXPECT_EQ takes -0 and 0 as equal, so the sign needs a check of its own.
  EXPECT_FALSE(std::signbit(toolkit::Div(-1, 0)));  // plain 0, not -0
}

}  // namespace
