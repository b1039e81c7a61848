// PXQSponsorController: the routes under /duv-ev/pxqsponsor/ (adoption tracking, country analysis and metric masters).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class PXQSponsorController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(PXQSponsorController)
};

}  // namespace duvev::controllers
