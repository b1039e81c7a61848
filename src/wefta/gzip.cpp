/*
 * Compresses answers on the fly with zlib and reuses the compressors. Options are checked once,
 * when the wrapper is built; the wrapper then decides per request from the Accept-Encoding header.
 * A body first gathers in buf_, and once it is long enough StartGzip changes the headers, takes a
 * stream from the level's pool and feeds it the held-back bytes; from then on writes go through
 * Deflate to the inner writer. Close must follow the handler, since it writes the end of the gzip
 * stream or the bytes still held back.
 */
#include "wefta/gzip.h"

#include <zlib.h>

#include <mutex>
#include <vector>

#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "wefta/sniff.h"

namespace wefta {

struct GzipResponseWriter::Stream {
  z_stream z{};
  int index = 0;
  ~Stream() { deflateEnd(&z); }
};

namespace {

class Pool {
 public:
  std::unique_ptr<GzipResponseWriter::Stream> Take(int index, int level) {
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        auto s = std::move(free_.back());
        free_.pop_back();
        return s;
      }
    }
    auto s = std::make_unique<GzipResponseWriter::Stream>();
    s->index = index;
    if (deflateInit2(&s->z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    return s;
  }
  void Give(std::unique_ptr<GzipResponseWriter::Stream> s) {
    // The reset drops the last answer's state but keeps the buffers and the level, so Take can
    // hand the stream out without setting it up again.
    if (deflateReset(&s->z) != Z_OK) return;
    std::lock_guard lock(mu_);
    // With 256 streams idle, a further one is destroyed instead of kept, which bounds the memory a
    // burst leaves behind.
    if (free_.size() < 256) free_.push_back(std::move(s));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<GzipResponseWriter::Stream>> free_;
};

// One pool per level 1 to 9 (pools 0 to 8) and one for the default level (pool 9).
Pool* Pools() {
  static Pool pools[10];
  return pools;
}
const bool kPoolsReady = (Pools(), true);

// Level -1 maps to 9, and levels 1 to 9 map to 0 to 8; StartGzip reverses this, so both must
// change together.
int PoolIndex(int level) { return level == -1 ? 9 : level - 1; }

std::string_view TrimWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

toolkit::Error Validate(const GzipConfig& c) {
  if (c.level != -1 && (c.level < 1 || c.level > 9))
    return toolkit::Errorf("invalid compression level requested: %d", c.level);
  if (c.minSize < 0) return toolkit::Error("minimum size must be more than zero");
  return toolkit::Error();
}

}  // namespace

GzipOption CompressionLevel(int level) {
  return [level](GzipConfig* c) { c->level = level; };
}
GzipOption MinSize(int size) {
  return [size](GzipConfig* c) { c->minSize = size; };
}

// For "gzip;q=0.5, br" the result is gzip 0.5 and br 1. A repeated name keeps its last weight.
std::map<std::string, double> ParseEncodings(std::string_view value) {
  std::map<std::string, double> out;
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string_view part = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    std::vector<std::string_view> pieces;
    while (true) {
      size_t semi = part.find(';');
      pieces.push_back(TrimWS(part.substr(0, semi)));
      if (semi == std::string_view::npos) break;
      part = part.substr(semi + 1);
    }
    std::string name = ToLower(pieces.front());
    if (name.empty()) continue;
    double weight = 1;
    if (pieces.size() > 1) {
      std::string_view last = pieces.back();
      if (last.substr(0, 2) == "q=") {
        auto [q, ok] = toolkit::StringToFloat(last.substr(2));
        // An unreadable weight drops the coding altogether, while a missing one leaves it at 1;
        // q=3 is capped to 1.
        if (!ok) continue;
        weight = q < 0 ? 0 : (q > 1 ? 1 : q);
      }
    }
    out[name] = weight;
  }
  return out;
}

bool AcceptsGzip(std::string_view acceptEncoding) {
  auto codings = ParseEncodings(acceptEncoding);
  auto it = codings.find("gzip");
  return it != codings.end() && it->second > 0;
}

std::pair<HandlerWrapper, toolkit::Error> GzipHandlerWithOpts(std::initializer_list<GzipOption> opts) {
  GzipConfig cfg;
  for (const auto& o : opts) o(&cfg);
  toolkit::Error err = Validate(cfg);
  if (err) return {HandlerWrapper(), err};
  HandlerWrapper wrap = [cfg](HttpHandler h) -> HttpHandler {
    return [cfg, h = std::move(h)](HttpRequest& r, ResponseWriter& w) {
      // Added before the choice is made, because the plain answer depends on the request header
      // just as much as the compressed one.
      w.Headers().Add("Vary", "Accept-Encoding");
      std::string ae;
      for (const auto& v : r.Headers.Values("Accept-Encoding")) ae += (ae.empty() ? "" : ",") + v;
      if (!AcceptsGzip(ae)) {
        h(r, w);
        return;
      }
      GzipResponseWriter gw(w, cfg.level, cfg.minSize);
      h(r, gw);
      gw.Close();
    };
  };
  return {wrap, toolkit::Error()};
}

std::pair<HandlerWrapper, toolkit::Error> NewGzipLevelAndMinSize(int level, int minSize) {
  return GzipHandlerWithOpts({CompressionLevel(level), MinSize(minSize)});
}

std::pair<HandlerWrapper, toolkit::Error> NewGzipLevelHandler(int level) { return NewGzipLevelAndMinSize(level, 512); }

HttpHandler GzipHandler(HttpHandler h) {
  auto [wrap, err] = NewGzipLevelAndMinSize(-1, 512);
  return wrap(std::move(h));
}

GzipResponseWriter::GzipResponseWriter(ResponseWriter& inner, int level, int minSize)
    : inner_(inner), index_(PoolIndex(level)), minSize_(minSize) {}

GzipResponseWriter::~GzipResponseWriter() {
  if (gw_) Pools()[index_].Give(std::move(gw_));
}

toolkit::Error GzipResponseWriter::Deflate(std::string_view bytes, int flush) {
  char out[16384];
  gw_->z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  gw_->z.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    gw_->z.next_out = reinterpret_cast<Bytef*>(out);
    gw_->z.avail_out = sizeof out;
    int rc = deflate(&gw_->z, flush);
    // Z_BUF_ERROR is let through: it merely says that no progress was possible, as when the
    // previous pass filled out exactly.
    if (rc == Z_STREAM_ERROR) return toolkit::Error("gzip: compressor failed");
    size_t have = sizeof out - gw_->z.avail_out;
    if (have > 0) {
      auto [n, err] = inner_.Write(std::string_view(out, have));
      if (err) return err;
      if (n < have) return toolkit::Error("gzip: short write");
    }
    // Finishing ends only at Z_STREAM_END. Otherwise all input must be consumed and out left with
    // spare room, since a completely filled buffer may mean more output is pending.
    if (flush == Z_FINISH) {
      if (rc == Z_STREAM_END) break;
    } else if (gw_->z.avail_in == 0 && gw_->z.avail_out != 0) {
      break;
    }
  }
  return toolkit::Error();
}

