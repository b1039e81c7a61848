// The metric workbook templates (owner, finance, single metric).
#include "apps/duv-ev/controllers/scorecard/metric_template.h"

#include <charconv>
#include <initializer_list>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/shared/metric_templates.h"
#include "apps/shared/report_names.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace scorecard {

namespace {

// Both loaders come here with only the field and its alias differing. A failed connection gives
// the same empty map as a collection without metrics, so callers can't tell the two apart and the
// download goes on with no types or formats.
std::map<std::string, std::string> MetricLookup(const BaseController& base, const std::string& key, int64_t year,
                                                const char* stored, const char* alias) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return {};
  ConnectionCloser closer{conn};
  // Year 0 stands for "no year": 2024 reads the collection SCTableName gives for 2024, 0 the one
  // AppTableName gives.
  const std::string table =
      year != 0 ? base.SCTableName(year, key, "BusinessDriverL1") : base.AppTableName(key, "BusinessDriverL1");
  return appshared::MetricFieldMap(conn, table, stored, alias);
}

}  // namespace

std::map<std::string, std::string> loadMasterBusinessL1Type(const BaseController& base, const std::string& key,
                                                            int64_t year) {
  return MetricLookup(base, key, year, "MetricType", "bmtype");
}

std::map<std::string, std::string> loadMasterBusinessL1DecimalType(const BaseController& base,
                                                                   const std::string& key, int64_t year) {
  return MetricLookup(base, key, year, "DecimalFormat", "decimalformat");
}

// The last mark wins: "/srv/assets/old/assets/templates" gives "templates". The mark includes its
// closing slash, so a folder that ends in "/assets" gives the empty text.
std::string AssetsPathOf(const std::string& folder) {
  const std::string mark = "/assets/";
  size_t at = folder.rfind(mark);
  return at == std::string::npos ? std::string() : folder.substr(at + mark.size());
}

}  // namespace scorecard

namespace {

using toolkit::Value;

// One metric of the multiple download. Text and id travel together here, while the single-metric
// request sends them as two parallel lists.
struct TemplateMetric {
  std::string Datapoint;
  std::string MetricId;
};
PXQ_RECORD(controllers, TemplateMetric, (Datapoint, R"(json:"datapoint")")(MetricId, R"(json:"metricId")"))

struct TemplatesRequest {
  std::vector<std::string> BusinessName;
  std::string DownloadOption;
  std::vector<TemplateMetric> BmName;
  std::string Date;
  std::string SCYear;
  std::string Key;
};
PXQ_RECORD(controllers, TemplatesRequest, (BusinessName)(DownloadOption)(BmName)(Date)(SCYear)(Key))

struct SingleTemplateRequest {
  std::vector<std::string> BusinessName;
  // Matched to BmName by position, so the order of both lists matters.
  std::vector<std::string> BmId;
  std::vector<std::string> BmName;
  std::string Date;
  std::string Key;
};
PXQ_RECORD(controllers, SingleTemplateRequest, (BusinessName)(BmId)(BmName)(Date)(Key))

int64_t YearOf(const std::string& text) {
  int64_t year = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), year);
  // The whole text must be a number: "2024" gives 2024, while "2024a", " 2024" and the empty text
  // give 0, which the lookups take as the collection without year.
  return ec == std::errc() && end == text.data() + text.size() ? year : 0;
}

// The geography list; the error of its read.
toolkit::Error ReadGeographies(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                               std::vector<scorecard::TemplateGeography>* out) {
  std::vector<duvev::RegionModel> rows;
  auto q = conn->NewQuery()->From(base.AppTableName(key, "Region"))->Order("Major_Region", "Country");
  // Rows are appended only after a full read, so a failed one leaves the caller's list as it was.
  if (auto err = ReadAll(q, &rows)) return err;
  for (const auto& r : rows) out->push_back({r.Major_Region, r.Country, r.CountryCode});
  return {};
}

}  // namespace

