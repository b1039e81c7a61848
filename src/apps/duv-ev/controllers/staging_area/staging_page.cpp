// The metric validation page and the read marks of upload notices.
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/staging_review.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// The METRICVALIDATION id is also the one that UpdateNotification, Publish and Save pass to
// RequireRight, so the id has to stay the same in all of them.
const PageFrame kStagingPage{"Metric Validation",
                             "Open Metric Validation Page",
                             {{"StagingArea", "METRICVALIDATION"}, {"Initiative", "INITIATIVE"}},
                             "",
                             {},
                             "-",
                             MissingRights::Nil};

using toolkit::M;
using toolkit::Value;

// A session value that is missing or of another type gives the empty text, so Str() is only
// reached for a real text.
std::string StagingSessionText(wefta::WebContext& k, const char* name) {
  Value v = k.Session(name);
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

// Hands the frame above to RenderPage together with a callback that adds the two values this page
// needs to the view.
toolkit::Value StagingAreaController::Default(wefta::WebContext& k) {
  return RenderPage(*Base, k, kStagingPage, [&](M& view) {
    view.Set("UserCountry", StagingSessionText(k, "country"));
    view.Set("MetricPage", true);  // the layout leaves out the initiative summary
  });
}

// Runs as a chain of early returns: base data, read right, payload, connection, then the notice
// itself. Each step that fails answers at once, so the notice is only opened once all the others
// have passed.
toolkit::Value StagingAreaController::UpdateNotification(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set before the right check, so a refusal from the gate already goes out under the JSON
    // output type.
    k.Config.OutputType = wefta::OutputJson;
    // Marking changes stored notices: it needs the read right of the page.
    auto gate = Base->RequireRight(k, "METRICVALIDATION", Right::Read);
    if (!gate) return gate.Answer;
    staging::NotificationParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [conn, cerr] = Base->PrepareConnection();
    // A null connection can come without an error, and then there is no error text to pass on, so
    // a fixed one is used.
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    // Declared only after the connection is known to exist; from here on each return leaves the
    // closing to it.
    ConnectionCloser closer{conn};
    // duv-ev keeps the notice written last in natural order and saves it whole with the user appended.
    const appshared::NoticeOpening opened = appshared::OpenLatestNotice<duvev::BusinessMetricsNotificationModel>(
        conn, Base->AppTableName(key, "BusinessMetricsNotification"), req.BMId, req.Type,
        StagingSessionText(k, "username"), appshared::NoticeRules{"$last", false}, Base->Ctx ? Base->Ctx->Pooling() : false);
    if (opened.Err) return Value(Base->ErrorResultInfo(opened.Err.Text()));
    // Success carries an empty map as its data, not a nil value.
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace duvev::controllers
