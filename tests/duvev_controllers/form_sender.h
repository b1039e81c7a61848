// The multipart form sender of the duv-ev suites (the shared client's, http_client/http_client.h).
//
// The probes of the suites' pages also live here: /duv-ev/formprobe/echo answers what a posted form
// carried, /duv-ev/formprobe/layoutv2 and /duv-ev/formprobe/layout render a probe view in the register's
// layout "_layout-v2.html" with its include files and in the application's "_layout.html" (the text of
// the query "text" is the probe's content).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "duvev_controllers/fixture.h"

namespace wefta {
struct App;
}

namespace duvev_controllers_test {

// The form sender is the shared client's.
using http_test_client::Form;
using http_test_client::FormFile;
using http_test_client::MultipartBody;
using http_test_client::PostMultipart;

// Registers the form and page probes on the application (the shared fixture does, before it starts).
void RegisterFormProbes(wefta::App& app, const std::shared_ptr<duvev::controllers::BaseController>& base);

// The views folder the page probes render from: the repository's duv-ev views, linked, plus the probe's
// own view "probe/page.html". With marked (the query "marked=1" of the page probes) the four include
// files of the register's layout that are not yet built show their own names instead.
const std::string& ProbeViewsPath(bool marked = false);

}  // namespace duvev_controllers_test
