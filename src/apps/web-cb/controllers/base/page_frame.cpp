#include "apps/web-cb/controllers/base/page_frame.h"

#include "apps/shared/avoid_panic.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

const std::vector<std::string>& StandardIncludes() {
  static const std::vector<std::string> kStandard = {"shared/sidebar.html", "shared/initiative_summary.html",
                                                     "shared/initiative_chart.html", "shared/metric_upload.html",
                                                     "dashboard/initiative.html"};
  return kStandard;
}

std::vector<std::string> PageIncludes(const PageFrame& frame) {
  std::vector<std::string> includes = StandardIncludes();
  includes.insert(includes.end(), frame.Includes.begin(), frame.Includes.end());
  return includes;
}

toolkit::Value RenderPage(const BaseController& base, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    if (!frame.Module.empty()) base.PageAction(k, frame.Module, frame.Text);
    toolkit::M data;
    for (const PageAccess& a : frame.Access) {
      toolkit::M rights = base.GetAccess(k, a.AccessID);
      if (!rights.IsNil()) data.Set(a.Key, toolkit::Value(rights));
    }
    if (!frame.Layout.empty()) k.Config.LayoutTemplate = frame.Layout;
    k.Config.IncludeFiles = PageIncludes(frame);
    k.Config.OutputType = wefta::OutputTemplate;
    if (keys) keys(data);
    return toolkit::Value(data);
  });
}

}  // namespace webcb::controllers
