/*
 * Searches initiatives and tasks for a keyword and turns the matches into ranked hits. The filter
 * builders express the searcher's rights, place and keyword as store conditions; the two search
 * functions run them, then score the fetched texts again, because a row matched through one field
 * also brings fields without the keyword. Suggestions share a single table keyed by text, while
 * results use one table per answer list, keyed by document id. Initiatives are queried only for
 * users who may see some, tasks for everyone, and the first failing query ends the search without
 * a partial answer.
 */
#include "apps/duv-ev/controllers/search/keyword_search.h"

#include <array>
#include <string_view>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/record.h"

namespace duvev::controllers {

namespace keyword_rows {
// What the search reads of an initiative group and of a task, decoded straight from the stored
// documents (no maps are built for them). A missing text, or one stored as another kind than text,
// reads as empty (an object id as its hex digits); a list element that is not a document reads as an
// element whose text is missing; a list that is missing or not a list reads as none.
struct GroupAttachment {
  std::string FileName;
};
PXQ_RECORD(controllers, GroupAttachment, (FileName, R"(bson:"filename")"))
struct GroupMilestone {
  std::string Owner;
};
PXQ_RECORD(controllers, GroupMilestone, (Owner, R"(bson:"Owner")"))
struct InitiativeGroup {
  // Holds the business key that the documents were grouped by, not a document id; hits are keyed
  // by IdObject instead.
  std::string InitiativeID;  // the group key
  toolkit::Value IdObject;   // the first document's "_id"
  std::string InvestmentId;
  std::string ProjectName;
  std::string ProjectManager;
  std::string AccountableExecutive;
  std::string TechnologyLead;
  std::string Sponsor;
  std::string ProblemStatement;
  std::string ProjectDescription;
  std::vector<GroupAttachment> Attachments;
  std::vector<GroupMilestone> Milestones;
};
// The bson names must equal the keys that GroupStage sets. A name that differs on one side makes
// the field read as empty, without an error.
PXQ_RECORD(controllers, InitiativeGroup,
           (InitiativeID, R"(bson:"_id")")(IdObject, R"(bson:"IdObject")")(InvestmentId, R"(bson:"InvestmentId")")(
               ProjectName, R"(bson:"ProjectName")")(ProjectManager, R"(bson:"ProjectManager")")(
               AccountableExecutive, R"(bson:"AccountableExecutive")")(TechnologyLead, R"(bson:"TechnologyLead")")(
               Sponsor, R"(bson:"Sponsor")")(ProblemStatement, R"(bson:"ProblemStatement")")(
               ProjectDescription, R"(bson:"ProjectDescription")")(Attachments, R"(bson:"Attachments")")(
               Milestones, R"(bson:"Milestones")"))
}  // namespace keyword_rows

namespace {

using keyword_rows::InitiativeGroup;
using TaskRow = appshared::KeywordTaskRow;

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Applied after ranking, so it limits the answer and not the number of rows read.
constexpr size_t kMaxSuggestions = 50;

// A stored text; missing, empty or of another kind than text reads as empty.
std::string Text(const M& row, const char* key) {
  const Value* v = row.Find(key);
  // An object id also counts as a string value, so it is excluded by its special kind; otherwise
  // its hex digits could be offered as a suggestion.
  if (!v || !v->IsString() || v->GetSpecial() == toolkit::Special::ObjectId) return std::string();
  return v->Str();
}

// The maps of a stored list; none when the value is missing or not a list.
std::vector<M> Records(const M& row, const char* key) {
  std::vector<M> out;
  const Value* v = row.Find(key);
  if (!v || !v->IsList()) return out;
  // Elements that are not maps are skipped, so the result can be shorter than the stored list.
  for (const auto& item : v->Items())
    if (item.IsMap()) out.push_back(item.AsM());
  return out;
}

List IdList(const std::vector<toolkit::ObjectId>& ids) {
  List out;
  out.reserve(ids.size());
  for (const auto& id : ids) out.push_back(Value(id));
  return out;
}

// The session-country (or region) condition: the list holds the value, or IsGlobal equals `global`.
dalven::FilterPtr PlaceOrGlobal(const char* field, const std::string& value, bool global) {
  return dalven::Or(dalven::Eq(field, value), dalven::Eq("IsGlobal", global));
}

// Scores the text and stores a hit under `key` when it scores above 0. `snippet` replaces the stored
// text by its snippet; the score stays that of the full text.
void Score(HitTable& table, const std::string& key, const std::string& text, const std::string& keyword,
           const std::string& parent, bool snippet = false) {
  appshared::StoreHit(table, key, text, keyword, parent, snippet, kKeywordRule);
}

// A suggestion: keyed by the text, without id or parent.
void Suggest(HitTable& table, const std::string& text, const std::string& keyword) {
  appshared::StoreSuggestion(table, text, keyword, kKeywordRule);
}

using appshared::CommaParts;

// The result lists, in the answer's order.
enum ResultList {
  // The order matters in three places: the values index the tables, they pick the name in
  // kListNames, and two loops run over the ranges kProjectName to kMilestoneOwner and kTaskName to
  // kTaskDesc. A new list belongs inside its own range, with its name added at the same position.
  kProjectName,
  kInvestmentId,
  kProjectManager,
  kAccountExecutive,
  kTechnologyLead,
  kSponsor,
  kProblemStatement,
  kProjectDescription,
  kInitiativeID,
  kFilenames,
  kMilestoneOwner,
  kTaskName,
  kTaskOwner,
  kTaskStatement,
  kTaskDesc,
  // Not a list but the count: numbering starts at 0, so this is 15 and sizes both arrays.
  kResultLists
};
// Answer keys by ResultList value. They need not equal the stored field names: "AccountExecutive"
// is filled from AccountableExecutive. A name left out at the end would compile and leave a null
// pointer there.
const char* const kListNames[kResultLists] = {
    "ProjectName",        "InvestmentId", "ProjectManager", "AccountExecutive", "TechnologyLead",
    "Sponsor",            "ProblemStatement", "ProjectDescription", "InitiativeID", "Filenames",
    "MilestoneOwner",     "TaskName",     "TaskOwner",      "TaskStatement",    "TaskDesc"};

// The grouping stage: one group per InitiativeID with the first document's values.
Value GroupStage() {
  M group;
  group.Set("_id", Value("$InitiativeID"));
  // The group's own "_id" is taken by InitiativeID, so the document id has to travel under another
  // name to remain available for the hits.
  group.Set("IdObject", Value(M{{"$first", "$_id"}}));
  // Each field is stored under its own name, so "Sponsor" becomes {"$first": "$Sponsor"}. A field
  // to be searched must be listed here and in InitiativeGroup.
  for (const char* f : {"InvestmentId", "ProjectName", "ProjectManager", "AccountableExecutive", "TechnologyLead",
                        "Sponsor", "ProblemStatement", "ProjectDescription", "Attachments", "Milestones"})
    group.Set(f, Value(M{{"$first", Value(std::string("$") + f)}}));
  return Value(M{{"$group", Value(group)}});
}

}  // namespace

std::vector<toolkit::ObjectId> InitiativeObjectIds(const std::vector<std::string>& entries) {
  std::vector<toolkit::ObjectId> ids;
  for (const auto& e : entries) {
    toolkit::ObjectId id;
    // The length is tested first, so FromHex sees only entries of 24 characters. Repeated ids are
    // kept, which changes nothing in a membership test.
    if (e.size() == 24 && toolkit::ObjectId::FromHex(e, &id)) ids.push_back(id);
  }
  return ids;
}

std::string SuggestionInitiativeType(const std::string& requested) {
  return requested == "SupportingEnablers" ? requested : std::string("KeyEnablers");
}

dalven::Filters SuggestionInitiativeFilters(const std::string& type, const std::vector<toolkit::ObjectId>& ids,
                                            const std::string& keyword, const SearchUser& user) {
  // No condition here stands for a user without any rights; SuggestKeywords checks SeesInitiatives
  // before it uses these filters.
  dalven::Filters filters{dalven::Eq("InitiativeType", type)};
  // Alternatives for the keyword: the investment id has to equal it, while the other fields only
  // have to contain it.
  dalven::Filters any{dalven::Eq("InvestmentId", keyword)};
  for (const char* f : {"ProjectName", "ProjectManager", "AccountableExecutive", "TechnologyLead", "Sponsor",
                        "Milestones.Owner"})
    any.push_back(dalven::Contains(f, keyword));
  filters.push_back(dalven::Or(any));
  if (!user.Country.empty()) filters.push_back(PlaceOrGlobal("Country", user.Country, user.IsReader()));
  // Last: the store tests the list of ids element by element, after the cheaper conditions.
  filters.push_back(dalven::InList("_id", IdList(ids)));
  return filters;
}

dalven::Filters ResultInitiativeFilters(const std::vector<toolkit::ObjectId>& ids, const std::string& keyword,
                                        const SearchUser& user) {
  dalven::Filters filters;
  // Rights by scope.
  if (!user.GlobalRead && (user.RegionRead || user.CountryRead)) {
    // Holds one or two conditions and is never empty, since the test above requires a region or
    // country right. With both rights, a document with either a region or a country passes; with
    // GlobalRead the block is skipped.
    dalven::Filters scoped;
    if (user.RegionRead) scoped.push_back(dalven::Ne("Region", Value(List{})));
    if (user.CountryRead) scoped.push_back(dalven::Ne("Country", Value(List{})));
    filters.push_back(dalven::Or(scoped));
  }
  // Own initiatives only.
  if (!user.IsReader() && user.Owned) {
    const std::string& u = user.LoginID;
    const std::string& f = user.FullName;
    // A null pointer means that the session lacks that value, so no condition is built from an
    // empty text.
    dalven::FilterPtr byLogin, byName;
    if (!u.empty())
      byLogin = dalven::Or(dalven::Eq("InvestmentId", u), dalven::Contains("ProjectManagerID", u),
                           dalven::Contains("AccountableExecutiveID", u), dalven::Contains("TechnologyLeadID", u),
                           dalven::Contains("Milestones.OwnerID", u));
    // The full name is compared with the name fields, while the login id above is compared mainly
    // with the matching ID fields.
    if (!f.empty())
      byName = dalven::Or(dalven::Contains("ProjectManager", f), dalven::Contains("AccountableExecutive", f),
                          dalven::Contains("TechnologyLead", f), dalven::Contains("Milestones.Owner", f));
    // When both are known, a match by either login or name is enough.
    if (byLogin && byName) filters.push_back(dalven::Or(byLogin, byName));
    else if (byLogin) filters.push_back(byLogin);
    else if (byName) filters.push_back(byName);
  }
  // The session's region (when no country is known) or country.
  if (!user.Region.empty() && user.Country.empty())
    filters.push_back(PlaceOrGlobal("Region", user.Region, user.IsReader()));
  // A session with both region and country is narrowed by country alone, because the region
  // condition above requires an empty country.
  if (!user.Country.empty()) filters.push_back(PlaceOrGlobal("Country", user.Country, user.IsReader()));
  filters.push_back(dalven::Eq("InitiativeType", "KeyEnablers"));
  // The keyword, or one of the listed initiatives.
  dalven::Filters any;
  // An empty list adds no alternative here, so the keyword alone decides. In
  // SuggestionInitiativeFilters the list is a condition of its own, and an empty one matches
  // nothing.
  if (!ids.empty()) any.push_back(dalven::InList("_id", IdList(ids)));
  any.push_back(dalven::Contains("ProjectName", keyword));
  // With several parts, each must occur in ProjectManager, in any order. Score still looks for the
  // whole keyword, so an initiative found only this way can appear in "ListID" without a project
  // manager hit.
  dalven::Filters managerParts;
  for (const auto& part : CommaParts(keyword)) managerParts.push_back(dalven::Contains("ProjectManager", part));
  any.push_back(managerParts.size() == 1 ? managerParts[0] : dalven::And(managerParts));
  for (const char* f : {"AccountableExecutive", "TechnologyLead", "ProblemStatement", "ProjectDescription",
                        "Attachments.filename", "Sponsor", "InitiativeID", "Milestones.Owner"})
    any.push_back(dalven::Contains(f, keyword));
  any.push_back(dalven::Eq("InvestmentId", keyword));
  filters.push_back(dalven::Or(any));
  return filters;
}

std::pair<ListKey, toolkit::Error> SuggestKeywords(const dalven::ConnectionPtr& conn,
                                                   const std::string& initiativeTable,
                                                   const std::string& taskTable, const std::string& type,
                                                   const std::vector<toolkit::ObjectId>& ids,
                                                   const std::string& keyword, const SearchUser& user) {
  // Shared by initiatives and tasks, so that a text occurring in both becomes one suggestion.
  HitTable table;
  // An empty list of initiatives matches none; neither does a user without a right to see them.
  if (!ids.empty() && user.SeesInitiatives()) {
    // The loop below can suggest only from selected fields: one missing from this list would read
    // as empty text.
    auto q = conn->NewQuery()
                 ->From(initiativeTable)
                 ->Select("_id", "InvestmentId", "InitiativeType", "ProjectName", "ProjectManager",
                          "AccountableExecutive", "TechnologyLead", "Sponsor", "Milestones")
                 ->Where(SuggestionInitiativeFilters(type, ids, keyword, user));
    auto [rows, err] = FetchAll<M>(q);
    if (err) return {ListKey(), err};
    for (const M& row : rows) {
      // All searched fields of the row are offered, whichever one made it match; Suggest drops
      // those that do not contain the keyword.
      Suggest(table, Text(row, "InvestmentId"), keyword);
      for (const M& ms : Records(row, "Milestones")) Suggest(table, Text(ms, "Owner"), keyword);
      for (const char* f : {"ProjectName", "ProjectManager", "AccountableExecutive", "TechnologyLead", "Sponsor"})
        Suggest(table, Text(row, f), keyword);
    }
  }
  // Runs even when the initiative query was skipped, so a user without initiative rights still
  // gets task suggestions.
  auto q = conn->NewQuery()
               ->From(taskTable)
               ->Select("_id", "name", "owner")
               ->Where(dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword)));
  auto [tasks, err] = FetchAll<TaskRow>(q);
  if (err) return {ListKey(), err};
  for (const TaskRow& task : tasks) {
    Suggest(table, task.Name, keyword);
    Suggest(table, task.Owner, keyword);
  }
  ListKey ranked = rankAutoComplete(std::move(table));
  // Cutting after the sort keeps the first 50 in descending text order; with 70 hits the 20 lowest
  // texts are dropped.
  if (ranked.Items.size() > kMaxSuggestions) ranked.Items.resize(kMaxSuggestions);
  return {std::move(ranked), toolkit::Error()};
}

