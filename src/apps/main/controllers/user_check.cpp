#include "apps/main/controllers/user_check.h"

#include <iostream>

#include "httpget/http_get.h"

namespace portal {

std::string UserCheckAddress(const std::string& host, const std::string& username) {
  return host + "/test/checkuserbyusername?Username=" + httpget::EscapeQueryValue(username);
}

UserCheckOutcome CheckUserByUsername(const std::string& host, const std::string& username, long timeoutSeconds) {
  UserCheckOutcome out;
  std::string address = UserCheckAddress(host, username);
  std::cout << "Get request to " << address << std::endl;
  httpget::Options options;
  options.TimeoutSeconds = timeoutSeconds;
  auto [resp, err] = httpget::Get(address, options);
  if (err) {
    out.failure = err.Text();
    std::cout << "ERROR CHECKING GP USERNAME " << out.failure << std::endl;
    return out;
  }
  out.status = static_cast<int>(resp.Status);
  if (resp.Status == 200) out.body = resp.Body;
  std::cout << "GP RESPONDSE : " << out.body << std::endl;
  out.valid = resp.Status == 200 && out.body.find("IsValid:false") == std::string::npos;
  return out;
}

}  // namespace portal
