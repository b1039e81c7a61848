// rud-ev's keyword search over the shared keyword hits: the scope conditions, the finds' conditions, and
// the suggestions and result lists.
#include "apps/rud-ev/controllers/search/keyword_search.h"

#include <array>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/context_reads.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"

namespace rudev::controllers {

namespace rudev_search {
// What the search reads of an initiative, decoded straight from the stored document.
struct SearchFileRow {
  std::string FileName;
};
// The stored key is all lower case, unlike those of the initiative around it, and ResultFilter
// spells it the same way in "Attachments.filename".
PXQ_RECORD(controllers, SearchFileRow, (FileName, R"(bson:"filename")"))
struct SearchInitiativeRow {
  // Both searches decode into this record. SuggestKeywords selects only the id and the four name
  // fields, so the statement, the description and the attachments are not filled there and must
  // not be relied on.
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

namespace search {

namespace {

using appshared::HitTable;
using rudev_search::SearchInitiativeRow;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The values index both kRudevResultNames and the array of hit tables, so they must run from 0
// without gaps, and kRResultLists must stay last because it is their count.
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
// The order must follow the enum. A list added there without a name here still compiles, but
// leaves a null pointer at the end of the array, or shifts the names when it was added in the
// middle.
const char* const kRudevResultNames[kRResultLists] = {
    "ProjectName",        "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement",
    "ProjectDescription", "Filenames",      "TaskName",         "TaskOwner",      "TaskStatement",
    "TaskDesc"};

dalven::FilterPtr FourFields(const std::string& keyword) {
  return dalven::Or(dalven::Contains("ProgramName", keyword), dalven::Contains("ProgramManager", keyword),
                    dalven::Contains("AccountableExecutive", keyword), dalven::Contains("TechnologyLead", keyword));
}

// Fixes the application's keyword rule in one place, so that no list is scored or cut differently.
// `snippet` is set for the long texts, the statements and descriptions.
void RudevHit(HitTable& table, const std::string& id, const std::string& text, const std::string& keyword,
              const std::string& parent, bool snippet = false) {
  appshared::StoreHit(table, id, text, keyword, parent, snippet, kKeywordRule);
}

}  // namespace

dalven::Filters ScopeConditions(const std::string& country, const List& regionCountries) {
  dalven::Filters out;
  if (!country.empty()) out.push_back(dalven::Eq("Milestones.Country", Value(country)));
  else if (!regionCountries.empty()) out.push_back(dalven::InList("Milestones.Country", regionCountries));
  return out;
}

std::pair<List, toolkit::Error> RegionCountries(const dalven::ConnectionPtr& conn, const std::string& region) {
  if (!conn) return {List(), toolkit::Error("No connection")};
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()
                                             ->From("Region")
                                             ->Select({"Country"})
                                             ->Where(dalven::Eq("Major_Region", Value(region)))
                                             ->Order({"Country"}));
  if (err) return {List(), err};
  List countries;
  for (const M& r : rows) {
    const Value* c = r.Find("Country");
    // Rows whose "Country" is absent or not a text are skipped. Repeated countries are kept, which
    // changes nothing in an any-of condition.
    if (c && c->IsString()) countries.push_back(*c);
  }
  return {std::move(countries), toolkit::Error()};
}

dalven::FilterPtr SuggestionFilter(const std::string& keyword, const SearchScope& scope) {
  // A copy, because the scope belongs to the caller and is used for further conditions. The
  // keyword part is added as one more condition that must hold together with them.
  dalven::Filters all = scope.Conditions;
  all.push_back(FourFields(keyword));
  return dalven::And(all);
}

dalven::FilterPtr SuggestionTaskFilter(const std::string& keyword) {
  return dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword));
}

dalven::FilterPtr ResultFilter(const std::string& escaped, const std::string& type, const SearchScope& scope) {
  // Without a type the seven fields alone decide: a keyword that stands only in a description, a problem
  // statement or a file name finds the initiative, so the lists of those fields hold more than name hits.
  dalven::Filters all = scope.Conditions;
  if (!type.empty()) all.push_back(dalven::Eq("InitiativeType", Value(type)));
  dalven::Filters seven;
  for (const char* f : {"ProgramName", "ProgramManager", "AccountableExecutive", "TechnologyLead", "ProblemStatement",
                        "ProgramDescription", "Attachments.filename"})
    seven.push_back(dalven::Contains(f, escaped));
  // The seven go in as a single Or. Pushed into `all` one by one, they would be joined by And, and
  // an initiative would need the keyword in every field at once.
  all.push_back(dalven::Or(seven));
  return dalven::And(all);
}

dalven::FilterPtr ResultTaskFilter(const std::string& keyword) {
  return dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword),
                    dalven::Contains("statement", keyword), dalven::Contains("description", keyword));
}

