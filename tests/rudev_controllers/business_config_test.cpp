// rud-ev's portfolio filter over HTTP on the embedded store: the distinct portfolios of the raw
// core-project rows beside the stored selection, the save's replacement of the selection (later objects
// of one id win, unknown members kept, operator member names refused), an injected save failure that
// keeps the earlier selection, the rights, and the page with its include files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Two accounts share the page's access entry: pia may read and update, pat may only read. SetUp
// empties both tables, so each test states all the rows it relies on.
class BusinessConfigTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The base set-up runs each time, but the roles and accounts are added once per process, since
    // the suite set-up can run again, for example under gtest's repeat option.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole("RB_PORTFOLIO", {"rud-ev"}, false);
    AddRights("RB_PORTFOLIO", "RBCONF", "/businessconfig/default", M{{"read", true}, {"update", true}}, M(), M());
    AddAccount("pia", {"RB_PORTFOLIO"});
    AddRole("RB_PORTFOLIOREAD", {"rud-ev"}, false);
    AddRights("RB_PORTFOLIOREAD", "RBCONF", "/businessconfig/default", M{{"read", true}}, M(), M());
    AddAccount("pat", {"RB_PORTFOLIOREAD"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"RAW_CORE_PROJECT", "PortfolioFilter"}) {
      // A delete with no filter empties the table.
      auto q = base_->Ctx->Connection->NewQuery()->From(t)->Delete();
      ASSERT_FALSE(q->Exec(M()));
      q->Close();
    }
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
    q->Close();
  }
  // An answer that is not a JSON object fails the test here and comes back as an empty M, so the
  // caller's own checks still run instead of crashing.
  static M Save(Browser& b, const std::string& body) {
    Answer a = Post(b, "/rud-ev/businessconfig/saveportfolio", body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Ids are compared as JSON text, so a string id keeps its quotes ("\"Cards\"") and differs from
  // a number with the same digits. They are sorted because the order of the stored rows is not
  // under test.
  static std::vector<std::string> StoredIds() {
    std::vector<std::string> ids;
    for (const M& r : AppRows("PortfolioFilter")) ids.push_back(toolkit::JsonString(r.Get("_id")));
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(BusinessConfigTest, ThePortfoliosOfTheImportBesideTheSelection) {
  Browser b = Login("pat");
  Answer a = Post(b, "/rud-ev/businessconfig/getavailableportfolio", "{}");
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  // With both tables empty the lists must be [] and not null.
  EXPECT_EQ(toolkit::JsonString(a.json.AsM().Get("Data")), R"({"Detail":[],"Master":[]})");
  // "Cards" is inserted twice, yet Master below has it once.
  for (const char* p : {"Cards", "Loans", "Cards"}) Insert("RAW_CORE_PROJECT", M{{"PROJECT_ID", p}, {"PORTFOLIO_NAME", p}});
  Insert("PortfolioFilter", M{{"_id", "Cards"}, {"PORTFOLIO_NAME", "Cards"}, {"note", Value(M{{"by", "pia"}})}});
  a = Post(b, "/rud-ev/businessconfig/getavailableportfolio", "{}");
  M data = a.json.AsM().Get("Data").AsM();
  std::vector<std::string> master;
  for (const Value& v : data.Get("Master").Items()) master.push_back(toolkit::JsonString(v));
  // Sorted so that the check does not depend on the order in which the store returns the distinct
  // values.
  std::sort(master.begin(), master.end());
  EXPECT_EQ(master, (std::vector<std::string>{R"({"_id":{"PORTFOLIO_NAME":"Cards"}})",
                                              R"({"_id":{"PORTFOLIO_NAME":"Loans"}})"}));
  // The stored selection comes back whole, including the nested "note" that the filter itself has
  // no use for.
  EXPECT_EQ(toolkit::JsonString(data.Get("Detail")), R"([{"PORTFOLIO_NAME":"Cards","_id":"Cards","note":{"by":"pia"}}])");
}

TEST_F(BusinessConfigTest, ASaveReplacesTheSelection) {
  Browser b = Login("pia");
  Insert("PortfolioFilter", M{{"_id", "Old"}});
  // "Cards" occurs twice: v 1 first, then v 2 with an extra member. The later object replaces the
  // earlier one entirely, so two rows remain and Cards holds v 2 and extra.
  M r = Save(b, R"({"Data": [{"_id": "Cards", "PORTFOLIO_NAME": "Cards", "v": 1}, {"_id": "Loans", "PORTFOLIO_NAME": "Loans"}, {"_id": "Cards", "PORTFOLIO_NAME": "Cards", "v": 2, "extra": [1]}]})");
  ASSERT_EQ(r.GetString("Status"), "OK") << r.GetString("Message");
  EXPECT_TRUE(r.Get("Data").Bool());
  // "Old" is gone, although the body never names it. This check also guarantees that the loop
  // below meets a Cards row.
  EXPECT_EQ(StoredIds(), (std::vector<std::string>{"\"Cards\"", "\"Loans\""}));
  for (const M& row : AppRows("PortfolioFilter")) {
    if (row.GetString("_id") == "Cards") {
      EXPECT_EQ(toolkit::JsonString(Value(row)), R"({"PORTFOLIO_NAME":"Cards","_id":"Cards","extra":[1],"v":2})");
    }
  }
  // An object keyed by "Id", and one without any identifier, are kept under their ids.
  r = Save(b, R"({"Data": [{"Id": "K1", "PORTFOLIO_NAME": "K1"}, {"PORTFOLIO_NAME": "anonymous"}]})");
  ASSERT_EQ(r.GetString("Status"), "OK") << r.GetString("Message");
  // Only the count is checked, because the id given to the anonymous object cannot be predicted.
  EXPECT_EQ(AppRows("PortfolioFilter").size(), 2u);
  // An empty list, or no Data at all, clears the selection.
  for (const char* body : {R"({"Data": []})", "{}"}) {
    // A row is put back before each body, so that each has something to clear.
    Insert("PortfolioFilter", M{{"_id", "Again"}});
    r = Save(b, body);
    EXPECT_EQ(r.GetString("Status"), "OK") << body;
    EXPECT_TRUE(StoredIds().empty()) << body;
  }
}

TEST_F(BusinessConfigTest, RefusedBodiesAndAFailedWriteKeepTheSelection) {
  Browser b = Login("pia");
  ASSERT_EQ(Save(b, R"({"Data": [{"_id": "Cards", "PORTFOLIO_NAME": "Cards"}, {"_id": "Loans", "PORTFOLIO_NAME": "Loans"}]})").GetString("Status"), "OK");
  // The reference for all the refusals below: none of them may add or remove a row.
  const auto before = StoredIds();
  // Builds 1001 objects that each have a proper name, so only their number can be the reason for
  // the refusal. The first gets no leading comma.
  std::string many = R"({"Data": [)";
  for (int i = 0; i < 1001; ++i) many += std::string(i ? "," : "") + R"({"PORTFOLIO_NAME": "P)" + std::to_string(i) + R"("})";
  many += "]}";
  // Brackets nested 200000 deep, which the server has to answer with NOK rather than run out of
  // stack.
  const std::string deep = R"({"Data": [{"PORTFOLIO_NAME": "D", "a": )" + std::string(200000, '[') + std::string(200000, ']') + "}]}";
  // In the first two bodies the object "New" comes ahead of or is itself the faulty one. As "New"
  // must not be stored, the whole list has to be checked before the first write.
  for (const std::string body : {std::string(R"({"Data": [{"_id": "New", "PORTFOLIO_NAME": "New"}, {"x": 1}]})"),
                                 std::string(R"({"Data": [{"_id": "New", "PORTFOLIO_NAME": 7}]})"), many, deep}) {
    M r = Save(b, body);
    // Only the first 80 characters are shown on failure, as the last two bodies are very long.
    EXPECT_EQ(r.GetString("Status"), "NOK") << body.substr(0, 80);
    EXPECT_NE(r.GetString("Message"), "") << body.substr(0, 80);
    EXPECT_EQ(StoredIds(), before) << body.substr(0, 80);
  }
  for (const char* body : {R"({"Data": [{"_id": "New"}, {"$set": {"x": 1}}]})",
                           R"({"Data": [{"_id": "New", "a": {"$where": "1"}}]})", R"({"Data": [{"_id": "N\u0000ul"}, {"a\u0000b": 1}]})",
                           R"({"Data": "Cards"})", R"({"Data": [1]})", ""}) {
    M r = Save(b, body);
    EXPECT_EQ(r.GetString("Status"), "NOK") << body;
    EXPECT_EQ(StoredIds(), before) << body;
  }
  {
    // The second save fails: Deposits is written, Mortgages is not. Old rows may therefore be
    // removed only after all the new ones are saved; deleting first would lose Cards and Loans
    // here.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "PortfolioFilter", 2));
    M r = Save(b, R"({"Data": [{"_id": "Deposits", "PORTFOLIO_NAME": "Deposits"}, {"_id": "Mortgages", "PORTFOLIO_NAME": "Mortgages"}]})");
    EXPECT_EQ(r.GetString("Status"), "NOK");
    EXPECT_NE(r.GetString("Message").find("injected failure"), std::string::npos) << r.GetString("Message");
  }
  // The earlier selection stays, beside what was written before the failure.
  EXPECT_EQ(StoredIds(), (std::vector<std::string>{"\"Cards\"", "\"Deposits\"", "\"Loans\""}));
  // Read alone: the save is refused and nothing changes.
  Browser pat = Login("pat");
  // The same body clears the selection for an account with update, so the unchanged count of three
  // shows that the right is checked before anything is removed.
  M r = Save(pat, R"({"Data": []})");
  EXPECT_EQ(r.GetString("Status"), "NOK");
  EXPECT_EQ(r.GetString("Message"), "Access denied");
  EXPECT_EQ(StoredIds().size(), 3u);
  Browser cid = Login("cid");
  EXPECT_EQ(toolkit::JsonString(Post(cid, "/rud-ev/businessconfig/getavailableportfolio", "{}").json.AsM().Get("Message")),
            "\"Access denied\"");
}

TEST_F(BusinessConfigTest, ThePageCarriesTheFilterAndTheImportDialog) {
  Browser b = Login("pia");
  Answer a = Get(b, "/rud-ev/businessconfig/default");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("<title>Portfolio Filter – Retail Banking</title>"), std::string::npos) << a.body.substr(0, 600);
  EXPECT_NE(a.body.find("id=\"portfolio-filter\""), std::string::npos);
  EXPECT_NE(a.body.find("id=\"clarity-upload-dialog\""), std::string::npos);
  Browser none;
  // Without a session the page answers with a redirect, not with an error envelope.
  EXPECT_EQ(Get(none, "/rud-ev/businessconfig/default").status, 307);
}

}  // namespace
}  // namespace rudev_controllers_test
