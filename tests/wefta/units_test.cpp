// The framework's parts without the network: router, controller tables, multipart parser, gzip writer,
// sessions and cookies, the memory kept for large answers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "test_server.h"
#include "wefta/app.h"
#include "wefta/gzip.h"
#include "wefta/http.h"
#include "wefta/memory_policy.h"
#include "wefta/multipart.h"
#include "wefta/router.h"
#include "wefta/server.h"
#include "wefta/sessions.h"
#include "wefta/template_escape.h"

namespace wefta_test {
namespace {

// A writer that keeps what reaches it.
struct MemoryWriter : wefta::ResponseWriter {
  wefta::Header h;
  int status = 0;
  bool sent = false;
  std::string body;
  wefta::Header& Headers() override { return h; }
  void WriteHeader(int s) override {
    if (!sent) status = s;
    sent = true;
  }
  std::pair<size_t, toolkit::Error> Write(std::string_view b) override {
    if (!sent) WriteHeader(200);
    body.append(b);
    return {b.size(), toolkit::Error()};
  }
  bool HeaderSent() const override { return sent; }
};

TEST(Router, MatchingRules) {
  wefta::Router r;
  auto tag = [](std::string name) { return [name](wefta::HttpRequest&, wefta::ResponseWriter& w) { w.Write(name); }; };
  ASSERT_TRUE(r.Handle("/", tag("root")));
  ASSERT_TRUE(r.Handle("/status", tag("status")));
  ASSERT_TRUE(r.Handle("/app/static/", tag("static")));
  ASSERT_TRUE(r.Handle("/app/static/img/", tag("img")));
  ASSERT_TRUE(r.Handle("/app/items/list", tag("list")));
  EXPECT_FALSE(r.Handle("/status", tag("second"))) << "the first registration serves";
  struct Case {
    std::string path, pattern;
  } cases[] = {
      {"/status", "/status"},
      {"/status/", "/"},
      {"/Status", "/"},
      {"/app/static/", "/app/static/"},
      {"/app/static/a/b.css", "/app/static/"},
      {"/app/static/img/x.png", "/app/static/img/"},
      {"/app/static", "/"},
      {"/app/items/list", "/app/items/list"},
      {"/app/items/list/x", "/"},
      {"/nothing", "/"},
  };
  for (const auto& tc : cases) {
    std::string pattern;
    ASSERT_NE(r.Match(tc.path, &pattern), nullptr) << tc.path;
    EXPECT_EQ(pattern, tc.pattern) << tc.path;
  }
  MemoryWriter w;
  wefta::HttpRequest req;
  (*r.Match("/status"))(req, w);
  EXPECT_EQ(w.body, "status");
}

class Base : public wefta::Controller {
 public:
  toolkit::Value Zeta(wefta::WebContext&) { return toolkit::Value("base-zeta"); }
  toolkit::Value Alpha(wefta::WebContext&) { return toolkit::Value("base-alpha"); }
  WEFTA_CONTROLLER(Base, wefta::Controller, (Zeta)(Alpha))
};
class AclUserController : public Base {
 public:
  toolkit::Value GetUserList(wefta::WebContext&) { return toolkit::Value("list"); }
  toolkit::Value Zeta(wefta::WebContext&) { return toolkit::Value("own-zeta"); }
  WEFTA_CONTROLLER(AclUserController, Base, (Zeta)(GetUserList))
};

TEST(Controller, TableMergesTheBaseInNameOrder) {
  AclUserController c;
  std::vector<std::string> names;
  for (const auto& h : c.Handlers()) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "GetUserList", "Zeta"}));
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, nullptr, nullptr);
  for (const auto& h : c.Handlers()) {
    if (h.name == "Zeta") {
      EXPECT_EQ(h.call(&c, k).Str(), "own-zeta");
    }
    if (h.name == "Alpha") {
      EXPECT_EQ(h.call(&c, k).Str(), "base-alpha");
    }
  }
}

