/*
 * Turns a keyword into store conditions, reads the matching initiatives and tasks, and scores
 * their texts again in memory to build ranked lists. The store only tells that a record matches
 * somewhere; the hit tables settle which of its texts do. Suggestions gather everything in a
 * single table, while results use one table per list, indexed by ResultList. In both searches the
 * initiatives are read first and the tasks second, and a failed read discards whatever was
 * collected before it. Callers pass the keyword already lower-cased, and ranking consumes the
 * tables, so it has to come last.
 */
#include "apps/web-cb/controllers/search/keyword_search.h"

#include <array>

#include "apps/shared/context_reads.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/cursor.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/record.h"

namespace webcb::controllers::search {

namespace keyword_rows {
// What the search reads of an initiative and of a task, decoded straight from the stored documents.
struct FileRow {
  std::string FileName;
};
// The stored key is all lower case, and the path "Attachments.filename" in ResultFilter has to
// stay in step with it.
PXQ_RECORD(controllers, FileRow, (FileName, R"(bson:"filename")"))
struct InitiativeRow {
  toolkit::ObjectId Id;
  std::string ProjectName;
  toolkit::NullableList<std::string> ProjectManager;
  toolkit::NullableList<std::string> AccountableExecutive;
  toolkit::NullableList<std::string> TechnologyLead;
  std::string ProblemStatement;
  std::string ProjectDescription;
  toolkit::NullableList<FileRow> Attachments;
};
// The tags must equal the names in the select lists below. A further field needs the member, its
// tag and an entry in the select; without the last it keeps its default value.
PXQ_RECORD(controllers, InitiativeRow,
           (Id, R"(bson:"_id")")(ProjectName, R"(bson:"ProjectName")")(ProjectManager, R"(bson:"ProjectManager")")(
               AccountableExecutive, R"(bson:"AccountableExecutive")")(TechnologyLead, R"(bson:"TechnologyLead")")(
               ProblemStatement, R"(bson:"ProblemStatement")")(ProjectDescription, R"(bson:"ProjectDescription")")(
               Attachments, R"(bson:"Attachments")"))
}  // namespace keyword_rows

namespace {

using keyword_rows::InitiativeRow;
using TaskRow = appshared::KeywordTaskRow;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The long texts and attachments are not fetched for suggestions, so those members of
// InitiativeRow are unfilled in SuggestKeywords.
const char* const kSuggestionSelect = "_id,InitiativeType,ProjectName,ProjectManager,AccountableExecutive,TechnologyLead";
// What the result lists read of an initiative: the fields they score.
const char* const kResultSelect =
    "_id,ProjectName,ProjectManager,AccountableExecutive,TechnologyLead,ProblemStatement,ProjectDescription,Attachments";

// The result lists, in the answer's order.
enum ResultList {
  // The values index both the table array and ResultListNames, so all three must keep one order.
  // The initiative lists have to stay together up to kFilenames and the task lists from kTaskName
  // on, because the reserve loops run over these ranges.
  kProjectName,
  kProjectManager,
  kAccountExecutive,
  kTechnologyLead,
  kProblemStatement,
  kProjectDescription,
  kFilenames,
  kTaskName,
  kTaskOwner,
  kTaskStatement,
  kTaskDesc,
  // Not a list but their number, 11, which sizes the table array; new lists go before it.
  kResultLists
};

// Makes one text of a people list, so that it is scored as a whole: "Ann" and "Bob" give
// "Ann,Bob", and an empty list gives an empty text.
std::string Joined(const toolkit::NullableList<std::string>& names) {
  std::string out;
  bool first = true;
  for (const auto& n : names) {
    // A flag is used instead of testing whether out is empty, so an empty first name still gets
    // its separator: "" and "Bob" give ",Bob".
    if (!first) out += ',';
    out += n;
    first = false;
  }
  return out;
}

List Texts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}


// No record id is passed along: a suggestion stands for a text, not for the initiative or task it
// came from.
void Suggest(HitTable& table, const std::string& text, const std::string& keyword) {
  appshared::StoreSuggestion(table, text, keyword, kKeywordRule);
}

// The parent is the name of the project or task that owns the text, and is empty where the text is
// that name itself. Snippet is switched on for the long texts.
void Score(HitTable& table, const std::string& id, const std::string& text, const std::string& keyword,
           const std::string& parent, bool snippet = false) {
  appshared::StoreHit(table, id, text, keyword, parent, snippet, kKeywordRule);
}

}  // namespace

