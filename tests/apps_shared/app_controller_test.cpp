// The controller shape every business application declares through PXQ_APP_CONTROLLER: the base object
// held, the keyword search routes answered by every controller, and a controller without handlers of
// its own serving its layer's table under its own type name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/shared/app_controller.h"
#include "wefta/http.h"
#include "wefta/web_context.h"

namespace appshared_app_controller_test {

// Builds a small application around SiteBase and checks which routes its controllers list and what
// the handlers answer. AppController brings the two search routes, PageLayer adds Default, and the
// two concrete controllers add nothing but their type name. They hold the same SiteBase, whose
// Name the search answers read.
struct SiteBase {
  std::string Name = "site";
};

// Has to stand before the two handler definitions below, which need the AppController class and
// its Base pointer.
PXQ_APP_CONTROLLER(SiteBase)

toolkit::Value AppController::AutoComplete(wefta::WebContext&) { return toolkit::Value("suggest " + Base->Name); }
toolkit::Value AppController::GetResult(wefta::WebContext&) { return toolkit::Value("result " + Base->Name); }

class PageLayer : public AppController {
 public:
  using AppController::AppController;
  toolkit::Value Default(wefta::WebContext&) { return toolkit::Value("page"); }
  WEFTA_CONTROLLER(PageLayer, AppController, (Default))
};

class LayeredController : public PageLayer {
 public:
  using PageLayer::PageLayer;
  PXQ_CONTROLLER_INHERITING_HANDLERS(LayeredController, PageLayer)
};

class PlainController : public AppController {
 public:
  using AppController::AppController;
  PXQ_CONTROLLER_INHERITING_HANDLERS(PlainController, AppController)
};

std::vector<std::string> Names(const wefta::Controller& c) {
  std::vector<std::string> out;
  for (const auto& h : c.Handlers()) out.push_back(h.name);
  return out;
}

TEST(AppController, EveryControllerAnswersTheSearchAndItsLayersRoutes) {
  auto base = std::make_shared<SiteBase>();
  PlainController plain(base);
  LayeredController layered(base);
  EXPECT_STREQ(plain.TypeName(), "PlainController");
  EXPECT_STREQ(layered.TypeName(), "LayeredController");
  EXPECT_EQ(Names(plain), (std::vector<std::string>{"AutoComplete", "GetResult"}));
  // The table is expected in name order, with the layer's Default between the two inherited search
  // routes.
  EXPECT_EQ(Names(layered), (std::vector<std::string>{"AutoComplete", "Default", "GetResult"}));
  EXPECT_EQ(layered.Base, base);

  wefta::HttpRequest req;
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, &req, nullptr);
  // Changed after the controllers were built: the answers must show "web", so the handlers read
  // the shared object and no copy of it.
  base->Name = "web";
  std::vector<std::string> answers;
  for (const auto& h : layered.Handlers()) answers.push_back(h.call(&layered, k).Str());
  EXPECT_EQ(answers, (std::vector<std::string>{"suggest web", "page", "result web"}));
}

}  // namespace appshared_app_controller_test
