// The master grid's filter tree and sort keys, as the store's conditions they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "dalven/dbc/mongo/filter_builder.h"
#include "dalven/filter.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using duvev::controllers::GridConditions;
using duvev::controllers::InitiativeMasterController;

// Checks how a grid request's Filter and Sort become store conditions, with no server and no
// stored data. Request parses JSON text, GridRequestConditions turns it into a GridConditions, and
// Condition renders that filter through the mongo builder so that a case can be compared as text.
// The sort, wrong-kind and refusal tests read the GridConditions members directly, and two more
// tests call the column mapping and the owner condition on their own. The tests share no state, so
// their order does not matter.
toolkit::M Request(const std::string& json) {
  toolkit::M m;
  EXPECT_FALSE(toolkit::Unjson(json, &m)) << json;
  return m;
}

// The condition the store is sent for the request's filter, as JSON.
std::string Condition(const GridConditions& c) {
  // A null Filter means the request adds no condition. It is told apart from an empty combination,
  // which renders as {"$and":[]}.
  if (!c.Filter) return "none";
  auto fb = dalven::dbc::mongo::NewFilterBuilder();
  fb->AddFilter(dalven::Filters{c.Filter});
  auto [v, err] = fb->Build();
  // A build error comes back as text, so the caller's comparison fails and shows the reason.
  if (err) return "error: " + err.Text();
  return toolkit::Jsonify(v);
}

// The condition is compared as exact text, so its key order and spacing must be those Jsonify
// gives, for example $options before $regex.
struct TreeCase {
  const char* what;
  const char* request;
  const char* condition;
};

// Doubled backslashes in the raw strings are JSON escapes: the text a.[* gives the pattern
// ^a\.\[\*.*$. The two marker values replace the column they were sent on, so a filter on
// ProjectName ends up on created_by. A leaf that yields nothing is dropped from its group without
// failing the request, which is how a lone gt leaves {"$and":[]}.
TEST(MasterFilterTree, GridRequestsAndTheConditionsTheyGive) {
  const TreeCase cases[] = {
      {"a display column with its blank names the stored field",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "SegmentString ", "Operator": "eq", "Value": "S1", "Type": "string"}]}})",
       R"({"$and":[{"Segment":"S1"}]})"},
      {"the same name without the blank is a field name as it stands",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "SegmentString", "Operator": "eq", "Value": "S1", "Type": "string"}]}})",
       R"({"$and":[{"SegmentString":"S1"}]})"},
      {"a people column filters the stored full name, any case",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "ProjectManagerID", "Operator": "contains", "Value": "ann", "Type": "string"}]}})",
       R"({"$or":[{"ProjectManager":{"$options":"i","$regex":".*ann.*"}}]})"},
      {"a midnight at +08:00 is 16:00 UTC of the day before",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "StartDate", "Operator": "gte", "Value": "2027-03-10T00:00:00+08:00", "Type": "date"}]}})",
       R"({"$and":[{"StartDate":{"$gte":"2027-03-09T16:00:00Z"}}]})"},
      {"an unreadable date compares the zero instant",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "StartDate", "Operator": "lte", "Value": "10/03/2027", "Type": "date"}]}})",
       R"({"$and":[{"StartDate":{"$lte":"0001-01-01T00:00:00Z"}}]})"},
      {"NOTGENERATEEXCEL on any column selects on the marker",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "ProjectName", "Operator": "eq", "Value": "NOTGENERATEEXCEL", "Type": "string"}]}})",
       R"({"$and":[{"created_by":{"$ne":"GENERATEEXCEL"}}]})"},
      {"GENERATEEXCEL on any column selects on the marker",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "Region", "Operator": "eq", "Value": "GENERATEEXCEL"}]}})",
       R"({"$and":[{"created_by":"GENERATEEXCEL"}]})"},
      {"startswith and endswith quote their texts",
       R"({"Filter": {"Logic": "or", "Filters": [{"Field": "ProjectName", "Operator": "startswith", "Value": "a.[*"},
                                                 {"Field": "ProjectName", "Operator": "endswith", "Value": "*]"}]}})",
       R"({"$or":[{"ProjectName":{"$options":"i","$regex":"^a\\.\\[\\*.*$"}},{"ProjectName":{"$options":"i","$regex":"^.*\\*\\]$"}}]})"},
      {"a boolean gte yields nothing while its sibling applies",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "IsGlobal", "Operator": "gte", "Value": true, "Type": "boolean"},
                                                  {"Field": "IsGlobal", "Operator": "neq", "Value": true, "Type": "boolean"}]}})",
       R"({"$and":[{"IsGlobal":{"$ne":true}}]})"},
      {"a number compares as a double",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "PlannedCost", "Operator": "lte", "Value": 5, "Type": "number"}]}})",
       R"({"$and":[{"PlannedCost":{"$lte":5}}]})"},
      {"an and group inside an or root",
       R"({"Filter": {"Logic": "or", "Filters": [
            {"Logic": "and", "Filters": [{"Field": "ProjectName", "Operator": "eq", "Value": "A"}, {"Field": "Type", "Operator": "neq", "Value": "B"}]},
            {"Field": "ProjectName", "Operator": "eq", "Value": "C"}]}})",
       R"({"$or":[{"$and":[{"ProjectName":"A"},{"Type":{"$ne":"B"}}]},{"ProjectName":"C"}]})"},
      {"a group's Logic in capitals joins with or",
       R"({"Filter": {"Logic": "AND", "Filters": [{"Field": "ProjectName", "Operator": "eq", "Value": "A"}]}})",
       R"({"$or":[{"ProjectName":"A"}]})"},
      {"an operator outside the table yields nothing",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "ProjectName", "Operator": "gt", "Value": "A"}]}})",
       R"({"$and":[]})"},
      {"an empty root list still reaches the store",
       R"({"Filter": {"Logic": "and", "Filters": []}})", R"({"$and":[]})"},
      {"a root without Filters adds nothing", R"({"Filter": {"Field": "ProjectName", "Operator": "eq", "Value": "A"}})",
       "none"},
      {"keys match in any letter case",
       R"({"filter": {"logic": "and", "filters": [{"field": "ProjectName", "operator": "eq", "value": "A"}]}})",
       R"({"$and":[{"ProjectName":"A"}]})"},
  };
  for (const auto& c : cases) {
    GridConditions got = InitiativeMasterController::GridRequestConditions(Request(c.request));
    // Dropped leaves and unreadable dates are accepted input, so none of these requests may count
    // as failed.
    EXPECT_FALSE(got.Failed()) << c.what << ": " << got.Refused;
    EXPECT_EQ(Condition(got), c.condition) << c.what;
  }
}

