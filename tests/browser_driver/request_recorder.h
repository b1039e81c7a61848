// The requests the pages send, recorded on their way to the server. Chromium is told to send every
// request, loopback ones too, through a small HTTP proxy of the test (RequestRecorder), which passes each
// request on to the server, one request per connection, and keeps what it saw: method, path, query, body
// with its content type (a multipart body as its parts), the session the request came with and the
// status of the answer. The recorder writes the requests into a corpus file, one JSON object a line,
// in which what differs from one run to the next is replaced by markers: object ids by "<objectid>",
// dates and times by "<time>", sessions by "<session N>" (N counts the sessions in the order they first
// appear), passwords by "<secret>". The raw requests stay in memory for a replay in the same run.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browser_driver {

// One part of a multipart body.
struct RecordedPart {
  std::string name, fileName, contentType, body;
};

struct RecordedRequest {
  std::string method, path, query, contentType, body;  // body as sent (multipart bodies whole)
  std::vector<RecordedPart> parts;                     // the parts of a multipart body
  std::string cookie;                                  // the Cookie header as sent
  std::vector<std::pair<std::string, std::string>> headers;  // every header but the proxy's own
  int status = 0;                                       // of the answer (0: none came)
  // The application the path belongs to: its first segment ("main", "rud-ev", ...).
  std::string Application() const;
};

class RequestRecorder {
 public:
  // Listens on a free loopback port and passes requests on to the loopback port their address names,
  // or to `upstreamPort` when it names none.
  explicit RequestRecorder(int upstreamPort);
  ~RequestRecorder();
  RequestRecorder(const RequestRecorder&) = delete;
  RequestRecorder& operator=(const RequestRecorder&) = delete;

  int Port() const { return port_; }
  // Chromium's flags that send every request through the recorder.
  std::string ChromiumFlags() const;
  // The requests recorded so far, in the order their answers came.
  std::vector<RecordedRequest> Requests() const;
  // Writes the requests recorded so far, one corpus line each, into `file` (made again).
  bool WriteCorpus(const std::string& file) const;
  // Writes one corpus per application: `folder`/<application>/<name>.jsonl, each made again (the
  // session markers count across the applications).
  bool WriteCorpora(const std::string& folder, const std::string& name) const;
  // The same for a list of requests (of one or several recorders).
  static bool WriteCorpora(const std::vector<RecordedRequest>& requests, const std::string& folder,
                           const std::string& name);

  // The corpus line of a request: `sessions` maps cookies to their markers in order of appearance.
  static std::string CorpusLine(const RecordedRequest& r, std::vector<std::string>& sessions);
  // A text with ids, dates, times and passwords replaced by their markers.
  static std::string Normalized(const std::string& text);
  // A JSON text with the string value of each key `selects` holds for replaced by what `replace` makes
  // of its literal (quotes included); the rest stays as it is (a scan: numbers and order are kept).
  static std::string ReplaceJsonStrings(const std::string& text, const std::function<bool(const std::string&)>& selects,
                                        const std::function<std::string(const std::string&)>& replace);
  // The parts of a multipart body of the content type ("" boundary: none).
  static std::vector<RecordedPart> PartsOf(const std::string& contentType, const std::string& body);

 private:
  void Accept();
  void Serve(int client);

  int upstream_ = 0, port_ = 0, listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace browser_driver
