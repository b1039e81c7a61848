// Server: the framework's HTTP/1.1 server. It holds the listening address, the router, the server log
// and the stop signal; turns the handler methods of controllers into routes, wraps every route in the
// request pipeline (failure guard, fresh response settings, WebContext, hooks, validation, request log
// line, cookies, output), serves static folders, and runs the listener on a thread pool until a stop.
//
// Connections are served asynchronously by a fixed pool of threads (one per core by default), so
// thousands of keep-alive connections cost no thread each. A handler runs on one of these threads; while
// it blocks (a database call, an export) the other threads go on serving every other connection. The
// body of a request has been read completely (a multipart form parsed, its large parts spilled to
// temporary files) before the handler starts, and the answer is written once the handler has returned.
//
// Calling order: set the address and the log, register routes, then Listen (or Start and Wait) once.
// Routes are registered before listening and only read afterwards. Stop may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/log_engine.h"
#include "toolkit/value.h"
#include "wefta/controller.h"
#include "wefta/static_files.h"
#include "wefta/http.h"
#include "wefta/response_config.h"
#include "wefta/router.h"

namespace wefta {

class WebContext;

// A route function: takes the request's context and returns the value to write (possibly absent).
using FnContent = std::function<toolkit::Value(WebContext&)>;

struct ServerLimits {
  int threads = 0;                          // 0: one per core
  // Each thread keeps the connections it accepted: fastest for handlers that never block, but a
  // blocking handler then holds up every connection of its thread. Off: any free thread serves any
  // connection, so a blocking handler holds up only its own request.
  bool pinConnections = false;
  size_t headerLimit = 64 << 10;            // bytes of the request line and header fields
  uint64_t bodyLimit = 64ULL << 20;         // bytes of one upload (a multipart body)
  // Bytes of any other body, unless its route has a limit of its own (LimitBody). Above the store's
  // 16 MiB document, so a save of a document too large is answered by the store's own check.
  uint64_t dataBodyLimit = 32ULL << 20;
  // Bytes of all the non-upload bodies being read or served at once: a request that would pass it is
  // answered 503 at once rather than the process growing (an upload spills to disk and does not count).
  uint64_t inFlightBodyLimit = 256ULL << 20;
  int64_t multipartMemory = 1 << 20;        // bytes of one uploaded file kept in memory before spilling
  std::string uploadTempDir;                // where spilled uploads go; empty: the system's temp folder
  int readTimeoutSeconds = 30;              // a request's header, and each piece of its body
  int bodyDeadlineSeconds = 120;            // a request's whole body, however steadily its pieces arrive
  int idleTimeoutSeconds = 75;              // a keep-alive connection waiting for its next request
  int writeTimeoutSeconds = 60;
  // Bytes of freed memory the process keeps for the next large answer (wefta/memory_policy.h), applied
  // at Start; 0 leaves the C library's policy alone.
  size_t keepFreedMemory = 512ULL << 20;
};

class Server {
 public:
  Server();
  ~Server();  // closes the listener and ends the threads
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::string Address;  // ":8090", "127.0.0.1:0", "http://host:port"
  bool UseSSL = false;
  std::string CertificatePath;
  std::string PrivateKeyPath;
  ServerLimits Limits;

  // The server log; a standard-output-only log when none was set. Set it before listening.
  std::shared_ptr<toolkit::LogEngine> Log();
  void SetLog(std::shared_ptr<toolkit::LogEngine> log);
  // The access line of each request ("<address><url> <remote address>", one INFO line to the log's
  // files, or to standard output when it has none, written off the request's thread): on unless turned
  // off here, before the server starts. A route whose configuration says NoLog never has one.
  void SetAccessLog(bool on);
  void PreRequest(FnContent fn);
  void PostRequest(FnContent fn);

  // Every handler of the controller as "/<app>/<controller>/<method>" (lower case) with settings copied
  // from the default ones.
  toolkit::Error Register(std::shared_ptr<Controller> controller, const std::string& appName);
  toolkit::Error RegisterWithConfig(std::shared_ptr<Controller> controller, const std::string& appName,
                                    const ResponseConfig& cfg);
  void Route(const std::string& path, FnContent fn);
  void RouteWithConfig(const std::string& path, FnContent fn, const ResponseConfig& cfg);
  // Serves the folder's files under the path (gzip for clients that accept it).
  void RouteStatic(const std::string& path, const std::string& folder);
  // The same with download folders: their files only for a logged-in request, as attachments
  // (wefta/static_files.h).
  void RouteStatic(const std::string& path, const std::string& folder, const std::vector<std::string>& downloadFolders);
  // The same with owner folders: their files only for their recorded owner and readers of every file.
  void RouteStatic(const std::string& path, const std::string& folder, const std::vector<std::string>& downloadFolders,
                   const std::vector<std::string>& ownerFolders, DownloadReaderOf readerOf,
                   const std::vector<std::string>& openOwnerFolders = {});
  // A body limit of its own for one path (lower case, as routed), e.g. a small one for a login form.
  // Set before the server starts.
  void LimitBody(const std::string& path, uint64_t bytes);
  // The body limit of a request to `path` that is not an upload.
  uint64_t DataBodyLimit(const std::string& path) const;

  // The raw handler registered under the pattern; null when none.
  const HttpHandler* GetHandler(const std::string& pattern) const;
  Router& Mux() { return router_; }

  // Address without "https://" or "http://".
  std::string GetAddress() const;

  // Starts listening and returns once the listener is bound (or failed).
  toolkit::Error Start();
  // Blocks until a stop arrives.
  void Wait();
  // Start, then Wait; returns once a stop was requested. A listener that cannot start is the error.
  toolkit::Error Listen();
  // Requests the stop: the wait ends one second later (the asking request is answered first). Later
  // calls have no further effect.
  void Stop();
  // Closes the listener and ends the server's threads (the destructor does this too).
  void Close();
  // The bound port once listening (useful with port 0); 0 before.
  int Port() const;

  // Runs one request through the router as the network side does (used by the listener).
  void Serve(HttpRequest& req, ResponseWriter& w);

  struct Impl;  // the network side

 private:
  HttpHandler Pipeline(FnContent fn, ResponseConfig cfg);
  void RunPipeline(const FnContent& fn, const ResponseConfig& cfg, HttpRequest& req, ResponseWriter& w);

  std::unique_ptr<Impl> impl_;
  Router router_;
  std::shared_ptr<toolkit::LogEngine> log_;
  bool accessLog_ = true;
  FnContent preRequest_, postRequest_;
  std::map<std::string, uint64_t> bodyLimits_;
};

// Lower-cases the path and adds a leading / trailing "/" when asked.
std::string FixUrlPath(const std::string& urlPath, bool preSlash, bool postSlash);

}  // namespace wefta