TEST(Controller, RegistrationMakesLowerCaseRoutesWithSettings) {
  LogCapture capture;
  wefta::Server s;
  s.SetLog(capture.Log());
  ASSERT_FALSE(s.Register(std::make_shared<AclUserController>(), "rud-ev"));
  EXPECT_NE(s.GetHandler("/rud-ev/acluser/getuserlist"), nullptr);
  EXPECT_NE(s.GetHandler("/rud-ev/acluser/alpha"), nullptr);
  EXPECT_EQ(s.GetHandler("/rud-ev/acluser/GetUserList"), nullptr);
  EXPECT_TRUE(capture.WaitFor("Registering AclUserController"));
  EXPECT_TRUE(capture.WaitFor("Registering handler for /rud-ev/acluser/getuserlist"));
  toolkit::Error err = s.Register(nullptr, "rud-ev");
  EXPECT_EQ(err.Text(), "Invalid controller object passed (invalid). Controller object should be a pointer");
  wefta::App app;
  EXPECT_TRUE(app.Register(nullptr));
  ASSERT_FALSE(app.Register(std::make_shared<AclUserController>()));
  EXPECT_EQ(app.Controllers().count("aclusercontroller"), 1u);
}

TEST(Server, AddressAndPathHelpers) {
  wefta::Server s;
  struct Case {
    std::string address, want;
  } cases[] = {{"http://host:80", "host:80"}, {"https://host:443", "host:443"}, {":8090", ":8090"}};
  for (const auto& tc : cases) {
    s.Address = tc.address;
    EXPECT_EQ(s.GetAddress(), tc.want);
  }
  EXPECT_EQ(wefta::FixUrlPath("Rud-Ev/Static", true, true), "/rud-ev/static/");
  EXPECT_EQ(wefta::FixUrlPath("/a/", true, false), "/a/");
  EXPECT_EQ(wefta::OutputType(0).String(), "N/A");
  EXPECT_EQ(wefta::OutputType(1000).String(), "Byte");
  EXPECT_EQ(wefta::OutputJson.String(), "JSON");
}

// The one percent encoder behind paths, query values and the "filename*" of downloads.
TEST(Http, PercentEncodingKeepsOnlyTheUnreservedSetAndWhatTheFormAsks) {
  const std::string raw = "a-Z_0.9~ /x?&=+%\xC3\xA9";
  struct Case {
    wefta::PercentEncoding how;
    std::string want;
  } cases[] = {
      {{}, "a-Z_0.9~%20%2Fx%3F%26%3D%2B%25%C3%A9"},
      {{.KeepSlash = true}, "a-Z_0.9~%20/x%3F%26%3D%2B%25%C3%A9"},
      {{.SpaceAsPlus = true}, "a-Z_0.9~+%2Fx%3F%26%3D%2B%25%C3%A9"},
  };
  for (const auto& tc : cases)
    EXPECT_EQ(wefta::PercentEncode(raw, tc.how), tc.want) << tc.how.KeepSlash << tc.how.SpaceAsPlus;
  EXPECT_EQ(wefta::PathEscape(raw), cases[1].want);
  EXPECT_EQ(wefta::tmpl::QueryEscape(raw), cases[2].want);
  EXPECT_EQ(wefta::PercentEncode(std::string_view("\0\x7F\xFF", 3)), "%00%7F%FF");
}

// Feeds the body in pieces of every size from 1 to 40 bytes, and in larger ones up to the whole body at
// once, and expects the same form each time.
TEST(Multipart, PiecesOfAnySizeGiveTheSameForm) {
  std::string b = "AaB03x";
  std::string body = "preamble\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"field1\"\r\n\r\n"
                     "Joe Blow\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"pics\"; filename=\"file1.txt\"\r\n"
                     "Content-Type: text/plain\r\n\r\n... contents\r\n--AaB03 not the end\r\n--AaB03xtail\r\n"
                     "\r\n--AaB03x\r\nContent-Disposition: form-data; name=\"field1\"\r\n\r\nsecond\r\n--AaB03x--\r\n";
  std::vector<size_t> steps;
  for (size_t step = 1; step <= 40; ++step) steps.push_back(step);
  for (size_t step : {57, 64, 100, 150}) steps.push_back(step);
  steps.push_back(body.size());
  for (size_t step : steps) {
    wefta::MultipartParser p(b);
    for (size_t i = 0; i < body.size(); i += step) ASSERT_FALSE(p.Feed(body.substr(i, step))) << step;
    ASSERT_FALSE(p.Finish()) << step;
    auto form = p.Form();
    ASSERT_EQ(form->Value["field1"], (std::vector<std::string>{"Joe Blow", "second"})) << step;
    ASSERT_EQ(form->File["pics"].size(), 1u);
    auto& f = *form->File["pics"][0];
    EXPECT_EQ(f.Filename, "file1.txt");
    EXPECT_EQ(f.Header.Get("content-type"), "text/plain");
    EXPECT_EQ(f.Content().first, "... contents\r\n--AaB03 not the end\r\n--AaB03xtail\r\n") << step;
  }
}

