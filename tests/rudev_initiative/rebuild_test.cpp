// The start-up owner-name rebuild (BaseController::Reconstruct) against the embedded store, each test
// on an application and an access-control database of its own: the three kinds of stored bank ids, the
// owner-name keys, values of other kinds left as stored, keys outside the six untouched, and a failed
// update that ends the rebuild with the initiatives before it updated.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_initiative/own_databases.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using rudev_initiative_test::InsertInto;
using toolkit::M;
using toolkit::Value;

class OwnerRebuildTest : public rudev_initiative_test::OwnDatabasesTest {
 protected:
  void SetUp() override {
    OwnDatabasesTest::SetUp();
    InsertInto(acl, "acl_groups", M{{"_id", "RB_PM"}, {"id", "RB_PM"}});
    InsertInto(acl, "acl_users", M{{"_id", "x1"}, {"loginid", "u123"}, {"fullname", "Jane Tan"}, {"firstname", "Jane"},
                               {"lastname", "Tan"}, {"groups", Value(toolkit::List{Value("RB_PM")})}});
    InsertInto(acl, "acl_users", M{{"_id", "x2"}, {"loginid", "u777"}, {"fullname", "Raj Kumar"}, {"firstname", "Raj"},
                               {"lastname", "Kumar"}, {"groups", Value(toolkit::List{Value("RB_PM")})}});
  }
  // Stores an initiative with the programme manager's two values (a key is left out for an absent
  // value); the other two roles hold lists.
  toolkit::ObjectId Initiative(const Value& pmIDs, const Value& pmName, const M& more = M()) {
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    M doc{{"_id", Value(id)},
          {"ProgramName", "P " + id.Hex()},
          {"AccountableExecutive", "Stored Exec"},
          {"AccountableExecutiveBankID", Value(toolkit::List{Value("e1")})},
          {"TechnologyLead", "Stored Lead"},
          {"TechnologyLeadBankID", Value(toolkit::List())}};
    if (!pmIDs.IsAbsent()) doc.Set("ProgramManagerBankID", pmIDs);
    if (!pmName.IsAbsent()) doc.Set("ProgramManager", pmName);
    for (const auto& e : more.Entries()) doc.Set(e.key, e.value);
    InsertInto(app, "Initiative", doc);
    return id;
  }
  M Stored(const toolkit::ObjectId& id) {
    auto q = app->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", Value(id)));
    auto [rows, err] = appshared::FetchAll(q);
    EXPECT_FALSE(err) << err.Text();
    return rows.empty() ? M() : rows.front();
  }
  static std::string Json(const Value& v) { return toolkit::JsonString(v); }
};

struct RoleCase {
  const char* name;
  Value ids;            // stored "ProgramManagerBankID" (absent: no key)
  Value displayName;    // stored "ProgramManager" (absent: no key)
  std::string wantIDs;  // JSON of the rebuilt list
  Value wantName;       // the rebuilt name
};

TEST_F(OwnerRebuildTest, EachKindOfStoredBankIDs) {
  const std::vector<RoleCase> cases = {
      {"a known text id", Value("u123"), Value("Old Name"), R"(["u123"])", Value("Jane Tan")},
      {"an unknown text id", Value("u999"), Value("Old Name"), R"(["u999"])", Value("")},
      {"no ids, last and first name with outer blanks", Value(), Value(" Tan, Jane "), "[]", Value("Jane Tan")},
      {"no ids, two blanks in the full name", Value(), Value("Jane  Tan"), "[]", Value("Jane Tan")},
      {"an empty text id and a known name", Value(""), Value("Raj Kumar"), "[]", Value("Raj Kumar")},
      {"no ids and an unknown name", Value(), Value("Nobody Here"), "[]", Value("")},
      {"no ids and a blank name", Value(), Value("   "), "[]", Value("")},
      {"no ids and no name", Value(), Value(), "[]", Value("")},
      {"a stored list keeps its different name", Value(toolkit::List{Value("u123"), Value("zz")}), Value("Someone Else"),
       R"(["u123","zz"])", Value("Someone Else")},
      {"an already rebuilt form", Value(toolkit::List{Value("u123")}), Value("Jane Tan"), R"(["u123"])",
       Value("Jane Tan")},
  };
  std::vector<toolkit::ObjectId> ids;
  for (const auto& c : cases) ids.push_back(Initiative(c.ids, c.displayName));
  ASSERT_FALSE(base.Reconstruct());
  for (size_t i = 0; i < cases.size(); ++i) {
    const M row = Stored(ids[i]);
    EXPECT_EQ(Json(row.Get("ProgramManagerBankID")), cases[i].wantIDs) << cases[i].name;
    EXPECT_EQ(Json(row.Get("ProgramManager")), Json(cases[i].wantName)) << cases[i].name;
    // The other two roles held lists: as stored.
    EXPECT_EQ(Json(row.Get("AccountableExecutiveBankID")), R"(["e1"])") << cases[i].name;
    EXPECT_EQ(row.GetString("AccountableExecutive"), "Stored Exec") << cases[i].name;
    EXPECT_EQ(Json(row.Get("TechnologyLeadBankID")), "[]") << cases[i].name;
    EXPECT_EQ(row.GetString("TechnologyLead"), "Stored Lead") << cases[i].name;
  }
}

