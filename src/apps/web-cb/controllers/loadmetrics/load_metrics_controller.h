// LoadMetricsController: the loader's page (Default) and the routes under /web-cb/loadmetrics/ over the four folders of the metric-file
// loader below BusinessMetricDataPATH ("/source/", "/processing/", "/done/", "/failed/"): the CSV files
// of each folder (Source, Processing, Done, Failed), uploads into the source folder (Upload) and a run
// of the loader within the request (ExecuteProcess), whose answer sums up what the run did.
//
// Every route passes the session gate (without an active session: the gate's 307 with the failure
// envelope as its body). The listings need the read right of METRICUPLOAD, the upload and the run its
// upload right. Uploads and runs take the loader's one lock of the process, so an upload waits for a
// run and a second run for the first.
#pragma once

#include <functional>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

// The access id of the loader's rights.
inline constexpr const char* kLoadMetricsAccess = "METRICUPLOAD";

class LoadMetricsController : public AppController {
 public:
  using AppController::AppController;

  // The page: loadmetrics/default.html in "_layout-v2.html" with the standard include files and those
  // of the configuration page. The view gets the session's METRICUPLOAD rights as "MetricUpload" (nil
  // when none), shows nothing of the folders without the read right and no upload or run without the
  // upload right. For a reader it makes the four folders when they are missing. No audit entry.
  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value Source(wefta::WebContext& k);
  toolkit::Value Processing(wefta::WebContext& k);
  toolkit::Value Done(wefta::WebContext& k);
  toolkit::Value Failed(wefta::WebContext& k);
  // A multipart form: "total" files under "file-0" ... stored in the source folder under the last
  // element of their names, replacing files of those names.
  toolkit::Value Upload(wefta::WebContext& k);
  // Runs the extraction and the merge; Data holds the run's summary, IsError is set when a file failed,
  // a file could not be moved on or a pool row could not be merged.
  toolkit::Value ExecuteProcess(wefta::WebContext& k);

  WEFTA_CONTROLLER(LoadMetricsController, AppController,
                   (Default)(Source)(Processing)(Done)(Failed)(Upload)(ExecuteProcess))

 private:
  toolkit::Value List(wefta::WebContext& k, const char* folder);
  // The session gate, the output type and the rights gate of METRICUPLOAD, then the body, under the
  // failure guard.
  toolkit::Value Gated(wefta::WebContext& k, Right right, const std::function<toolkit::Value()>& body);
};

}  // namespace webcb::controllers
