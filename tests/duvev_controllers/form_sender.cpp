#include "duvev_controllers/form_sender.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/checksum.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/app.h"
#include "wefta/http_client.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/template.h"
#include "wefta/web_context.h"

namespace duvev_controllers_test {

using toolkit::M;
using toolkit::Value;

namespace {

std::string SourceDir() {
  const char* env = std::getenv("PXQ_SOURCE_DIR");
  if (env && *env) return env;
  return PXQ_FIXTURE_SOURCE_DIR;
}

// A copy of the folder tree whose files are links to the repository's files.
void LinkTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) {
    if (e.is_directory()) LinkTree(e.path(), to / e.path().filename());
    else fs::create_symlink(e.path(), to / e.path().filename());
  }
}

// What the probe view shows: its own marked content and a title of its own.
const char* kProbeView =
    "<section class=\"panel\" id=\"probe-content\" data-page-title=\"Layout probe\">"
    "<h2>Layout probe</h2><p id=\"probe-text\">{{.Text}}</p></section>\n";

class FormProbeController : public duvev::controllers::AppController {
 public:
  using AppController::AppController;

  // The posted form: its values by key in order, and per file field the sent names, types and bytes (in
  // hexadecimal, as JSON texts carry only UTF-8).
  Value Echo(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    wefta::MultipartResult r = k.GetPayloadMultipart();
    M values, files;
    for (const auto& [key, list] : r.Values) values.Set(key, Value(list));
    for (const auto& [key, list] : r.Files) {
      toolkit::List parts;
      for (const auto& f : list) {
        auto [content, err] = f->Content();
        parts.push_back(Value(M{{"filename", f->Filename}, {"type", f->Header.Get("Content-Type")},
                                {"content", toolkit::Hex(content)}, {"error", err.Text()}}));
      }
      files.Set(key, Value(parts));
    }
    return M{{"Error", r.Err.Text()}, {"Values", values}, {"Files", files}};
  }
  // The probe view in the register's layout with its include files in the order the pages give them.
  Value LayoutV2(wefta::WebContext& k) {
    Page(k, "_layout-v2.html");
    k.Config.IncludeFiles = {"shared/sidebar.html", "shared/initiative_summary.html", "shared/initiative_chart.html",
                             "shared/metric_upload.html", "dashboard/initiative.html"};
    return M{{"Text", k.Query("text")}};
  }
  // The probe view in the application's layout with the include files every page gets.
  Value Layout(wefta::WebContext& k) {
    Page(k, "_layout.html");
    k.Config.IncludeFiles = wefta::ScanIncludeFiles(ProbeViewsPath());
    return M{{"Text", k.Query("text")}};
  }

  WEFTA_CONTROLLER(FormProbeController, AppController, (Echo)(LayoutV2)(Layout))

 private:
  static void Page(wefta::WebContext& k, const std::string& layout) {
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.ViewsPath = ProbeViewsPath(k.Query("marked") == "1");
    k.Config.LayoutTemplate = layout;
    k.Config.ViewName = "probe/page.html";
  }
};

}  // namespace

void RegisterFormProbes(wefta::App& app, const std::shared_ptr<duvev::controllers::BaseController>& base) {
  app.Register(std::make_shared<FormProbeController>(base));
}

namespace {

// A temporary folder holding the repository's duv-ev views (linked) and the probe's view; with marked,
// the four include files that are not yet built are replaced by files that show their own names.
std::string MakeProbeViews(bool marked) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "duvev-probe-views-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  fs::path views = fs::path(tmpl) / "views";
  LinkTree(fs::path(SourceDir()) / "webapp" / "apps" / "duv-ev" / "views", views);
  fs::create_directories(views / "probe");
  std::ofstream(views / "probe" / "page.html") << kProbeView;
  if (marked)
    for (const char* inc : {"shared/initiative_summary.html", "shared/initiative_chart.html",
                            "shared/metric_upload.html", "dashboard/initiative.html"}) {
      fs::remove(views / inc);
      std::ofstream(views / inc) << "<p class=\"include-marker\">" << inc << "</p>";
    }
  static std::vector<std::string> made;
  if (made.empty())
    std::atexit([] {
      std::error_code ec;
      for (const auto& f : made) std::filesystem::remove_all(f, ec);
    });
  made.push_back(tmpl);
  return views.string() + "/";
}

}  // namespace

const std::string& ProbeViewsPath(bool marked) {
  static const std::string plain = MakeProbeViews(false);
  static const std::string withMarkers = MakeProbeViews(true);
  return marked ? withMarkers : plain;
}

}  // namespace duvev_controllers_test