// Passes the guard, the right and the page key before any store read, then gathers geographies,
// types and formats into one MetricTemplate, writes it to a workbook and saves that under
// TemplatePath. The answer names the saved file; the workbook itself is not sent.
toolkit::Value ScorecardController::GetBMFileTemplateMultiple(wefta::WebContext& k) {
  // The return type is spelled out because the returns mix guard answers, values and a bare {}.
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    // Runs before the payload is read, so a request refused further down has passed here too.
    Base->Action(k, "Scorecard", "Download Template Metric Owner", "-", "-", "-", "", "");
    TemplatesRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));

    toolkit::M config = Base->GetApplicationConfig(appID);
    toolkit::Value section = config.Get("Scorecard");
    // A missing or non-map section becomes an empty map, which leaves both switches below on.
    toolkit::M switches = section.IsMap() ? section.AsM() : toolkit::M();
    // A code that is absent counts as enabled; only a stored value that reads as false turns it
    // off.
    auto enabled = [&](const char* code) { return !switches.Has(code) || switches.Get(code).Bool(); };
    const bool countries = enabled("CF40"), regions = enabled("CF39");

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    // Closes the connection on every return from here on.
    ConnectionCloser closer{conn};
    std::vector<scorecard::TemplateGeography> geographies;
    if (auto err = ReadGeographies(*Base, conn, key, &geographies)) return Value(Base->ErrorResultInfo(err.Text()));
    // Must come before front(), which is undefined on an empty list. The answer is then an empty
    // value, not an error result.
    if (req.BusinessName.empty()) return {};
    const std::string& business = req.BusinessName.front();
    // These request texts go into the file name, so each is checked before the name is built.
    // Pointers spare copying the strings.
    for (const std::string* part : std::initializer_list<const std::string*>{&business, &req.Date, &req.SCYear})
      if (!appshared::SafeNamePart(*part)) return Value(Base->ErrorResultInfo("A file name may not hold " + *part));
    const bool owner = req.DownloadOption == "owner";
    // Finance files carry the year and owner files the date: business "Sales" with SCYear "2024"
    // gives "Sales_Finance Team Template_2024.xlsx".
    const std::string name = req.DownloadOption == "finance"
                                 ? business + "_Finance Team Template_" + req.SCYear + ".xlsx"
                                 : business + "_Metric Owner Template_" + req.Date + ".xlsx";

    const int64_t year = YearOf(req.SCYear);
    // Each lookup prepares and closes a connection of its own while the one above stays open.
    const auto types = scorecard::loadMasterBusinessL1Type(*Base, key, year);
    const auto decimals = scorecard::loadMasterBusinessL1DecimalType(*Base, key, year);
    appshared::MetricTemplate tpl;
    tpl.Layout = owner ? appshared::TemplateLayout::Owner : appshared::TemplateLayout::Finance;
    tpl.BusinessName = business;
    tpl.Date = req.Date;
    tpl.SCYear = req.SCYear;
    // ExtractRows keeps an owner value as text only when the type cell is exactly "Alphabetical",
    // so the label written here and the one read there must stay the same.
    tpl.LettersLabel = true;
    tpl.Rows = appshared::MetricBlockRows(geographies, countries, regions);
    for (const auto& metric : req.BmName)
      tpl.Metrics.push_back(appshared::TemplateMetricOf(metric.Datapoint, metric.MetricId, types, decimals));
    xlsx::Workbook book;
    if (auto err = appshared::WriteMetricTemplate(book, tpl)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->TemplatePath, name, Base->GetCurrentUsername(k));
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    // The answer carries the name the save returned, not the requested one.
    toolkit::M data{{"Path", scorecard::AssetsPathOf(Base->TemplatePath)}, {"FileName", written}};
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

// Differs from the multiple download in three ways: types and formats come from the collection
// without year, country and region rows are not switched by the configuration, and the answer is
// the file name alone, without a path.
toolkit::Value ScorecardController::GetBMFileTemplate(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    Base->Action(k, "Scorecard", "Download Template Metric Owner", "-", "-", "-", "", "");
    SingleTemplateRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<scorecard::TemplateGeography> geographies;
    if (auto err = ReadGeographies(*Base, conn, key, &geographies)) return Value(Base->ErrorResultInfo(err.Text()));
    // The loop below indexes BmId by BmName's positions, so there must be at least as many ids:
    // three names with two ids end here, while surplus ids are ignored.
    if (req.BusinessName.empty() || req.BmName.empty() || req.BmId.size() < req.BmName.size()) return {};
    // Cleaned before the check, so that SafeNamePart judges the text that really enters the file
    // name.
    const std::string business = scorecard::SpaceMap(req.BusinessName.front());
    // Only the first metric names the file, though all requested metrics are written into it.
    const std::string first = scorecard::SpaceMap(req.BmName.front());
    for (const std::string* part : std::initializer_list<const std::string*>{&business, &first, &req.Date})
      if (!appshared::SafeNamePart(*part)) return Value(Base->ErrorResultInfo("A file name may not hold " + *part));
    const std::string name = business + "_" + first + "_" + req.Date + ".xlsx";

    const auto types = scorecard::loadMasterBusinessL1Type(*Base, key, 0);
    const auto decimals = scorecard::loadMasterBusinessL1DecimalType(*Base, key, 0);
    appshared::MetricTemplate tpl;
    tpl.Layout = appshared::TemplateLayout::SingleMetric;
    // The workbook shows the business name as requested; the cleaned form serves the file name
    // only.
    tpl.BusinessName = req.BusinessName.front();
    tpl.LettersLabel = true;
    tpl.Rows = appshared::MetricBlockRows(geographies, true, true);
    for (size_t i = 0; i < req.BmName.size(); ++i)
      tpl.Metrics.push_back(appshared::TemplateMetricOf(req.BmName[i], req.BmId[i], types, decimals));
    xlsx::Workbook book;
    if (auto err = appshared::WriteMetricTemplate(book, tpl)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [written, werr] = appshared::SaveReportExclusive(book, Base->TemplatePath, name, Base->GetCurrentUsername(k));
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace duvev::controllers
