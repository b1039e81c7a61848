// What the upload benchmarks share: the bytes of one file as the upload store's source, and a whole
// HTTP request posting a body with the browser's session cookie. Header-only.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "apps/shared/upload.h"

namespace pxqbench {

// The text's bytes, read once from the start (the text outlives the source).
class BytesSource : public appshared::UploadSource {
 public:
  explicit BytesSource(const std::string& text) : text_(text) {}
  std::pair<size_t, toolkit::Error> Read(char* buf, size_t n) override {
    const size_t take = std::min(n, text_.size() - at_);
    std::memcpy(buf, text_.data() + at_, take);
    at_ += take;
    return {take, toolkit::Error()};
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// A POST of the body to the path of a loopback server; `cookie` is the "Cookie: ..." header line.
inline std::string PostRequest(const std::string& path, const std::string& cookie, const std::string& type,
                               const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace pxqbench
