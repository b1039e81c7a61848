// rud-ev's Non-ITO import after the upload, over HTTP on the controller fixture: the reviewed rows
// assembled into initiatives and go-live tasks (nothing stored), and their processing into the
// register, which writes the posted records first and then removes only the posted names' unposted
// Non-ITO records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kAssign = "/rud-ev/metricupload/assignkeymetricsnonito";
constexpr const char* kProcess = "/rud-ev/metricupload/processuploadednonito";
constexpr const char* kWorkbook = "/srv/nonito/abcdefghij0123456789.xlsx";

// A reviewed row as the page posts it: texts, numbers and RFC 3339 dates.
M Row(const std::string& programme, const M& over = M()) {
  M r{{"ProgramName", programme},
      {"ScorecardCategory", ""},
      {"RBDriver", ""},
      {"RBPillar", ""},
      {"InitiativeType", "Bank Wide"},
      {"BusinessImpact", "High"},
      {"ProgramStartDate", "2026-01-05T00:00:00Z"},
      {"ProgramEndDate", "2026-12-18T00:00:00Z"},
      {"ProgramManager", "Ann Lee"},
      {"ProgramManagerBankId", "ann"},
      {"AccountableExecutive", "Bo Chan"},
      {"AccountableExecutiveBankId", ""},
      {"ProblemStatement", "Slow"},
      {"ProgramDescription", "Faster"},
      {"ProgramClassification", "Run"},
      {"ProgressCompletion", 0.5},
      {"PlannedCost", 1250.0},
      {"ProjectName", "Wave 1"},
      {"MilestoneName", "Launch"},
      {"MilestoneCountries", "SG"},
      {"BaselineStartDate", "2026-02-01T00:00:00Z"},
      {"BaselineEndDate", "2026-03-02T00:00:00Z"},
      {"MilestoneStartDate", "2026-02-10T00:00:00Z"},
      {"MilestoneEndDate", "2026-03-20T00:00:00Z"},
      {"MilestoneStatus", "In Progress"},
      {"MilestoneType", "Go-Live"}};
  for (const auto& e : over.Entries()) r.Set(e.key, e.value);
  return r;
}

std::string Body(const std::vector<M>& rows) {
  toolkit::List list;
  for (const auto& r : rows) list.push_back(Value(r));
  return toolkit::Jsonify(Value(M{{"Data", Value(list)}}));
}

// A number of an answer (the test client keeps a number's JSON text).
double Num(const Value& v) { return v.IsNumber() ? v.Float() : std::stod(toolkit::Jsonify(v)); }

// A map of its own (copies of an M share their entries).
M Copy(const M& m) { return toolkit::ParseJson(toolkit::Jsonify(Value(m))).first.AsM(); }

std::vector<M> Maps(const Value& v) {
  std::vector<M> out;
  if (v.IsList())
    for (const Value& i : v.Items()) out.push_back(i.AsM());
  return out;
}

const M* ByName(const std::vector<M>& list, const std::string& name) {
  for (const auto& m : list)
    if (m.GetString("ProgramName") == name) return &m;
  return nullptr;
}

std::vector<M> WhereName(const std::vector<M>& rows, const std::string& name) {
  std::vector<M> out;
  for (const auto& r : rows)
    if (r.GetString("ProgramName") == name) out.push_back(r);
  return out;
}

