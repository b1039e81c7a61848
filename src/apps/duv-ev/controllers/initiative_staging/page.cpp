// The staging page and the clock of the staging routes.
#include <mutex>
#include <utility>

#include "apps/duv-ev/controllers/base/page_frame.h"
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace staging_page {
namespace {

std::mutex& StagingClockLock() {
  static std::mutex m;
  return m;
}
std::function<toolkit::Time()>& StagingClock() {
  static std::function<toolkit::Time()> clock;
  return clock;
}

}  // namespace
}  // namespace staging_page

void InitiativestagingController::SetStagingClock(std::function<toolkit::Time()> clock) {
  std::lock_guard g(staging_page::StagingClockLock());
  staging_page::StagingClock() = std::move(clock);
}

toolkit::Time InitiativestagingController::StagingNow() {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard g(staging_page::StagingClockLock());
    clock = staging_page::StagingClock();
  }
  return clock ? clock() : toolkit::Time::Now();
}

toolkit::Value InitiativestagingController::Default(wefta::WebContext& k) {
  // The page tells its application to the notice routes by this id.
  return RenderPage(*Base, k, PageFrame{}, [&](toolkit::M& view) {
    view.Set("App", toolkit::Value(Base->Open(Base->PageKey(k).value_or("")).first));
  });
}

}  // namespace duvev::controllers
