/*
 * Seeds the accounts and rights that the search tests rely on, and gives them helpers to store
 * documents and call the search routes. Accounts and rights rows are added once and stay, while
 * initiatives and tasks are wiped before each test. A test stores its documents, signs in to get a
 * browser with the wanted session values, and posts a search with it. Data then checks the
 * answer's envelope and unwraps it, and ListIDs and Keywords reduce the payload to plain texts for
 * comparison.
 */
#include "search_fixture.h"

#include <stdexcept>

#include "dalven/query.h"
#include "toolkit/json.h"

namespace duvev_search_test {

using toolkit::M;
using toolkit::Value;

namespace {

// The tests vary read and owned; the other rights stay false so that they cannot explain a result.
M Flags(bool read, bool owned) {
  return M{{"create", false}, {"read", read},       {"update", false}, {"delete", false},
           {"owned", owned},  {"curtain", false},   {"upload", false}};
}

void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  // Throwing ends the test at the failed insert, instead of letting it compare results against
  // incomplete data.
  if (err) throw std::runtime_error(err.Text());
}

void Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  // Without a Where the delete covers the whole collection.
  auto q = conn->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

}  // namespace

void SearchTest::SetUpTestSuite() {
  ServerTest::SetUpTestSuite();
  // The test framework calls this for each suite built on the class. The flag keeps later suites
  // from inserting the same accounts and fixed row ids again.
  static bool seeded = false;
  if (seeded) return;
  seeded = true;
  const std::string role = "SS_APP_" + kApp + "_";
  struct Account {
    const char* login;
    const char* role;
    bool hasRow;
    M global, region, country;
  } accounts[] = {
      {"s_reader", "SREADER", true, Flags(true, false), Flags(false, false), Flags(false, false)},
      {"s_region", "SREGION", true, Flags(false, false), Flags(true, false), Flags(false, false)},
      {"s_owner", "SOWNER", true, Flags(false, true), Flags(false, false), Flags(false, false)},
      {"s_none", "SNONE", false, M(), M(), M()},
  };
  for (const auto& a : accounts) {
    std::string group = role + a.role;
    AddAccount(a.login, {group});
    // s_none keeps its account and group but gets no rights row, which is a different case from a
    // row with all flags false.
    if (!a.hasRow) continue;
    // Segment and product assignment grant read and owned to everyone with a row. If either
    // counted, s_owner would read everything, so the expected results also show that these two
    // scopes give no access.
    InsertAcl("acl_accessibility",
              M{{"_id", "srow-" + group}, {"roleid", group}, {"accessid", role + "INITIATIVE"}, {"title", "Initiative"},
                {"url", ""}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                {"global", Value(a.global)}, {"region", Value(a.region)}, {"country", Value(a.country)},
                {"segment", Value(Flags(true, true))}, {"productassignment", Value(Flags(true, true))}});
  }
}

void SearchTest::SetUp() {
  Clear(app_, InitiativeTable());
  Clear(app_, TaskTable());
}

std::string SearchTest::Key() {
  std::string link = base_->EncodeURL(kApp, "initiative");
  // Takes what follows the first equals sign. Without one, find gives npos, npos + 1 is 0, and the
  // whole link comes back.
  return link.substr(link.find('=') + 1);
}

std::string SearchTest::InitiativeTable() { return "tb_" + kApp + "_Initiative"; }
std::string SearchTest::TaskTable() { return "tb_" + kApp + "_Task"; }

std::string SearchTest::AddInitiative(const M& fields) {
  // The returned hex is this generated id, so callers should not pass an "_id" of their own: it
  // would replace the stored one and the two would differ.
  toolkit::ObjectId id = toolkit::ObjectId::New();
  M doc{{"_id", Value(id)},
        {"InitiativeID", id.Hex()},
        {"InitiativeType", "KeyEnablers"},
        {"IsGlobal", false},
        {"Region", Value(toolkit::List{})},
        {"Country", Value(toolkit::List{})},
        {"Attachments", Value(toolkit::List{})},
        {"Milestones", Value(toolkit::List{})}};
  for (const auto& e : fields.Entries()) {
    if (e.value.IsAbsent()) doc.Unset(e.key);
    else doc.Set(e.key, e.value);
  }
  Insert(app_, InitiativeTable(), doc);
  return id.Hex();
}

std::string SearchTest::AddTask(const M& fields) {
  toolkit::ObjectId id = toolkit::ObjectId::New();
  M doc{{"_id", Value(id)}};
  for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
  Insert(app_, TaskTable(), doc);
  return id.Hex();
}

ServerTest::Browser SearchTest::SignIn(const std::string& login, const std::string& fullName,
                                       const std::string& region, const std::string& country) {
  Browser b = Login(login);
  SetSession(b, "fullname", fullName);
  SetSession(b, "region", region);
  SetSession(b, "country", country);
  return b;
}

Answer SearchTest::Search(Browser& b, const std::string& route, M body, const std::string& prefix) {
  // A Key that is present but empty counts as set and is sent as it is, so a test can post a bad
  // key.
  if (!body.Has("Key")) body.Set("Key", Key());
  return Post(b, "/duv-ev/" + prefix + "/" + route, toolkit::Jsonify(Value(body)));
}

Value SearchTest::Data(const Answer& a) {
  // EXPECT is used since ASSERT cannot return from a function that gives a value; after a failure
  // the code still goes on.
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_TRUE(a.json.IsMap()) << a.body;
  M m = a.json.AsM();
  EXPECT_FALSE(m.Get("IsError").Bool()) << a.body;
  EXPECT_EQ(m.GetString("Message"), "") << a.body;
  EXPECT_EQ(m.GetInt("Total"), 0);
  const Value* d = m.Find("Data");
  return d ? *d : Value();
}

std::vector<std::string> SearchTest::Keywords(const Value& hits) {
  std::vector<std::string> out;
  for (const auto& h : hits.Items()) out.push_back(h.AsM().GetString("Keyword"));
  return out;
}

std::set<std::string> SearchTest::ListIDs(const Answer& a) {
  std::set<std::string> out;
  Value data = Data(a);
  // An answer without a map gives an empty set. Callers that expect no initiatives therefore rely
  // on the checks in Data to notice a failed request.
  if (!data.IsMap()) return out;
  for (const auto& id : data.AsM().Get("ListID").Items()) out.insert(id.Str());
  return out;
}

Value SearchTest::Ids(const std::vector<std::string>& ids) {
  toolkit::List l;
  for (const auto& id : ids) l.push_back(Value(id));
  return Value(l);
}

}  // namespace duvev_search_test
