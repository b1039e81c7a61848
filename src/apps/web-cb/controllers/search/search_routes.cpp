// The keyword search routes of AppController, answered alike under every controller of web-cb:
// AutoComplete (suggestions while typing) and GetResult (the result lists of a keyword).
//
// Both check the session first (LoadBase). A session that holds none of web-cb's roles ("CB_...")
// searches nothing of web-cb: "Access denied". The rights on "INITIATIVE" decide whether initiatives
// are searched at all (Read or Owned in some scope) and, for the suggestions, the country scope; tasks
// are searched for every holder of a web-cb role.
#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/rights.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/controllers/base/initiative_rights.h"
#include "apps/web-cb/controllers/search/keyword_search.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace search {
// The body of both routes (keys matched without regard to letter case). AutoComplete does not use
// KeywordEscaped.
struct KeywordPayload {
  std::string Keyword;
  std::string KeywordEscaped;
  std::string InitiativeType;
  std::vector<std::string> Initiatives;
};
PXQ_RECORD(controllers, KeywordPayload, (Keyword)(KeywordEscaped)(InitiativeType)(Initiatives))
}  // namespace search

namespace {

using search::KeywordPayload;
using search::SearchScope;
using toolkit::Value;

// What a route needs before it searches, or the answer to give at once.
struct Prepared {
  KeywordPayload payload;
  SearchScope scope;
  bool ok = false;
  Value answer;
};

Prepared Prepare(const BaseController& base, wefta::WebContext& k) {
  Prepared p;
  if (!base.IsApplicationUser(k)) {
    p.answer = Value(base.ErrorResultInfo("Access denied"));
    return p;
  }
  const std::optional<AccessibilityModel> rights = ReadInitiativeRights(base, k, &p.answer);
  if (!rights) return p;
  if (auto err = k.GetPayload(&p.payload)) {
    p.answer = Value(base.ErrorResultInfo(err.Text()));
    return p;
  }
  const auto& r = *rights;
  p.scope.Reader = r.Global.Read || r.Region.Read || r.Country.Read;
  p.scope.SeesInitiatives = p.scope.Reader || r.Global.Owned || r.Region.Owned || r.Country.Owned;
  p.scope.Country = base.GetSessionText(k, "country");
  p.ok = true;
  return p;
}

// The road both routes share: the failure guard, the session check, JSON output, the preparation, then
// the search itself.
template <class Search>
Value SearchRoute(const BaseController& base, wefta::WebContext& k, Search search) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    Prepared p = Prepare(base, k);
    if (!p.ok) return p.answer;
    return search(p);
  });
}

}  // namespace

Value AppController::AutoComplete(wefta::WebContext& k) {
  return SearchRoute(*Base, k, [&](const Prepared& p) -> Value {
    auto [list, err] = search::SuggestKeywords(Base->Ctx, search::NormalisedType(p.payload.InitiativeType),
                                               p.payload.Initiatives, toolkit::LowerText(p.payload.Keyword), p.scope);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(list.Items)));
  });
}

Value AppController::GetResult(wefta::WebContext& k) {
  return SearchRoute(*Base, k, [&](const Prepared& p) -> Value {
    auto [data, err] = search::SearchKeywordResults(
        Base->Ctx, search::NormalisedType(p.payload.InitiativeType), p.payload.Initiatives,
        toolkit::LowerText(p.payload.Keyword), toolkit::LowerText(p.payload.KeywordEscaped), p.scope);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace webcb::controllers