TEST_F(OwnerRebuildTest, ValuesOfOtherKindsStayAsStoredAndOtherKeysAreUntouched) {
  const auto number = Initiative(Value(int64_t(123)), Value("Jane Tan"), M{{"Country", Value(toolkit::List{Value("SG")})}});
  const auto object = Initiative(Value(M{{"id", "u123"}}), Value("x"));
  const auto mixed = Initiative(Value(toolkit::List{Value("u123"), Value(int64_t(5))}), Value("y"));
  const auto text = Initiative(Value("u123"), Value(), M{{"ProgressCompletion", 42.5}, {"updated_by", "ann"}});
  ASSERT_FALSE(base.Reconstruct());
  EXPECT_EQ(Json(Stored(number).Get("ProgramManagerBankID")), "123");
  EXPECT_EQ(Stored(number).GetString("ProgramManager"), "Jane Tan");
  EXPECT_EQ(Json(Stored(number).Get("Country")), R"(["SG"])");
  EXPECT_EQ(Json(Stored(object).Get("ProgramManagerBankID")), R"({"id":"u123"})");
  EXPECT_EQ(Stored(object).GetString("ProgramManager"), "x");
  EXPECT_EQ(Json(Stored(mixed).Get("ProgramManagerBankID")), R"(["u123",5])");
  EXPECT_EQ(Stored(mixed).GetString("ProgramManager"), "y");
  const M t = Stored(text);
  EXPECT_EQ(Json(t.Get("ProgramManagerBankID")), R"(["u123"])");
  EXPECT_EQ(t.GetString("ProgramManager"), "Jane Tan");
  EXPECT_DOUBLE_EQ(t.Get("ProgressCompletion").Float(), 42.5);
  EXPECT_EQ(t.GetString("updated_by"), "ann");
  EXPECT_EQ(t.GetString("ProgramName"), "P " + text.Hex());
}

TEST_F(OwnerRebuildTest, AFailedDirectoryReadLeavesEveryLookedUpNameEmpty) {
  const auto text = Initiative(Value("u123"), Value("Old"));
  const auto named = Initiative(Value(), Value("Jane Tan"));
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_users"));
  ASSERT_FALSE(base.Reconstruct());
  EXPECT_EQ(Json(Stored(text).Get("ProgramManagerBankID")), R"(["u123"])");
  EXPECT_EQ(Stored(text).GetString("ProgramManager"), "");
  EXPECT_EQ(Stored(named).GetString("ProgramManager"), "");
}

TEST_F(OwnerRebuildTest, AFailedUpdateEndsTheRebuildWithItsError) {
  std::vector<toolkit::ObjectId> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(Initiative(Value("u123"), Value("Old")));
  {
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", "Initiative", 2));
    toolkit::Error err = base.Reconstruct();
    EXPECT_EQ(err.Text(), "injected failure");
  }
  int rebuilt = 0, asStored = 0;
  for (const auto& id : ids) {
    const M row = Stored(id);
    if (row.GetString("ProgramManager") == "Jane Tan") ++rebuilt;
    if (row.Get("ProgramManagerBankID").IsString() && row.GetString("ProgramManager") == "Old") ++asStored;
  }
  EXPECT_EQ(rebuilt, 1);   // the one before the failure stays rebuilt
  EXPECT_EQ(asStored, 2);  // the failed one and the one after it are as they were
  // A failed read of the initiatives is the rebuild's error too.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
  EXPECT_EQ(base.Reconstruct().Text(), "injected failure");
}

}  // namespace