std::pair<M, toolkit::Error> SearchKeywordResults(const dalven::ConnectionPtr& conn,
                                                  const std::string& initiativeTable,
                                                  const std::string& taskTable,
                                                  const std::vector<toolkit::ObjectId>& ids,
                                                  const std::string& keyword, const SearchUser& user) {
  // Indexed by ResultList; tables that receive no hit still become empty lists in the answer.
  std::array<HitTable, kResultLists> tables;
  List listID;
  if (user.SeesInitiatives()) {
    auto q = conn->NewQuery()
                 ->From(initiativeTable)
                 ->Where(ResultInitiativeFilters(ids, keyword, user))
                 ->Command("pipe", Value(List{GroupStage()}));
    auto [groups, err] = FetchAll<InitiativeGroup>(q);
    if (err) return {M::Nil(), err};
    for (int list = kProjectName; list <= kMilestoneOwner; ++list) tables[list].reserve(groups.size());
    listID.reserve(groups.size());
    for (const InitiativeGroup& g : groups) {
      // Both the hits and "ListID" use this id, so an answer's hits can be matched to its list of
      // initiatives.
      std::string id = appshared::HitId(g.IdObject);
      // Added before any scoring, so a group fetched only because its id was listed appears here
      // even if none of its texts holds the keyword.
      listID.push_back(Value(id));
      const std::string& name = g.ProjectName;
      // The project name has no parent; the other initiative lists carry it as theirs, so that a
      // hit on a sponsor, for example, can be shown with its project.
      Score(tables[kProjectName], id, name, keyword, "");
      Score(tables[kInvestmentId], id, g.InvestmentId, keyword, name);
      Score(tables[kProjectManager], id, g.ProjectManager, keyword, name);
      Score(tables[kAccountExecutive], id, g.AccountableExecutive, keyword, name);
      Score(tables[kTechnologyLead], id, g.TechnologyLead, keyword, name);
      Score(tables[kSponsor], id, g.Sponsor, keyword, name);
      // The snippet flag is set for the long texts and the initiative id; the short fields are
      // stored whole.
      Score(tables[kProblemStatement], id, g.ProblemStatement, keyword, name, true);
      Score(tables[kProjectDescription], id, g.ProjectDescription, keyword, name, true);
      Score(tables[kInitiativeID], id, g.InitiativeID, keyword, name, true);
      for (const auto& a : g.Attachments) Score(tables[kFilenames], id, a.FileName, keyword, name);
      for (const auto& ms : g.Milestones) Score(tables[kMilestoneOwner], id, ms.Owner, keyword, name);
    }
  }
  // Unlike the suggestions, results also search the statement and description, so both must be
  // selected as well as filtered.
  auto q = conn->NewQuery()
               ->From(taskTable)
               ->Select("_id", "name", "owner", "statement", "description")
               ->Where(dalven::Or(dalven::Contains("name", keyword), dalven::Contains("owner", keyword),
                                  dalven::Contains("statement", keyword), dalven::Contains("description", keyword)));
  auto [tasks, err] = FetchAll<TaskRow>(q);
  // Drops the initiative hits collected so far: the caller gets either the complete answer or only
  // the error.
  if (err) return {M::Nil(), err};
  // Covers exactly the task tables, which relies on the four task entries being adjacent in
  // ResultList.
  for (int list = kTaskName; list <= kTaskDesc; ++list) tables[list].reserve(tasks.size());
  for (const TaskRow& task : tasks) {
    std::string id = appshared::HitId(task.Id);
    const std::string& name = task.Name;
    Score(tables[kTaskName], id, name, keyword, "");
    Score(tables[kTaskOwner], id, task.Owner, keyword, name);
    Score(tables[kTaskStatement], id, task.Statement, keyword, name, true);
    Score(tables[kTaskDesc], id, task.Description, keyword, name, true);
  }

  M data;
  data.Set("Keyword", Value(keyword));
  // Sets every list name, with or without hits, so the answer has the same keys for any keyword.
  // Each table is moved into the ranking and must not be read afterwards.
  for (int list = 0; list < kResultLists; ++list)
    data.Set(kListNames[list], HitsValue(rankAutoComplete(std::move(tables[list]))));
  data.Set("ListID", Value(std::move(listID)));
  return {data, toolkit::Error()};
}

toolkit::Value HitsValue(const ListKey& list) { return toolkit::Value(list.Items); }

}  // namespace duvev::controllers
