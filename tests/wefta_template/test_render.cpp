// Pages from files: a view inside the layout with the include files of the views folder, the include
// scan, missing files, and the parsed-file cache.
#include <gtest/gtest.h>

#include <thread>

#include "views.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

wefta::TemplateRequest Request(const Views& views, const std::string& view) {
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.layout = "_layout.html";
  req.includeFiles = wefta::ScanIncludeFiles(views.Path());
  req.viewFile = view;
  req.baseUrl = "/app/";
  req.data = Value(M{{"Title", "Dash & board"}, {"Regions", Value(List{Value("EU"), Value("<AS>")})}});
  return req;
}

void WriteDashboard(const Views& views) {
  views.Write("_layout.html",
              "<html><head><link href=\"{{BaseUrl}}static/app.css\"></head>"
              "<body>{{template \"menu\" .}}{{.Content}}</body></html>");
  views.Write("_menu.html", "{{define \"menu\"}}<nav><a href=\"{{BaseUrl}}dashboard\">Home</a></nav>{{end}}");
  views.Write("dashboard/_filter.html",
              "{{define \"filter\"}}<select>{{range .}}<option>{{.}}</option>{{end}}</select>{{end}}");
  views.Write("dashboard/default.html",
              "<h1>{{.Title}}</h1>\n{{template \"filter\" .Regions}}\n<script>var base = {{BaseUrl}};</script>");
}

TEST(Page, ViewInsideLayoutWithIncludesFromSubFolders) {
  Views views;
  WriteDashboard(views);
  auto [page, err] = wefta::RenderTemplate(Request(views, "dashboard/default.html"));
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page,
            "<html><head><link href=\"/app/static/app.css\"></head><body>"
            "<nav><a href=\"/app/dashboard\">Home</a></nav>"
            "<h1>Dash &amp; board</h1>\n<select><option>EU</option><option>&lt;AS&gt;</option></select>\n"
            "<script>var base = \"/app/\";</script>"
            "</body></html>");
}

// The layout and its include files read the keys of the view data; the view's output is "Content",
// whatever the view data names so.
TEST(Page, TheLayoutAndItsIncludesSeeTheViewData) {
  Views views;
  WriteDashboard(views);
  views.Write("_layout.html", "<title>{{.Title}}</title>{{template \"menu\" .}}{{.Content}}");
  views.Write("_menu.html", "{{define \"menu\"}}<nav>{{range .Regions}}[{{.}}]{{end}}</nav>{{end}}");
  views.Write("dashboard/plain.html", "<p>{{.Title}}</p>");
  auto req = Request(views, "dashboard/plain.html");
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "<title>Dash &amp; board</title><nav>[EU][&lt;AS&gt;]</nav><p>Dash &amp; board</p>");

  req.data = Value(M{{"Title", "t"}, {"Content", "<b>not the view</b>"}});
  std::tie(page, err) = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "<title>t</title><nav></nav><p>t</p>");
  // A view data that is no map gives the layout nothing but the content.
  req.data = Value(List{Value("x")});
  views.Write("dashboard/list.html", "<p>{{len .}}</p>");
  req.viewFile = "dashboard/list.html";
  std::tie(page, err) = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "<title></title><nav></nav><p>1</p>");
}

TEST(Page, WithoutLayoutTheViewIsThePage) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  req.layout.clear();
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page.rfind("<h1>Dash &amp; board</h1>", 0), 0u) << page;
}

TEST(Page, MissingViewFailsAndWritesNothing) {
  Views views;
  WriteDashboard(views);
  auto [page, err] = wefta::RenderTemplate(Request(views, "dashboard/nothere.html"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "open " + views.Path() + "dashboard/nothere.html: no such file or directory");
  EXPECT_EQ(page, "");
}

TEST(Page, MissingLayoutOrIncludeFails) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  req.layout = "_other.html";
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "open " + views.Path() + "_other.html: no such file or directory");

  req = Request(views, "dashboard/default.html");
  req.includeFiles.push_back("_gone.html");
  std::tie(page, err) = wefta::RenderTemplate(req);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "open " + views.Path() + "_gone.html: no such file or directory");
}