std::pair<appshared::ListKey, toolkit::Error> SuggestKeywords(const std::shared_ptr<orm::DataContext>& ctx,
                                                              const std::string& text, const SearchScope& scope) {
  // Folded once and used for both the store's conditions and the scoring, so that the two judge
  // the same text.
  const std::string keyword = toolkit::LowerText(text);
  HitTable table;
  auto suggest = [&](const std::string& t) { appshared::StoreSuggestion(table, t, keyword, kKeywordRule); };
  if (scope.SeesInitiatives) {
    std::vector<SearchInitiativeRow> rows;
    if (auto err = appshared::FindAllRows(
            ctx, rudev::InitiativeModel{},
            M{{"select", "_id,ProgramName,ProgramManager,AccountableExecutive,TechnologyLead"},
              {"where", Value(SuggestionFilter(keyword, scope))}},
            &rows))
      return {{}, err};
    for (const auto& r : rows) {
      // A row is found through any one of its fields, yet all four are offered, since the row does
      // not say which one matched. StoreSuggestion gets the keyword with each text to judge it.
      suggest(r.ProgramName);
      suggest(r.ProgramManager);
      suggest(r.AccountableExecutive);
      suggest(r.TechnologyLead);
    }
  }
  // Read whether or not the searcher sees initiatives, and without the scope's conditions. The
  // texts go into the same table, so an initiative and a task with the same text give one
  // suggestion.
  std::vector<appshared::KeywordTaskRow> tasks;
  if (auto err = appshared::FindAllRows(
          ctx, rudev::TaskModel{},
          M{{"select", "_id,name,owner"}, {"where", Value(SuggestionTaskFilter(keyword))}}, &tasks))
    return {{}, err};
  for (const auto& t : tasks) {
    suggest(t.Name);
    suggest(t.Owner);
  }
  appshared::ListKey ranked = appshared::rankAutoComplete(std::move(table));
  // Cut only after ranking, so that the lowest ranked drop out. The two limits differ: 50
  // suggestions are answered whole, while 51 are cut to 49.
  if (ranked.Items.size() > kMaxSuggestions) ranked.Items.resize(kCutSuggestions);
  return {std::move(ranked), toolkit::Error()};
}

std::pair<M, toolkit::Error> SearchKeywordResults(const std::shared_ptr<orm::DataContext>& ctx,
                                                  const std::string& text, const std::string& escapedText,
                                                  const std::string& type, const SearchScope& scope) {
  const std::string keyword = toolkit::LowerText(text);
  // Two forms of the keyword are in use: the escaped one goes only into the initiatives'
  // condition, while the plain one serves the tasks' condition, the scoring and the answer's
  // "Keyword".
  const std::string escaped = toolkit::LowerText(escapedText);
  std::array<HitTable, kRResultLists> tables;
  if (scope.SeesInitiatives) {
    std::vector<SearchInitiativeRow> rows;
    if (auto err = appshared::FindAllRows(ctx, rudev::InitiativeModel{},
                                          M{{"where", Value(ResultFilter(escaped, type, scope))}}, &rows))
      return {M(), err};
    for (const auto& r : rows) {
      const std::string id = r.Id.Hex();
      const std::string& name = r.ProgramName;
      // The name has no parent, being the initiative's own title; the other lists carry the name
      // as parent, so that a hit on a manager or a file shows which initiative it belongs to.
      RudevHit(tables[kRProjectName], id, name, keyword, "");
      RudevHit(tables[kRProjectManager], id, r.ProgramManager, keyword, name);
      RudevHit(tables[kRAccountExecutive], id, r.AccountableExecutive, keyword, name);
      RudevHit(tables[kRTechnologyLead], id, r.TechnologyLead, keyword, name);
      RudevHit(tables[kRProblemStatement], id, r.ProblemStatement, keyword, name, true);
      RudevHit(tables[kRProjectDescription], id, r.ProgramDescription, keyword, name, true);
      // All files of an initiative share its id as key, so the list keeps one of them: with
      // "plan-a" and "plan-b" both matching "plan", the second replaces the first.
      for (const auto& a : r.Attachments) RudevHit(tables[kRFilenames], id, a.FileName, keyword, name);
    }
  }
  std::vector<appshared::KeywordTaskRow> tasks;
  // A failed task read drops the initiative hits gathered so far; the caller gets the error with
  // an empty answer, not half of the lists.
  if (auto err = appshared::FindAllRows(ctx, rudev::TaskModel{}, M{{"where", Value(ResultTaskFilter(keyword))}}, &tasks))
    return {M(), err};
  for (const auto& t : tasks) {
    const std::string id = appshared::HitId(t.Id);
    RudevHit(tables[kRTaskName], id, t.Name, keyword, "");
    RudevHit(tables[kRTaskOwner], id, t.Owner, keyword, t.Name);
    RudevHit(tables[kRTaskStatement], id, t.Statement, keyword, t.Name, true);
    RudevHit(tables[kRTaskDesc], id, t.Description, keyword, t.Name, true);
  }
  M data;
  data.Set("Keyword", Value(keyword));
  // Each list is set even when its table stayed empty, so the answer has the same keys for a
  // searcher who sees no initiatives. Ranking consumes the tables, so they must not be read after
  // this loop.
  for (int list = 0; list < kRResultLists; ++list)
    data.Set(kRudevResultNames[list], Value(appshared::rankAutoComplete(std::move(tables[list])).Items));
  return {std::move(data), toolkit::Error()};
}

}  // namespace search
}  // namespace rudev::controllers
