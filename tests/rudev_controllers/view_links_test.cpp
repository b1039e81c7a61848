// Every link a rud-ev page writes to one of its own addresses names a route the server serves: a page
// listing "/rud-ev/scorecard/default" when no such route exists sends a person to "Page not found".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "rudev_controllers/fixture.h"

namespace rudev_controllers_test {
namespace {

std::string Lowered(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class ViewLinks : public ServerTest {};

TEST_F(ViewLinks, EveryLinkOfAPageToARudevAddressNamesARoute) {
  std::vector<std::string> routes;
  for (const std::string& r : RoutePatterns()) routes.push_back(Lowered(r));
  const std::filesystem::path views = std::filesystem::path(PXQ_FIXTURE_SOURCE_DIR) / "webapp/apps/rud-ev/views";
  const std::regex href(R"re(href="(/rud-ev/[^"#?{}]*)")re");
  std::vector<std::string> broken;
  size_t checked = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(views)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) {
      std::string path = Lowered((*it)[1].str());
      if (path.rfind("/rud-ev/static/", 0) == 0) continue;  // files, not routes
      while (path.size() > 1 && path.back() == '/') path.pop_back();
      ++checked;
      if (std::find(routes.begin(), routes.end(), path) == routes.end())
        broken.push_back(std::filesystem::relative(entry.path(), views).string() + ": " + (*it)[1].str());
    }
  }
  EXPECT_GT(checked, 0u) << "no link was found under " << views;
  EXPECT_TRUE(broken.empty()) << [&] {
    std::string all;
    for (const auto& b : broken) all += "\n  " + b;
    return "links to no route:" + all;
  }();
}

}  // namespace
}  // namespace rudev_controllers_test
