// The routes the suites of this binary drive, served as /rud-ev/baseprobe/: each one passes one operation
// of the retail base as a handler of rud-ev would.
//   data      the session gate of a data handler; once passed, one document into "ProbeWrites"
//   page      the session gate of a page handler
//   access    GetAccess(?id) as JSON; accesspage GetAccess without an access id
//   gate      RequireRight(?id, ?rights: "read,upload", ?form) and, once passed, one document into
//             "ProbeWrites"
//   admin     IsAdministrator; prefix GetPrefix; menu AccessMenu; icon GetMenuIcon(?title)
//   panic     a handler behind the failure guard that fails on a missing map entry
//   writelog  WriteLog of a record holding a password
//   render    a page in "_layout.html" with every include file of the application
#include <map>
#include <sstream>

#include "apps/rud-ev/controllers/all_controllers.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/base/page_frame.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

struct ProbeCredentials {
  std::string Login;
  std::string Password;
  std::string MailPassword;
};
PXQ_RECORD(rudevprobe, ProbeCredentials, (Login)(Password)(MailPassword))

namespace {

using rudev::controllers::AppController;
using rudev::controllers::GateAnswer;
using rudev::controllers::Right;
using toolkit::M;
using toolkit::Value;

std::vector<Right> RightsOf(const std::string& list) {
  std::vector<Right> out;
  std::stringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name == "create") out.push_back(Right::Create);
    if (name == "read") out.push_back(Right::Read);
    if (name == "update") out.push_back(Right::Update);
    if (name == "delete") out.push_back(Right::Delete);
    if (name == "owned") out.push_back(Right::Owned);
    if (name == "upload") out.push_back(Right::Upload);
  }
  return out;
}

GateAnswer FormOf(const std::string& name) {
  if (name == "result") return GateAnswer::Result;
  if (name == "create") return GateAnswer::CreateResult;
  if (name == "text") return GateAnswer::Text;
  return GateAnswer::ResultInfo;
}

class BaseProbeController : public AppController {
 public:
  using AppController::AppController;

  Value Data(wefta::WebContext& k) {
    return Base->AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      return Write(k, "data");
    });
  }
  Value Page(wefta::WebContext& k) {
    return Base->AvoidPanic([&]() -> Value {
      auto guard = Base->LoadPage(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      return Value(std::string("page"));
    });
  }
  Value Access(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetAccess(k, k.Query("id")));
  }
  // GetAccess without an access id: the rights of the page address (no query).
  Value AccessPage(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetAccess(k, ""));
  }
  Value Gate(wefta::WebContext& k) {
    return Base->AvoidPanic([&]() -> Value {
      auto guard = Base->LoadBase(k);
      if (!guard) return guard.Answer;
      k.Config.OutputType = wefta::OutputJson;
      auto gate = Base->RequireRight(k, k.Query("id"), RightsOf(k.Query("rights")), FormOf(k.Query("form")));
      if (!gate) return gate.Answer;
      return Write(k, "gate");
    });
  }
  Value Admin(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->IsAdministrator(k));
  }
  Value Prefix(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetPrefix(k));
  }
  Value Menu(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    toolkit::List rows;
    for (const M& m : Base->AccessMenu(k)) rows.push_back(Value(m));
    return Value(rows);
  }
  Value Icon(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(Base->GetMenuIcon(k.Query("title")));
  }
  Value Panic(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Base->AvoidPanic([&]() -> Value {
      const std::map<std::string, std::string> settings{{"present", "x"}};
      return Value(settings.at("missing"));
    });
  }
  Value WriteLogProbe(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    ProbeCredentials c{"ann", "s3cret-pw", "mail-pw-9"};
    Base->WriteLog(Value(c));
    Base->WriteLog(Value(M{{"user", "ann"}, {"password", "s3cret-pw"}, {"Body", "{\"password\":\"s3cret-pw\"}"}}));
    return Value(true);
  }
  Value Render(wefta::WebContext& k) {
    static const rudev::controllers::PageFrame kProbePage{
        "", "", {{"Dash", "RBDASH"}}, "",
        {"notification.html", "clarity-upload.html", "metric-upload.html", "overview/staticpage.html",
         "initiativemaster/staticpage.html", "dashboard/search.html", "dashboard/scorecard_new_partial.html",
         "dashboard/summarybusinessdriver.html", "countryanalysis/analysis.html", "dashboard/scorecard_new_bm.html",
         "dashboard/scorecard_new_metric_drivers.html"}};
    return rudev::controllers::RenderPage(*Base, k, kProbePage, [](M& data) { data.Set("PageTitle", "Probe page"); });
  }

  WEFTA_CONTROLLER(BaseProbeController, AppController,
                   (Data)(Page)(Access)(AccessPage)(Gate)(Admin)(Prefix)(Menu)(Icon)(Panic)(WriteLogProbe)(Render))

 private:
  Value Write(wefta::WebContext& k, const std::string& what) {
    auto q = Base->Ctx->Connection->NewQuery()->From("ProbeWrites")->Insert();
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"what", what}, {"user", Base->GetCurrentUsername(k)}})}});
    q->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(what)));
  }
};

}  // namespace

// Two of rud-ev's own controller types with one test handler each, entered under their own names in
// place of the registered ones: /rud-ev/map/hello and /rud-ev/masterregion/hello.
namespace segment_probes {

class MapController : public rudev::controllers::MapController {
 public:
  using rudev::controllers::MapController::MapController;
  Value Hello(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(std::string("map"));
  }
  WEFTA_CONTROLLER(MapController, rudev::controllers::MapController, (Hello))
};

class MasterRegion : public rudev::controllers::MasterRegion {
 public:
  using rudev::controllers::MasterRegion::MasterRegion;
  Value Hello(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    return Value(std::string("masterregion"));
  }
  WEFTA_CONTROLLER(MasterRegion, rudev::controllers::MasterRegion, (Hello))
};

const bool kMapServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<MapController>(base);
    });
const bool kRegionServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<MasterRegion>(base);
    });

}  // namespace segment_probes

namespace {

const bool kServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<BaseProbeController>(base);
    });

}  // namespace
}  // namespace rudev_controllers_test