TEST(Multipart, LargePartsSpillAndTheirFilesGoWithTheForm) {
  TempDir dir;
  wefta::MultipartLimits lim;
  lim.memoryLimit = 1000;
  lim.tempDir = dir.Path().string();
  // Content with bytes that look like the start of a delimiter, fed whole and in pieces whose edges fall
  // anywhere near them.
  std::string content(5000, 'z');
  for (size_t at = 100; at + 6 < content.size(); at += 777) content.replace(at, 6, at % 2 ? "\r\n--c\r" : "\r\n-b\r\n");
  std::string body = "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n" + content +
                     "\r\n--b\r\nContent-Disposition: form-data; name=\"g\"; filename=\"y.bin\"\r\n\r\nsmall\r\n--b--";
  for (size_t step : {body.size(), size_t{4096}, size_t{999}, size_t{1000}, size_t{13}, size_t{5}}) {
    std::string disk;
    {
      wefta::MultipartParser p("b", lim);
      for (size_t i = 0; i < body.size(); i += step) ASSERT_FALSE(p.Feed(std::string_view(body).substr(i, step))) << step;
      ASSERT_FALSE(p.Finish());
      auto f = p.Form()->File["f"][0];
      EXPECT_TRUE(f->OnDisk()) << step;
      EXPECT_EQ(f->Size, static_cast<int64_t>(content.size())) << step;
      EXPECT_EQ(f->Content().first, content) << step;
      EXPECT_FALSE(p.Form()->File["g"][0]->OnDisk()) << step;
      EXPECT_EQ(p.Form()->File["g"][0]->Content().first, "small") << step;
      disk = f->DiskPath();
      EXPECT_TRUE(fs::exists(disk));
    }
    EXPECT_FALSE(fs::exists(disk)) << "the temporary file is removed with the form";
  }
}

TEST(Multipart, MalformedBodiesAreErrors) {
  struct Case {
    std::string body;
  } cases[] = {
      {"--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno closing boundary"},
      {"--b\r\nbroken header line\r\n\r\nx\r\n--b--"},
      {"no boundary at all"},
  };
  for (const auto& tc : cases) {
    wefta::MultipartParser p("b");
    toolkit::Error err = p.Feed(tc.body);
    if (!err) err = p.Finish();
    EXPECT_TRUE(err) << tc.body;
    EXPECT_EQ(err.Text().rfind("multipart: ", 0), 0u) << err.Text();
  }
  EXPECT_EQ(wefta::MultipartBoundary("multipart/form-data; boundary=\"q r\""), "q r");
  EXPECT_EQ(wefta::MultipartBoundary("application/json"), "");
}