class NonITOImport : public AppRows {
 protected:
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    AddRights("RB_USER", "RBINITIATIVE_NONITO", "/rud-ev/initiative/default", M{{"read", true}, {"upload", true}}, M(),
              M());
    for (const char* t : {"SummaryBusinessDriver", "MasterLifeCycle", "Region", "Initiative", "MasterTask",
                          "InitiativeTracker"})
      Clear(t);
    Insert("Region", M{{"_id", toolkit::ObjectId::New()}, {"CountryCode", "SG"}, {"Country", "Singapore"}});
    Insert("Region", M{{"_id", toolkit::ObjectId::New()}, {"CountryCode", "MY"}, {"Country", "Malaysia"}});
  }

  // The assembly's answer: {"IsError", "Message", "Data"}.
  static M Assign(Browser& b, const std::vector<M>& rows) {
    Answer a = Post(b, kAssign, Body(rows));
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  static M Built(Browser& b, const std::vector<M>& rows) {
    M a = Assign(b, rows);
    EXPECT_FALSE(a.Get("IsError").Bool()) << toolkit::Jsonify(Value(a));
    return a.Get("Data").AsM();
  }
  static Browser Uploader() {
    Browser b = Login("ann");
    SetSession(b, "uploadednonitofilename", kWorkbook);
    return b;
  }
  static Answer Process(Browser& b, const M& built) {
    return Post(b, kProcess, toolkit::Jsonify(Value(M{{"Initiatives", built.Get("Initiatives")},
                                                      {"Tasks", built.Get("Tasks")}})));
  }
  static void StoreInitiative(const std::string& name, const std::string& type, const std::string& mark,
                              const toolkit::List& keyMetrics = {}) {
    Insert("Initiative", M{{"_id", toolkit::ObjectId::New()},
                           {"InitiativeID", mark},
                           {"ProgramName", name},
                           {"InitiativeType", type},
                           {"KeyMetrics", Value(keyMetrics)}});
  }
  static void StoreTask(const std::string& id, const std::string& name, const std::string& type) {
    Insert("MasterTask", M{{"_id", id}, {"ProgramName", name}, {"ProgramType", type}, {"TaskName", "old"}});
  }
  static std::vector<std::string> Ids(const std::vector<M>& rows) {
    std::vector<std::string> ids;
    for (const auto& r : rows) {
      const Value v = r.Get("_id");
      ids.push_back(v.IsString() ? v.Str() : v.AsObjectId().Hex());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
};

TEST_F(NonITOImport, TheRowTextsGiveTypeStatusAndGoLiveTasks) {
  struct Case {
    const char* initiativeType;
    const char* status;
    const char* milestoneType;
    const char* type;
    const char* code;
    size_t tasks;
  };
  const std::vector<Case> cases = {
      {"RB Led Initiative", "In Progress", "Go-Live", "CBLED", "Started", 1},
      {"rbledinitiative", "inprogress", "GO-LIVE", "CBLED", "Started", 1},
      {" RB  LED\tinitiative ", "COMPLETED", "go-live", "CBLED", "C", 1},
      {"Bank Wide", "Completed", "Go Live", "BANKWIDE", "C", 0},
      {"BANKWIDE", "0", "Go - Live", "BANKWIDE", "Not Started", 0},
      {"RB Led", "Started", "go-live ", "", "Not Started", 0},
      {"", "", "Design", "", "Not Started", 0},
  };
  std::vector<M> rows;
  for (size_t i = 0; i < cases.size(); ++i)
    rows.push_back(Row("P" + std::to_string(i), M{{"InitiativeType", cases[i].initiativeType},
                                                  {"MilestoneStatus", cases[i].status},
                                                  {"MilestoneType", cases[i].milestoneType}}));
  Browser b = Login("ann");
  const M data = Built(b, rows);
  const auto initiatives = Maps(data.Get("Initiatives"));
  const auto tasks = Maps(data.Get("Tasks"));
  ASSERT_EQ(initiatives.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "P" + std::to_string(i);
    const M* m = ByName(initiatives, name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(m->GetString("Type"), cases[i].type) << cases[i].initiativeType;
    EXPECT_EQ(m->GetString("InitiativeType"), "Non-ITO");
    const auto milestones = Maps(m->Get("Milestones"));
    ASSERT_EQ(milestones.size(), 1u);
    EXPECT_EQ(milestones[0].GetString("Status"), cases[i].code) << cases[i].status;
    EXPECT_EQ(WhereName(tasks, name).size(), cases[i].tasks) << "\"" << cases[i].milestoneType << "\"";
  }
  // Nothing is stored.
  EXPECT_TRUE(ServerTest::AppRows("Initiative").empty());
  EXPECT_TRUE(ServerTest::AppRows("MasterTask").empty());
}

TEST_F(NonITOImport, CountriesAreLookedUpByExactCodeAndAnEmptyCellGivesOneEmptyEntry) {
  Browser b = Login("ann");
  const M data = Built(b, {Row("Two", M{{"MilestoneCountries", "SG, MY"}}), Row("Lower", M{{"MilestoneCountries", "sg"}}),
                           Row("None", M{{"MilestoneCountries", ""}}), Row("Odd", M{{"MilestoneCountries", "SG,XX"}})});
  const auto initiatives = Maps(data.Get("Initiatives"));
  const auto tasks = Maps(data.Get("Tasks"));
  auto countries = [&](const std::string& name) {
    std::vector<std::string> out;
    const M* m = ByName(initiatives, name);
    if (!m) return out;
    for (const auto& c : Maps(m->Get("Milestones"))[0].Get("Country").Items()) out.push_back(c.Str());
    return out;
  };
  EXPECT_EQ(countries("Two"), (std::vector<std::string>{"Singapore", "Malaysia"}));
  EXPECT_EQ(countries("Lower"), (std::vector<std::string>{"sg"}));
  EXPECT_EQ(countries("None"), (std::vector<std::string>{""}));
  EXPECT_EQ(countries("Odd"), (std::vector<std::string>{"Singapore", "XX"}));
  const auto none = WhereName(tasks, "None");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].GetString("Country"), "");
  EXPECT_EQ(WhereName(tasks, "Two").size(), 2u);
}

TEST_F(NonITOImport, RowsOfOneProgrammeMergeAndTasksCarryTheMilestoneDates) {
  Browser b = Login("ann");
  const M data = Built(b, {Row("Alpha", M{{"MilestoneCountries", "SG,MY"}, {"ProgramManager", "First"}}),
                           Row("Alpha", M{{"MilestoneType", "Design"},
                                          {"MilestoneName", "Build"},
                                          {"ProgramManager", "Last"},
                                          {"PlannedCost", 99.5}})});
  const auto initiatives = Maps(data.Get("Initiatives"));
  ASSERT_EQ(initiatives.size(), 1u);
  const M& m = initiatives[0];
  EXPECT_EQ(m.GetString("ProgramManager"), "Last");
  EXPECT_DOUBLE_EQ(Num(m.Get("PlannedCost")), 99.5);
  EXPECT_DOUBLE_EQ(Num(m.Get("ProgressCompletion")), 0.5);
  EXPECT_EQ(m.GetString("StartDate"), "2026-01-05T00:00:00Z");
  EXPECT_EQ(m.GetString("FinishDate"), "2026-12-18T00:00:00Z");
  EXPECT_EQ(m.Get("ProgramManagerBankID").Items().size(), 1u);
  EXPECT_EQ(m.Get("AccountableExecutiveBankID").Items()[0].Str(), "");
  EXPECT_EQ(m.GetString("InitiativeID").size(), 24u);
  const auto milestones = Maps(m.Get("Milestones"));
  ASSERT_EQ(milestones.size(), 2u);
  EXPECT_EQ(milestones[0].GetString("Name"), "Launch");
  EXPECT_EQ(milestones[1].GetString("Name"), "Build");
  EXPECT_EQ(milestones[0].GetString("BaselineStartDate"), "2026-02-01T00:00:00Z");
  EXPECT_EQ(milestones[0].GetString("EndDate"), "2026-03-20T00:00:00Z");

  const auto tasks = Maps(data.Get("Tasks"));
  ASSERT_EQ(tasks.size(), 2u);
  // The go-live ends on 20 March against a baseline end of 2 March: it has slipped ("Delay"), which its
  // task says from the start.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"ProgramType", "Non-ITO"},   {"ProgramName", "Alpha"},     {"ProjectName", "Wave 1"},
      {"TaskName", "Launch"},       {"MilestoneType", "Go-Live"}, {"SlippageStatus", "Delay"},
      {"TaskStatus", "Started"},    {"InitiativeID", ""},         {"ProgramId", ""},
      {"TaskActualDate", "2026-03-20T00:00:00Z"},      {"TaskBaselineDate", "2026-02-01T00:00:00Z"},
      {"GoLiveDate", "2026-03-02T00:00:00Z"},          {"LatestGoLiveDate", "2026-03-20T00:00:00Z"},
      {"LatestTaskActualDate", "2026-03-20T00:00:00Z"}, {"LatestTaskBaselineDate", "2026-02-10T00:00:00Z"}};
  for (const auto& t : tasks) {
    EXPECT_EQ(t.GetString("_id").rfind("NonITO-", 0), 0u) << t.GetString("_id");
    EXPECT_EQ(t.GetString("_id").size(), 7u + 24u);
    for (const auto& [key, value] : want) EXPECT_EQ(t.GetString(key), value) << key;
  }
  EXPECT_EQ(tasks[0].GetString("Country"), "Singapore");
  EXPECT_EQ(tasks[1].GetString("Country"), "Malaysia");
}

