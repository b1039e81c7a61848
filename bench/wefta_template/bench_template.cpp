// A 500-row table page rendered inside its layout with include files: rendering from the parsed-file
// cache against reading and parsing every file on each render (the cache emptied before each), in the
// same run. Prints the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/ratio.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/template.h"

namespace bench {
// One table row. The row template reads all eight fields by name, so renaming one means changing
// PXQ_RECORD and _row.html as well.
struct Initiative {
  std::string ID;
  std::string Name;
  std::string Owner;
  std::string Region;
  double Progress = 0;
  long Budget = 0;
  bool Active = false;
  std::vector<std::string> Tags;
};
PXQ_RECORD(bench, Initiative, (ID)(Name)(Owner)(Region)(Progress)(Budget)(Active)(Tags))
}  // namespace bench

namespace {

// Owns a temporary folder of template files and the request that renders them. The folder lives as
// long as the object, because the uncached benchmark reads the files again on each render.
class Site {
 public:
  Site() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wefta_template_bench_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable buffer with a closing zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    root_ = std::string(mkdtemp(buf.data())) + "/";
    Write("_layout.html",
          "<!DOCTYPE html>\n<html>\n<head>\n<title>PXQ</title>\n"
          "<link rel=\"stylesheet\" href=\"{{BaseUrl}}static/css/app.css\">\n"
          "<script src=\"{{NoCacheUrl (print BaseUrl \"static/js/app.js\")}}\"></script>\n</head>\n<body>\n"
          "{{template \"menu\" .}}\n<main>{{.Content}}</main>\n</body>\n</html>\n");
    Write("_menu.html",
          "{{define \"menu\"}}<nav>"
          "<a href=\"{{BaseUrl}}dashboard\">Dashboard</a> <a href=\"{{BaseUrl}}initiative\">Initiatives</a></nav>{{end}}");
    // The same values land in different places: element text, an attribute, a link's query and a
    // script call. A row thus costs more than plain text substitution.
    Write("initiative/_row.html",
          "{{define \"row\"}}<tr class=\"{{if .Active}}active{{else}}idle{{end}}\" data-id=\"{{.ID}}\">\n"
          "  <td><a href=\"{{BaseUrl}}initiative/edit?id={{.ID}}\">{{.Name}}</a></td>\n"
          "  <td>{{.Owner}}</td><td>{{.Region}}</td>\n"
          "  <td>{{printf \"%.1f\" .Progress}}%</td><td>{{.Budget}}</td>\n"
          "  <td>{{range $i, $t := .Tags}}{{if $i}}, {{end}}{{$t}}{{end}}</td>\n"
          "  <td><button onclick=\"openInitiative({{.ID}}, {{.Name}})\">Open</button></td>\n"
          "</tr>{{end}}");
    // The else branch of the range is for an empty list; with 500 rows it is parsed but not
    // rendered.
    Write("initiative/default.html",
          "<h1>{{.Title}}</h1>\n<table>\n<thead><tr><th>Name</th><th>Owner</th><th>Region</th><th>Progress</th>"
          "<th>Budget</th><th>Tags</th><th></th></tr></thead>\n<tbody>\n"
          "{{range .Rows}}{{template \"row\" .}}\n{{else}}<tr><td colspan=\"7\">No initiatives</td></tr>{{end}}"
          "</tbody>\n</table>\n<script>var filters = {{.Filters}};</script>\n");
    toolkit::List rows;
    for (int i = 0; i < 500; ++i) {
      bench::Initiative ini;
      ini.ID = "INI-" + std::to_string(i);
      // The angle brackets, ampersand and quotes are characters with a meaning in HTML, so the
      // names are not the easy case for output.
      ini.Name = "Initiative <" + std::to_string(i) + "> & \"partners\"";
      ini.Owner = "owner" + std::to_string(i % 37) + "@bank.example";
      // Regions rotate: row 0 is EU, row 1 ASIA, row 2 AME, row 3 EU again.
      ini.Region = i % 3 == 0 ? "EU" : i % 3 == 1 ? "ASIA" : "AME";
      ini.Progress = i * 0.37;
      ini.Budget = static_cast<long>(i) * 1000;
      ini.Active = i % 2 == 0;
      ini.Tags = {"digital", "cost", "client"};
      rows.push_back(toolkit::Value(ini));
    }
    req_.viewsPath = root_;
    req_.layout = "_layout.html";
    // Scans the folder, so it must come after the Write calls above; a file written later would
    // not be in the list.
    req_.includeFiles = wefta::ScanIncludeFiles(root_);
    req_.viewFile = "initiative/default.html";
    req_.baseUrl = "/rud-ev/";
    req_.data = toolkit::Value(toolkit::M{{"Title", "Initiative register"},
                                          {"Rows", toolkit::Value(rows)},
                                          {"Filters", toolkit::Value(toolkit::M{{"region", "EU"}, {"year", 2026}})}});
  }
  ~Site() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const wefta::TemplateRequest& Request() const { return req_; }

