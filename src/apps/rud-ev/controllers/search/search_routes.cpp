// rud-ev's keyword search: the suggestions of AutoComplete and the result lists of GetResult over the
// application's "Initiative" and "Task" collections, scored, cut into snippets and ranked by the hits
// shared with web-cb and duv-ev (kRudevKeywordRule).
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/search/search_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/context_reads.h"
#include "apps/shared/keyword_hits.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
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

// What the search reads of an initiative, decoded straight from the stored document.
struct SearchFileRow {
  std::string FileName;
};
PXQ_RECORD(controllers, SearchFileRow, (FileName, R"(bson:"filename")"))
struct SearchInitiativeRow {
  toolkit::ObjectId Id;
  std::string ProgramName;
  std::string ProgramManager;
  std::string AccountableExecutive;
  std::string TechnologyLead;
  std::string ProblemStatement;
  std::string ProgramDescription;
  toolkit::NullableList<SearchFileRow> Attachments;
};
PXQ_RECORD(controllers, SearchInitiativeRow,
           (Id, R"(bson:"_id")")(ProgramName, R"(bson:"ProgramName")")(ProgramManager, R"(bson:"ProgramManager")")(
               AccountableExecutive, R"(bson:"AccountableExecutive")")(TechnologyLead, R"(bson:"TechnologyLead")")(
               ProblemStatement, R"(bson:"ProblemStatement")")(ProgramDescription, R"(bson:"ProgramDescription")")(
               Attachments, R"(bson:"Attachments")"))
}  // namespace rudev_search

namespace {

using appshared::HitTable;
using rudev_search::ResultPayload;
using rudev_search::SearchInitiativeRow;
using rudev_search::SuggestPayload;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Unicode lower case for finding; a snippet window without a blank gives its first 49 bytes, cut back to
// a character boundary.
constexpr appshared::KeywordRule kRudevKeywordRule{appshared::LetterCase::Unicode, appshared::LongWord::CutToFortyNine};
constexpr size_t kRudevMaxSuggestions = 50;
constexpr size_t kRudevCutSuggestions = 49;
constexpr const char* kSearchAccess = "RBINITIATIVE";

enum RudevResultList {
  kRProjectName,
  kRProjectManager,
  kRAccountExecutive,
  kRTechnologyLead,
  kRProblemStatement,
  kRProjectDescription,
  kRFilenames,
  kRTaskName,
  kRTaskOwner,
  kRTaskStatement,
  kRTaskDesc,
  kRResultLists
};
const char* const kRudevResultNames[kRResultLists] = {
    "ProjectName",        "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement",
    "ProjectDescription", "Filenames",      "TaskName",         "TaskOwner",      "TaskStatement",
    "TaskDesc"};

// Who searches: whether initiatives are searched at all, and the scope conditions on them.
struct RudevSearchScope {
  bool SeesInitiatives = false;
  dalven::Filters Conditions;
};


// The rights on "RBINITIATIVE" and the session's geography: a session country gives one condition; else
// a session region gives one condition on any of its countries (none when no row names the region).
toolkit::Error ReadSearchScope(const BaseController& base, wefta::WebContext& k, RudevSearchScope* scope) {
  const M access = base.GetAccess(k, kSearchAccess);
  if (access.IsNil()) return toolkit::Error("The rights of RBINITIATIVE cannot be read");
  AccessibilityModel rights;
  const M scopes{{"Global", access.Get("Global")}, {"Region", access.Get("Region")}, {"Country", access.Get("Country")}};
  if (auto err = toolkit::MtoStruct(scopes, &rights)) return err;
  scope->SeesInitiatives = rights.Global.Read || rights.Region.Read || rights.Country.Read || rights.Global.Owned ||
                           rights.Region.Owned || rights.Country.Owned;
  const std::string country = base.GetSessionText(k, "country");
  if (!country.empty()) {
    scope->Conditions.push_back(dalven::Eq("Milestones.Country", Value(country)));
    return toolkit::Error();
  }
  const std::string region = base.GetSessionText(k, "region");
  if (region.empty() || !scope->SeesInitiatives) return toolkit::Error();
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  appshared::ConnectionCloser closer(conn);
  auto [rows, rerr] = appshared::FetchAll(conn->NewQuery()
                                              ->From("Region")
                                              ->Select({"Country"})
                                              ->Where(dalven::Eq("Major_Region", Value(region)))
                                              ->Order({"Country"}));
  if (rerr) return rerr;
  List countries;
  for (const M& r : rows) {
    const Value* c = r.Find("Country");
    if (c && c->IsString()) countries.push_back(*c);
  }
  if (!countries.empty()) scope->Conditions.push_back(dalven::InList("Milestones.Country", countries));
  return toolkit::Error();
}

dalven::FilterPtr FourFields(const std::string& keyword) {
  return dalven::Or(dalven::Contains("ProgramName", keyword), dalven::Contains("ProgramManager", keyword),
                    dalven::Contains("AccountableExecutive", keyword), dalven::Contains("TechnologyLead", keyword));
}

// The road both routes share: the failure guard, the session check, JSON output, the body, the scope.
template <class Payload, class Search>
Value RudevSearchRoute(const BaseController& base, wefta::WebContext& k, Search search) {
  return base.AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = base.LoadBase(k);
    if (!guard) return guard.Answer;
    // A session that holds none of rud-ev's roles searches nothing of rud-ev, tasks included.
    if (!base.IsUser(k)) return Value(base.ErrorResultInfo("Access denied"));
    Payload p;
    if (auto err = k.GetPayload(&p)) return Value(base.ErrorResultInfo(err.Text()));
    RudevSearchScope scope;
    if (auto err = ReadSearchScope(base, k, &scope)) return Value(base.ErrorResultInfo(err.Text()));
    auto [data, err] = search(p, scope);
    if (err) return Value(base.ErrorResultInfo(err.Text()));
    return Value(base.SetResultInfo(false, "", std::move(data)));
  });
}