TEST_F(NonITOImport, UnreadableDatesGiveTheZeroTime) {
  Browser b = Login("ann");
  const M data = Built(b, {Row("Alpha", M{{"ProgramStartDate", "31/03/2026"}, {"BaselineEndDate", ""}})});
  const M m = Maps(data.Get("Initiatives"))[0];
  EXPECT_EQ(m.GetString("StartDate"), "0001-01-01T00:00:00Z");
  EXPECT_EQ(Maps(m.Get("Milestones"))[0].GetString("BaselineEndDate"), "0001-01-01T00:00:00Z");
}

TEST_F(NonITOImport, NamesResolveAgainstTheMastersTheLastMatchWinning) {
  Insert("SummaryBusinessDriver", M{{"_id", toolkit::ObjectId::New()}, {"Id", "D1"}, {"Name", "Digital Banking"},
                                    {"parentid", "C1"}, {"parentname", "Growth"}});
  Insert("SummaryBusinessDriver", M{{"_id", toolkit::ObjectId::New()}, {"Id", "D2"}, {"Name", "Branches"},
                                    {"parentid", "C2"}, {"parentname", "Growth"}});
  Insert("MasterLifeCycle", M{{"_id", toolkit::ObjectId::New()}, {"Id", "L1"}, {"Name", "Engage"}});
  Insert("MasterLifeCycle", M{{"_id", toolkit::ObjectId::New()}, {"Id", "L2"}, {"Name", "engage"}});
  Browser b = Login("ann");
  const M data = Built(b, {Row("Alpha", M{{"ScorecardCategory", " GROWTH"}, {"RBDriver", "digitalbanking"},
                                          {"RBPillar", "En gage"}}),
                           Row("Beta", M{{"ScorecardCategory", "Cost"}, {"RBDriver", "Digital"}})});
  const auto initiatives = Maps(data.Get("Initiatives"));
  const M* alpha = ByName(initiatives, "Alpha");
  const M* beta = ByName(initiatives, "Beta");
  ASSERT_TRUE(alpha && beta);
  EXPECT_EQ(alpha->GetString("SCCategory"), "C2");
  EXPECT_EQ(alpha->GetString("BusinessDriverId"), "D1");
  EXPECT_EQ(alpha->GetString("LifeCycleId"), "L2");
  EXPECT_EQ(beta->GetString("SCCategory"), "");
  EXPECT_EQ(beta->GetString("BusinessDriverId"), "");
  EXPECT_EQ(beta->GetString("LifeCycleId"), "");
}

