// Gzip compression of answers for clients that accept it, as a wrapper around any HttpHandler.
//
// The wrapper adds "Vary: Accept-Encoding", reads the request's "Accept-Encoding" (q-values; only the
// name "gzip" counts) and, when gzip's weight is above 0, gives the handler a GzipResponseWriter: it holds
// the body back until it reaches the minimum size (512 bytes by default) and then compresses the rest of
// the answer; a smaller body, or one whose handler set "Content-Encoding" itself, is sent unchanged with
// the headers the handler set. Compressors are reused through one pool per level.
//
// Threads: a writer belongs to one request; the pools are shared and hand each compressor to one
// answer at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "wefta/http.h"

namespace wefta {

struct GzipConfig {
  int minSize = 512;
  int level = -1;  // -1: the compressor's default level; otherwise 1 to 9
};
using GzipOption = std::function<void(GzipConfig*)>;
GzipOption CompressionLevel(int level);
GzipOption MinSize(int size);

using HandlerWrapper = std::function<HttpHandler(HttpHandler)>;

// The handler wrapped with the default level and the minimum size 512.
HttpHandler GzipHandler(HttpHandler h);
std::pair<HandlerWrapper, toolkit::Error> NewGzipLevelHandler(int level);
std::pair<HandlerWrapper, toolkit::Error> NewGzipLevelAndMinSize(int level, int minSize);
std::pair<HandlerWrapper, toolkit::Error> GzipHandlerWithOpts(std::initializer_list<GzipOption> opts);

// Content-coding names (lower case) with their weights, from an "Accept-Encoding" value.
std::map<std::string, double> ParseEncodings(std::string_view acceptEncoding);
// True when the value gives "gzip" a weight above 0.
bool AcceptsGzip(std::string_view acceptEncoding);

class GzipResponseWriter : public ResponseWriter {
 public:
  GzipResponseWriter(ResponseWriter& inner, int level, int minSize);
  ~GzipResponseWriter() override;

  Header& Headers() override { return inner_.Headers(); }
  void WriteHeader(int status) override { code_ = status; }
  std::pair<size_t, toolkit::Error> Write(std::string_view bytes) override;
  void Flush() override;
  bool HeaderSent() const override { return inner_.HeaderSent(); }
  // Ends the answer: finishes the gzip stream, or sends the held-back bytes unchanged.
  toolkit::Error Close();

  struct Stream;  // a pooled compressor

 private:
  toolkit::Error StartGzip();
  toolkit::Error Deflate(std::string_view bytes, int flush);

  ResponseWriter& inner_;
  int index_;
  std::unique_ptr<Stream> gw_;
  int code_ = 0;
  int minSize_;
  std::string buf_;
  bool closed_ = false;
};

}  // namespace wefta
