// The global capability rollout's data route over HTTP on rud-ev's loopback server against the embedded
// store: the rows and class totals without and with the owned scope (at each of its three scopes), the
// programme ids, the year, programme, project and country filters, the status filter on the rows only,
// merged rows, the Non-ITO and unclassed milestones, the exact milestone type, the fixed milestone list,
// store failures at each of its requests, accounts without a rud-ev role and the session gate; the
// page's form (the pick lists in place of the initiative list, a page of the rows with their number) on a
// register with repeated, blank and missing names, in each scope, and its malformed keys refused unread.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace rudev_rollout_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kData = "/rud-ev/globalcapabilityrolout/getdata";

void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

struct Milestone {
  const char* id;
  const char* program;  // "A" gives ProgramId "PG-A", ProgramName "Alpha A", ProjectName "Proj A"
  const char* task;
  const char* country;
  const char* taskStatus;
  const char* programType;
  const char* slippage;
  toolkit::Time latest;
  const char* type = "Go-Live";
};

M MilestoneDoc(const Milestone& m, const char* docId) {
  const std::string p = m.program;
  return M{{"_id", Value(std::string(docId))},
           {"MilestoneType", Value(std::string(m.type))},
           {"ProgramId", Value("PG-" + p)},
           {"ProgramName", Value("Alpha " + p)},
           {"ProgramType", Value(std::string(m.programType))},
           {"ProjectId", Value("PJ-" + p)},
           {"ProjectName", Value("Proj " + p)},
           {"TaskName", Value(std::string(m.task))},
           {"Country", Value(std::string(m.country))},
           {"GoLiveDate", Value(toolkit::Time::Date(2018, 6, 1))},
           {"LatestGoLiveDate", Value(m.latest)},
           {"LatestTaskBaselineDate", Value(toolkit::Time::Date(2017, 1, 1))},
           {"SlippageStatus", Value(std::string(m.slippage))},
           {"TaskStatus", Value(std::string(m.taskStatus))}};
}

List Texts(const std::vector<std::string>& items) {
  List out;
  for (const auto& t : items) out.emplace_back(t);
  return out;
}

M InitiativeDoc(const std::string& id, const std::string& clarity, const std::vector<std::string>& managers,
                const std::vector<std::string>& accountable) {
  return M{{"_id", Value(id)},
           {"ClarityId", Value(clarity)},
           {"ProgramName", Value("Initiative " + id)},
           {"ProgramManagerBankID", Value(Texts(managers))},
           {"AccountableExecutiveBankID", Value(Texts(accountable))},
           {"Description", Value(std::string("not listed"))},
           {"MilestonesProject", Value(List{Value(M{{"ProjectName", Value("Project of " + id)}, {"ProjectId", Value("P-" + id)}})})}};
}

class Rollout : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    const auto conn = base_->Ctx->Connection;
    const Milestone ms[] = {
        {"live", "A", "Task 1", "Singapore", "C", "ITO", "", toolkit::Time::Date(2018, 5, 1)},
        {"aos", "A", "Task 3", "Singapore", "Started", "ITO", "Ahead of Schedule", toolkit::Time::Date(2018, 8, 1)},
        {"delay", "B", "Task 2", "India", "Started", "ITO", "Delay", toolkit::Time::Date(2019, 2, 1)},
        {"nonito-delay", "C", "Task 4", "Oman", "Started", "Non-ITO", "Delay", toolkit::Time::Date(2018, 12, 31, 23)},
        {"nonito-other", "C", "Task 5", "Oman", "Started", "Non-ITO", "On Track", toolkit::Time::Date(2018, 7, 1)},
        {"ns", "D", "Task 6", "Nepal", "Not Started", "ITO", "", toolkit::Time::Date(2017, 1, 1)},
        {"held", "D", "Task 7", "Nepal", "On Hold", "ITO", "", toolkit::Time::Date(2018, 3, 1)},
        {"lower", "E", "Task 8", "Japan", "C", "ITO", "", toolkit::Time::Date(2018, 3, 1), "Go-live"},
    };
    for (const Milestone& m : ms) InsertDoc(conn, "MasterTask", MilestoneDoc(m, m.id));
    // A second milestone equal in every grouped key.
    InsertDoc(conn, "MasterTask", MilestoneDoc(ms[0], "live-twin"));

    InsertDoc(conn, "Initiative", InitiativeDoc("i-a", "PG-A", {"olga"}, {}));
    InsertDoc(conn, "Initiative", InitiativeDoc("i-b", "PG-B", {"x"}, {"y", "olga"}));
    InsertDoc(conn, "Initiative", InitiativeDoc("i-empty", "", {"olga", "nick"}, {}));
    InsertDoc(conn, "Initiative", InitiativeDoc("i-c", "PG-C", {"z"}, {}));
    InsertDoc(conn, "Initiative", InitiativeDoc("i-a2", "PG-A", {"q"}, {}));

    AddRole("RB_OWNED", {"rud-ev"}, false);
    for (const char* login : {"olga", "nick", "nora"}) AddAccount(login, {"RB_OWNED"});
  }

  // The owned right at one scope ("global", "region" or "country"), or none: then the read right alone,
  // to the owners' role and to the fixture's user (the table answers no one without a grant on it).
  static void GrantOwned(const std::string& scope) {
    ClearRights();
    if (scope.empty()) {
      for (const char* role : {"RB_OWNED", "RB_USER"})
        AddRights(role, "RBGLOBALCAPABILITYROLOUT", "/rud-ev/globalcapabilityrolout/default", M{{"read", true}}, M(),
                  M());
      return;
    }
    const M owned{{"read", true}, {"owned", true}};
    AddRights("RB_OWNED", "RBGLOBALCAPABILITYROLOUT", "/rud-ev/globalcapabilityrolout/default",
              scope == "global" ? owned : M(), scope == "region" ? owned : M(), scope == "country" ? owned : M());
  }

  // The answer's data; `whole`: the whole form, whose register lists ("dataClarity", "initiativelist")
  // are lists too.
  static M Data(const Answer& a, bool whole = true) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return M();
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    EXPECT_EQ(r.Get("Total").Int(), 0) << a.body;
    const M d = r.Get("Data").AsM();
    for (const char* key : {"Info", "data", "dataClarity", "initiativelist"})
      if (whole || std::string(key) == "Info" || std::string(key) == "data") {
        EXPECT_TRUE(d.Get(key).IsList()) << key << " is a list, never null: " << a.body;
      }
    return d;
  }
  static M Fetch(Browser& b, const M& payload) { return Data(Post(b, kData, toolkit::Jsonify(Value(payload)))); }

  // The rows as "task/class" texts, in the answer's order.
  static std::vector<std::string> Rows(const M& d) {
    std::vector<std::string> out;
    for (const Value& v : d.Get("data").Items()) {
      const M row = v.AsM().Get("_id").AsM();
      std::string cls;
      for (const char* name : {"Live", "NS", "Delay", "AoS", "NoChange"})
        if (row.GetString(std::string("Status") + name) == name) cls += name;
      out.push_back(row.GetString("TaskName") + "/" + cls);
    }
    return out;
  }
  static std::map<std::string, int64_t> Totals(const M& d) {
    std::map<std::string, int64_t> out;
    const auto& info = d.Get("Info");
    if (info.Len() == 0) return out;
    EXPECT_EQ(info.Len(), 1u);
    const M t = info.Items()[0].AsM();
    EXPECT_TRUE(t.Get("_id").IsNil()) << toolkit::Jsonify(info);
    for (const char* key : {"total", "totalLive", "totalNS", "totalDelay", "totalAoS", "totalNoChange"})
      out[key] = t.GetInt(key);
    return out;
  }
  // The data of a page form's answer with and without "Rows": "kept" for the same body.
  static std::pair<std::string, std::string> KeptAndFresh(Browser& b, const std::string& keys) {
    const auto answer = [&](const std::string& extra) {
      const Answer a = Post(b, kData, "{" + keys + extra + "}");
      EXPECT_EQ(a.status, 200) << a.body;
      EXPECT_NE(a.body.find("\"IsError\":false"), std::string::npos) << a.body;
      return a.json.IsMap() ? toolkit::Jsonify(a.json.AsM().Get("Data")) : a.body;
    };
    return {answer(", \"Rows\": \"kept\""), answer("")};
  }
  // Each body is refused with a message, and nothing but the session is read.
  static void ExpectRefusedUnread(Browser& b, std::initializer_list<const char*> bodies) {
    failing_store::FailOperations watch([](const std::string& kind, const std::string& table) {
      if (table != "acl_sessions") ADD_FAILURE() << kind << " " << table << " read";
      return false;
    });
    for (const char* body : bodies) {
      Answer a = Post(b, kData, body);
      ASSERT_TRUE(a.json.IsMap()) << body << ": " << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << body << ": " << a.body;
      EXPECT_FALSE(a.json.AsM().GetString("Message").empty()) << body;
    }
  }
  // The body's answer when the nth read of the table fails: that failure, and no data.
  static void ExpectInjectedFailure(Browser& b, const char* body, const char* table, int nth) {
    SCOPED_TRACE(std::string(body) + " " + table + " " + std::to_string(nth));
    failing_store::FailOperations failing(failing_store::FailNth("READ", table, nth));
    Answer a = Post(b, kData, body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << a.body;
    EXPECT_EQ(a.json.AsM().Get("Data").Len(), 0u) << a.body;
  }
  static std::vector<std::string> Clarity(const M& d) {
    std::vector<std::string> out;
    for (const Value& v : d.Get("dataClarity").Items()) out.push_back(v.Str());
    return out;
  }
};