TEST_F(NonITOImport, KeyMetricsComeFromTheStoredNonITOInitiativeWithSome) {
  const toolkit::List first{Value(M{{"MetricId", "M1"}})}, last{Value(M{{"MetricId", "M2"}})};
  StoreInitiative("Alpha", "Non-ITO", "a1", first);
  StoreInitiative("Alpha", "Non-ITO", "a2", last);
  StoreInitiative("Alpha", "Non-ITO", "a3", {});
  StoreInitiative("Beta", "Non-ITO", "b1", {});
  StoreInitiative("Gamma", "ITO", "g1", first);
  Browser b = Login("ann");
  const auto initiatives = Maps(Built(b, {Row("Alpha"), Row("Beta"), Row("Gamma"), Row("Delta")}).Get("Initiatives"));
  auto metrics = [&](const std::string& name) {
    std::vector<std::string> out;
    const M* m = ByName(initiatives, name);
    EXPECT_NE(m, nullptr) << name;
    if (!m) return out;
    const Value km = m->Get("KeyMetrics");
    EXPECT_TRUE(km.IsList()) << name << " answers null, not []";
    if (km.IsList())
      for (const auto& k : km.Items()) out.push_back(k.AsM().GetString("MetricId"));
    return out;
  };
  EXPECT_EQ(metrics("Alpha"), (std::vector<std::string>{"M2"}));
  EXPECT_TRUE(metrics("Beta").empty());
  EXPECT_TRUE(metrics("Gamma").empty());
  EXPECT_TRUE(metrics("Delta").empty());
}