std::string Gunzip(const std::string& in) {
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  std::string out(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<bad gzip>";
}

TEST(Gzip, WriterDecidesAtTheMinimumSize) {
  struct Case {
    int status;
    size_t bytes;
    bool ownEncoding;
    bool gzip;
  } cases[] = {
      {0, 511, false, false}, {0, 512, false, true}, {404, 100, false, false},
      {404, 2000, false, true}, {0, 600, true, false},
  };
  for (const auto& tc : cases) {
    MemoryWriter inner;
    wefta::GzipResponseWriter w(inner, -1, 512);
    if (tc.ownEncoding) w.Headers().Set("Content-Encoding", "br");
    if (tc.status) w.WriteHeader(tc.status);
    std::string data(tc.bytes, 'q');
    // Written in two pieces: compression starts in the middle of the body.
    w.Write(std::string_view(data).substr(0, tc.bytes / 2));
    w.Write(std::string_view(data).substr(tc.bytes / 2));
    EXPECT_FALSE(w.Close());
    EXPECT_EQ(inner.status, tc.status ? tc.status : 200) << tc.bytes;
    EXPECT_EQ(inner.h.Get("Content-Type"), "text/plain; charset=utf-8");
    if (tc.gzip) {
      EXPECT_EQ(inner.h.Get("Content-Encoding"), "gzip");
      EXPECT_EQ(Gunzip(inner.body), data);
    } else {
      EXPECT_NE(inner.h.Get("Content-Encoding"), "gzip");
      EXPECT_EQ(inner.body, data);
    }
  }
}

TEST(Gzip, OptionsAreChecked) {
  EXPECT_EQ(wefta::NewGzipLevelHandler(0).second.Text(), "invalid compression level requested: 0");
  EXPECT_EQ(wefta::NewGzipLevelHandler(10).second.Text(), "invalid compression level requested: 10");
  EXPECT_EQ(wefta::NewGzipLevelAndMinSize(5, -1).second.Text(), "minimum size must be more than zero");
  auto [wrap, err] = wefta::NewGzipLevelAndMinSize(9, 0);
  ASSERT_FALSE(err);
  MemoryWriter w;
  wefta::HttpRequest req;
  req.Headers.Set("Accept-Encoding", "gzip");
  wrap([](wefta::HttpRequest&, wefta::ResponseWriter& out) { out.Write("tiny"); })(req, w);
  EXPECT_EQ(Gunzip(w.body), "tiny");
  EXPECT_EQ(w.h.Get("Vary"), "Accept-Encoding");
}

// The thread's last date text is reused only for the same second.
TEST(HttpDate, EachSecondGetsItsOwnTextWhateverCameBefore) {
  const std::pair<int64_t, const char*> cases[] = {
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"}, {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {784111778, "Sun, 06 Nov 1994 08:49:38 GMT"}, {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(wefta::HttpDate(seconds), text) << seconds;
}

TEST(Sessions, StoredGivesEmptyValuesWhereGetGivesTheDefault) {
  wefta::Sessions table(wefta::Sessions::Options{});
  std::string token = table.NewToken();
  table.Set(token, "empty", toolkit::Value(std::string()));
  table.Set(token, "text", toolkit::Value(std::string("x")));
  EXPECT_EQ(table.Get(token, "empty", toolkit::Value(std::string("def"))).Str(), "def");
  toolkit::Value stored = table.Stored(token, "empty");
  ASSERT_TRUE(stored.IsString());
  EXPECT_EQ(stored.Str(), "");
  EXPECT_EQ(table.Stored(token, "text").Str(), "x");
  EXPECT_TRUE(table.Stored(token, "missing").IsAbsent());
  EXPECT_TRUE(table.Stored("no-such-token", "text").IsAbsent());
}

// A set of the text a key already holds changes nothing but still counts as a use of the session; a
// different text, or a value of another type, replaces it; a token the table does not hold gets its
// entry on its first set or read.
TEST(Sessions, SettingTheHeldTextAgainKeepsItAndTheSessionInUse) {
  wefta::Sessions table(wefta::Sessions::Options{});
  std::string t = table.NewToken();
  table.Set(t, "app", toolkit::Value(std::string("a")));
  table.AdvanceClockForTest(wefta::kSessionLifetimeSeconds - 10);
  table.Set(t, "app", toolkit::Value(std::string("a")));
  table.AdvanceClockForTest(20);
  EXPECT_TRUE(table.Touch(t)) << "the repeated set counted as a use";
  EXPECT_EQ(table.Get(t, "app").Str(), "a");
  table.Set(t, "app", toolkit::Value(std::string("b")));
  EXPECT_EQ(table.Get(t, "app").Str(), "b");
  table.Set(t, "n", toolkit::Value(int64_t{1}));
  table.Set(t, "n", toolkit::Value(std::string("1")));
  toolkit::Value n = table.Stored(t, "n");
  ASSERT_TRUE(n.IsString());
  EXPECT_EQ(n.Str(), "1");

  table.Set("set-first", "k", toolkit::Value(std::string("v")));
  EXPECT_EQ(table.Get("set-first", "k").Str(), "v");
  EXPECT_TRUE(table.Get("read-first", "k").IsAbsent());
  EXPECT_TRUE(table.Touch("read-first")) << "a read makes the entry as before";
}

TEST(Sessions, IssuedTokensOnlyAndIdleOnesDropped) {
  wefta::Sessions::Options opt;
  opt.maxSessions = 50;
  wefta::Sessions table(opt);
  EXPECT_FALSE(table.Touch("invented"));
  std::string t = table.NewToken();
  EXPECT_EQ(t.size(), 32u);
  EXPECT_TRUE(table.Touch(t));
  table.Set(t, "empty", toolkit::Value(""));
  table.Set(t, "zero", toolkit::Value(0));
  table.Set(t, "id", toolkit::Value("x"));
  EXPECT_EQ(table.Get(t, "empty", toolkit::Value("d")).Str(), "d");
  EXPECT_EQ(table.Get(t, "zero", toolkit::Value("d")).Str(), "d");
  EXPECT_EQ(table.Get(t, "id").Str(), "x");

  table.AdvanceClockForTest(wefta::kSessionLifetimeSeconds + 10);
  EXPECT_FALSE(table.Touch(t)) << "idle beyond 30 days";
  table.Sweep(wefta::Sessions::Now() + wefta::kSessionLifetimeSeconds + 10);
  EXPECT_EQ(table.Size(), 0u);

  for (int i = 0; i < 200; ++i) table.NewToken();
  EXPECT_LE(table.Size(), 50u) << "the table is capped";
}

// A map handed out by Read stays as it was read: a write puts a new map in the session's place and
// counts as a write (as a copy of a session and a sweep that drops one do); a set of the held text again
// writes nothing.
TEST(Sessions, ReadGivesAMapThatLaterWritesLeaveAlone) {
  wefta::Sessions table(wefta::Sessions::Options{});
  const std::string t = table.NewToken();
  table.Set(t, "user", toolkit::Value(std::string("ana")));
  wefta::Sessions::Snapshot before = table.Read(t);
  ASSERT_FALSE(before.values.IsNil());
  EXPECT_EQ(before.writes, table.Writes());
  table.Set(t, "user", toolkit::Value(std::string("ana")));
  EXPECT_EQ(table.Writes(), before.writes) << "the held text set again";
  table.Set(t, "user", toolkit::Value(std::string("bo")));
  table.Set(t, "country", toolkit::Value(std::string("DE")));
  EXPECT_EQ(table.Writes(), before.writes + 2);
  EXPECT_EQ(before.values.GetString("user"), "ana");
  EXPECT_FALSE(before.values.Has("country"));
  wefta::Sessions::Snapshot after = table.Read(t);
  EXPECT_EQ(after.values.GetString("user"), "bo");
  EXPECT_EQ(after.values.GetString("country"), "DE");

  const uint64_t copied = table.Writes();
  table.NewTokenFrom(t);
  EXPECT_GT(table.Writes(), copied);
  const uint64_t swept = table.Writes();
  table.Sweep(wefta::Sessions::Now() + wefta::kSessionLifetimeSeconds + 10);
  EXPECT_GT(table.Writes(), swept);
  EXPECT_TRUE(table.Read("never-issued").values.Len() == 0) << "a token not held reads as empty";
}

// A request reads its session from one snapshot, taken again once anything wrote the table: a value
// another request sets in the middle of this one is seen at the next read, as are its own writes.
TEST(Sessions, ARequestSeesWritesMadeDuringItAtItsNextRead) {
  const std::string token = wefta::SessionTable().NewToken();
  wefta::SessionTable().Set(token, "group", toolkit::Value(toolkit::List{toolkit::Value(std::string("CB_USER"))}));
  wefta::HttpRequest req;
  req.Headers.Add("Cookie", wefta::SessionCookieName() + "=" + token);
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, &req, nullptr);
  EXPECT_EQ(k.SessionToken(), token);
  EXPECT_TRUE(k.Session("username").IsAbsent());
  ASSERT_TRUE(k.Session("group").IsList());

  wefta::WebContext other(wefta::ResponseConfig(), nullptr, &req, nullptr);
  other.SetSession("username", toolkit::Value(std::string("ana")));
  EXPECT_EQ(k.Session("username").Str(), "ana") << "another request's write";
  wefta::SessionTable().Set(token, "country", toolkit::Value(std::string("DE")));
  EXPECT_EQ(k.SessionValues().GetString("country"), "DE") << "a write straight into the table";
  k.SetSession("username", toolkit::Value(std::string()));
  EXPECT_TRUE(k.Session("username").IsAbsent()) << "its own write; an empty text reads as missing";
  toolkit::Value stored = k.SessionStored("username");
  ASSERT_TRUE(stored.IsString());
  EXPECT_EQ(stored.Str(), "");
  EXPECT_EQ(other.Session("username", toolkit::Value(std::string("def"))).Str(), "def");

  k.RenewSession(false);
  EXPECT_NE(k.SessionToken(), token);
  EXPECT_TRUE(k.Session("country").IsAbsent()) << "the fresh session's values, not the old snapshot";
  EXPECT_EQ(other.Session("country").Str(), "DE");
}

TEST(Cookies, DefaultValueIsStoredButNotFound) {
  wefta::CookieStore store;
  wefta::HttpRequest req;
  req.Headers.Add("Cookie", "theme=dark; lang=\"en\"");
  auto c = store.Get(&req, "lang");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->Value, "en");
  EXPECT_TRUE(store.All().empty()) << "a request cookie is not stored";
  EXPECT_FALSE(store.Get(&req, "missing", "fallback").has_value());
  auto all = store.All();
  ASSERT_EQ(all.count("missing"), 1u);
  EXPECT_EQ(all["missing"].Value, "fallback");
  EXPECT_EQ(all["missing"].Path, "/");
  EXPECT_FALSE(all["missing"].Expires.IsZero());
}

