#include "apps/shared/page_frame.h"

#include "apps/shared/avoid_panic.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {

const std::vector<std::string>& StandardPageIncludes() {
  static const std::vector<std::string> kStandard = {"shared/sidebar.html", "shared/initiative_summary.html",
                                                     "shared/initiative_chart.html", "shared/metric_upload.html",
                                                     "dashboard/initiative.html"};
  return kStandard;
}

std::vector<std::string> PageIncludes(const PageSite& site, const PageFrame& frame) {
  std::vector<std::string> includes = site.Includes;
  includes.insert(includes.end(), frame.Includes.begin(), frame.Includes.end());
  return includes;
}

toolkit::Value RenderPage(const PageSite& site, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys) {
  return AvoidPanic([&]() -> toolkit::Value {
    if (site.Gate) {
      if (std::optional<toolkit::Value> refused = site.Gate(k)) return *refused;
    }
    if (!frame.Module.empty() && site.Audit) site.Audit(k, frame.Module, frame.Text, frame.Unchanged);
    toolkit::M data;
    std::vector<toolkit::M> together;
    if (site.PageRights && !frame.Access.empty()) together = site.PageRights(k, frame.Access);
    for (size_t i = 0; i < frame.Access.size(); ++i) {
      const PageAccess& a = frame.Access[i];
      toolkit::M rights = site.PageRights ? (i < together.size() ? together[i] : toolkit::M::Nil())
                          : site.Rights   ? site.Rights(k, a.AccessID)
                                          : toolkit::M::Nil();
      if (!rights.IsNil()) {
        data.Set(a.Key, toolkit::Value(rights));
      } else if (frame.Missing == MissingRights::Nil) {
        data.Set(a.Key, toolkit::Value());
      } else if (frame.Missing == MissingRights::EmptyMap) {
        data.Set(a.Key, toolkit::Value(toolkit::M()));
      }
    }
    if (!frame.Layout.empty()) {
      k.Config.LayoutTemplate = frame.Layout;
    } else if (!site.Layout.empty()) {
      k.Config.LayoutTemplate = site.Layout;
    }
    // Copied over the list the settings hold: the texts keep their room where they have it.
    std::vector<std::string>& includes = k.Config.IncludeFiles;
    includes.assign(site.Includes.begin(), site.Includes.end());
    includes.insert(includes.end(), frame.Includes.begin(), frame.Includes.end());
    k.Config.OutputType = wefta::OutputTemplate;
    if (keys) keys(data);
    return toolkit::Value(data);
  });
}

}  // namespace appshared