// A descending key gets a leading minus and an ascending one stays bare, with Dir read in any
// letter case. Columns go through the same mapping as in filters, blank included: "SegmentString "
// with desc would give -Segment. The vector comparison also fixes the order, since the first key
// sorts first.
TEST(MasterFilterTree, SortKeys) {
  GridConditions got = InitiativeMasterController::GridRequestConditions(Request(
      R"({"Sort": [{"Field": "LifeCycleIdStrings", "Dir": "desc"}, {"Field": "ProjectName", "Dir": "asc"},
                   {"Field": "SegmentString ", "Dir": "ASC"}]})"));
  ASSERT_FALSE(got.Failed());
  EXPECT_EQ(got.Sort, (std::vector<std::string>{"-LifeCycleId", "ProjectName", "-Segment"}));
}

TEST(MasterFilterTree, ValuesOfTheWrongKind) {
  // Without a Type the value has to be text, so 7 and null are both the wrong kind. A declared
  // type is not met by a look-alike either: the text "7" is no number and the text "true" is no
  // boolean.
  for (const char* leaf : {R"({"Field": "ProjectName", "Operator": "eq", "Value": 7})",
                           R"({"Field": "ProjectName", "Operator": "eq", "Value": null})",
                           R"({"Field": "PlannedCost", "Operator": "eq", "Value": "7", "Type": "number"})",
                           R"({"Field": "IsGlobal", "Operator": "eq", "Value": "true", "Type": "boolean"})",
                           R"({"Field": "StartDate", "Operator": "eq", "Value": 20270310, "Type": "date"})"}) {
    // The leaf sits in an or group inside the and root, so the flag has to travel up from a nested
    // group.
    GridConditions got = InitiativeMasterController::GridRequestConditions(
        Request(std::string(R"({"Filter": {"Logic": "and", "Filters": [{"Logic": "or", "Filters": [)") + leaf + "]}]}}"));
    EXPECT_TRUE(got.WrongKind) << leaf;
    // One bad value discards the whole filter; no partial condition is left that would select more
    // records than were asked for.
    EXPECT_FALSE(got.Filter) << leaf;
  }
}

