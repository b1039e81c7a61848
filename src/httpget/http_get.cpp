#include "httpget/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace httpget {

namespace {

struct Sink {
  std::string* body;
  size_t limit;
  bool truncated = false;
};

size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* sink = static_cast<Sink*>(user);
  size_t len = size * n;
  size_t room = sink->limit > sink->body->size() ? sink->limit - sink->body->size() : 0;
  if (len > room) sink->truncated = true;
  sink->body->append(data, std::min(len, room));
  return len;
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The client's description of a failure, with its detail when it adds one.
std::string FailureText(CURLcode rc, const char* detail) {
  std::string text = curl_easy_strerror(rc);
  if (detail && *detail && text != detail) text += std::string(": ") + detail;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

std::pair<Response, toolkit::Error> Get(const std::string& url, const Options& options) {
  InitOnce();
  CURL* curl = curl_easy_init();
  if (!curl) return {Response(), toolkit::Error("the HTTP client could not be made")};
  long timeout = std::max(1L, options.TimeoutSeconds);
  Response out;
  Sink sink{&out.Body, options.BodyLimit};
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ExtraRootsFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, options.ExtraRootsFile.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    std::string text = FailureText(rc, detail);
    curl_easy_cleanup(curl);
    return {Response(), toolkit::Error(text)};
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.Status);
  curl_easy_cleanup(curl);
  out.Truncated = sink.truncated;
  return {std::move(out), toolkit::Error()};
}

std::string EscapeQueryValue(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace httpget