void Hit(HitTable& table, const std::string& id, const std::string& text, const std::string& keyword,
         const std::string& parent, bool snippet = false) {
  appshared::StoreHit(table, id, text, keyword, parent, snippet, kRudevKeywordRule);
}

}  // namespace

Value SearchController::AutoComplete(wefta::WebContext& k) {
  return RudevSearchRoute<SuggestPayload>(
      *Base, k, [&](const SuggestPayload& p, const RudevSearchScope& scope) -> std::pair<Value, toolkit::Error> {
        const std::string keyword = toolkit::LowerText(p.Keyword);
        HitTable table;
        auto suggest = [&](const std::string& text) { appshared::StoreSuggestion(table, text, keyword, kRudevKeywordRule); };
        if (scope.SeesInitiatives) {
          dalven::Filters all = scope.Conditions;
          all.push_back(FourFields(keyword));
          std::vector<SearchInitiativeRow> rows;
          if (auto err = appshared::FindAllRows(
                  Base->Ctx, rudev::InitiativeModel{},
                  M{{"select", "_id,ProgramName,ProgramManager,AccountableExecutive,TechnologyLead"},
                    {"where", Value(dalven::And(all))}},
                  &rows))
            return {Value(), err};
          for (const auto& r : rows) {
            suggest(r.ProgramName);
            suggest(r.ProgramManager);
            suggest(r.AccountableExecutive);
            suggest(r.TechnologyLead);
          }
        }
        std::vector<appshared::KeywordTaskRow> tasks;
        if (auto err = appshared::FindAllRows(
                Base->Ctx, rudev::TaskModel{},
                M{{"select", "_id,name,owner"},
                  {"where", Value(dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword)))}},
                &tasks))
          return {Value(), err};
        for (const auto& t : tasks) {
          suggest(t.Name);
          suggest(t.Owner);
        }
        appshared::ListKey ranked = appshared::rankAutoComplete(std::move(table));
        // More than 50 answer the first 49; 50 or fewer come whole.
        if (ranked.Items.size() > kRudevMaxSuggestions) ranked.Items.resize(kRudevCutSuggestions);
        return {Value(ranked.Items), toolkit::Error()};
      });
}

Value SearchController::GetResult(wefta::WebContext& k) {
  return RudevSearchRoute<ResultPayload>(
      *Base, k, [&](const ResultPayload& p, const RudevSearchScope& scope) -> std::pair<Value, toolkit::Error> {
        const std::string keyword = toolkit::LowerText(p.Keyword);
        const std::string escaped = toolkit::LowerText(p.KeywordEscaped);
        std::array<HitTable, kRResultLists> tables;
        if (scope.SeesInitiatives) {
          dalven::Filters all = scope.Conditions;
          if (p.InitiativeType.empty()) all.push_back(FourFields(keyword));
          else all.push_back(dalven::Eq("InitiativeType", Value(p.InitiativeType)));
          dalven::Filters seven;
          for (const char* f : {"ProgramName", "ProgramManager", "AccountableExecutive", "TechnologyLead",
                                "ProblemStatement", "ProgramDescription", "Attachments.filename"})
            seven.push_back(dalven::Contains(f, escaped));
          all.push_back(dalven::Or(seven));
          std::vector<SearchInitiativeRow> rows;
          if (auto err = appshared::FindAllRows(Base->Ctx, rudev::InitiativeModel{}, M{{"where", Value(dalven::And(all))}}, &rows))
            return {Value(), err};
          for (const auto& r : rows) {
            const std::string id = r.Id.Hex();
            const std::string& name = r.ProgramName;
            Hit(tables[kRProjectName], id, name, keyword, "");
            Hit(tables[kRProjectManager], id, r.ProgramManager, keyword, name);
            Hit(tables[kRAccountExecutive], id, r.AccountableExecutive, keyword, name);
            Hit(tables[kRTechnologyLead], id, r.TechnologyLead, keyword, name);
            Hit(tables[kRProblemStatement], id, r.ProblemStatement, keyword, name, true);
            Hit(tables[kRProjectDescription], id, r.ProgramDescription, keyword, name, true);
            for (const auto& a : r.Attachments) Hit(tables[kRFilenames], id, a.FileName, keyword, name);
          }
        }
        std::vector<appshared::KeywordTaskRow> tasks;
        if (auto err = appshared::FindAllRows(
                Base->Ctx, rudev::TaskModel{},
                M{{"where", Value(dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword),
                                             dalven::Contains("statement", keyword),
                                             dalven::Contains("description", keyword)))}},
                &tasks))
          return {Value(), err};
        for (const auto& t : tasks) {
          const std::string id = appshared::HitId(t.Id);
          Hit(tables[kRTaskName], id, t.Name, keyword, "");
          Hit(tables[kRTaskOwner], id, t.Owner, keyword, t.Name);
          Hit(tables[kRTaskStatement], id, t.Statement, keyword, t.Name, true);
          Hit(tables[kRTaskDesc], id, t.Description, keyword, t.Name, true);
        }
        M data;
        data.Set("Keyword", Value(keyword));
        for (int list = 0; list < kRResultLists; ++list)
          data.Set(kRudevResultNames[list], Value(appshared::rankAutoComplete(std::move(tables[list])).Items));
        return {Value(std::move(data)), toolkit::Error()};
      });
}

}  // namespace rudev::controllers