const std::vector<std::string> kAllRows = {"Task 1/Live", "Task 3/AoS", "Task 2/Delay", "Task 4/Delay", "Task 5/NoChange",
                                           "Task 6/NS",   "Task 7/"};
const std::map<std::string, int64_t> kAllTotals = {{"total", 8},    {"totalLive", 2}, {"totalNS", 1},
                                                   {"totalDelay", 2}, {"totalAoS", 1}, {"totalNoChange", 1}};

TEST_F(Rollout, WithoutTheOwnedRightEveryGoLiveIsListedAndCountedOnce) {
  GrantOwned("");
  Browser b = Login("ann");
  const M d = Fetch(b, M());
  // One row per distinct milestone (the twin merges into "Task 1"), sorted by programme, project, task;
  // the lower-case type is neither listed nor counted; the twin counts twice.
  EXPECT_EQ(Rows(d), kAllRows);
  EXPECT_EQ(Totals(d), kAllTotals);
  EXPECT_EQ(Clarity(d), (std::vector<std::string>{"PG-A", "PG-B", "PG-C", "PG-A"}));
  ASSERT_EQ(d.Get("initiativelist").Len(), 5u);
  for (const Value& v : d.Get("initiativelist").Items()) {
    std::set<std::string> keys;
    for (const auto& k : v.AsM().KeyList()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"_id", "ProgramName", "MilestonesProject"})) << toolkit::Jsonify(v);
  }
  // A row carries the nine stored keys and the five flags.
  const M row = d.Get("data").Items()[0].AsM().Get("_id").AsM();
  std::set<std::string> keys;
  for (const auto& k : row.KeyList()) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"ProgramId", "ProgramName", "ProjectId", "ProjectName", "TaskName", "GoLiveDate",
                                         "LatestGoLiveDate", "TaskStatus", "Country", "StatusLive", "StatusNS",
                                         "StatusDelay", "StatusAoS", "StatusNoChange"}));
  EXPECT_EQ(row.GetString("ProgramId"), "PG-A");
  EXPECT_EQ(row.GetString("Country"), "Singapore");
}

TEST_F(Rollout, TheOwnedScopeAtAnyLevelKeepsOnlyTheProgrammesTheUserManagesOrIsAccountableFor) {
  for (const char* scope : {"global", "region", "country"}) {
    SCOPED_TRACE(scope);
    GrantOwned(scope);
    Browser olga = Login("olga");
    const M mine = Fetch(olga, M());
    EXPECT_EQ(Clarity(mine), (std::vector<std::string>{"PG-A", "PG-B"}));
    EXPECT_EQ(Rows(mine), (std::vector<std::string>{"Task 1/Live", "Task 3/AoS", "Task 2/Delay"}));
    EXPECT_EQ(Totals(mine)["total"], 4);
    // Owning only an initiative without a programme id owns no milestone.
    Browser nick = Login("nick");
    const M none = Fetch(nick, M());
    EXPECT_EQ(none.Get("Info").Len(), 0u);
    EXPECT_EQ(none.Get("data").Len(), 0u);
    EXPECT_EQ(none.Get("dataClarity").Len(), 0u);
    EXPECT_EQ(none.Get("initiativelist").Len(), 5u);
    Browser nora = Login("nora");
    const M nothing = Fetch(nora, M());
    EXPECT_EQ(nothing.Get("data").Len(), 0u);
    EXPECT_EQ(nothing.Get("initiativelist").Len(), 5u);
  }
  // Without the owned right the same users see everything.
  GrantOwned("");
  Browser olga = Login("olga");
  EXPECT_EQ(Rows(Fetch(olga, M())), kAllRows);
}

