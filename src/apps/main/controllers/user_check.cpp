#include "apps/main/controllers/user_check.h"

#include <curl/curl.h>

#include <algorithm>
#include <iostream>
#include <mutex>

namespace portal {

namespace {

constexpr size_t kBodyLimit = 64 * 1024;

size_t Collect(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t len = size * n;
  if (body->size() < kBodyLimit) body->append(data, std::min(len, kBodyLimit - body->size()));
  return len;
}

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string EscapeQueryValue(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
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

}  // namespace

std::string UserCheckAddress(const std::string& host, const std::string& username) {
  return host + "/test/checkuserbyusername?Username=" + EscapeQueryValue(username);
}

UserCheckOutcome CheckUserByUsername(const std::string& host, const std::string& username, long timeoutSeconds) {
  InitCurl();
  UserCheckOutcome out;
  std::string address = UserCheckAddress(host, username);
  std::cout << "Get request to " << address << std::endl;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.failure = "the HTTP client could not be made";
    std::cout << "ERROR CHECKING GP USERNAME " << out.failure << std::endl;
    return out;
  }
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    out.failure = curl_easy_strerror(rc);
    curl_easy_cleanup(curl);
    std::cout << "ERROR CHECKING GP USERNAME " << out.failure << std::endl;
    return out;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  out.status = static_cast<int>(status);
  if (status == 200) out.body = body;
  std::cout << "GP RESPONDSE : " << out.body << std::endl;
  out.valid = status == 200 && out.body.find("IsValid:false") == std::string::npos;
  return out;
}

}  // namespace portal