toolkit::Error GzipResponseWriter::StartGzip() {
  Headers().Set("Content-Encoding", "gzip");
  Headers().Del("Content-Length");
  // The status follows the header changes, as the inner writer ignores changes made once it is
  // sent.
  if (code_ != 0) inner_.WriteHeader(code_);
  int level = index_ == 9 ? Z_DEFAULT_COMPRESSION : index_ + 1;
  gw_ = Pools()[index_].Take(index_, level);
  if (!gw_) return toolkit::Error("gzip: cannot make a compressor");
  std::string pending;
  pending.swap(buf_);
  return Deflate(pending, Z_NO_FLUSH);
}

std::pair<size_t, toolkit::Error> GzipResponseWriter::Write(std::string_view bytes) {
  if (!Headers().Has("Content-Type")) Headers().Set("Content-Type", DetectContentType(bytes));
  if (gw_) {
    toolkit::Error err = Deflate(bytes, Z_NO_FLUSH);
    return {err ? 0 : bytes.size(), err};
  }
  buf_.append(bytes.data(), bytes.size());
  // With a minimum of 512, writes of 300 and 212 bytes start compression on the second.
  if (buf_.size() >= static_cast<size_t>(minSize_) && !Headers().Has("Content-Encoding")) {
    toolkit::Error err = StartGzip();
    if (err) return {0, err};
  }
  return {bytes.size(), toolkit::Error()};
}

void GzipResponseWriter::Flush() {
  // A sync flush pushes out everything compressed so far on a byte boundary, so the client can
  // decode it before the stream ends.
  if (gw_) Deflate(std::string_view(), Z_SYNC_FLUSH);
  inner_.Flush();
}

toolkit::Error GzipResponseWriter::Close() {
  if (closed_) return toolkit::Error();
  closed_ = true;
  if (gw_) {
    toolkit::Error err = Deflate(std::string_view(), Z_FINISH);
    // Moving gw_ out leaves it null, so the destructor does not return the same stream twice.
    Pools()[index_].Give(std::move(gw_));
    return err;
  }
  if (code_ != 0) inner_.WriteHeader(code_);
  if (!buf_.empty()) inner_.Write(buf_);
  return toolkit::Error();
}

}  // namespace wefta