TEST_F(Rollout, TheFiltersNarrowRowsAndTotalsAndTheStatusNarrowsOnlyTheRows) {
  GrantOwned("");
  Browser b = Login("ann");
  struct Case {
    const char* what;
    M payload;
    std::vector<std::string> rows;
    int64_t total;
  };
  const Case cases[] = {
      // The latest go-live's UTC year, whatever the planned go-live (every GoLiveDate lies in 2018).
      {"year 2018", M{{"Year", Value(List{Value(int64_t{2018})})}},
       {"Task 1/Live", "Task 3/AoS", "Task 4/Delay", "Task 5/NoChange", "Task 7/"}, 6},
      {"years 2017 and 2019", M{{"Year", Value(List{Value(int64_t{2017}), Value(int64_t{2019})})}},
       {"Task 2/Delay", "Task 6/NS"}, 2},
      {"programme", M{{"ProgramId", Value(Texts({"Alpha C"}))}}, {"Task 4/Delay", "Task 5/NoChange"}, 2},
      {"project", M{{"ProjectId", Value(Texts({"Proj B", "Proj D"}))}}, {"Task 2/Delay", "Task 6/NS", "Task 7/"}, 3},
      {"country", M{{"Country", Value(Texts({"Nepal"}))}, {"Region", Value(Texts({"ignored"}))}}, {"Task 6/NS", "Task 7/"}, 2},
      {"no match", M{{"Country", Value(Texts({"Atlantis"}))}}, {}, 0},
      // The Non-ITO delay is a delay like any other.
      {"Delay", M{{"Status", Value(std::string("Delay"))}}, {"Task 2/Delay", "Task 4/Delay"}, 8},
      {"Live", M{{"Status", Value(std::string("Live"))}}, {"Task 1/Live"}, 8},
      {"NoChange", M{{"Status", Value(std::string("NoChange"))}}, {"Task 5/NoChange"}, 8},
      {"NS", M{{"Status", Value(std::string("NS"))}}, {"Task 6/NS"}, 8},
      {"AoS", M{{"Status", Value(std::string("AoS"))}}, {"Task 3/AoS"}, 8},
      {"delay in lower case", M{{"Status", Value(std::string("delay"))}}, kAllRows, 8},
      {"another text", M{{"Status", Value(std::string("Slipping"))}}, kAllRows, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const M d = Fetch(b, c.payload);
    EXPECT_EQ(Rows(d), c.rows);
    if (c.total == 0) {
      EXPECT_EQ(d.Get("Info").Len(), 0u);
    } else {
      EXPECT_EQ(Totals(d)["total"], c.total);
    }
  }
  // The status leaves the totals as they are.
  EXPECT_EQ(Totals(Fetch(b, M{{"Status", Value(std::string("Delay"))}})), kAllTotals);
}

TEST_F(Rollout, TheFixedMilestoneListIsGoLive) {
  Browser b = Login("ann");
  for (int call = 0; call < 2; ++call) {
    Answer a = Post(b, "/rud-ev/globalcapabilityrolout/milestonesfusion", "");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(toolkit::Jsonify(a.json), "[\"Go-live\"]") << a.body;
  }
}

// The one read of the counted rows answers what the totals' pipeline and the rows' pipeline answered as
// two reads, to the byte: in every status (and a text of none), with the filters, in the owned scope (of
// some programmes and of none) and where nothing matches; the twin milestones make a row of two.
TEST_F(Rollout, TheCountedRowsGiveWhatTheTotalsAndTheRowsPipelinesGive) {
  using rudev::controllers::ParameterSearch;
  namespace globalrollout = rudev::controllers::globalrollout;
  const auto conn = base_->Ctx->Connection;
  const auto pipe = [&](const List& stages) {
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command("pipe", Value(stages)));
    EXPECT_FALSE(err) << err.Text();
    return rows;
  };
  struct Case {
    const char* what;
    ParameterSearch p;
    bool owned;
    std::vector<std::string> clarity;
  };
  std::vector<Case> cases = {{"everything", {}, false, {}}};
  for (const char* status : {"Live", "NS", "Delay", "AoS", "NoChange", "delay", "None"}) {
    ParameterSearch p;
    p.Status = status;
    cases.push_back({status, p, false, {}});
  }
  ParameterSearch filtered;
  filtered.ProgramId = {"Alpha A", "Alpha C", "Alpha D"};
  filtered.Year = {2018};
  cases.push_back({"programmes and a year", filtered, false, {}});
  filtered.Status = "NoChange";
  cases.push_back({"programmes, a year and a status", filtered, false, {}});
  ParameterSearch countries;
  countries.Country = {"Singapore", "Oman"};
  countries.ProjectId = {"Proj A", "Proj C"};
  cases.push_back({"countries and projects", countries, false, {}});
  cases.push_back({"the owned scope", {}, true, {"PG-A", "PG-C"}});
  ParameterSearch live;
  live.Status = "Live";
  cases.push_back({"the owned scope and a status", live, true, {"PG-A"}});
  cases.push_back({"an owner of no programme", {}, true, {}});
  ParameterSearch none;
  none.Country = {"Atlantis"};
  cases.push_back({"no row", none, false, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<M> totals = pipe(globalrollout::TotalsPipeline(c.p, c.owned, c.clarity));
    const std::vector<M> rows = pipe(globalrollout::RowsPipeline(c.p, c.owned, c.clarity));
    std::vector<M> counted = pipe(globalrollout::CountedRowsPipeline(c.p, c.owned, c.clarity));
    const List info = globalrollout::TotalsOfCountedRows(c.p, &counted);
    EXPECT_EQ(toolkit::Jsonify(Value(info)), toolkit::Jsonify(Value(totals)));
    EXPECT_EQ(toolkit::Jsonify(Value(counted)), toolkit::Jsonify(Value(rows)));
  }
  // Eight milestones in seven rows: the twins are one row of two.
  const std::vector<M> totals = pipe(globalrollout::TotalsPipeline({}, false, {}));
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_EQ(totals[0].Get("total").Int(), 8);
  EXPECT_EQ(pipe(globalrollout::RowsPipeline({}, false, {})).size(), 7u);
}

// Removes the master tasks a test added, whatever the test's end.
struct RemovedMasterTasks {
  const dalven::ConnectionPtr& conn;
  std::vector<std::string>& ids;
  ~RemovedMasterTasks() {
    for (const std::string& id : ids) {
      auto q = conn->NewQuery()->From("MasterTask")->Where(dalven::Eq("_id", Value(id)))->Delete();
      EXPECT_FALSE(q->Exec()) << id;
      q->Close();
    }
  }
};

// The counted rows read with a find and grouped in memory are the pipeline's rows to the byte: with
// milestones missing key fields, one of a row's fields under another slippage (a row of its own), a
// programme name stored as a date (after every text), equal names in other countries (in the order
// read), no task status; and with a programme name stored as a number, which only the pipeline orders.
TEST_F(Rollout, TheCountedRowsReadInMemoryAreThePipelinesRows) {
  using rudev::controllers::ParameterSearch;
  namespace globalrollout = rudev::controllers::globalrollout;
  const auto conn = base_->Ctx->Connection;
  std::vector<std::string> added;
  const RemovedMasterTasks removed{conn, added};
  const auto add = [&](const std::string& id, M doc) {
    doc.Set("_id", Value(id));
    InsertDoc(conn, "MasterTask", doc);
    added.push_back(id);
  };
  const toolkit::Time when = toolkit::Time::Date(2018, 9, 1);
  M missing = MilestoneDoc({"x", "F", "Task 9", "Peru", "Started", "ITO", "Delay", when}, "");
  missing.Unset("ProgramId");
  missing.Unset("Country");
  add("edge-missing", missing);
  add("edge-other-slippage", MilestoneDoc({"x", "A", "Task 3", "Singapore", "Started", "ITO", "On Track", toolkit::Time::Date(2018, 8, 1)}, ""));
  M dated = MilestoneDoc({"x", "G", "Task 1", "Chile", "C", "ITO", "", when}, "");
  dated.Set("ProgramName", Value(toolkit::Time::Date(2001, 1, 1)));
  add("edge-dated-name", dated);
  add("edge-same-names-1", MilestoneDoc({"x", "H", "Task 1", "Kenya", "Not Started", "ITO", "", when}, ""));
  add("edge-same-names-2", MilestoneDoc({"x", "H", "Task 1", "Ghana", "Not Started", "ITO", "", when}, ""));
  add("edge-same-names-3", MilestoneDoc({"x", "H", "Task 1", "Kenya", "Not Started", "ITO", "", toolkit::Time::Date(2018, 10, 1)}, ""));
  M unstated = MilestoneDoc({"x", "I", "Task 2", "Peru", "C", "ITO", "", when}, "");
  unstated.Unset("TaskStatus");
  unstated.Unset("SlippageStatus");
  add("edge-no-status", unstated);

  struct Case {
    const char* what;
    ParameterSearch p;
    bool owned;
    std::vector<std::string> clarity;
  };
  std::vector<Case> cases = {{"everything", {}, false, {}}};
  ParameterSearch delay;
  delay.Status = "Delay";
  cases.push_back({"a status", delay, false, {}});
  ParameterSearch names;
  names.ProgramId = {"Alpha A", "Alpha H", "Alpha F"};
  names.ProjectId = {"Proj A", "Proj H", "Proj F"};
  cases.push_back({"programmes and projects", names, false, {}});
  ParameterSearch countries;
  countries.Country = {"Kenya", "Singapore"};
  cases.push_back({"countries", countries, false, {}});
  cases.push_back({"the owned scope", {}, true, {"PG-A", "PG-H"}});
  cases.push_back({"an owner of no programme", {}, true, {}});
  ParameterSearch year;
  year.Year = {2018};
  cases.push_back({"a year", year, false, {}});
  ParameterSearch none;
  none.Country = {"Atlantis"};
  cases.push_back({"no row", none, false, {}});
  const auto check = [&](const char* stage) {
    SCOPED_TRACE(stage);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      auto [piped, perr] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command(
          "pipe", Value(globalrollout::CountedRowsPipeline(c.p, c.owned, c.clarity))));
      ASSERT_FALSE(perr) << perr.Text();
      auto [read, rerr] = globalrollout::ReadCountedRows(conn, c.p, c.owned, c.clarity);
      ASSERT_FALSE(rerr) << rerr.Text();
      ASSERT_EQ(toolkit::Jsonify(Value(read)), toolkit::Jsonify(Value(piped)));
      EXPECT_EQ(toolkit::Jsonify(Value(globalrollout::TotalsOfCountedRows(c.p, &read))),
                toolkit::Jsonify(Value(globalrollout::TotalsOfCountedRows(c.p, &piped))));
      EXPECT_EQ(toolkit::Jsonify(Value(read)), toolkit::Jsonify(Value(piped)));
    }
  };
  check("texts, dates and missing fields");
  {
    // The other slippage is a row of its own beside the row of "aos".
    auto [read, err] = globalrollout::ReadCountedRows(conn, {}, false, {});
    ASSERT_FALSE(err) << err.Text();
    int task3 = 0;
    for (const M& r : read) task3 += r.Get("_id").AsM().GetString("TaskName") == "Task 3";
    EXPECT_EQ(task3, 2);
  }
  M numbered = MilestoneDoc({"x", "J", "Task 1", "Peru", "C", "ITO", "", when}, "");
  numbered.Set("ProgramName", Value(int64_t{7}));
  add("edge-numbered-name", numbered);
  check("a number among the names");
}