TEST_F(NonITOImport, EmptyRowsTwoCallsAndRefusals) {
  Browser b = Login("ann");
  const M empty = Built(b, {});
  EXPECT_TRUE(empty.Get("Initiatives").IsList() && empty.Get("Initiatives").Items().empty());
  EXPECT_TRUE(empty.Get("Tasks").IsList() && empty.Get("Tasks").Items().empty());

  const M one = Built(b, {Row("Alpha")}), two = Built(b, {Row("Alpha")});
  const M i1 = Maps(one.Get("Initiatives"))[0], i2 = Maps(two.Get("Initiatives"))[0];
  EXPECT_NE(i1.GetString("Id"), i2.GetString("Id"));
  EXPECT_NE(i1.GetString("InitiativeID"), i2.GetString("InitiativeID"));
  EXPECT_NE(Maps(one.Get("Tasks"))[0].GetString("_id"), Maps(two.Get("Tasks"))[0].GetString("_id"));

  struct Refusal {
    std::string body;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {Body({Row("Alpha"), Row("Beta", M{{"PlannedCost", "abc"}})}), "Row 2: \"PlannedCost\" is not a number"},
      {Body({Row("Alpha", M{{"ProgressCompletion", "50%"}})}), "Row 1: \"ProgressCompletion\" is not a number"},
      {Body({Row("Alpha", M{{"ProgramName", 7.0}})}), "Row 1: \"ProgramName\" must be text"},
      {"{}", "The rows must come as a \"Data\" list of row objects"},
      {"{\"Data\": [1]}", "The rows must come as a \"Data\" list of row objects"},
      {"[1]", "The rows could not be read: the body is no JSON object"},
  };
  for (const auto& r : refusals) {
    Answer a = Post(b, kAssign, r.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << r.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), r.message) << r.body;
  }
  // A present empty number reads as 0.
  const M zero = Maps(Built(b, {Row("Alpha", M{{"PlannedCost", ""}})}).Get("Initiatives"))[0];
  EXPECT_EQ(Num(zero.Get("PlannedCost")), 0);
}

TEST_F(NonITOImport, BothRoutesNeedTheUploadRight) {
  ClearRights();
  AddRights("RB_USER", "RBINITIATIVE_NONITO", "", M{{"read", true}}, M(), M());
  Browser b = Uploader();
  for (const char* route : {kAssign, kProcess}) {
    Answer a = Post(b, route, "{\"Data\": [], \"Initiatives\": [], \"Tasks\": []}");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }
  Browser none;
  Answer anon = Post(none, kProcess, "{\"Initiatives\": [], \"Tasks\": []}");
  EXPECT_NE(anon.body.find("Session is not active"), std::string::npos) << anon.body;
}

// The stored register the processing tests start from.
class NonITOProcess : public NonITOImport {
 protected:
  void SetUp() override {
    NonITOImport::SetUp();
    StoreInitiative("Alpha", "Non-ITO", "a1");
    StoreInitiative("Alpha", "Non-ITO", "a2");
    StoreInitiative("Beta", "ITO", "b1");
    StoreInitiative("Gamma", "Non-ITO", "g1");
    StoreTask("old-alpha", "Alpha", "Non-ITO");
    StoreTask("old-beta", "Beta", "ITO");
    StoreTask("old-gamma", "Gamma", "Non-ITO");
  }
};