TEST(Page, FailingViewLeavesThePageEmpty) {
  Views views;
  WriteDashboard(views);
  views.Write("dashboard/bad.html", "<p>before</p>{{template \"nope\"}}");
  auto [page, err] = wefta::RenderTemplate(Request(views, "dashboard/bad.html"));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "template: dashboard/bad.html:1:14: executing \"main\" at <{{template \"nope\"}}>: no such template \"nope\"");
  EXPECT_EQ(page, "");
}

TEST(Page, FailingLayoutKeepsWhatItWroteBeforeTheFailure) {
  Views views;
  WriteDashboard(views);
  views.Write("_layout.html", "<body>{{.Content}}</body>{{.Content.Nope}}");
  auto [page, err] = wefta::RenderTemplate(Request(views, "dashboard/default.html"));
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("template: _layout.html:1:"), std::string::npos) << err.Text();
  EXPECT_EQ(page.rfind("<body><h1>Dash &amp; board</h1>", 0), 0u) << page;
  EXPECT_EQ(page.substr(page.size() - 7), "</body>");
}

TEST(Page, IncludesNamedLikeTheLayoutOrTheViewAreNotParsedAgain) {
  Views views;
  // The layout and the view both define "who"; an include parsed after a file replaces its definition.
  views.Write("_layout.html", "{{define \"who\"}}layout{{end}}[{{template \"who\"}}]{{.Content}}");
  views.Write("_view.html", "{{define \"who\"}}view{{end}}<{{template \"who\"}}>");
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.layout = "_layout.html";
  req.includeFiles = {"_layout.html", "_view.html"};
  req.viewFile = "_view.html";
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  // The view's set leaves out the layout and the view; the layout's set leaves out the layout only.
  EXPECT_EQ(page, "[view]<view>");
  // Once it is no longer the layout, the same file is an include of the view like any other.
  req.layout.clear();
  std::tie(page, err) = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "<layout>");
}

TEST(Page, IncludeIsKnownByItsPathAndItsFileName) {
  Views views;
  views.Write("parts/_hello.html", "hello {{.}}");
  views.Write("v.html", "{{template \"parts/_hello.html\" \"a\"}}|{{template \"_hello.html\" \"b\"}}");
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.includeFiles = {"parts/_hello.html"};
  req.viewFile = "v.html";
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "hello a|hello b");
}

