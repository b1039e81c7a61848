// Pages rendered in pieces (the long template text runs referred to where the parsed files hold them,
// the view's output referred to inside its layout) against the same pages rendered into one text.
#include <gtest/gtest.h>

#include <string>

#include "views.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A run of static markup long enough to be referred to rather than copied.
std::string LongMarkup(const std::string& tag) {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "<" + tag + " class=\"row r" + std::to_string(i) + "\">static text " + std::to_string(i) + "</" + tag + ">\n";
  return s;
}

// A layout, include files called from the view and from the layout, long static runs, {{BaseUrl}} in
// several contexts, and values written in text, attributes, URLs, a script, a style and a comment.
void WritePage(const Views& views, const std::string& layout) {
  views.Write("_layout.html", layout);
  views.Write("shared/_menu.html",
              "{{define \"menu\"}}<nav><a href=\"{{BaseUrl}}home?u={{.User}}\">Home</a>\n" + LongMarkup("li") +
                  "</nav>{{end}}");
  views.Write("dashboard/_panel.html",
              "<section title=\"{{.Title}}\" style=\"color: {{.Color}}\">\n" + LongMarkup("div") +
                  "<script>var rows = {{.Rows}}; var who = \"{{.User}}\";</script>\n"
                  "<!-- a comment the page leaves out -->{{range $i, $r := .Rows}}<p id=\"p{{$i}}\">{{$r}}</p>{{end}}"
                  "</section>");
  views.Write("dashboard/default.html",
              "<h1>{{.Title}}</h1>\n" + LongMarkup("span") +
                  "{{template \"dashboard/_panel.html\" .}}<img src=\"{{BaseUrl}}img/{{.User}}.png\">\n" +
                  LongMarkup("p") + "{{if .Admin}}<b>admin</b>{{else}}<i>user</i>{{end}}");
}

wefta::TemplateRequest PageRequest(const Views& views) {
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.layout = "_layout.html";
  req.includeFiles = {"shared/_menu.html", "dashboard/_panel.html"};
  req.viewFile = "dashboard/default.html";
  req.baseUrl = "/app/";
  req.data = Value(M{{"Title", "Dash \"&\" <board>"},
                     {"User", "a b&c"},
                     {"Color", "red"},
                     {"Admin", true},
                     {"Rows", Value(List{Value("<x>"), Value("y'z")})}});
  return req;
}

// The layouts: the view's output written alone in text (then it is referred to), in an attribute and
// in text, and read in other ways (then it is written from its text).
const char* const kLayouts[] = {
    "<html><body>{{template \"menu\" .}}<main>{{.Content}}</main></body></html>",
    "<div title=\"{{.Content}}\">{{.Content}}</div>{{template \"menu\" .}}",
    "<p>{{len .Content}}</p>{{printf \"%.20s\" .Content}}<main>{{.Content}}</main>",
    "{{$c := .Content}}<main>{{$c}}</main>",
    "{{with .}}<main>{{.Content}}</main>{{end}}",
    "{{define \"body\"}}<a href=\"/x?c={{.Content}}\">{{.Content}}</a>{{end}}{{template \"body\" .}}",
    "<script>var page = {{.Content}};</script><main>{{.Content}}</main>",
};

TEST(Pieces, APageInPiecesHasTheBytesOfThePageInOneText) {
  for (const char* layout : kLayouts) {
    SCOPED_TRACE(layout);
    Views views;
    WritePage(views, layout);
    auto req = PageRequest(views);
    // The first render makes the memoized runs, the second reads them.
    for (int round = 0; round < 2; ++round) {
      auto [text, err] = wefta::RenderTemplate(req);
      ASSERT_FALSE(err) << err.Text();
      auto [page, perr] = wefta::RenderTemplatePieces(req);
      ASSERT_FALSE(perr) << perr.Text();
      EXPECT_EQ(page->Text(), text);
      EXPECT_EQ(page->size, text.size());
    }
    // Rendered in pieces first, then into one text.
    wefta::ClearTemplateCache();
    auto [page, perr] = wefta::RenderTemplatePieces(req);
    ASSERT_FALSE(perr) << perr.Text();
    auto [text, err] = wefta::RenderTemplate(req);
    ASSERT_FALSE(err) << err.Text();
    EXPECT_EQ(page->Text(), text);
  }
}