// The comparison is exact, so "supportingenablers" or an empty text also falls back to
// "KeyEnablers".
std::string NormalisedType(const std::string& requested) {
  return requested == "SupportingEnablers" ? requested : std::string("KeyEnablers");
}

const std::vector<std::string>& ResultListNames() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid and threads can share it.
  static const std::vector<std::string> names = {
      "ProjectName",        "ProjectManager", "AccountExecutive", "TechnologyLead", "ProblemStatement",
      "ProjectDescription", "Filenames",      "TaskName",         "TaskOwner",      "TaskStatement",
      "TaskDesc"};
  return names;
}

dalven::FilterPtr SuggestionFilter(const std::string& type, const std::vector<std::string>& ids,
                                   const std::string& keyword, const SearchScope& scope) {
  dalven::Filters all{dalven::Eq("InitiativeType", type), dalven::InList("InitiativeID", Texts(ids))};
  all.push_back(dalven::Or(dalven::Contains("ProjectName", keyword), dalven::Contains("ProjectManager", keyword),
                           dalven::Contains("AccountableExecutive", keyword),
                           dalven::Contains("TechnologyLead", keyword)));
  // Without a session country no condition is added, and initiatives of all countries remain
  // candidates.
  if (!scope.Country.empty())
    all.push_back(dalven::Or(dalven::Eq("Country", scope.Country), dalven::Eq("IsGlobal", scope.Reader)));
  return dalven::And(all);
}

dalven::FilterPtr ResultFilter(const std::string& type, const std::vector<std::string>& ids,
                               const std::string& keyword) {
  // Each manager is a separate element in the store, so a joined text such as "ann,bob" would not
  // be found in one element. Split at the comma, it asks for a manager containing "ann" and a
  // manager containing "bob", in whichever order they are stored.
  dalven::Filters managers;
  for (const auto& part : appshared::CommaParts(keyword)) managers.push_back(dalven::Contains("ProjectManager", part));
  dalven::Filters any{dalven::Contains("ProjectName", keyword),
                      managers.size() == 1 ? managers[0] : dalven::And(managers)};
  for (const char* f : {"AccountableExecutive", "TechnologyLead", "ProblemStatement", "ProjectDescription",
                        "Attachments.filename"})
    any.push_back(dalven::Contains(f, keyword));
  return dalven::And(dalven::Eq("InitiativeType", type), dalven::InList("InitiativeID", Texts(ids)), dalven::Or(any));
}

std::pair<ListKey, toolkit::Error> SuggestKeywords(const std::shared_ptr<orm::DataContext>& ctx,
                                                   const std::string& type, const std::vector<std::string>& ids,
                                                   const std::string& keyword, const SearchScope& scope) {
  // Initiatives and tasks share this table, so a project and a task with the same name give one
  // suggestion.
  HitTable table;
  // An empty list of initiatives matches none; neither does a searcher without a right to see them.
  if (!ids.empty() && scope.SeesInitiatives) {
    std::vector<InitiativeRow> rows;
    if (auto err = appshared::FindAllRows(ctx, webcb::InitiativeModel{},
                            M{{"select", kSuggestionSelect}, {"where", Value(SuggestionFilter(type, ids, keyword, scope))}},
                            &rows))
      return {ListKey(), err};
    // The row matched in at least one of the four fields, but not necessarily in all. Each is
    // offered, and the ones without the keyword yield no suggestion.
    for (const InitiativeRow& r : rows) {
      Suggest(table, r.ProjectName, keyword);
      Suggest(table, Joined(r.ProjectManager), keyword);
      Suggest(table, Joined(r.AccountableExecutive), keyword);
      Suggest(table, Joined(r.TechnologyLead), keyword);
    }
  }
  std::vector<TaskRow> tasks;
  if (auto err = appshared::FindAllRows(ctx, webcb::TaskModel{},
                          M{{"select", "_id,name,owner"},
                            {"where", Value(dalven::Or(dalven::Contains("name", keyword),
                                                       dalven::Contains("owner", keyword)))}},
                          &tasks))
    return {ListKey(), err};
  for (const TaskRow& t : tasks) {
    Suggest(table, t.Name, keyword);
    Suggest(table, t.Owner, keyword);
  }
  ListKey ranked = appshared::rankAutoComplete(std::move(table));
  // The cut follows the ranking, so the best hits survive: of 60 suggestions the last 10 are
  // dropped.
  if (ranked.Items.size() > kMaxSuggestions) ranked.Items.resize(kMaxSuggestions);
  return {std::move(ranked), toolkit::Error()};
}

