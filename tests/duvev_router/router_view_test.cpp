// The repository's router view over the three kinds of answer the router gives it: a failure envelope,
// an empty answer and the view data of a page. The first two show a clear message; the page carries its
// view data into the page's script without letting any text of it end the script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "apps/duv-ev/controllers/base/result_info.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/template.h"

namespace duvev_router_test {
namespace {

using toolkit::M;
using toolkit::Value;

std::string ViewsFolder() {
  const char* env = std::getenv("PXQ_SOURCE_DIR");
  std::string root = env && *env ? env : PXQ_ROUTER_SOURCE_DIR;
  return root + "/webapp/apps/duv-ev/views/";
}

std::string Render(const Value& data) {
  wefta::TemplateRequest req;
  req.viewsPath = ViewsFolder();
  req.layout = "modules/_layout.html";
  req.includeFiles = {"modules/shared/page-config.html", "modules/shared/page-header.html"};
  req.viewFile = "modules/router.html";
  req.baseUrl = "/duv-ev/";
  req.data = data;
  auto [page, err] = wefta::RenderTemplate(req);
  EXPECT_FALSE(err) << err.Text();
  return page;
}

TEST(RouterView, AFailureEnvelopeShowsItsMessage) {
  duvev::controllers::ResultInfo failure;
  failure.IsError = true;
  failure.Message = "the segments could not be read <b>now</b>";
  std::string page = Render(Value(failure));
  EXPECT_NE(page.find("id=\"page-error\""), std::string::npos) << page;
  EXPECT_NE(page.find("The page could not be opened"), std::string::npos);
  EXPECT_NE(page.find("the segments could not be read &lt;b&gt;now&lt;/b&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("PXQ_PAGE"), std::string::npos);
}

TEST(RouterView, AnEmptyAnswerShowsAMessage) {
  for (const Value& empty : {Value(), Value(M::Nil())}) {
    std::string page = Render(empty);
    EXPECT_NE(page.find("id=\"page-error\""), std::string::npos) << page;
    EXPECT_NE(page.find("The page could not be opened"), std::string::npos);
    EXPECT_EQ(page.find("PXQ_PAGE"), std::string::npos);
  }
}

TEST(RouterView, ThePageCarriesItsViewDataIntoTheScript) {
  M application{{"Name", "Growth </script><script>alert(1)</script>"}};
  M config{{"Application", Value(application)}, {"Group", "VIEWER"}};
  M data{{"Module_Name", "overview"},
         {"App_ID", "5a1b000000000000000000a1"},
         {"User", Value(M{{"username", "ann"}, {"fullname", "Ann <Admin>"}})},
         {"Config", Value(config)}};
  std::string page = Render(Value(data));
  EXPECT_EQ(page.find("page-error"), std::string::npos) << page;
  EXPECT_NE(page.find("window.PXQ_PAGE = {"), std::string::npos) << page;
  EXPECT_NE(page.find("data-module=\"overview\""), std::string::npos) << page;
  EXPECT_NE(page.find("Ann &lt;Admin&gt;"), std::string::npos) << page;
  // The application's name reaches the header as text and the script as data, and never closes the
  // script element early.
  EXPECT_NE(page.find("Growth &lt;/script&gt;"), std::string::npos) << page;
  EXPECT_EQ(page.find("<script>alert(1)"), std::string::npos) << page;
  // A page path without its own templates gets the notice of the router view.
  EXPECT_NE(page.find("This page is not available for this application."), std::string::npos) << page;
}

}  // namespace
}  // namespace duvev_router_test
