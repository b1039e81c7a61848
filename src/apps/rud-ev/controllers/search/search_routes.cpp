// rud-ev's keyword search routes: the session check, the payload, the searcher's rights and geography,
// then the suggestions of AutoComplete and the result lists of GetResult (keyword_search.h).
#include <string>
#include <utility>

#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/controllers/search/keyword_search.h"
#include "apps/rud-ev/controllers/search/search_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/store_reads.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace rudev_search {
// The bodies of the two routes. AutoComplete reads Keyword only (InitiativeType is accepted).
struct SuggestPayload {
  std::string Keyword;
  std::string InitiativeType;
};
PXQ_RECORD(controllers, SuggestPayload, (Keyword)(InitiativeType))
struct ResultPayload {
  std::string Keyword;
  std::string KeywordEscaped;
  std::string InitiativeType;
};
PXQ_RECORD(controllers, ResultPayload, (Keyword)(KeywordEscaped)(InitiativeType))

}  // namespace rudev_search

namespace {

using rudev_search::ResultPayload;
using rudev_search::SuggestPayload;
using search::SearchScope;
using toolkit::M;
using toolkit::Value;

constexpr const char* kSearchAccess = "RBINITIATIVE";

// The rights on "RBINITIATIVE" and the session's geography (search::ScopeConditions); the region's
// countries are read only for a searcher who sees initiatives and has no session country.
toolkit::Error ReadSearchScope(const BaseController& base, wefta::WebContext& k, SearchScope* scope) {
  const M access = base.GetAccess(k, kSearchAccess);
  if (access.IsNil()) return toolkit::Error("The rights of RBINITIATIVE cannot be read");
  AccessibilityModel rights;
  const M scopes{{"Global", access.Get("Global")}, {"Region", access.Get("Region")}, {"Country", access.Get("Country")}};
  if (auto err = toolkit::MtoStruct(scopes, &rights)) return err;
  scope->SeesInitiatives = rights.Global.Read || rights.Region.Read || rights.Country.Read || rights.Global.Owned ||
                           rights.Region.Owned || rights.Country.Owned;
  const std::string country = base.GetSessionText(k, "country");
  const std::string region = base.GetSessionText(k, "region");
  toolkit::List countries;
  if (country.empty() && !region.empty() && scope->SeesInitiatives) {
    auto [conn, cerr] = base.PrepareConnection();
    if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
    appshared::ConnectionCloser closer(conn);
    auto [read, rerr] = search::RegionCountries(conn, region);
    if (rerr) return rerr;
    countries = std::move(read);
  }
  scope->Conditions = search::ScopeConditions(country, countries);
  // Owned without Read finds only the initiatives the searcher owns.
  if (scope->SeesInitiatives && !rights.Global.Read && !rights.Region.Read && !rights.Country.Read)
    scope->Conditions.push_back(initiative::OwnedCondition(base.GetSessionText(k, "username")));
  return toolkit::Error();
}

// Whether a route keeps the framework's request line, which the session check and the rights read
// switch off: the suggestions while typing write none, the result lists one each.
enum class RequestLine { Off, Kept };

// The road both routes share: the failure guard, the session check, JSON output, the body, the scope.
template <class Payload, class Search>
Value RudevSearchRoute(const BaseController& base, wefta::WebContext& k, RequestLine line, Search search) {
  const bool quiet = k.Config.NoLog;
  Value answer = base.AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    // A session that holds none of rud-ev's roles searches nothing of rud-ev, tasks included.
    if (!base.IsUser(k)) return Value(base.ErrorResultInfo("Access denied"));
    Payload p;
    if (auto err = k.GetPayload(&p)) return Value(base.ErrorResultInfo(err.Text()));
    SearchScope scope;
    if (auto err = ReadSearchScope(base, k, &scope)) return Value(base.ErrorResultInfo(err.Text()));
    auto [data, err] = search(p, scope);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", std::move(data)));
  });
  if (line == RequestLine::Kept) k.Config.NoLog = quiet;
  return answer;
}

}  // namespace

Value SearchController::AutoComplete(wefta::WebContext& k) {
  return RudevSearchRoute<SuggestPayload>(
      *Base, k, RequestLine::Off, [&](const SuggestPayload& p, const SearchScope& scope) -> std::pair<Value, toolkit::Error> {
        auto [ranked, err] = search::SuggestKeywords(Base->Ctx, p.Keyword, scope);
        if (err) return {Value(), err};
        return {Value(ranked.Items), toolkit::Error()};
      });
}

Value SearchController::GetResult(wefta::WebContext& k) {
  return RudevSearchRoute<ResultPayload>(
      *Base, k, RequestLine::Kept, [&](const ResultPayload& p, const SearchScope& scope) -> std::pair<Value, toolkit::Error> {
        auto [data, err] = search::SearchKeywordResults(Base->Ctx, p.Keyword, p.KeywordEscaped, p.InitiativeType, scope);
        if (err) return {Value(), err};
        return {Value(std::move(data)), toolkit::Error()};
      });
}

}  // namespace rudev::controllers
