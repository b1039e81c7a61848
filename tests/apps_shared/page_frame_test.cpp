// The shared page frame: the gate first and alone, the audit row, the access maps in order with each
// way of handing a failed read to the view, the layout and include files, then the page's own keys.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/shared/page_frame.h"
#include "toolkit/m.h"
#include "wefta/http.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {
namespace {

// A site that records what the frame asked of it; the rights of "FAILS" cannot be read.
struct RecordingSite {
  bool refuse = false;
  std::vector<std::string> calls;
  std::string siteLayout;

  PageSite Site() {
    PageSite site;
    site.Gate = [this](wefta::WebContext&) -> std::optional<toolkit::Value> {
      calls.push_back("gate");
      if (refuse) return toolkit::Value("refused");
      return std::nullopt;
    };
    site.Audit = [this](wefta::WebContext&, const std::string& module, const std::string& text,
                        const std::string& unchanged) { calls.push_back("audit " + module + "|" + text + "|" + unchanged); };
    site.Rights = [this](wefta::WebContext&, const std::string& id) {
      calls.push_back("rights " + id);
      if (id == "FAILS") return toolkit::M::Nil();
      return toolkit::M{{"Read", toolkit::Value(true)}, {"Id", toolkit::Value(id)}};
    };
    site.Layout = siteLayout;
    site.Includes = StandardPageIncludes();
    return site;
  }
};

struct Page {
  wefta::HttpRequest req;
  wefta::WebContext k{wefta::ResponseConfig(), nullptr, &req, nullptr};
};

TEST(PageFrame, ARefusedGateAnswersAloneAndTouchesNothing) {
  RecordingSite rec;
  rec.refuse = true;
  Page p;
  p.k.Config.LayoutTemplate = "_layout.html";
  bool keysRan = false;
  toolkit::Value v = RenderPage(rec.Site(), p.k, PageFrame{"Dashboard", "Open", {{"Access", "DASHBOARD"}}},
                                [&](toolkit::M&) { keysRan = true; });
  EXPECT_EQ(v.Str(), "refused");
  EXPECT_EQ(rec.calls, std::vector<std::string>{"gate"});
  EXPECT_FALSE(keysRan);
  EXPECT_EQ(p.k.Config.LayoutTemplate, "_layout.html");
  EXPECT_TRUE(p.k.Config.Includes().empty());
}

TEST(PageFrame, AuditRightsLayoutIncludesThenThePagesKeys) {
  RecordingSite rec;
  Page p;
  PageFrame frame{"Metric Validation", "Open Metric Validation Page",
                  {{"StagingArea", "METRICVALIDATION"}, {"Initiative", "INITIATIVE"}},
                  "",
                  {"own/page.html"},
                  "-"};
  toolkit::Value v = RenderPage(rec.Site(), p.k, frame, [&](toolkit::M& data) {
    rec.calls.push_back("keys");
    EXPECT_EQ(p.k.Config.OutputType, wefta::OutputTemplate);  // the settings are in place for the page's step
    data.Set("MetricPage", toolkit::Value(true));
  });
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"gate", "audit Metric Validation|Open Metric Validation Page|-",
                                                 "rights METRICVALIDATION", "rights INITIATIVE", "keys"}));
  ASSERT_TRUE(v.IsMap());
  toolkit::M data = v.AsM();
  EXPECT_EQ(data.Get("StagingArea").AsM().GetString("Id"), "METRICVALIDATION");
  EXPECT_EQ(data.Get("Initiative").AsM().GetString("Id"), "INITIATIVE");
  EXPECT_TRUE(data.Get("MetricPage").Bool());
  std::vector<std::string> includes = StandardPageIncludes();
  includes.push_back("own/page.html");
  EXPECT_EQ(p.k.Config.Includes(), includes);
  EXPECT_EQ(p.k.Config.OutputType, wefta::OutputTemplate);
}

TEST(PageFrame, APageWithoutModuleWritesNoAuditRow) {
  RecordingSite rec;
  Page p;
  RenderPage(rec.Site(), p.k, PageFrame{});
  EXPECT_EQ(rec.calls, std::vector<std::string>{"gate"});
  EXPECT_EQ(p.k.Config.Includes(), StandardPageIncludes());
}