// The counted rows read from the stored documents in place are still the pipeline's rows to the byte
// where the stored values are of the kinds read in place (texts ordered byte by byte past ASCII, dates
// before 1970 and the zero date) and where one document holds a value of another kind (a slippage status
// stored as a number, a country stored as null beside its twin without one), which has the documents read
// as maps.
TEST_F(Rollout, TheCountedRowsReadInPlaceAreThePipelinesRowsForEveryKindStored) {
  using rudev::controllers::ParameterSearch;
  namespace globalrollout = rudev::controllers::globalrollout;
  const auto conn = base_->Ctx->Connection;
  std::vector<std::string> added;
  const RemovedMasterTasks removed{conn, added};
  const toolkit::Time when = toolkit::Time::Date(2018, 9, 1);
  struct Edge {
    const char* id;
    Milestone m;
    const char* field;  // a field stored as `value` (none: the milestone as made)
    Value value;
    bool leftOut = false;  // the field left out instead
  };
  const std::vector<std::vector<Edge>> stages = {
      {{"edge-accented", {"x", "\xc3\x89", "Task 1", "Peru", "C", "ITO", "", when}, nullptr, Value()},
       {"edge-plain", {"x", "Z", "Task 1", "Peru", "C", "ITO", "", when}, nullptr, Value()},
       {"edge-1960", {"x", "K", "Task 1", "Peru", "Started", "ITO", "Delay", when}, "ProgramName",
        Value(toolkit::Time::Date(1960, 3, 1))},
       {"edge-2001", {"x", "L", "Task 1", "Peru", "Started", "ITO", "Delay", when}, "ProgramName",
        Value(toolkit::Time::Date(2001, 3, 1))},
       {"edge-zero-date", {"x", "M", "Task 1", "Peru", "Not Started", "ITO", "", when}, "LatestGoLiveDate",
        Value(toolkit::Time())}},
      {{"edge-numbered-slippage", {"x", "N", "Task 1", "Peru", "Started", "ITO", "", when}, "SlippageStatus",
        Value(int64_t{3})}},
      {{"edge-null-country", {"x", "O", "Task 1", "Peru", "Started", "ITO", "Delay", when}, "Country", Value(nullptr)},
       {"edge-no-country", {"x", "O", "Task 1", "Peru", "Started", "ITO", "Delay", when}, "Country", Value(), true}},
  };
  ParameterSearch delay;
  delay.Status = "Delay";
  for (size_t stage = 0; stage < stages.size(); ++stage) {
    SCOPED_TRACE("stage " + std::to_string(stage));
    for (const Edge& e : stages[stage]) {
      M doc = MilestoneDoc(e.m, e.id);
      if (e.leftOut) doc.Unset(e.field);
      else if (e.field) doc.Set(e.field, e.value);
      InsertDoc(conn, "MasterTask", doc);
      added.push_back(e.id);
    }
    for (const ParameterSearch& p : {ParameterSearch(), delay}) {
      auto [piped, perr] = appshared::FetchAll(
          conn->NewQuery()->From("MasterTask")->Command("pipe", Value(globalrollout::CountedRowsPipeline(p, false, {}))));
      ASSERT_FALSE(perr) << perr.Text();
      auto [read, rerr] = globalrollout::ReadCountedRows(conn, p, false, {});
      ASSERT_FALSE(rerr) << rerr.Text();
      ASSERT_EQ(toolkit::Jsonify(Value(read)), toolkit::Jsonify(Value(piped)));
      EXPECT_EQ(toolkit::Jsonify(Value(globalrollout::TotalsOfCountedRows(p, &read))),
                toolkit::Jsonify(Value(globalrollout::TotalsOfCountedRows(p, &piped))));
      EXPECT_EQ(toolkit::Jsonify(Value(read)), toolkit::Jsonify(Value(piped)));
    }
  }
  // The accented name after the plain one, as bytes order them.
  auto [read, err] = globalrollout::ReadCountedRows(conn, {}, false, {});
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> order;
  for (const M& r : read)
    if (const std::string name = r.Get("_id").AsM().GetString("ProgramName"); name == "Alpha Z" || name == "Alpha \xc3\x89")
      order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha Z", "Alpha \xc3\x89"}));
}