TEST(MasterFilterTree, FieldNamesThatCouldChangeTheQueryAreRefused) {
  // A name is refused when it is empty, holds a NUL byte, or has a dot-separated segment that
  // starts with a dollar. The length 12 is needed because a plain C string would end at the NUL
  // and give "Project", an acceptable name.
  for (const std::string& field : {std::string("$where"), std::string("Milestones.$id"), std::string(""),
                                  std::string("Project\0Name", 12), std::string("a.$ne")}) {
    // The request is built from values, not JSON text, so the NUL reaches the check unchanged.
    toolkit::M leaf{{"Field", field}, {"Operator", "eq"}, {"Value", "x"}};
    toolkit::M root{{"Logic", "and"}, {"Filters", toolkit::Value(toolkit::List{toolkit::Value(leaf)})}};
    GridConditions byFilter =
        InitiativeMasterController::GridRequestConditions(toolkit::M{{"Filter", toolkit::Value(root)}});
    EXPECT_FALSE(byFilter.Refused.empty()) << field;
    toolkit::M sort{{"Field", field}, {"Dir", "asc"}};
    // Sort keys name fields too, so the same names have to be refused on this path.
    GridConditions bySort = InitiativeMasterController::GridRequestConditions(
        toolkit::M{{"Sort", toolkit::Value(toolkit::List{toolkit::Value(sort)})}});
    EXPECT_FALSE(bySort.Refused.empty()) << field;
  }
  // A dollar inside a segment is a plain character.
  GridConditions plain = InitiativeMasterController::GridRequestConditions(
      Request(R"({"Filter": {"Logic": "and", "Filters": [{"Field": "Cost$", "Operator": "eq", "Value": "x"}]}})"));
  EXPECT_TRUE(plain.Refused.empty());
}

TEST(MasterFilterTree, ColumnMapping) {
  // Some columns map to another letter case, others lose a display suffix, and a name without a
  // mapping passes through.
  EXPECT_EQ(InitiativeMasterController::adjustFieldDestination("Updated_Date"), "updated_date");
  EXPECT_EQ(InitiativeMasterController::adjustFieldDestination("AdoptionScoreDenominationStrings"), "AdoptionScoreDenomination");
  EXPECT_EQ(InitiativeMasterController::adjustFieldDestination("IsInitiativeTrackedString "), "IsInitiativeTracked");
  // Column names are matched with their letter case, unlike the request's own keys, so this
  // lower-case spelling is not mapped to LifeCycleId.
  EXPECT_EQ(InitiativeMasterController::adjustFieldDestination("lifecycleidstrings"), "lifecycleidstrings");
  EXPECT_EQ(InitiativeMasterController::adjustFieldDestination("ProjectName"), "ProjectName");
}

TEST(LoginOwnerCondition, MembershipLetterCaseAside) {
  // The login holds a dot so that the rows can show it is taken literally: "axb" must not match.
  // "a.bc" shows that a list entry has to match as a whole, and "A.B" that letter case is ignored.
  dalven::FilterPtr f = duvev::controllers::LoginOwnerCondition("a.b");
  struct Row { toolkit::M record; bool owns; };
  const Row rows[] = {
      {toolkit::M{{"ProjectManagerID", toolkit::Value(toolkit::List{toolkit::Value("x"), toolkit::Value("A.B")})}}, true},
      {toolkit::M{{"TechnologyLeadID", toolkit::Value(toolkit::List{toolkit::Value("a.bc")})}}, false},
      {toolkit::M{{"AccountableExecutiveID", toolkit::Value(toolkit::List{toolkit::Value("axb")})}}, false},
      {toolkit::M{{"AccountableExecutiveID", toolkit::Value(toolkit::List{toolkit::Value("a.b")})}}, true},
  };
  // MatchM evaluates the filter on the record in memory, so no store is needed.
  for (const auto& r : rows) EXPECT_EQ(dalven::MatchM(r.record, dalven::Filters{f}), r.owns) << toolkit::Jsonify(toolkit::Value(r.record));
}

}  // namespace
