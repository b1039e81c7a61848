/*
 * Runs a route body behind a fixed sequence: session check, output type, for JSON output a role
 * check, and only then the body. The bodies call the remaining helpers, so a form, rights gate or
 * page flag is reached only once that sequence has passed. Both rights helpers put the request's
 * NoLog flag back after asking the base controller, so they can be called at any point of a body.
 */
#include "apps/web-cb/controllers/m/master_routes.h"

#include <algorithm>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/rights.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers::masters {

dalven::ConnectionPtr AppConnection(const BaseController& base) { return base.Ctx ? base.Ctx->Connection : nullptr; }

toolkit::Value Route(const BaseController& base, wefta::WebContext& k, Check check, Output output,
                     const std::function<toolkit::Value()>& body) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = check == Check::LoadBase ? base.LoadBase(k) : base.CheckSession(k);
    if (!guard) return guard.Answer;
    // Set before the role check, so that its refusal already goes out as JSON.
    k.Config.OutputType = output == Output::Page ? wefta::OutputTemplate : wefta::OutputJson;
    // The masters' data is web-cb's: a session that holds none of its roles reads none of it.
    if (output == Output::Json && !base.IsApplicationUser(k)) return toolkit::Value(base.ErrorResultInfo("Access denied"));
    return body();
  });
}

void DedicatedForm(wefta::WebContext& k) {
  k.Config.LayoutTemplate = "_layout_dedicated.html";
  k.Config.IncludeFiles = {"shared/sidebar.html"};
}

void PlainForm(wefta::WebContext& k) { k.Config.IncludeFiles.clear(); }

GateResult RequireWrite(const BaseController& base, wefta::WebContext& k, const std::string& accessID, Right right) {
  const bool quiet = k.Config.NoLog;
  GateResult gate = base.RequireRight(k, accessID, right);
  k.Config.NoLog = quiet;
  return gate;
}

bool Holds(const BaseController& base, wefta::WebContext& k, const std::string& accessID, Right right) {
  const bool quiet = k.Config.NoLog;
  toolkit::M access = base.GetAccess(k, accessID);
  k.Config.NoLog = quiet;
  // A nil access map counts as holding nothing, and HoldsRight is asked only about a map that
  // exists.
  return !access.IsNil() && appshared::HoldsRight(access, right);
}

appshared::Previlege PagePrevilege() { return appshared::BuildPrevilege({}); }

// On success the failure text is left untouched, so the result has to be tested, not the text.
bool ObjectIdOf(const std::string& text, const std::string& field, toolkit::ObjectId* id, std::string* failure) {
  if (toolkit::ObjectId::FromHex(text, id)) return true;
  *failure = field + " is not 24 hexadecimal digits";
  return false;
}

}  // namespace webcb::controllers::masters