TEST_F(Rollout, AFailingRequestAnswersTheFailureAndDropsTheEarlierAnswers) {
  GrantOwned("");
  Browser b = Login("ann");
  struct Case {
    const char* table;
    int nth;
  };
  // The initiative pipeline, the rows with the totals (one read), the initiative list.
  for (const Case& c : {Case{"Initiative", 1}, Case{"MasterTask", 1}, Case{"Initiative", 2}}) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.nth));
    failing_store::FailOperations failing(failing_store::FailNth("READ", c.table, c.nth));
    Answer a = Post(b, kData, "{}");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M r = a.json.AsM();
    EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "injected failure") << a.body;
    EXPECT_EQ(r.Get("Data").Len(), 0u) << a.body;
  }
  EXPECT_EQ(Rows(Fetch(b, M())), kAllRows);
}

TEST_F(Rollout, ABadPayloadAnAccountWithoutARudevRoleAndNoSessionReadNothing) {
  GrantOwned("");
  failing_store::FailOperations watch([](const std::string& kind, const std::string& table) {
    if (table == "MasterTask" || table == "Initiative") ADD_FAILURE() << kind << " " << table << " read";
    return false;
  });
  Browser ann = Login("ann");
  for (const char* body : {"{\"Year\": \"2018\"}", "{\"Status\": ", "[1]"}) {
    Answer a = Post(ann, kData, body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << body << ": " << a.body;
  }
  for (const char* login : {"dov", "cid"}) {
    Browser other = Login(login);
    Answer a = Post(other, kData, "{}");
    EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << login << ": " << a.body;
  }
  Browser none;
  Answer a = Post(none, kData, "{}");
  EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << a.body;
}

// Initiatives added for one test and removed when it ends, so that the suite's register stays as seeded.
class ExtraInitiatives {
 public:
  explicit ExtraInitiatives(dalven::ConnectionPtr conn) : conn_(std::move(conn)) {}
  ~ExtraInitiatives() {
    for (const std::string& id : ids_) {
      auto q = conn_->NewQuery()->From("Initiative")->Where({dalven::Eq("_id", Value(id))})->Delete();
      EXPECT_FALSE(q->Exec()) << id;
      q->Close();
    }
  }
  void Add(const M& doc) {
    ids_.push_back(doc.GetString("_id"));
    InsertDoc(conn_, "Initiative", doc);
  }

 private:
  dalven::ConnectionPtr conn_;
  std::vector<std::string> ids_;
};

std::vector<std::string> TextsOf(const Value& list) {
  std::vector<std::string> out;
  for (const Value& v : list.Items()) out.push_back(v.Str());
  return out;
}

// What the pick lists offered when the page drew them from the whole initiative list: each non-empty
// programme and project name once, in byte order.
std::pair<std::vector<std::string>, std::vector<std::string>> NamesOfTheList(const M& full) {
  std::set<std::string> programmes, projects;
  for (const Value& v : full.Get("initiativelist").Items()) {
    const M i = v.AsM();
    if (!i.GetString("ProgramName").empty()) programmes.insert(i.GetString("ProgramName"));
    for (const Value& m : i.Get("MilestonesProject").Items())
      if (!m.AsM().GetString("ProjectName").empty()) projects.insert(m.AsM().GetString("ProjectName"));
  }
  return {{programmes.begin(), programmes.end()}, {projects.begin(), projects.end()}};
}

TEST_F(Rollout, ThePickListsHoldEachNameOnceOverTheWholeRegisterAndTheScopesCountriesAndYears) {
  ExtraInitiatives extra(base_->Ctx->Connection);
  const auto project = [](const std::string& name) { return Value(M{{"ProjectName", Value(name)}, {"ProjectId", Value("X-" + name)}}); };
  // A programme name twice, a project name twice and once as a programme's, blank and missing names, an
  // initiative without projects.
  extra.Add(M{{"_id", Value(std::string("x-dup"))},
              {"ClarityId", Value(std::string(""))},
              {"ProgramName", Value(std::string("Initiative i-a"))},
              {"MilestonesProject", Value(List{project("Project of i-a"), project("Initiative i-b"), project(""),
                                               Value(M{{"ProjectId", Value(std::string("X-none"))}})})}});
  extra.Add(M{{"_id", Value(std::string("x-blank"))}, {"ProgramName", Value(std::string(""))},
              {"MilestonesProject", Value(List{project("Project of a blank programme")})}});
  extra.Add(M{{"_id", Value(std::string("x-unnamed"))}, {"MilestonesProject", Value(List{})}});
  extra.Add(M{{"_id", Value(std::string("x-bare"))}, {"ProgramName", Value(std::string("Zeta without projects"))}});
  const std::vector<std::string> programmes = {"Initiative i-a", "Initiative i-a2", "Initiative i-b", "Initiative i-c",
                                               "Initiative i-empty", "Zeta without projects"};
  const std::vector<std::string> projects = {"Initiative i-b",  "Project of a blank programme", "Project of i-a",
                                             "Project of i-a2", "Project of i-b", "Project of i-c", "Project of i-empty"};
  struct Case {
    const char* what;
    const char* scope;  // the owned right's scope, or none
    const char* login;
    std::vector<std::string> countries;
    const char* years;  // as JSON
  };
  const Case cases[] = {
      {"every go-live", "", "ann", {"India", "Nepal", "Oman", "Singapore"}, "[2019,2018,2017]"},
      {"the owned programmes' go-lives", "global", "olga", {"India", "Singapore"}, "[2019,2018]"},
      {"an owner of no programme id", "country", "nick", {}, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrantOwned(c.scope);
    Browser b = Login(c.login);
    const M full = Fetch(b, M());
    const M compact = Data(Post(b, kData, "{\"Lists\": \"names\"}"), false);
    // The register's names as the whole list gave them, whatever the scope.
    EXPECT_EQ(NamesOfTheList(full), std::make_pair(programmes, projects));
    EXPECT_EQ(TextsOf(compact.Get("ProgramNames")), programmes);
    EXPECT_EQ(TextsOf(compact.Get("ProjectNames")), projects);
    EXPECT_EQ(TextsOf(compact.Get("Countries")), c.countries);
    EXPECT_EQ(toolkit::Jsonify(compact.Get("Years")), c.years);
    EXPECT_TRUE(compact.Get("initiativelist").IsAbsent());
    EXPECT_TRUE(compact.Get("dataClarity").IsAbsent());
    // The rest of the answer is the whole form's.
    for (const char* key : {"Info", "data"})
      EXPECT_EQ(toolkit::Jsonify(compact.Get(key)), toolkit::Jsonify(full.Get(key))) << key;
  }
  // The countries and years are those of the scope, not of the filters; "none" answers no list.
  GrantOwned("");
  Browser ann = Login("ann");
  const M nepal = Data(Post(ann, kData, "{\"Lists\": \"names\", \"Country\": [\"Nepal\"], \"Year\": [2018]}"), false);
  EXPECT_EQ(Rows(nepal), (std::vector<std::string>{"Task 7/"}));
  EXPECT_EQ(TextsOf(nepal.Get("Countries")), (std::vector<std::string>{"India", "Nepal", "Oman", "Singapore"}));
  EXPECT_EQ(nepal.Get("Years").Len(), 3u);
  const M none = Data(Post(ann, kData, "{\"Lists\": \"none\"}"), false);
  for (const char* key : {"initiativelist", "dataClarity", "ProgramNames", "ProjectNames", "Countries", "Years"})
    EXPECT_TRUE(none.Get(key).IsAbsent()) << key;
  EXPECT_EQ(Rows(none), kAllRows);
}

TEST_F(Rollout, APageOfTheRowsFollowsTheRowsOrderAndCountsTheRowsTheFiltersSelect) {
  struct Case {
    const char* what;
    const char* scope;
    const char* login;
    std::string filters;  // the body's other keys
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"every row", "", "ann", "", kAllRows},
      {"the status", "", "ann", ", \"Status\": \"NS\"", {"Task 6/NS"}},
      {"the search text", "", "ann", ", \"Filter\": \"NEPAL\"", {"Task 6/NS", "Task 7/"}},
      {"the owned scope", "region", "olga", "", {"Task 1/Live", "Task 3/AoS", "Task 2/Delay"}},
      {"no row", "", "ann", ", \"Country\": [\"Atlantis\"]", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrantOwned(c.scope);
    Browser b = Login(c.login);
    const M full = Fetch(b, M());
    // The totals of the filters (the search text, like the status, leaves them).
    const std::string info =
        toolkit::Jsonify(Data(Post(b, kData, "{\"Lists\": \"none\"" + c.filters + "}"), false).Get("Info"));
    std::vector<std::string> seen;
    for (int64_t page = 1; page <= 4; ++page) {
      const M d = Data(Post(b, kData, "{\"Page\": " + std::to_string(page) + ", \"PageSize\": 3" + c.filters + "}"));
      EXPECT_EQ(d.GetInt("Total"), int64_t(c.rows.size()));
      EXPECT_EQ(d.GetInt("Page"), page);
      EXPECT_EQ(d.GetInt("PageSize"), 3);
      EXPECT_LE(d.Get("data").Len(), 3u);
      EXPECT_EQ(toolkit::Jsonify(d.Get("Info")), info);
      for (const std::string& r : Rows(d)) seen.push_back(r);
      EXPECT_EQ(d.Get("initiativelist").Len(), 5u);
    }
    // The pages together are the rows in the whole answer's order, each once.
    EXPECT_EQ(seen, c.rows);
    if (c.filters.empty()) {
      EXPECT_EQ(seen, Rows(full));
    }
  }
}

TEST_F(Rollout, AMalformedFormKeyIsRefusedBeforeAnythingIsRead) {
  GrantOwned("");
  Browser ann = Login("ann");
  // The session check reads the session; nothing else may be read (no role, no grant, no rollout data).
  ExpectRefusedUnread(ann, {"{\"Lists\": 5}", "{\"Lists\": true}", "{\"Lists\": [\"names\"]}", "{\"Lists\": \"all\"}",
                            "{\"Lists\": \"Names\"}", "{\"Page\": -1}", "{\"Page\": \"2\"}", "{\"PageSize\": -3, \"Page\": 1}",
                            "{\"Page\": 1, \"Sort\": \"TaskName\"}", "{\"Page\": 1.5}"});
}

TEST_F(Rollout, ABodyThatIsNoObjectOfTheFormsTypesIsRefusedBeforeAnythingIsRead) {
  GrantOwned("");
  Browser ann = Login("ann");
  ExpectRefusedUnread(ann, {"", "[]", "[{\"Page\": 1}]", "\"Lists\"", "{\"$where\": \"1\"}",
                            "{\"Country\": [{\"$ne\": \"\"}]}", "{\"Status\": {\"$gt\": \"\"}}", "{\"Status\": 3}",
                            "{\"Country\": \"Nepal\"}", "{\"ProgramId\": {\"a\": 1}}", "{\"Page\": 1, \"Filter\": [\"x\"]}",
                            "{\"Page\": 1, \"Desc\": \"yes\"}", "{\"Rows\": 1, \"Page\": 1}"});
}

TEST_F(Rollout, WithoutAPageTheWholeRowsComeUpToTheirMostAndMoreAreRefused) {
  GrantOwned("");
  Browser ann = Login("ann");
  const auto conn = base_->Ctx->Connection;
  // Go-lives of one more programme, each its own row, removed when the test ends.
  struct Remove {
    dalven::ConnectionPtr conn;
    ~Remove() {
      auto q = conn->NewQuery()->From("MasterTask")->Where({dalven::Eq("ProgramName", Value(std::string("Alpha Z")))})->Delete();
      EXPECT_FALSE(q->Exec());
      q->Close();
    }
  } remove{conn};
  const auto add = [&](int64_t from, int64_t to) {
    List docs;
    for (int64_t i = from; i < to; ++i) {
      const std::string task = "Task Z" + std::to_string(i);
      const std::string id = "z-" + std::to_string(i);
      const Milestone m{"", "Z", task.c_str(), "Oman", "Not Started", "ITO", "", toolkit::Time::Date(2018, 1, 1)};
      docs.emplace_back(MilestoneDoc(m, id.c_str()));
    }
    auto q = conn->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(std::move(docs))}}));
    q->Close();
  };
  const int64_t others = int64_t(kAllRows.size());
  add(0, rudev::controllers::globalrollout::kRolloutWholeMost - others);
  // Exactly the most: every row, with the totals of every row.
  const M whole = Data(Post(ann, kData, "{\"Lists\": \"none\"}"), false);
  EXPECT_EQ(int64_t(whole.Get("data").Len()), rudev::controllers::globalrollout::kRolloutWholeMost);
  EXPECT_EQ(Totals(whole)["total"], rudev::controllers::globalrollout::kRolloutWholeMost + 1);  // the twin milestone
  // One more: refused, naming the way out; a page of the same filters still comes.
  add(rudev::controllers::globalrollout::kRolloutWholeMost - others, rudev::controllers::globalrollout::kRolloutWholeMost - others + 1);
  for (const char* body : {"{\"Lists\": \"none\"}", "{}", "{\"Status\": \"Live\", \"Lists\": \"none\"}"}) {
    Answer a = Post(ann, kData, body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), rudev::controllers::globalrollout::kRolloutWholeRefusal) << body;
  }
  const M page = Data(Post(ann, kData, "{\"Page\": 1, \"PageSize\": 3, \"Lists\": \"none\"}"), false);
  EXPECT_EQ(page.Get("data").Len(), 3u);
  EXPECT_EQ(page.GetInt("Total"), rudev::controllers::globalrollout::kRolloutWholeMost + 1);
  // Narrower filters come whole again.
  const M nepal = Data(Post(ann, kData, "{\"Country\": [\"Nepal\"], \"Lists\": \"none\"}"), false);
  EXPECT_EQ(nepal.Get("data").Len(), 2u);
}