TEST_F(NonITOProcess, ReplacesOnlyThePostedProgrammesNonITORecords) {
  Browser b = Uploader();
  const M built = Built(b, {Row("Alpha", M{{"MilestoneCountries", "SG,MY"}}), Row("Beta")});
  Answer a = Process(b, built);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // The answer is the initiatives as posted; "green" is only in the store.
  EXPECT_EQ(toolkit::Jsonify(a.json.AsM().Get("Data")), toolkit::Jsonify(built.Get("Initiatives")));

  const auto stored = ServerTest::AppRows("Initiative");
  const auto posted = Maps(built.Get("Initiatives"));
  const auto alpha = WhereName(stored, "Alpha");
  ASSERT_EQ(alpha.size(), 1u);
  EXPECT_EQ(alpha[0].Get("_id").AsObjectId().Hex(), ByName(posted, "Alpha")->GetString("Id"));
  EXPECT_EQ(alpha[0].GetString("DisplayProgress"), "green");
  const auto beta = WhereName(stored, "Beta");
  ASSERT_EQ(beta.size(), 2u);  // the portfolio record stays beside the Non-ITO one
  EXPECT_EQ(beta[0].GetString("InitiativeID"), "b1");
  EXPECT_EQ(beta[1].GetString("InitiativeType"), "Non-ITO");
  const auto gamma = WhereName(stored, "Gamma");
  ASSERT_EQ(gamma.size(), 1u);
  EXPECT_EQ(gamma[0].GetString("InitiativeID"), "g1");

  const auto tasks = ServerTest::AppRows("MasterTask");
  std::vector<std::string> want = {"old-beta", "old-gamma"};
  for (const auto& t : Maps(built.Get("Tasks"))) want.push_back(t.GetString("_id"));
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Ids(tasks), want);

  const auto trackers = ServerTest::AppRows("InitiativeTracker");
  ASSERT_EQ(trackers.size(), 2u);
  for (const auto& t : trackers) {
    EXPECT_EQ(t.GetString("FileSource"), kWorkbook);
    EXPECT_EQ(t.GetString("InsertBy"), SessionValue(b, "username"));
    EXPECT_FALSE(t.GetString("InsertBy").empty());
    EXPECT_EQ(t.GetString("InitiativeType"), "Non-ITO");
  }

  // Again, with new ids: the record is replaced, no second tracker row, the earlier tasks go.
  const M again = Built(b, {Row("Alpha")});
  a = Process(b, again);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  const auto alpha2 = WhereName(ServerTest::AppRows("Initiative"), "Alpha");
  ASSERT_EQ(alpha2.size(), 1u);
  EXPECT_EQ(alpha2[0].Get("_id").AsObjectId().Hex(), Maps(again.Get("Initiatives"))[0].GetString("Id"));
  size_t alphaRows = 0;
  for (const auto& t : ServerTest::AppRows("InitiativeTracker")) alphaRows += t.GetString("InitiativeName") == "Alpha";
  EXPECT_EQ(alphaRows, 1u);
  const auto alphaTasks = WhereName(ServerTest::AppRows("MasterTask"), "Alpha");
  ASSERT_EQ(alphaTasks.size(), 1u);
  EXPECT_EQ(alphaTasks[0].GetString("_id"), Maps(again.Get("Tasks"))[0].GetString("_id"));
  EXPECT_EQ(WhereName(ServerTest::AppRows("Initiative"), "Beta").size(), 2u);
}

TEST_F(NonITOProcess, AFailedWriteOfTheSecondInitiativeStoresNoneOfTheImport) {
  Browser b = Uploader();
  const M built = Built(b, {Row("Alpha"), Row("Gamma")});
  auto texts = [] {
    std::vector<std::string> out;
    for (const M& r : ServerTest::AppRows("Initiative")) out.push_back(r.ToBytes());
    return out;
  };
  const auto before = texts();
  {
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", "Initiative", 2));
    Answer a = Process(b, built);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("nothing was stored"), std::string::npos) << a.body;
  }
  // Not Alpha's posted record before the failure, nor its tracker row, tasks or removals.
  EXPECT_EQ(texts(), before);
  EXPECT_EQ(Ids(ServerTest::AppRows("MasterTask")), (std::vector<std::string>{"old-alpha", "old-beta", "old-gamma"}));
  EXPECT_TRUE(ServerTest::AppRows("InitiativeTracker").empty());
  // The same import again is stored whole.
  Answer a = Process(b, built);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(WhereName(ServerTest::AppRows("Initiative"), "Alpha").size(), 1u);
  EXPECT_EQ(ServerTest::AppRows("InitiativeTracker").size(), 2u);
}