TEST(Page, IncludeReplacesBlockButAnEmptyDefinitionDoesNot) {
  Views views;
  views.Write("_side.html", "{{define \"side\"}}custom {{.}}{{end}}");
  views.Write("_blank.html", "{{define \"foot\"}} {{end}}");
  views.Write("v.html", "{{block \"side\" 1}}default{{end}}|{{block \"foot\" 2}}foot {{.}}{{end}}");
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.includeFiles = {"_blank.html", "_side.html"};
  req.viewFile = "v.html";
  auto [page, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(page, "custom 1|foot 2");
}

TEST(Page, DefinitionsCallEachOtherAcrossIncludeFiles) {
  Views views;
  views.Write("_table.html", "{{define \"table\"}}<table>{{range .}}{{template \"row\" .}}{{end}}</table>{{end}}");
  views.Write("grid/_row.html", "{{define \"row\"}}<tr>{{template \"cell\" .Name}}{{template \"cell\" .Count}}</tr>{{end}}");
  views.Write("grid/cells/_cell.html", "{{define \"cell\"}}<td>{{.}}</td>{{end}}");
  views.Write("grid/default.html", "{{template \"table\" .Rows}}");
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.includeFiles = wefta::ScanIncludeFiles(views.Path());
  req.viewFile = "grid/default.html";
  tfx::Page page;
  page.Rows = {{"a<b", 1, 0, false}, {"c", 2, 0, false}};
  req.data = Value(page);
  auto [out, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(out, "<table><tr><td>a&lt;b</td><td>1</td></tr><tr><td>c</td><td>2</td></tr></table>");
}

TEST(IncludeScan, FilesBeginningWithUnderscoreInByteOrderWithSubFoldersInPlace) {
  Views views;
  views.Write("_layout.html", "");
  views.Write("_menu.html", "");
  views.Write("dashboard/_filter.html", "");
  views.Write("dashboard/default.html", "");
  views.Write("index.html", "");
  views.Write("_parts/_a.html", "");  // the folder "_parts" sorts before the file "_parts.html"
  views.Write("_parts.html", "");
  views.Write("Admin/_x.html", "");  // upper case sorts before "_"
  EXPECT_EQ(wefta::ScanIncludeFiles(views.Path()),
            (std::vector<std::string>{"Admin/_x.html", "_layout.html", "_menu.html", "_parts/_a.html", "_parts.html",
                                      "dashboard/_filter.html"}));
}

TEST(IncludeScan, UnreadableFolderGivesNoIncludes) {
  EXPECT_TRUE(wefta::ScanIncludeFiles("/nonexistent/views/folder/").empty());
}

// Sets the file's modification time to `t`.
void SetMtime(const Views& views, const std::string& name, std::filesystem::file_time_type t) {
  std::filesystem::last_write_time(std::filesystem::path(views.Path()) / name, t);
}
std::filesystem::file_time_type Mtime(const Views& views, const std::string& name) {
  return std::filesystem::last_write_time(std::filesystem::path(views.Path()) / name);
}

// Renders req until the page is want (a change on disk is seen within about a second) or a minute has
// passed; the last page.
std::string RenderUntil(const wefta::TemplateRequest& req, const std::string& want) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    auto [page, err] = wefta::RenderTemplate(req);
    if (err) return "error: " + err.Text();
    if (page == want || std::chrono::steady_clock::now() > give_up) return page;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(Cache, ChangedFileShowsOnceTheChangeIsSeen) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  req.layout.clear();
  views.Write("c.html", "one {{.Title}}");
  req.viewFile = "c.html";
  auto [a, err1] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err1) << err1.Text();
  EXPECT_EQ(a, "one Dash &amp; board");
  auto before = Mtime(views, "c.html");
  views.Write("c.html", "two {{.Title}}");
  SetMtime(views, "c.html", before + std::chrono::seconds(2));  // a later time, whatever the clock's grain
  EXPECT_EQ(RenderUntil(req, "two Dash &amp; board"), "two Dash &amp; board");
  // Replaced by another file under the same name (a new inode), and changed again.
  views.Write("c.html.new", "three {{.Title}}");
  std::filesystem::rename(std::filesystem::path(views.Path()) / "c.html.new", std::filesystem::path(views.Path()) / "c.html");
  EXPECT_EQ(RenderUntil(req, "three Dash &amp; board"), "three Dash &amp; board");
  views.Write("c.html", "four: {{.Title}}");
  EXPECT_EQ(RenderUntil(req, "four: Dash &amp; board"), "four: Dash &amp; board");
  // Once seen, the change holds on every thread.
  std::string other;
  std::thread([&] { other = wefta::RenderTemplate(req).first; }).join();
  EXPECT_EQ(other, "four: Dash &amp; board");
}

TEST(Cache, UnchangedFileIsNotParsedAgain) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  req.layout.clear();
  views.Write("c.html", "AAAA");
  req.viewFile = "c.html";
  EXPECT_EQ(wefta::RenderTemplate(req).first, "AAAA");
  // Same size, same file, same time: what is on disk now is not read.
  auto stamp = Mtime(views, "c.html");
  views.Write("c.html", "BBBB");
  SetMtime(views, "c.html", stamp);
  EXPECT_EQ(wefta::RenderTemplate(req).first, "AAAA");
  wefta::ClearTemplateCache();
  EXPECT_EQ(wefta::RenderTemplate(req).first, "BBBB");
}

TEST(Cache, ChangedIncludeShowsOnceTheChangeIsSeen) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  auto [a, err1] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err1) << err1.Text();
  ASSERT_EQ(a.find("<nav>new</nav>"), std::string::npos) << a;
  auto before = Mtime(views, "_menu.html");
  views.Write("_menu.html", "{{define \"menu\"}}<nav>new</nav>{{end}}");
  SetMtime(views, "_menu.html", before + std::chrono::seconds(2));
  std::string want = a;
  for (size_t at = 0; (at = want.find("<nav>", at)) != std::string::npos;) {
    size_t end = want.find("</nav>", at) + 6;
    want.replace(at, end - at, "<nav>new</nav>");
    at += 14;
  }
  std::string b = RenderUntil(req, want);
  EXPECT_NE(b.find("<nav>new</nav>"), std::string::npos) << b;
  EXPECT_EQ(b, want);
}

