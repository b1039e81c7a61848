// The client side of the server suites, shared by every application's HTTP fixture: one request to a
// loopback server as a browser sends it (the framework session cookie kept between requests), the
// answer read as JSON, multipart forms as a browser's form submission posts them, and the capture of
// a standard stream while a server or a registration prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "toolkit/value.h"

namespace wefta {
struct App;
}

namespace http_test_client {

struct Answer {
  int status = 0;
  std::string location;
  std::string body;
  toolkit::Value json;  // the body read as JSON
};

// A browser: no cookie until a server issued one.
struct Browser {
  std::string cookie;  // "Cookie: WeftaSessionId=..." once the server issued one
};

// Sends one standard stream (1 or 2) into a file until Stop, which gives what was written.
class Capture {
 public:
  explicit Capture(int fd);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::string Stop();

 private:
  int fd_;
  int saved_ = -1;
  std::string file_;
};

// One request to a loopback server on `port`: the browser's cookie sent and the session cookie the
// answer sets kept, the body typed `contentType` when there is one, the answer read as JSON.
Answer Exchange(Browser& b, int port, const std::string& method, const std::string& target, const std::string& body,
                const std::string& contentType = "application/json");

struct FormFile {
  std::string field;     // the form field
  std::string filename;  // the name the client sends
  std::string content;
  std::string type = "application/octet-stream";
};

// A form of text fields (keys may repeat; they are sent in the order given) and file parts. Field and
// file names are sent as browsers send them (a double quote as %22, line ends as %0D%0A); the boundary
// is chosen so that no part contains it.
struct Form {
  std::vector<std::pair<std::string, std::string>> values;  // in order; a key may come more than once
  std::vector<FormFile> files;
};

// The multipart body of the form and its Content-Type header value.
std::pair<std::string, std::string> MultipartBody(const Form& form);

// Posts the form to the target on the loopback port; the browser keeps the session cookie it is given.
Answer PostMultipart(Browser& b, int port, const std::string& target, const Form& form);

// Narrows the App's route gate to the controllers registered so far: a suite's probes, registered
// after it (they play the sign-in and seed what the tests need), stand outside the gate.
void GateOnlyTheControllersRegistered(wefta::App& app);

}  // namespace http_test_client