// The include list is made once for a kind of page and handed to each of its requests, not copied into
// every request's settings; another page gets its own, and the settings' own list stays as it was.
TEST(PageFrame, RequestsOfOnePageShareOneIncludeList) {
  RecordingSite rec;
  const PageSite site = rec.Site();
  const PageFrame first{"M", "T", {}, "", {"own/first.html"}};
  const PageFrame second{"M", "T", {}, "", {"own/second.html"}};
  Page a, b, c, d;
  a.k.Config.IncludeFiles = {"configured.html"};
  RenderPage(site, a.k, first);
  RenderPage(site, b.k, second);
  RenderPage(site, c.k, PageFrame{"M", "T", {}, "", {"own/first.html"}});  // an equal frame elsewhere
  RenderPage(rec.Site(), d.k, first);                                      // and an equal site
  ASSERT_TRUE(a.k.Config.IncludeList);
  std::vector<std::string> want = StandardPageIncludes();
  want.push_back("own/first.html");
  EXPECT_EQ(a.k.Config.Includes(), want);
  EXPECT_EQ(a.k.Config.IncludeFiles, std::vector<std::string>{"configured.html"});
  EXPECT_EQ(c.k.Config.IncludeList, a.k.Config.IncludeList);
  EXPECT_EQ(d.k.Config.IncludeList, a.k.Config.IncludeList);
  ASSERT_NE(b.k.Config.IncludeList, a.k.Config.IncludeList);
  EXPECT_EQ(b.k.Config.Includes().back(), "own/second.html");
  // A page step that sets the files itself drops the shared list.
  Page e;
  RenderPage(site, e.k, first, [&](toolkit::M&) {
    e.k.Config.IncludeFiles = {"alone.html"};
    e.k.Config.IncludeList.reset();
  });
  EXPECT_EQ(e.k.Config.Includes(), std::vector<std::string>{"alone.html"});
}

TEST(PageFrame, AFailedRightsReadAsEachApplicationHandsItOn) {
  struct Case {
    MissingRights missing;
    bool present;
    bool nil;  // present as the absent value
  } cases[] = {
      {MissingRights::Omitted, false, false},  // web-cb
      {MissingRights::Nil, true, true},        // duv-ev
      {MissingRights::EmptyMap, true, false},  // duv-ev's initiative master
  };
  for (const Case& c : cases) {
    RecordingSite rec;
    Page p;
    PageFrame frame{"M", "T", {{"Broken", "FAILS"}, {"Fine", "OK"}}};
    frame.Missing = c.missing;
    toolkit::M data = RenderPage(rec.Site(), p.k, frame).AsM();
    EXPECT_EQ(data.Has("Broken"), c.present) << static_cast<int>(c.missing);
    const toolkit::Value* broken = data.Find("Broken");
    if (c.present && c.nil) {
      ASSERT_NE(broken, nullptr);
      EXPECT_TRUE(broken->IsAbsent());
    }
    if (c.present && !c.nil) {
      ASSERT_NE(broken, nullptr);
      ASSERT_TRUE(broken->IsMap());
      EXPECT_EQ(broken->AsM().Len(), 0u);
    }
    EXPECT_TRUE(data.Get("Fine").IsMap());  // one failed read does not stop the next
  }
}

TEST(PageFrame, TheFramesLayoutBeforeTheSitesBeforeTheConfiguredOne) {
  struct Case {
    const char* frameLayout;
    const char* siteLayout;
    const char* want;
  } cases[] = {
      {"_layout-v3.html", "_layout-v2.html", "_layout-v3.html"},
      {"", "_layout-v2.html", "_layout-v2.html"},  // duv-ev's pages
      {"", "", "_layout.html"},                    // web-cb keeps its configured layout
  };
  for (const Case& c : cases) {
    RecordingSite rec;
    rec.siteLayout = c.siteLayout;
    Page p;
    p.k.Config.LayoutTemplate = "_layout.html";
    PageFrame frame;
    frame.Layout = c.frameLayout;
    RenderPage(rec.Site(), p.k, frame);
    EXPECT_EQ(p.k.Config.LayoutTemplate, c.want) << c.frameLayout << "/" << c.siteLayout;
  }
}

TEST(PageFrame, AFailureInThePagesStepIsCaughtAndAnswersNothing) {
  RecordingSite rec;
  Page p;
  toolkit::Value v =
      RenderPage(rec.Site(), p.k, PageFrame{}, [](toolkit::M&) { throw std::runtime_error("page step failed"); });
  EXPECT_TRUE(v.IsNil());
}

}  // namespace
}  // namespace appshared
