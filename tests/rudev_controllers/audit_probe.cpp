// The routes of the audit, counter and helper suites, served as /rud-ev/auditprobe/: each passes one
// operation of rud-ev's base or helper package as a handler would.
//   action            Action(?module, ?do, ?what, ?old, ?new, ?stype, ?src); answers "done"
//   pageaction        PageAction(?module, ?do); answers "done"
//   nextid            GetNextIdSeq(?name): {"n", "err"}
//   upload            helper::UploadHandler(field ?field, folder ?folder): {"err", "name"}
//   initiativeupload  helper::InitiativeUploadHandler(?field, ?folder, ?number): {"err", "name"}
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/helper/helper.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {
namespace {

using rudev::controllers::AppController;
using toolkit::M;
using toolkit::Value;

class AuditProbeController : public AppController {
 public:
  using AppController::AppController;

  Value Action(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    Base->Action(k, k.Query("module"), k.Query("do"), k.Query("what"), k.Query("old"), k.Query("new"),
                 k.Query("stype"), k.Query("src"));
    return Value(std::string("done"));
  }
  Value PageAction(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    Base->PageAction(k, k.Query("module"), k.Query("do"));
    return Value(std::string("done"));
  }
  Value NextId(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto [n, err] = Base->GetNextIdSeq(k.Query("name"));
    return Value(M{{"n", n}, {"err", err ? err.Text() : std::string()}});
  }
  Value Upload(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto [err, name] = rudev::helper::UploadHandler(k, k.Query("field"), k.Query("folder"));
    return Value(M{{"err", err ? err.Text() : std::string()}, {"name", name}});
  }
  Value InitiativeUpload(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    auto [err, name] = rudev::helper::InitiativeUploadHandler(k, k.Query("field"), k.Query("folder"),
                                                              std::atoll(k.Query("number").c_str()));
    return Value(M{{"err", err ? err.Text() : std::string()}, {"name", name}});
  }

  WEFTA_CONTROLLER(AuditProbeController, AppController, (Action)(PageAction)(NextId)(Upload)(InitiativeUpload))
};

const bool kServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<AuditProbeController>(base);
    });

}  // namespace
}  // namespace rudev_controllers_test
