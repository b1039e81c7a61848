// The shared fixture's probes: the multipart form sender reaches a route with repeated keys in order and
// a file's bytes; the register's layout "_layout-v2.html" renders a page with its include files, and the
// application's "_layout.html" renders as it is written.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "browser_driver/browser_driver.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/checksum.h"
#include "toolkit/m.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::Form;
using duvev_controllers_test::FormFile;

class ProbePages : public duvev_controllers_test::ServerTest {
 protected:
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  static std::string ReadView(const std::string& name) {
    std::ifstream in(duvev_controllers_test::ProbeViewsPath() + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(ProbePages, TheFormSenderPostsRepeatedKeysInOrderAndFileBytes) {
  // Bytes a careless sender breaks: NUL, line ends, a line that looks like a boundary and the sender's
  // own default boundary.
  const std::string bytes = std::string("\x89PNG\r\n\0\x01", 8) + "\r\n------pxqFormBoundary7MA4YWxkTrZu0gW\r\n--\r\nend";
  struct Case {
    const char* what;
    Form form;
  } cases[] = {
      {"repeated keys and one file", {{{"Map", "first"}, {"Other", "x"}, {"Map", "second"}}, {{"upload", "data.bin", bytes, "image/png"}}}},
      {"values with line ends and blanks", {{{"Map", "a\r\nb"}, {"Map", " "}}, {{"upload", "r\xC3\xA9sum\xC3\xA9.txt", "", "text/plain"}}}},
  };
  for (const auto& c : cases) {
    Browser b;
    Answer a = duvev_controllers_test::PostMultipart(b, Port(), "/duv-ev/formprobe/echo", c.form);
    ASSERT_EQ(a.status, 200) << c.what << " " << a.body;
    toolkit::M got = a.json.AsM();
    EXPECT_EQ(got.GetString("Error"), "") << c.what;
    std::vector<std::string> maps;
    for (const auto& v : got.Get("Values").AsM().Get("Map").Items()) maps.push_back(v.Str());
    std::vector<std::string> want;
    for (const auto& [k, v] : c.form.values)
      if (k == "Map") want.push_back(v);
    EXPECT_EQ(maps, want) << c.what;
    const auto& files = got.Get("Files").AsM().Get("upload").Items();
    ASSERT_EQ(files.size(), 1u) << c.what;
    toolkit::M f = files[0].AsM();
    EXPECT_EQ(f.GetString("filename"), c.form.files[0].filename) << c.what;
    EXPECT_EQ(f.GetString("type"), c.form.files[0].type) << c.what;
    EXPECT_EQ(f.GetString("content"), toolkit::Hex(c.form.files[0].content)) << c.what;
  }
  // The boundary never occurs inside a part.
  auto [body, type] = duvev_controllers_test::MultipartBody(cases[0].form);
  std::string boundary = type.substr(type.find("boundary=") + 9);
  EXPECT_EQ(bytes.find(boundary), std::string::npos);
  EXPECT_EQ(Count(body, "--" + boundary), 5);  // four parts' openings and the closing one
}

TEST_F(ProbePages, TheRegisterLayoutRendersItsIncludesAroundThePage) {
  Browser b;
  Answer a = Get(b, "/duv-ev/formprobe/layoutv2?text=%3Cb%3Eprobe%3C%2Fb%3E");
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string& page = a.body;
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page;
  for (const char* once : {"<html", "<head>", "<body", "<main", "</main>", "id=\"sidebar\"", "<title>",
                           "id=\"logout-link\"", "id=\"probe-content\""})
    EXPECT_EQ(Count(page, once), 1) << once << "\n" << page;
  EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"/duv-ev/static/shared/css/duvev.css\">"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"/duv-ev/static/shared/js/duvev.js\"></script>"), std::string::npos);
  EXPECT_NE(page.find("href=\"/duv-ev/acl/logout\""), std::string::npos);
  // The menu stands before the main landmark, the page's content inside it, its text escaped.
  size_t nav = page.find("<nav id=\"sidebar\""), main = page.find("<main"), content = page.find("id=\"probe-content\""),
         end = page.find("</main>");
  EXPECT_LT(nav, main);
  EXPECT_LT(main, content);
  EXPECT_LT(content, end);
  EXPECT_NE(page.find("<p id=\"probe-text\">&lt;b&gt;probe&lt;/b&gt;</p>"), std::string::npos) << page;
  // After the content: the summary panel, then the chart panel; the metric link (no link in this view's
  // data) adds nothing but blanks, the editor its place and its script (no rights map in this view's data).
  size_t summary = page.find("data-initiative-summary", content), chart = page.find("data-initiative-chart", content);
  EXPECT_LT(summary, chart);
  EXPECT_LT(chart, end);
  size_t after = page.find("</section>", chart) + std::string("</section>").size();
  std::string rest = page.substr(after, end - after);
  EXPECT_TRUE(std::regex_match(rest, std::regex("\\s*<div id=\"initiative-editor-root\" data-initiative-editor></div>\\s*"
                                                "<script src=\"/duv-ev/static/shared/js/initiative_editor.js\"></script>\\s*")))
      << "[" << rest << "]";
}

TEST_F(ProbePages, TheRegisterLayoutRendersTheIncludeFilesInTheOrderGiven) {
  // With include files that show their names, each appears once, in the pages' order, inside the main
  // landmark after the page's content.
  Browser b;
  Answer a = Get(b, "/duv-ev/formprobe/layoutv2?marked=1&text=x");
  ASSERT_EQ(a.status, 200) << a.body;
  const std::string& page = a.body;
  size_t at = page.find("id=\"probe-content\"");
  ASSERT_NE(at, std::string::npos) << page;
  for (const char* inc : {"shared/initiative_summary.html", "shared/initiative_chart.html", "shared/metric_upload.html",
                          "dashboard/initiative.html"}) {
    std::string marker = std::string("<p class=\"include-marker\">") + inc + "</p>";
    EXPECT_EQ(Count(page, marker), 1) << inc;
    size_t next = page.find(marker);
    EXPECT_GT(next, at) << inc;
    at = next;
  }
  EXPECT_LT(at, page.find("</main>"));
}

TEST_F(ProbePages, TheApplicationLayoutRendersAsWritten) {
  // Every page gets the views whose names begin with "_" as include files, the register's layout now
  // among them: the application's layout still renders exactly its own text around the page.
  Browser b;
  Answer a = Get(b, "/duv-ev/formprobe/layout?text=same");
  ASSERT_EQ(a.status, 200) << a.body;
  std::string want = ReadView("_layout.html");
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t at = want.find(from); at != std::string::npos; at = want.find(from, at + to.size()))
      want.replace(at, from.size(), to);
  };
  replace("{{BaseUrl}}", "/duv-ev/");
  std::string view = ReadView("probe/page.html");
  replace("{{.Content}}", std::regex_replace(view, std::regex("\\{\\{\\.Text\\}\\}"), "same"));
  EXPECT_EQ(a.body, want);
}

TEST_F(ProbePages, TheRegisterLayoutInABrowser) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  // The page as the browser builds it: one main landmark holding the probe, the menu beside it.
  std::string dom = browser_driver::RunChromium("http://127.0.0.1:" + std::to_string(Port()) +
                                                "/duv-ev/formprobe/layoutv2?text=in+the+browser");
  ASSERT_NE(dom.find("<main"), std::string::npos) << dom;
  std::string main = dom.substr(dom.find("<main"), dom.find("</main>") - dom.find("<main"));
  EXPECT_NE(main.find("<p id=\"probe-text\">in the browser</p>"), std::string::npos) << dom;
  EXPECT_EQ(Count(dom, "<main"), 1);
  EXPECT_NE(dom.find("<nav id=\"sidebar\""), std::string::npos) << dom;
  EXPECT_LT(dom.find("<nav id=\"sidebar\""), dom.find("<main"));
}

}  // namespace
