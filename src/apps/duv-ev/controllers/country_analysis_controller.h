// CountryAnalysisController: the routes under /duv-ev/countryanalysis/ (adoption tracking, country analysis and metric masters).
#pragma once

#include "apps/duv-ev/controllers/app_controller.h"

namespace duvev::controllers {

class CountryAnalysisController : public AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(CountryAnalysisController)
};

}  // namespace duvev::controllers