// A large block freed and taken again gets the pages the first one faulted in: the kernel maps none
// anew (by default the C library would map 40 MiB afresh, about ten thousand page faults).
TEST(MemoryPolicy, AFreedLargeBlockIsTakenAgainWithoutNewPageFaults) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the policy tunes glibc's allocator";
#else
  wefta::KeepFreedMemory(512u << 20);
  constexpr size_t kBytes = 40u << 20;
  auto touched = [&] {
    char* p = static_cast<char*>(std::malloc(kBytes));
    for (size_t i = 0; i < kBytes; i += 4096) p[i] = 1;
    return p;
  };
  auto faults = [] {  // this thread's own: threads other tests left running fault pages of their own
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
  };
  std::free(touched());  // the first block faults its pages in
  const long before = faults();
  char* again = touched();
  const long taken = faults() - before;
  std::free(again);
  EXPECT_LT(taken, 500) << "page faults while touching the second 40 MiB block";
#endif
}

// The idle release acts once per spell of work, on the first quiet tick after it: never while the
// process works, never again while it stays idle, never before it has worked enough.
TEST(MemoryPolicy, IdleTrimReleasesOnceOnTheFirstQuietTickAfterWork) {
  constexpr int64_t ms = 1'000'000;
  struct Case {
    const char* what;
    std::vector<int64_t> cpuMs;  // the process's CPU time at each tick
    std::vector<bool> due;
  };
  const Case cases[] = {
      {"idle from the start", {0, 1, 2, 3}, {false, false, false, false}},
      {"busy, then quiet", {0, 200, 400, 401, 402}, {false, false, false, true, false}},
      {"too little work before the quiet", {0, 50, 51, 52}, {false, false, false, false}},
      {"work spread over several spells adds up", {0, 60, 61, 121, 122}, {false, false, false, false, true}},
      {"a second spell of work, a second release", {0, 300, 301, 302, 600, 601}, {false, false, true, false, false, true}},
      // The request threads' clocks summed: a thread that ends takes its time out of the sum.
      {"a watched thread ends after work: no work, the quiet counts", {0, 200, 400, 150, 151},
       {false, false, false, true, false}},
      {"a watched thread ends while the others work", {0, 200, 100, 300}, {false, false, true, false}},
  };
  for (const auto& c : cases) {
    wefta::IdleTrim trim(5 * ms, 100 * ms);
    for (size_t i = 0; i < c.cpuMs.size(); ++i)
      EXPECT_EQ(trim.Due(c.cpuMs[i] * ms), c.due[i]) << c.what << ", tick " << i;
  }
}