TEST_F(Rollout, ThePageFormsReadsFailAsTheOthersDo) {
  GrantOwned("");
  Browser b = Login("ann");
  struct Case {
    const char* body;
    const char* table;
    int nth;
  };
  // The pick lists' names and the scope's countries (after the one read of the rows with their totals); a
  // page and its count.
  for (const Case& c : {Case{"{\"Lists\": \"names\"}", "Initiative", 2}, Case{"{\"Lists\": \"names\"}", "MasterTask", 2},
                        Case{"{\"Page\": 1}", "MasterTask", 2}, Case{"{\"Page\": 1}", "MasterTask", 3}})
    ExpectInjectedFailure(b, c.body, c.table, c.nth);
}

TEST_F(Rollout, ThePageRecordsTheVisitAndWithoutASessionRedirectsAlone) {
  GrantOwned("");
  Browser b = Login("ann");
  const auto visits = [] {
    appshared::PageViewQueue().Flush();
    size_t n = 0;
    for (const M& r : AclRows("acl_log"))
      n += r.GetString("module") == "Global Capability Rollout" && r.GetString("do") == "Open Global Capability Rollout Page" &&
           r.GetString("userid") == "ann";
    return n;
  };
  const size_t before = visits();
  Answer a = Get(b, "/rud-ev/globalcapabilityrolout/default");
  ASSERT_EQ(a.status, 200) << a.body.substr(0, 400);
  EXPECT_NE(a.body.find("<title>Global Capability Rollout – Retail Banking</title>"), std::string::npos) << a.body.substr(0, 600);
  EXPECT_NE(a.body.find("id=\"rollout\""), std::string::npos);
  EXPECT_EQ(visits(), before + 1);
  EXPECT_EQ(Get(b, "/rud-ev/static/shared/js/global-rollout.js").status, 200);
  Browser none;
  Answer away = Get(none, "/rud-ev/globalcapabilityrolout/default");
  EXPECT_EQ(away.status, 307);
  EXPECT_EQ(away.body, "");
  EXPECT_EQ(visits(), before + 1);
}


