// The user-check service of the internal applications: an HTTP GET of
// <host>/test/checkuserbyusername?Username=<login name> answered by the application's host.
//
// A user counts as valid only when the service answers status 200 with a body that does not hold
// "IsValid:false"; any other status, a transport failure or a time-out counts as invalid. HTTPS
// certificates are verified. Thread-safe.
#pragma once

#include <string>

namespace portal {

struct UserCheckOutcome {
  bool valid = false;
  int status = 0;        // 0 when no answer arrived
  std::string body;      // the body of a 200 answer (at most 64 KiB kept)
  std::string failure;   // the transport failure's text
};

// The address asked for the user.
std::string UserCheckAddress(const std::string& host, const std::string& username);
// Asks the service; `timeoutSeconds` bounds the whole request.
UserCheckOutcome CheckUserByUsername(const std::string& host, const std::string& username, long timeoutSeconds = 10);

}  // namespace portal