TEST(Cache, ConcurrentRendersOfOnePageAgree) {
  Views views;
  WriteDashboard(views);
  auto req = Request(views, "dashboard/default.html");
  const std::string want = wefta::RenderTemplate(req).first;
  ASSERT_FALSE(want.empty());
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        if (i % 25 == 0 && t == 0) wefta::ClearTemplateCache();
        auto [page, err] = wefta::RenderTemplate(req);
        if (err || page != want) ++bad[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace

namespace {

// What a file gives when rendered alone: with the parsed files kept (their memos written by earlier
// renders), and freshly parsed.
std::pair<std::string, std::string> KeptAndFresh(const Views& views, const std::string& file, const std::string& baseUrl,
                                                 const Value& data) {
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.viewFile = file;
  req.includeFiles = wefta::ScanIncludeFiles(views.Path());
  req.baseUrl = baseUrl;
  req.data = data;
  auto [kept, err] = wefta::RenderTemplate(req);
  EXPECT_FALSE(err) << err.Text();
  wefta::ClearTemplateCache();
  auto [fresh, ferr] = wefta::RenderTemplate(req);
  EXPECT_FALSE(ferr) << ferr.Text();
  // The kept parse again, after the fresh one made it anew: its memos are the first render's.
  return {kept, fresh};
}

}  // namespace

// {{BaseUrl}} is written again as a render wrote it before only from the same context and for the
// same base address: one parsed node reached in text, in an attribute and in a script, under two base
// addresses, in any order, gives what a fresh parse gives.
TEST(Page, TheBaseAddressIsEscapedForEveryContextAndAddress) {
  Views views;
  views.Write("base.html",
              "{{if eq .At \"attr\"}}<a href=\"{{else if eq .At \"script\"}}<script>var b = {{end}}"
              "{{BaseUrl}}{{if eq .At \"attr\"}}x\">go</a>{{else if eq .At \"script\"}};</script>{{end}}");
  struct Case {
    std::string at, base, want;
  };
  const std::vector<Case> cases = {
      {"text", "/app/", "/app/"},
      {"attr", "/app/", "<a href=\"/app/x\">go</a>"},
      {"script", "/app/", "<script>var b = \"/app/\";</script>"},
      {"attr", "/a b&c/", "<a href=\"/a%20b&amp;c/x\">go</a>"},
      {"text", "/a<b>/", "/a&lt;b&gt;/"},
      {"attr", "/app/", "<a href=\"/app/x\">go</a>"},
      {"text", "/app/", "/app/"},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) {
      auto [kept, fresh] = KeptAndFresh(views, "base.html", c.base, Value(M{{"At", c.at}}));
      EXPECT_EQ(kept, c.want) << c.at << " " << c.base;
      EXPECT_EQ(fresh, c.want) << c.at << " " << c.base;
    }
}

// A called template has variables of its own: its "$" is its own dot, a name it declares hides none of
// the caller's, and the caller's variables are as they were once it returns, at any depth and inside
// ranges.
TEST(Page, ACalledTemplateKeepsItsVariablesApart) {
  Views views;
  views.Write("_parts.html",
              "{{define \"item\"}}{{$x := .Name}}[{{$x}}{{range $i, $e := $.Kids}}({{$i}}{{$e}}{{template \"leaf\" $e}}){{end}}]{{end}}"
              "{{define \"leaf\"}}{{$x := \"L\"}}{{$x}}{{$}}{{end}}");
  views.Write("vars.html",
              "{{$x := \"outer\"}}{{$y := 1}}{{range .Items}}{{template \"item\" .}}{{$x}}{{$y = 2}}{{end}}"
              "{{template \"leaf\" \"z\"}}{{$x}}{{$y}}");
  Value items(List{Value(M{{"Name", "p"}, {"Kids", Value(List{Value("a"), Value("b")})}}),
                   Value(M{{"Name", "q"}, {"Kids", Value(List{})}})});
  for (int i = 0; i < 3; ++i) {
    auto [kept, fresh] = KeptAndFresh(views, "vars.html", "/app/", Value(M{{"Items", items}}));
    EXPECT_EQ(kept, "[p(0aLa)(1bLb)]outer[q]outerLzouter2");
    EXPECT_EQ(fresh, kept);
  }
}