std::pair<M, toolkit::Error> SearchKeywordResults(const std::shared_ptr<orm::DataContext>& ctx,
                                                  const std::string& type, const std::vector<std::string>& ids,
                                                  const std::string& keyword, const std::string& diagnostic,
                                                  const SearchScope& scope) {
  // One table for each ResultList value; a table that receives no hits still becomes a list in the
  // answer.
  std::array<HitTable, kResultLists> tables;
  List fetched;
  if (!ids.empty() && scope.SeesInitiatives) {
    std::vector<InitiativeRow> rows;
    if (auto err = appshared::FindAllRows(ctx, webcb::InitiativeModel{},
                            M{{"select", kResultSelect}, {"where", Value(ResultFilter(type, ids, keyword))}}, &rows))
      return {M::Nil(), err};
    for (int list = kProjectName; list <= kFilenames; ++list) tables[list].reserve(rows.size());
    fetched.reserve(rows.size());
    for (const InitiativeRow& r : rows) {
      const std::string id = r.Id.Hex();
      const std::string& name = r.ProjectName;
      fetched.push_back(Value(id));
      Score(tables[kProjectName], id, name, keyword, "");
      Score(tables[kProjectManager], id, Joined(r.ProjectManager), keyword, name);
      Score(tables[kAccountExecutive], id, Joined(r.AccountableExecutive), keyword, name);
      Score(tables[kTechnologyLead], id, Joined(r.TechnologyLead), keyword, name);
      Score(tables[kProblemStatement], id, r.ProblemStatement, keyword, name, true);
      Score(tables[kProjectDescription], id, r.ProjectDescription, keyword, name, true);
      // All attachments are scored under the initiative's id, so several matching files still give
      // one hit for the record.
      for (const auto& a : r.Attachments) Score(tables[kFilenames], id, a.FileName, keyword, name);
    }
  }
  // Printed before the tasks are read, so the line appears even if that read fails, and with an
  // empty id list when initiatives were not searched. The list is moved away here and must not be
  // used afterwards.
  toolkit::Println("-----", diagnostic, Value(std::move(fetched)));

  std::vector<TaskRow> tasks;
  if (auto err = appshared::FindAllRows(ctx, webcb::TaskModel{},
                          M{{"select", "_id,name,owner,statement,description"},
                            {"where", Value(dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword),
                                                       dalven::Contains("statement", keyword),
                                                       dalven::Contains("description", keyword)))}},
                          &tasks))
    return {M::Nil(), err};
  for (int list = kTaskName; list <= kTaskDesc; ++list) tables[list].reserve(tasks.size());
  for (const TaskRow& t : tasks) {
    // The task's id becomes text here, since hits are keyed by strings, as with Hex() for
    // initiatives.
    const std::string id = appshared::HitId(t.Id);
    const std::string& name = t.Name;
    Score(tables[kTaskName], id, name, keyword, "");
    Score(tables[kTaskOwner], id, t.Owner, keyword, name);
    Score(tables[kTaskStatement], id, t.Statement, keyword, name, true);
    Score(tables[kTaskDesc], id, t.Description, keyword, name, true);
  }

  M data;
  data.Set("Keyword", Value(keyword));
  const auto& names = ResultListNames();
  // Name and table are paired by position: index 6 is kFilenames and "Filenames". Ranking takes
  // each table over, so a table can be ranked only once. Unlike the suggestions, these lists are
  // not shortened here.
  for (int list = 0; list < kResultLists; ++list)
    data.Set(names[list], Value(appshared::rankAutoComplete(std::move(tables[list])).Items));
  return {data, toolkit::Error()};
}

}  // namespace webcb::controllers::search
