/*
 * Each admitted attempt is settled by the result of `change`: success is reported to the throttle,
 * an error containing "not matched" stays counted, and another error is taken back.
 */
#include "apps/shared/password_change.h"

#include "acl/v2/acl.h"

namespace appshared {

toolkit::Error ChangeFromOldPassword(const std::string& login, const std::string& client,
                                     const std::function<toolkit::Error()>& change) {
  // Read once, so the settling calls pass the same instant as the admission.
  const toolkit::Time admitted = acl::v2::Now();
  if (!acl::v2::AdmitLogin(login, client, admitted)) return toolkit::Error(kPasswordTooSoon);
  toolkit::Error err = change();
  if (!err)
    acl::v2::LoginSucceeded(login, client, admitted);
  else if (err.Text().find("not matched") == std::string::npos)
    acl::v2::LoginUncounted(login, client, admitted);
  return err;
}

}  // namespace appshared
