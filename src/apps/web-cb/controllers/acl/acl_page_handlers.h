// The first layer of web-cb's AclController: the configuration page, the cipher tool's pages and its
// two data routes.
//
// The pages pass the session gate (redirect to the login page), write their audit entry and hand the
// view the merged rights of its parts. The cipher routes seal and open texts with the application's
// string cipher; they need an active session and the read right of "APPCONFIG" (open to anyone they
// would open every sealed text of the application).
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace webcb::controllers {

class AclPageHandlers : public AppController {
 public:
  using AppController::AppController;

  // acl/default.html in "_layout-v2.html" with the rights of its eight parts.
  toolkit::Value Default(wefta::WebContext& k);
  // acl/encodedecode.html (both cipher forms) in "_layout-v3.html".
  toolkit::Value EncodeDecode(wefta::WebContext& k);
  // The single cipher pages acl/encrypt.html and acl/decrypt.html in "_layout-v2.html".
  toolkit::Value Encrypt(wefta::WebContext& k);
  toolkit::Value Decrypt(wefta::WebContext& k);
  // {"Text"} sealed / opened; a ResultInfo with the result as Data or the cipher's failure.
  toolkit::Value DoEncrypt(wefta::WebContext& k);
  toolkit::Value DoDecrypt(wefta::WebContext& k);

  WEFTA_CONTROLLER(AclPageHandlers, AppController,
                   (Default)(EncodeDecode)(Encrypt)(Decrypt)(DoEncrypt)(DoDecrypt))
};

}  // namespace webcb::controllers