// The long runs are the parsed files' own: two renders refer to the same bytes, and a page kept after
// its files changed (and the cache was emptied) still holds what it was rendered with.
TEST(Pieces, LongRunsAreReferredToAndKeptWithThePage) {
  Views views;
  WritePage(views, kLayouts[0]);
  auto req = PageRequest(views);
  ASSERT_FALSE(wefta::RenderTemplatePieces(req).second);  // makes the memoized runs
  auto [first, err1] = wefta::RenderTemplatePieces(req);
  auto [second, err2] = wefta::RenderTemplatePieces(req);
  ASSERT_FALSE(err1) << err1.Text();
  ASSERT_FALSE(err2) << err2.Text();
  ASSERT_EQ(first->pieces.size(), second->pieces.size());
  size_t shared = 0;
  for (size_t i = 0; i < first->pieces.size(); ++i)
    if (first->pieces[i].size() >= 512 && first->pieces[i].data() == second->pieces[i].data()) ++shared;
  EXPECT_GE(shared, 4u) << "the long static runs of the view, its include, and the layout's include";
  const std::string before = first->Text();
  second.reset();
  views.Write("dashboard/default.html", "changed");
  views.Write("shared/_menu.html", "{{define \"menu\"}}changed{{end}}");
  wefta::ClearTemplateCache();
  auto [now, err3] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err3) << err3.Text();
  EXPECT_EQ(now, "<html><body>changed<main>changed</main></body></html>");
  EXPECT_EQ(first->Text(), before);
}

TEST(Pieces, FailuresGiveWhatTheTextGives) {
  Views views;
  WritePage(views, "<body>{{.Content}}</body>{{.Content.Nope}}");
  auto req = PageRequest(views);
  auto [text, err] = wefta::RenderTemplate(req);
  auto [page, perr] = wefta::RenderTemplatePieces(req);
  ASSERT_TRUE(err);
  EXPECT_EQ(perr.Text(), err.Text());
  EXPECT_EQ(page->Text(), text);
  EXPECT_EQ(text.rfind("<body><h1>", 0), 0u) << text;
  // A failing view gives an empty page.
  views.Write("dashboard/default.html", "<p>before</p>{{template \"nope\"}}");
  wefta::ClearTemplateCache();
  std::tie(text, err) = wefta::RenderTemplate(req);
  std::tie(page, perr) = wefta::RenderTemplatePieces(req);
  ASSERT_TRUE(perr);
  EXPECT_EQ(perr.Text(), err.Text());
  EXPECT_EQ(text, "");
  EXPECT_TRUE(page->pieces.empty());
  EXPECT_EQ(page->size, 0u);
}

}  // namespace

// A template's text reached from more starting contexts than its node keeps memos for: every render
// writes what a render from emptied caches writes, in pieces and in one text.
TEST(Pieces, TextReachedFromManyContextsIsWrittenAsFromEmptyCaches) {
  Views views;
  views.Write("_layout.html", "<html><body>{{.Content}}</body></html>");
  views.Write("shared/_run.html", "{{define \"run\"}}" + LongMarkup("i") + "<b title=\"{{.User}}\">x</b>{{end}}");
  views.Write("dashboard/default.html",
              "{{template \"run\" .}}<title>{{template \"run\" .}}</title><textarea>{{template \"run\" .}}</textarea>"
              "<p title=\"{{template \"run\" .}}\"></p><p title='{{template \"run\" .}}'></p>"
              "<script>var s = \"{{template \"run\" .}}\";</script><style>p { {{template \"run\" .}} }</style>"
              "{{template \"run\" .}}");
  wefta::TemplateRequest req;
  req.viewsPath = views.Path();
  req.layout = "_layout.html";
  req.includeFiles = {"shared/_run.html"};
  req.viewFile = "dashboard/default.html";
  req.baseUrl = "/app/";
  req.data = Value(M{{"User", "a \"b\" <c>"}});
  wefta::ClearTemplateCache();
  auto [fresh, err] = wefta::RenderTemplate(req);
  ASSERT_FALSE(err) << err.Text();
  for (int round = 0; round < 3; ++round) {
    auto [text, terr] = wefta::RenderTemplate(req);
    ASSERT_FALSE(terr) << terr.Text();
    EXPECT_EQ(text, fresh) << "round " << round;
    auto [page, perr] = wefta::RenderTemplatePieces(req);
    ASSERT_FALSE(perr) << perr.Text();
    EXPECT_EQ(page->Text(), fresh) << "round " << round;
  }
}
