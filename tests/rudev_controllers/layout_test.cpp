// rud-ev's layout frame: a probe page rendered in "_layout.html" with the include files that rud-ev's
// pages name answers one HTML page with the application's stylesheet and script, the page's own title,
// the top bar with its one log-out link and the main landmark; the empty parts add nothing visible.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rudev_controllers/fixture.h"

namespace rudev_controllers_test {
namespace {


class Layout : public ServerTest {};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Layout, APageRendersInTheFrameWithEveryIncludeFile) {
  Browser b = Login("ann");
  Answer a = Get(b, "/rud-ev/baseprobe/render");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(Occurrences(a.body, "<html"), 1u) << a.body;
  EXPECT_NE(a.body.find("<title>Probe page – Retail Banking</title>"), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("href=\"/rud-ev/static/shared/css/rudev.css\""), std::string::npos) << a.body;
  EXPECT_NE(a.body.find("src=\"/rud-ev/static/shared/js/rudev.js\""), std::string::npos) << a.body;
  EXPECT_EQ(Occurrences(a.body, "<main id=\"content\""), 1u);
  EXPECT_EQ(Occurrences(a.body, "Log out"), 1u);
  EXPECT_NE(a.body.find("the probe's content"), std::string::npos);
  // The metric upload and extract import dialogs, the keyword search and the scorecard tab's parts are
  // filled and come first; the other parts add nothing but blanks, the notification list apart: the main
  // landmark holds the probe's section and the notifications' panel.
  EXPECT_EQ(Occurrences(a.body, "id=\"metric-upload-dialog\""), 1u);
  EXPECT_EQ(Occurrences(a.body, "id=\"clarity-upload-dialog\""), 1u);
  EXPECT_EQ(Occurrences(a.body, "id=\"panel-search\""), 1u);
  // The scorecard tab's parts: its view pickers, a category's key metrics and their driver positions.
  for (const char* part : {"id=\"sc-pickers\"", "id=\"sc-show\"", "id=\"bm-table\"", "id=\"bm-save-order\"",
                           "id=\"bm-positions\"", "id=\"bm-save-positions\""})
    EXPECT_EQ(Occurrences(a.body, part), 1u) << part;
  const std::string probeEnd = "the probe's content</p></section>";
  const size_t from = a.body.find(probeEnd) + probeEnd.size();
  const size_t to = a.body.find("<section class=\"panel notifications-page\"");
  EXPECT_LT(to, a.body.find("</main>"));
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(a.body.substr(from, to - from).find_first_not_of(" \n\r\t"), std::string::npos)
      << a.body.substr(from, to - from);

  // The stylesheet and the script are served.
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/css/rudev.css").status, 200);
  Answer script = Get(b, "/rud-ev/static/shared/js/rudev.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_NE(script.body.find("Your session has ended. Sign in again."), std::string::npos);
  // Without a session the page is only the redirect.
  Browser none;
  Answer refused = Get(none, "/rud-ev/baseprobe/render");
  EXPECT_EQ(refused.status, 307);
  EXPECT_EQ(refused.body, "");
}

}  // namespace
}  // namespace rudev_controllers_test
