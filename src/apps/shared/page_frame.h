// PageFrame: the one shape of the business applications' page handlers. A page is described by its audit
// entry, the access maps it hands to its view (answer key and access id, in the order they are read), its
// layout and its own include files; the application is described once by a PageSite (its session gate,
// audit row and rights read, its layout and its standard include files). RenderPage then does what every
// page does:
//   1. the application's session gate (refused: its answer, nothing else is done);
//   2. one audit row with the page's module and text, and the frame's `Unchanged` text as what changed,
//      old and new value (source type and sources empty); none for a page that names no module;
//   3. each access map through the application's rights read, in the order given; a failed read (the
//      nil map) is handed to the view as the frame's MissingRights says;
//   4. the response settings: the layout (the frame's, else the site's, else the configured one kept),
//      the site's standard include files followed by the page's own, and template output;
//   5. the page's further keys, added by the caller's step, which may also change the response (a
//      redirect, say);
// and answers the map, which the framework renders as the view named after the controller and method.
//
//   const appshared::PageFrame kCountryPage{"Country Analysis", "Open Country Analysis Page",
//                                           {{"CountryAnalysis", "COUNTRYANALYSIS"}}};
//   return appshared::RenderPage(site, k, kCountryPage, [&](toolkit::M& data) { data.Set("Key", ...); });
//
// An application wraps RenderPage once with its own site, usually PageSiteOf(its base object, its layout,
// its include list) (web-cb's and duv-ev's controllers/base/page_frame.h); a new application does the
// same. The whole road runs behind the failure guard
// (AvoidPanic). PageFrame and PageSite are plain values; RenderPage may run from any thread as long as
// the site's steps may.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace appshared {

// One access map of a page: the key the view reads and the access id it is read for.
struct PageAccess {
  std::string Key;
  std::string AccessID;
};

// What the view finds under an access map's key when its read failed.
enum class MissingRights {
  Omitted,   // nothing under the key (web-cb's pages)
  Nil,       // the absent value under the key (duv-ev's pages)
  EmptyMap,  // an empty map, as if no right were held (duv-ev's initiative master page)
};

struct PageFrame {
  std::string Module = {};                 // audit module, e.g. "Dashboard"; empty: no audit row
  std::string Text = {};                   // audit text, e.g. "Open Scorecard & Initiatives Page"
  std::vector<PageAccess> Access = {};     // read in this order
  std::string Layout = {};                 // e.g. "_layout-v2.html"; empty: the site's layout
  std::vector<std::string> Includes = {};  // the page's own include files, after the site's standard ones
  // The audit row's what-changed, old and new value texts: "" on web-cb's pages, "-" on most of duv-ev's.
  std::string Unchanged = {};
  MissingRights Missing = MissingRights::Omitted;
};

// What RenderPage needs of the application.
struct PageSite {
  // The session gate: none when the request may go on, otherwise the answer to return at once.
  std::function<std::optional<toolkit::Value>(wefta::WebContext& k)> Gate;
  // Writes one audit row (module, text, what changed, old value, new value; source type and sources
  // empty).
  std::function<void(wefta::WebContext& k, const std::string& module, const std::string& text,
                     const std::string& unchanged)>
      Audit;
  // The session's rights on the access id as the pages read them; the nil map when the read fails.
  std::function<toolkit::M(wefta::WebContext& k, const std::string& accessID)> Rights;
  // Where the application reads a page's maps together: Rights of each access map, in their order
  // (Rights is then not asked).
  std::function<std::vector<toolkit::M>(wefta::WebContext& k, const std::vector<PageAccess>& access)> PageRights;
  // The layout of a frame that names none; empty keeps the configured one.
  std::string Layout;
  // The include files every page of the application carries, before the page's own.
  std::vector<std::string> Includes;
};

// The site of an application whose base object has the business applications' usual gate, audit and
// rights operations: `base.LoadBase(k)` (a result that converts to true when the request may go on and
// holds the refusal's answer in `Answer`), `base.PageAction(k, module, text[, unchanged])` (the page
// view's row, queued; a base without it writes `base.Action(k, module, text, whatchanged, oldvalue,
// newvalue, sourcetype, sources)`) and `base.GetAccess(k, accessID)` (the nil map when the read fails;
// `base.PageRights(k, accessID)` in its place where the base has it: a map shared with other requests,
// which the view and the page's step only read; `base.PageRightsOf(k, access)`, where the base has it,
// reads a page's maps together).
// The base is held by reference: it must outlive the site.
template <class BaseT>
PageSite PageSiteOf(BaseT& base, std::string layout, std::vector<std::string> includes) {
  PageSite site;
  site.Gate = [&base](wefta::WebContext& k) -> std::optional<toolkit::Value> {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    return std::nullopt;
  };
  site.Audit = [&base](wefta::WebContext& k, const std::string& module, const std::string& text,
                       const std::string& unchanged) {
    // A page view's row goes through the write-behind queue where the base has one (PageAction): no
    // page waits for a synced write.
    if constexpr (requires { base.PageAction(k, module, text, unchanged); }) {
      base.PageAction(k, module, text, unchanged);
    } else if constexpr (requires { base.PageAction(k, module, text); }) {
      base.PageAction(k, module, text);
    } else {
      base.Action(k, module, text, unchanged, unchanged, unchanged, "", "");
    }
  };
  // A base that keeps its rights maps hands the kept one to the view, which only reads it.
  site.Rights = [&base](wefta::WebContext& k, const std::string& accessID) {
    if constexpr (requires { base.PageRights(k, accessID); })
      return base.PageRights(k, accessID);
    else
      return base.GetAccess(k, accessID);
  };
  if constexpr (requires(wefta::WebContext& k, const std::vector<PageAccess>& access) { base.PageRightsOf(k, access); }) {
    site.PageRights = [&base](wefta::WebContext& k, const std::vector<PageAccess>& access) {
      return base.PageRightsOf(k, access);
    };
  }
  site.Layout = std::move(layout);
  site.Includes = std::move(includes);
  return site;
}

// "shared/sidebar.html", "shared/initiative_summary.html", "shared/initiative_chart.html",
// "shared/metric_upload.html", "dashboard/initiative.html": the standard include files of web-cb's and
// duv-ev's pages.
const std::vector<std::string>& StandardPageIncludes();

// The site's standard include files followed by the page's own.
std::vector<std::string> PageIncludes(const PageSite& site, const PageFrame& frame);
// The same list, shared: made once a thread and handed to every request of such a page.
std::shared_ptr<const std::vector<std::string>> SharedPageIncludes(const PageSite& site, const PageFrame& frame);

// The page's further keys: called with the answer after the frame's steps 1 to 4.
using PageKeys = std::function<void(toolkit::M& data)>;

toolkit::Value RenderPage(const PageSite& site, wefta::WebContext& k, const PageFrame& frame,
                          const PageKeys& keys = {});

}  // namespace appshared
