// The multipart form sender of the duv-ev suites: a form of text fields (keys may repeat; they are sent
// in the order given) and file parts, posted as multipart/form-data from a test browser, as a browser's
// form submission posts it. Field and file names are sent as browsers send them (a double quote as %22,
// line ends as %0D%0A); the boundary is chosen so that no part contains it.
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

struct FormFile {
  std::string field;     // the form field
  std::string filename;  // the name the client sends
  std::string content;
  std::string type = "application/octet-stream";
};

struct Form {
  std::vector<std::pair<std::string, std::string>> values;  // in order; a key may come more than once
  std::vector<FormFile> files;
};

// The multipart body of the form and its Content-Type header value.
std::pair<std::string, std::string> MultipartBody(const Form& form);

// Posts the form to the target on the loopback port; the browser keeps the session cookie it is given.
Answer PostMultipart(ServerTest::Browser& b, int port, const std::string& target, const Form& form);

// Registers the form and page probes on the application (the shared fixture does, before it starts).
void RegisterFormProbes(wefta::App& app, const std::shared_ptr<duvev::controllers::BaseController>& base);

// The views folder the page probes render from: the repository's duv-ev views, linked, plus the probe's
// own view "probe/page.html". With marked (the query "marked=1" of the page probes) the four include
// files of the register's layout that are not yet built show their own names instead.
const std::string& ProbeViewsPath(bool marked = false);

}  // namespace duvev_controllers_test