TEST_F(NonITOProcess, RefusedBeforeAnyChange) {
  Browser plain = Login("ann");
  const M built = Built(plain, {Row("Alpha")});
  const std::string good = toolkit::Jsonify(Value(M{{"Initiatives", built.Get("Initiatives")}, {"Tasks", built.Get("Tasks")}}));
  M badCost = Copy(Maps(built.Get("Initiatives"))[0]);
  badCost.Set("PlannedCost", "abc");
  M noId = Copy(Maps(built.Get("Tasks"))[0]);
  noId.Set("_id", "");
  // Posted ids of stored records of another type (the portfolio's Beta and its task row).
  M portfolio = Copy(Maps(built.Get("Initiatives"))[0]);
  for (const M& r : ServerTest::AppRows("Initiative"))
    if (r.GetString("InitiativeID") == "b1") portfolio.Set("Id", r.Get("_id").AsObjectId().Hex());
  M portfolioTask = Copy(Maps(built.Get("Tasks"))[0]);
  portfolioTask.Set("_id", "old-beta");
  auto body = [](const M& initiative, const M& task) {
    return toolkit::Jsonify(Value(M{{"Initiatives", Value(toolkit::List{Value(initiative)})}, {"Tasks", Value(toolkit::List{Value(task)})}}));
  };
  struct Case {
    bool upload;
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {false, good, "No Non-ITO workbook was uploaded in this session: upload it again"},
      {true, "{\"Initiatives\": []}", "The import must hold \"Initiatives\" and \"Tasks\", lists of records"},
      {true, "{\"Initiatives\": {}, \"Tasks\": []}", "The import must hold \"Initiatives\" and \"Tasks\", lists of records"},
      {true, toolkit::Jsonify(Value(M{{"Initiatives", Value(toolkit::List{Value(badCost)})}, {"Tasks", Value(toolkit::List{})}})),
       "Initiative 1 could not be read"},
      {true, toolkit::Jsonify(Value(M{{"Initiatives", Value(toolkit::List{})}, {"Tasks", Value(toolkit::List{Value(noId)})}})),
       "Task 1 has no _id"},
      {true, body(portfolio, Maps(built.Get("Tasks"))[0]), "A posted id is that of an initiative that is not Non-ITO"},
      {true, body(Maps(built.Get("Initiatives"))[0], portfolioTask), "A posted id is that of a master task that is not Non-ITO"},
  };
  const auto initiatives = ServerTest::AppRows("Initiative");
  const auto tasks = ServerTest::AppRows("MasterTask");
  for (const auto& c : cases) {
    Browser b = c.upload ? Uploader() : Login("ann");
    Answer a = Post(b, kProcess, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.body;
    EXPECT_EQ(a.json.AsM().GetString("Message").rfind(c.message, 0), 0u) << a.json.AsM().GetString("Message");
    EXPECT_EQ(ServerTest::AppRows("Initiative").size(), initiatives.size());
    EXPECT_EQ(Ids(ServerTest::AppRows("MasterTask")), Ids(tasks));
    EXPECT_TRUE(ServerTest::AppRows("InitiativeTracker").empty());
  }
}

TEST_F(NonITOProcess, TwoCallsAtOnceLeaveOneRecordOfTheProgramme) {
  Browser b1 = Uploader(), b2 = Uploader();
  for (int round = 0; round < 4; ++round) {
    const M x = Built(b1, {Row("Alpha")}), y = Built(b2, {Row("Alpha")});
    std::thread t1([&] { Process(b1, x); });
    std::thread t2([&] { Process(b2, y); });
    t1.join();
    t2.join();
    const auto alpha = WhereName(ServerTest::AppRows("Initiative"), "Alpha");
    ASSERT_EQ(alpha.size(), 1u) << round;
    // Its tasks are the ones posted with the record that stayed.
    const std::string kept = alpha[0].Get("_id").AsObjectId().Hex();
    const M& winner = Maps(x.Get("Initiatives"))[0].GetString("Id") == kept ? x : y;
    const auto tasks = WhereName(ServerTest::AppRows("MasterTask"), "Alpha");
    ASSERT_EQ(tasks.size(), 1u) << round;
    EXPECT_EQ(tasks[0].GetString("_id"), Maps(winner.Get("Tasks"))[0].GetString("_id"));
  }
}

}  // namespace
}  // namespace rudev_controllers_test
