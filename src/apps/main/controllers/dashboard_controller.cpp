#include "acl/v1/acl.h"
#include "apps/main/controllers/controllers.h"
#include "apps/main/controllers/landing.h"
#include "toolkit/convert.h"

namespace portal {

toolkit::Value DashboardController::Index(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputTemplate;
    if (!ValidateAccessOfRequestedURL(k, {})) return toolkit::Value();
    std::string username = GetCurrentUsername(k);
    auto [apps, err] = ApplicationsOfUser(username, GetCurrentGroups(k));
    if (err) return toolkit::Value(SetResultError(err.Text(), toolkit::Value()));
    if (!apps) return toolkit::Value();  // a failure the guard caught: no application to send to
    int pick = ChooseLandingTarget(*apps);
    if (pick < 0) return toolkit::Value();
    auto [link, lerr] = ApplicationLink((*apps)[pick], username, AccessKey16Char);
    if (lerr) return toolkit::Value(SetResultError(lerr.Text(), toolkit::Value()));
    k.Redirect(link, 307);
    k.Config.OutputType = wefta::OutputNone;
    return toolkit::Value();
  });
}

namespace {
struct AccessMenuPayload {
  std::string ApplicationID;
};
PXQ_RECORD(portal, AccessMenuPayload, (ApplicationID))
}  // namespace

toolkit::Value PublicController::GetApplication(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    UserModel user;
    if (auto err = acl::v1::FindByID(user, toolkit::Value(GetCurrentUserID(k))))
      return toolkit::Value(SetResultError(err.Text(), toolkit::Value()));
    std::string username = GetCurrentUsername(k);
    auto [apps, err] = GetApplicationByUserName(username, GetCurrentGroups(k));
    if (err) return toolkit::Value(SetResultError(err.Text(), toolkit::Value()));
    for (auto& a : apps) {
      if (a.Type != "external") continue;
      auto [link, lerr] = HandOverLink(a, username, AccessKey16Char);
      if (lerr) return toolkit::Value(SetResultError(lerr.Text(), toolkit::Value()));
      a.LandingURL = link;
    }
    return toolkit::Value(SetResultOK(toolkit::Value(apps)));
  });
}

toolkit::Value PublicController::GetAccessMenu(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    AccessMenuPayload payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(SetResultError(err.Text(), toolkit::Value()));
    auto [items, ierr] = GetAccessMenuByApplicationID(payload.ApplicationID);
    if (ierr) return toolkit::Value(SetResultError(ierr.Text(), toolkit::Value()));
    // Without access items no menu entry can be chosen.
    if (items.empty()) return toolkit::Value(SetResultOK(toolkit::Value(toolkit::List())));
    auto [menu, merr] =
        acl::v1::GetListMenuBySessionId(toolkit::Value(toolkit::ToString(SessionGet(k, "sessionid", toolkit::Value("")))), "");
    if (merr) return toolkit::Value(SetResultError(merr.Text(), toolkit::Value()));
    toolkit::List chosen;
    for (const auto& entry : menu) {
      std::string id = toolkit::ToString(entry.Get("_id"));
      for (const auto& item : items) {
        if (item.ID == id) {
          chosen.push_back(toolkit::Value(entry));
          break;
        }
      }
    }
    return toolkit::Value(SetResultOK(toolkit::Value(chosen)));
  });
}

}  // namespace portal
