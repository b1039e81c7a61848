#include "apps/shared/page_frame.h"

#include <algorithm>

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

namespace {

// Whether list is the site's standard include files followed by the page's own.
bool IsPageIncludes(const std::vector<std::string>& list, const PageSite& site, const PageFrame& frame) {
  if (list.size() != site.Includes.size() + frame.Includes.size()) return false;
  return std::equal(site.Includes.begin(), site.Includes.end(), list.begin()) &&
         std::equal(frame.Includes.begin(), frame.Includes.end(), list.begin() + ptrdiff_t(site.Includes.size()));
}

}  // namespace

std::shared_ptr<const std::vector<std::string>> SharedPageIncludes(const PageSite& site, const PageFrame& frame) {
  // The lists this thread made, found by their texts (a site or frame may be a temporary): a page's
  // list is made once a thread, not once a request. Few lists exist (one per kind of page), so the
  // newest few are kept.
  constexpr size_t kKept = 32;
  thread_local std::vector<std::shared_ptr<const std::vector<std::string>>> made;
  for (size_t i = made.size(); i-- > 0;) {
    if (!IsPageIncludes(*made[i], site, frame)) continue;
    if (i + 1 != made.size()) std::swap(made[i], made.back());
    return made.back();
  }
  auto list = std::make_shared<const std::vector<std::string>>(PageIncludes(site, frame));
  if (made.size() == kKept) made.erase(made.begin());
  made.push_back(list);
  return list;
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
    // A list shared between requests, in place of a copy into the settings.
    k.Config.IncludeList = SharedPageIncludes(site, frame);
    k.Config.OutputType = wefta::OutputTemplate;
    if (keys) keys(data);
    return toolkit::Value(data);
  });
}

}  // namespace appshared