// The measure of a watched trim is the watched threads' CPU time only: another thread working on (a log
// writer, a store's background work) does not keep it from going quiet.
TEST(MemoryPolicy, IdleTrimMeasuresOnlyTheWatchedThreads) {
  auto threadCpuNs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
  };
  auto burn = [&](int64_t ns) {
    const int64_t until = threadCpuNs() + ns;
    volatile uint64_t x = 0;
    while (threadCpuNs() < until) x = x + 1;
  };
  std::mutex mu;
  std::condition_variable cv;
  int step = 0;  // 1: the watched thread burns 30 ms of its own CPU time; 2: it has; 3: it ends
  std::vector<std::thread> watched;
  watched.emplace_back([&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return step == 1; });
    burn(30'000'000);
    step = 2;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 3; });
  });
  wefta::IdleTrim trim;
  trim.Watch(watched);
  const int64_t before = trim.CpuNs();
  std::thread([&] { burn(50'000'000); }).join();  // another thread's work
  const int64_t afterOther = trim.CpuNs();
  {
    std::unique_lock lock(mu);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
  }
  const int64_t afterOwn = trim.CpuNs();
  {
    std::lock_guard lock(mu);
    step = 3;
  }
  cv.notify_all();
  watched.front().join();
  EXPECT_LT(afterOther - before, 5'000'000) << "ns counted while only another thread worked";
  EXPECT_GE(afterOwn - afterOther, 30'000'000) << "ns counted while the watched thread worked";
}

