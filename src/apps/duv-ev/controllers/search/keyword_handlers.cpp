// The keyword search routes of AppController: AutoComplete and GetResult.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/controllers/search/keyword_search.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/access.h"
#include "toolkit/json.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

// The body of both routes (keys matched without regard to letter case). KeywordEscaped is accepted
// and not used; GetResult ignores InitiativeType.
struct KeywordPayload {
  std::string Key;
  std::string Keyword;
  std::string KeywordEscaped;
  std::string InitiativeType;
  // Ids as text; InitiativeObjectIds drops entries that are not 24 hex digits. An empty list
  // leaves AutoComplete without initiatives, whereas GetResult then searches by the keyword alone.
  std::vector<std::string> Initiatives;
};
PXQ_RECORD(controllers, KeywordPayload, (Key)(Keyword)(KeywordEscaped)(InitiativeType)(Initiatives))

namespace {

using toolkit::Value;

// What the route needs before it searches: the payload, the searcher and an open connection; or the
// answer to give at once.
struct Prepared {
  KeywordPayload payload;
  SearchUser user;
  // Kept in the struct so that it lives in the route's own scope until the search has finished.
  ConnectionCloser connection;
  // Becomes true only as the last step of Prepare. While it is false after Prepare returns, answer
  // holds what the route must return.
  bool ok = false;
  Value answer;
};

// Fills p in a fixed order: payload, rights, session values, connection. The connection comes
// last, so a bad payload or unreadable rights end the request before one is requested.
void Prepare(const BaseController& base, wefta::WebContext& k, Prepared& p) {
  if (auto err = k.GetPayload(&p.payload)) {
    p.answer = Value(base.SetResultInfo(true, err.Text(), Value()));
    return;
  }
  // A missing map (the rights could not be read) counts as no rights.
  AccessibilityModel rights;
  toolkit::M access = base.GetAccess(k, "INITIATIVE", base.PageKey(k).value_or(""));
  if (!access.IsNil()) {
    if (auto err = toolkit::MtoStruct(access, &rights)) {
      p.answer = Value(base.ErrorResultInfo(err.Text()));
      return;
    }
  }
  p.user.GlobalRead = rights.Global.Read;
  p.user.RegionRead = rights.Region.Read;
  p.user.CountryRead = rights.Country.Read;
  // Ownership is folded over the scopes: Owned on Region alone sets it. The Read flags stay apart
  // because ResultInitiativeFilters treats Region and Country read rights differently.
  p.user.Owned = rights.Global.Owned || rights.Region.Owned || rights.Country.Owned;
  p.user.LoginID = base.GetCurrentUsername(k);
  p.user.FullName = detail::SessionText(k, "fullname").value_or(std::string());
  p.user.Region = base.GetCurrentUserRegion(k);
  p.user.Country = base.GetCurrentUserCountry(k);

  auto [conn, err] = base.PrepareConnection();
  // A null connection without an error also stops here, with a text of its own, so the search can
  // use the pointer without testing it.
  if (err || !conn) {
    p.answer = Value(base.ErrorResultInfo(err ? err.Text() : std::string("No connection")));
    return;
  }
  p.connection.conn = conn;
  p.ok = true;
}

}  // namespace

Value AppController::AutoComplete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    // Set before Prepare, so that its early answers go out under the same output type as a result.
    k.Config.OutputType = wefta::OutputJson;
    Prepared p;
    Prepare(*Base, k, p);
    if (!p.ok) return p.answer;
    std::string type = SuggestionInitiativeType(p.payload.InitiativeType);
    // The keyword has to be lowered here because FindFolded folds only the searched text: a
    // keyword "Risk" left as typed would never match, not even the text "Risk".
    auto [list, err] = SuggestKeywords(p.connection.conn, Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative"),
                                       Base->AppTableName(Base->PageKey(k).value_or(""), "Task"), type,
                                       InitiativeObjectIds(p.payload.Initiatives), LowerASCII(p.payload.Keyword),
                                       p.user);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", HitsValue(list)));
  });
}

Value AppController::GetResult(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Prepared p;
    Prepare(*Base, k, p);
    if (!p.ok) return p.answer;
    // Takes no initiative type: ResultInitiativeFilters fixes it to "KeyEnablers". The keyword is
    // lowered for the same reason as in AutoComplete.
    auto [data, err] = SearchKeywordResults(p.connection.conn, Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative"),
                                            Base->AppTableName(Base->PageKey(k).value_or(""), "Task"),
                                            InitiativeObjectIds(p.payload.Initiatives),
                                            LowerASCII(p.payload.Keyword), p.user);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