TEST_F(Rollout, AKeptPageAnswersWhatThePageFormAnswersInEveryScopeFilterAndStatus) {
  struct Case {
    const char* what;
    const char* scope;
    const char* login;
    std::string keys;  // the body's keys but the page
  };
  const Case cases[] = {
      {"every row with the pick lists", "", "ann", "\"Lists\": \"names\""},
      {"every row with the register's lists", "", "ann", "\"Lists\": \"\""},
      {"a status", "", "ann", "\"Lists\": \"none\", \"Status\": \"NS\""},
      {"an unknown status", "", "ann", "\"Lists\": \"none\", \"Status\": \"delay\""},
      {"a year", "", "ann", "\"Lists\": \"names\", \"Year\": [2018]"},
      {"a year and a status", "", "ann", "\"Lists\": \"none\", \"Year\": [2018], \"Status\": \"NoChange\""},
      {"programme, project and country", "", "ann",
       "\"Lists\": \"none\", \"ProgramId\": [\"Alpha A\", \"Alpha D\"], \"ProjectId\": [\"Proj D\"], \"Country\": [\"Nepal\"]"},
      {"no row", "", "ann", "\"Lists\": \"names\", \"Country\": [\"Atlantis\"]"},
      {"the owned scope", "region", "olga", "\"Lists\": \"names\""},
      {"the owned scope and a year", "global", "olga", "\"Lists\": \"none\", \"Year\": [2018]"},
      {"the owned scope with the register's lists", "country", "olga", ""},
      {"an owner of no programme id", "country", "nick", "\"Lists\": \"names\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GrantOwned(c.scope);
    Browser b = Login(c.login);
    const std::string comma = c.keys.empty() ? "" : ", ";
    // Each page twice: the second is read from the order the first kept. Past the last page no row.
    for (const char* page : {"\"Page\": 1, \"PageSize\": 2", "\"Page\": 2, \"PageSize\": 2", "\"Page\": 1, \"PageSize\": 2",
                             "\"Page\": 4, \"PageSize\": 2", "\"Page\": 9, \"PageSize\": 2", "\"Page\": 1"}) {
      SCOPED_TRACE(page);
      const auto [kept, fresh] = KeptAndFresh(b, c.keys + comma + page);
      EXPECT_EQ(kept, fresh);
    }
  }
}

TEST_F(Rollout, AKeptPageSeesEveryWriteToTheMilestonesAndToTheOwnersBeforeItsNextRead) {
  const auto conn = base_->Ctx->Connection;
  GrantOwned("");
  Browser ann = Login("ann");
  const std::string keys = "\"Lists\": \"names\", \"Page\": 1, \"PageSize\": 50";
  EXPECT_EQ(KeptAndFresh(ann, keys).first, KeptAndFresh(ann, keys).second);
  // A new go-live (its _id an object id) and a new country: the next kept page holds them.
  M added = MilestoneDoc({"", "A", "Task 0", "Atlantis", "Not Started", "ITO", "", toolkit::Time::Date(2020, 1, 1)}, "x");
  added.Set("_id", Value(toolkit::ObjectId::New()));
  InsertDoc(conn, "MasterTask", added);
  auto [kept, fresh] = KeptAndFresh(ann, keys);
  EXPECT_EQ(kept, fresh);
  EXPECT_NE(kept.find("\"Task 0\""), std::string::npos) << kept;
  EXPECT_NE(kept.find("\"Atlantis\""), std::string::npos) << kept;
  EXPECT_EQ(KeptAndFresh(ann, keys).first, fresh);
  auto del = conn->NewQuery()->From("MasterTask")->Where({dalven::Eq("_id", added.Get("_id"))})->Delete();
  ASSERT_FALSE(del->Exec());
  del->Close();
  std::tie(kept, fresh) = KeptAndFresh(ann, keys);
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(kept.find("\"Task 0\""), std::string::npos) << kept;

  // In the owned scope a change of the owners changes the programmes and so the rows.
  GrantOwned("global");
  Browser olga = Login("olga");
  const std::string before = KeptAndFresh(olga, keys).first;
  EXPECT_EQ(before.find("\"Task 4\""), std::string::npos) << before;
  ExtraInitiatives extra(conn);
  extra.Add(InitiativeDoc("x-c", "PG-C", {"olga"}, {}));
  std::tie(kept, fresh) = KeptAndFresh(olga, keys);
  EXPECT_EQ(kept, fresh);
  EXPECT_NE(kept.find("\"Task 4\""), std::string::npos) << kept;
  // The pick lists' names are the register's as it is now.
  EXPECT_EQ(before.find("\"Initiative x-c\""), std::string::npos) << before;
  EXPECT_NE(kept.find("\"Initiative x-c\""), std::string::npos) << kept;
  // Another owner's kept order is not olga's.
  Browser nick = Login("nick");
  std::tie(kept, fresh) = KeptAndFresh(nick, keys);
  EXPECT_EQ(kept, fresh);
  EXPECT_EQ(kept.find("\"Task"), std::string::npos) << kept;
}

TEST_F(Rollout, AMalformedRowsKeyIsRefusedBeforeAnythingIsRead) {
  GrantOwned("");
  Browser ann = Login("ann");
  ExpectRefusedUnread(ann, {"{\"Page\": 1, \"Rows\": 1}", "{\"Page\": 1, \"Rows\": true}", "{\"Page\": 1, \"Rows\": [\"kept\"]}",
                            "{\"Page\": 1, \"Rows\": \"Kept\"}", "{\"Page\": 1, \"Rows\": \"all\"}"});
}

TEST_F(Rollout, AKeptPagesReadsFailAsTheOthersDo) {
  // The order, the page's rows, the pick lists' names; in the owned scope the programme ids.
  GrantOwned("");
  Browser b = Login("ann");
  const char* kept = "{\"Page\": 1, \"Rows\": \"kept\", \"Lists\": \"names\"}";
  ExpectInjectedFailure(b, kept, "MasterTask", 1);
  ExpectInjectedFailure(b, kept, "MasterTask", 2);
  ExpectInjectedFailure(b, kept, "Initiative", 1);
  GrantOwned("global");
  Browser olga = Login("olga");
  ExpectInjectedFailure(olga, "{\"Page\": 1, \"Rows\": \"kept\", \"Lists\": \"none\", \"Country\": [\"India\"]}", "Initiative", 1);
}

}  // namespace
}  // namespace rudev_rollout_test