// Memory freed under the kept-memory policy stays with the process until it is released; the release
// hands its pages back.
TEST(MemoryPolicy, ReleaseHandsKeptFreedPagesBack) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the policy tunes glibc's allocator";
#else
  wefta::KeepFreedMemory(512u << 20);
  auto anonKb = [] {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return 0L;
  };
  std::vector<char*> blocks;
  for (int i = 0; i < 4000; ++i) {  // 40 MB in blocks of 10 KB, every page touched
    char* p = static_cast<char*>(std::malloc(10'000));
    for (int j = 0; j < 10'000; j += 1000) p[j] = 1;
    blocks.push_back(p);
  }
  for (char* p : blocks) std::free(p);
  const long kept = anonKb();
  wefta::ReleaseFreedMemory();
  const long released = anonKb();
  EXPECT_GT(kept - released, 20'000) << "kB given back: RssAnon " << kept << " kB before, " << released << " after";
#endif
}

long RssAnonKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return 0L;
}

// 10 KB blocks, every page touched, then freed: they end as the free end of the calling thread's arena.
void AllocateAndFree(size_t bytes) {
  std::vector<char*> blocks;
  for (size_t done = 0; done < bytes; done += 10'000) {
    char* p = static_cast<char*>(std::malloc(10'000));
    for (int j = 0; j < 10'000; j += 1000) p[j] = 1;
    blocks.push_back(p);
  }
  for (char* p : blocks) std::free(p);
}

// A thread's arena keeps what its thread freed even through the process-wide release (malloc_trim
// never gives back the free end of a thread's arena); the thread's own release gives it back.
TEST(MemoryPolicy, AThreadsOwnReleaseGivesBackWhatItsArenaKept) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the policy tunes glibc's allocator";
#else
  wefta::KeepFreedMemory(512u << 20);
  std::mutex mu;
  std::condition_variable cv;
  int step = 0;  // 1: the thread has freed its 40 MB; 2: release; 3: released
  std::thread t([&] {
    AllocateAndFree(40'000'000);
    std::unique_lock lock(mu);
    step = 1;
    cv.notify_all();
    cv.wait(lock, [&] { return step == 2; });
    wefta::ReleaseThreadFreedMemory();
    step = 3;
    cv.notify_all();
  });
  std::unique_lock lock(mu);
  cv.wait(lock, [&] { return step == 1; });
  const long kept = RssAnonKb();
  wefta::ReleaseFreedMemory();
  const long trimmed = RssAnonKb();
  step = 2;
  cv.notify_all();
  cv.wait(lock, [&] { return step == 3; });
  const long released = RssAnonKb();
  lock.unlock();
  t.join();
  // Together the two give back what the thread freed. Where the freed blocks are its arena's free end (a
  // fresh arena), malloc_trim leaves them and the thread's own release is what gives them back; in an
  // arena an ended thread left behind (after tests with many threads) they may lie below live blocks, and
  // malloc_trim reaches them itself.
  EXPECT_GT(kept - released, 20'000) << "kB given back: RssAnon " << kept << " kB kept, " << trimmed
                                     << " after malloc_trim, " << released << " after";
  if (kept - trimmed < 20'000) {
    EXPECT_GT(trimmed - released, 20'000) << "kB given back by the thread's own release: RssAnon " << kept
                                          << " kB kept, " << trimmed << " after malloc_trim, " << released << " after";
  }
#endif
}

// A pool of threads serving one queue (any free thread takes any task, as the server's request threads
// do): the pool's release reaches every thread's arena, each thread once.
TEST(MemoryPolicy, APoolsReleaseReachesEveryThreadOfOneQueue) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the policy tunes glibc's allocator";
#else
  wefta::KeepFreedMemory(512u << 20);
  constexpr int kThreads = 3;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> queue;
  bool stop = false;
  std::vector<std::thread> pool;
  for (int i = 0; i < kThreads; ++i)
    pool.emplace_back([&] {
      std::unique_lock lock(mu);
      for (;;) {
        cv.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        auto task = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        task();
        lock.lock();
      }
    });
  auto post = [&](std::function<void()> task) {
    std::lock_guard lock(mu);
    queue.push_back(std::move(task));
    cv.notify_one();
  };
  // Each thread frees 16 MB in its own arena: the tasks wait for each other, so each thread takes one.
  int allocated = 0;
  std::set<std::thread::id> released;
  std::mutex doneMu;
  std::condition_variable doneCv;
  for (int i = 0; i < kThreads; ++i)
    post([&] {
      AllocateAndFree(16'000'000);
      std::unique_lock lock(doneMu);
      ++allocated;
      doneCv.notify_all();
      doneCv.wait(lock, [&] { return allocated == kThreads; });
    });
  {
    std::unique_lock lock(doneMu);
    doneCv.wait(lock, [&] { return allocated == kThreads; });
  }
  const long kept = RssAnonKb();
  int ran = 0;
  wefta::ReleasePoolFreedMemory(kThreads, true, [&](int, std::function<void()> task) {
    post([&, task = std::move(task)] {
      task();
      std::lock_guard lock(doneMu);
      released.insert(std::this_thread::get_id());
      ++ran;
      doneCv.notify_all();
    });
  }, wefta::kWaitForEveryTask);
  {
    std::unique_lock lock(doneMu);
    doneCv.wait(lock, [&] { return ran == kThreads; });
  }
  const long after = RssAnonKb();
  {
    std::lock_guard lock(mu);
    stop = true;
  }
  cv.notify_all();
  for (auto& t : pool) t.join();
  EXPECT_EQ(released.size(), static_cast<size_t>(kThreads)) << "threads that ran a release task";
  EXPECT_GT(kept - after, 36'000) << "kB given back: RssAnon " << kept << " kB kept, " << after << " after";
#endif
}

}  // namespace
}  // namespace wefta_test