 private:
  void Write(const std::string& name, const std::string& text) {
    std::filesystem::path p = std::filesystem::path(root_) / name;
    // Creates the "initiative" subfolder for the names that have one; for the others the folder
    // already exists and nothing happens.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string root_;
  wefta::TemplateRequest req_;
};

// Built on first use, so a run filtered down to the landing page writes no files. Both table
// benchmarks share the one object, and its folder is removed at normal program exit.
Site& TheSite() {
  static Site s;
  return s;
}

// Set by Cached alone. Uncached and main read it, so Cached has to run first for their figures to
// mean anything.
size_t pageBytes = 0;

void Cached(benchmark::State& s) {
  const auto& req = TheSite().Request();
  // This untimed render fills the cache, so the loop measures cached renders from its first pass.
  // It also catches a template error, which the loop does not look at.
  auto [page, err] = wefta::RenderTemplate(req);
  if (err) {
    s.SkipWithError(err.Text().c_str());
    return;
  }
  pageBytes = page.size();
  for (auto _ : s) benchmark::DoNotOptimize(wefta::RenderTemplate(req));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * pageBytes));
}

void Uncached(benchmark::State& s) {
  const auto& req = TheSite().Request();
  for (auto _ : s) {
    // Emptying the cache is inside the timed loop, so its own cost counts towards the uncached
    // figure.
    wefta::ClearTemplateCache();
    benchmark::DoNotOptimize(wefta::RenderTemplate(req));
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * pageBytes));
}
// Registration order is the running order: Cached sets pageBytes before Uncached uses it.
BENCHMARK(Cached);
BENCHMARK(Uncached);

// web-cb's landing page as its route renders it: the dashboard's view (some 54 KB, mostly the include
// files' markup) inside the application's layout, with the page's include files, over the view data of
// an administrator.
wefta::TemplateRequest CbLandingRequest() {
  wefta::TemplateRequest req;
  req.viewsPath = PXQ_WEBAPP_DIR;  // appended, not concatenated: GCC 12 misreads the temporary's bounds
  req.viewsPath += "/apps/web-cb/views";
  req.layout = "_layout.html";
  // Listed by hand, unlike the table page's scanned folder. A partial that the landing page newly
  // includes has to be added here too.
  req.includeFiles = {"shared/sidebar.html", "shared/initiative_summary.html", "shared/initiative_chart.html",
                      "shared/metric_upload.html", "dashboard/initiative.html", "dashboard/scorecard_initiative.html",
                      "dashboard/scorecard_analysis.html", "dashboard/scorecard_countryanalysis.html",
                      "dashboard/scorecard_fullyearranking.html", "dashboard/scorecard_fullyearprojection.html",
                      "dashboard/scorecard_metriccountryranking.html", "dashboard/scorecard_detail.html",
                      "dashboard/scorecard_detail_form.html", "dashboard/sharedagenda.html", "dashboard/search.html",
                      "dashboard/chart.html", "dashboard/initiativeTab.html", "dashboard/scorecard.html",
                      "dashboard/scorecard_bm.html", "dashboard/task.html", "dashboard/modalclone.html"};
  req.viewFile = "dashboard/default.html";
  req.baseUrl = "/web-cb/";
  // Builds one full set of permissions. Each entry below gets three of them, for Global, Region
  // and Country, so that no right is missing from the view data.
  auto level = [] {
    return toolkit::Value(toolkit::M{{"Read", true}, {"Create", true}, {"Update", true}, {"Delete", true}, {"Owned", true}});
  };
  auto rights = [&] { return toolkit::Value(toolkit::M{{"Global", level()}, {"Region", level()}, {"Country", level()}}); };
  req.data = toolkit::Value(toolkit::M{{"Access", rights()},
                                       {"Scorecard", rights()},
                                       {"Initiative", rights()},
                                       {"SharedAgenda", rights()},
                                       {"METRICCOUNTRYANALYSIS", rights()},
                                       {"UserCountry", "Belgium"},
                                       {"IsFINADMIN", false},
                                       {"IsDedicated", false},
                                       {"IsProdADMIN", false},
                                       {"UserName", "admin"}});
  return req;
}

size_t cbBytes = 0;
size_t cbPieces = 0;

// Renders the page into one text, or (`pieces`) as the route sends it: in pieces, the long template
// text runs referred to.
void RenderCbLanding(benchmark::State& s, bool pieces) {
  // Static, so the two landing benchmarks share one request and its construction stays out of the
  // timed loop.
  static const wefta::TemplateRequest req = CbLandingRequest();
  // Renders once before timing to catch an error and to take the page's size and piece count. This
  // is done in pieces for both modes, since the single text has no piece count.
  auto [page, err] = wefta::RenderTemplatePieces(req);
  if (err) {
    s.SkipWithError(err.Text().c_str());
    return;
  }
  cbBytes = page->size;
  cbPieces = page->pieces.size();
  for (auto _ : s) {
    if (pieces) benchmark::DoNotOptimize(wefta::RenderTemplatePieces(req));
    else benchmark::DoNotOptimize(wefta::RenderTemplate(req));
  }
  // Both modes use the same byte count, so their throughput figures can be compared directly.
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * cbBytes));
}
void CbLanding(benchmark::State& s) { RenderCbLanding(s, false); }
void CbLandingPieces(benchmark::State& s) { RenderCbLanding(s, true); }
BENCHMARK(CbLanding);
BENCHMARK(CbLandingPieces);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Passed to the run as its reporter, it gathers the times that the ratio below is worked out
  // from.
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  std::printf("page size: %zu bytes (500 rows); web-cb landing page %zu bytes, %zu pieces\n", pageBytes, cbBytes, cbPieces);
  // Printed only when both benchmarks ran. A cached render of 2 ms against an uncached one of 10
  // ms gives 0.20, so a lower figure means the cache saves more.
  if (auto r = times.Ratio("Cached", "Uncached")) std::printf("render time ratio (cached / uncached): %.2f\n", *r);
  return 0;
}
