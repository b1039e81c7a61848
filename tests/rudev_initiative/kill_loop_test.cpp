// The halves of tests/kill_loops/rudev_initiative_save.sh, disabled in ordinary runs: both start the
// rud-ev fixture on one store folder (PXQ_TEST_SERVER_FOLDER). The first saves new initiatives of two
// classification rows (two documents, their change logs, a master task and a tracker row) one after
// another and writes the name of each acknowledged one into PXQ_KILL_LOOP_ACKS; the script kills it at
// a random moment. The second starts again on the store (its registration finishes the change logs of
// a save cut short) and checks: every acknowledged initiative is stored whole, no initiative is stored
// in part, every stored document has its whole change log and no change log row names an initiative
// that is not stored, nothing is left pending.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiative/change_log.h"
#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Value;
namespace ini = rudev::controllers::initiative;

constexpr const char* kNamePrefix = "Kill loop ";

class InitiativeKillLoop : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    AddRole("RB_KILLER", {"rud-ev"}, false);
    AddAccount("kim", {"RB_KILLER"});
    AddRights("RB_KILLER", "RBINITIATIVE", "", M{{"create", true}, {"read", true}}, M(), M());
    auto [counters, err] = appshared::ReadAll(base_->Ctx->Connection, "Sequence", {dalven::Eq("collname", "initiative")});
    ASSERT_FALSE(err) << err.Text();
    if (counters.empty())
      InsertApp("Sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", "initiative"}, {"lastnumber", 0}});
  }

  static std::string Form(const std::string& name) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"mode", "new"},          {"ProgramName", name},      {"ClarityId", "CL-K"},
        {"InitiativeType", "Core"}, {"EX", "false"},          {"OE", "false"},
        {"IsGlobal", "false"},    {"PlannedCost", "0"},       {"ProgressCompletion", "0"},
        {"StartDate", "20260115"}, {"FinishDate", "20261231"}, {"milestonetotal", "1"},
        {"MilestoneName0", "Go live"}, {"MilestoneProjectName0", "Refit"}, {"MilestoneCountry0", "SG"},
        {"MilestoneStartDate0", "20260201"}, {"MilestoneEndDate0", "20260301"}, {"maptotal", "2"},
        {"Map0", "LC1|SUB1|BD1|High|Impact A|Type A|SC1"}, {"Map1", "LC2|SUB2|BD2|Low|Impact B|Type B|SC2"}};
    std::string body;
    for (const auto& [k, v] : pairs)
      body += (body.empty() ? "" : "&") + wefta::PercentEncode(k) + "=" + wefta::PercentEncode(v);
    return body;
  }
};

TEST_F(InitiativeKillLoop, DISABLED_Saves) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  Browser b = Login("kim");
  for (int i = 0; i < 100000; ++i) {
    const std::string name = kNamePrefix + toolkit::ObjectId::New().Hex();
    Answer a = Post(b, "/rud-ev/initiative/save", Form(name), "application/x-www-form-urlencoded");
    ASSERT_TRUE(a.json.IsMap() && a.json.AsM().Get("success").Bool()) << a.body;
    const std::string line = name + "\n";
    const int fd = ::open(acks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::fsync(fd);
    ::close(fd);
  }
}

TEST_F(InitiativeKillLoop, DISABLED_Check) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  // The start (the registration) has run: nothing may be pending.
  EXPECT_TRUE(AclRows(ini::kPendingSaveAudit).empty());
  // Nor, on a server without transactions (PXQ_TEST_STORE_WIRE), a unit's journal.
  for (const M& entry : AppRows(mongo::kUnitJournal)) ADD_FAILURE() << "a unit's journal left: " << entry.ToBytes();
  for (const M& entry : AclRows(mongo::kUnitJournal)) ADD_FAILURE() << "a unit's journal left: " << entry.ToBytes();

  // The stored documents, master tasks and tracker rows of each initiative name of the loop.
  std::map<std::string, size_t> documents, tasks, trackers;
  for (const M& r : AppRows("Initiative"))
    if (r.GetString("ProgramName").rfind(kNamePrefix, 0) == 0) ++documents[r.GetString("ProgramName")];
  for (const M& r : AppRows("MasterTask"))
    if (r.GetString("ProgramName").rfind(kNamePrefix, 0) == 0) ++tasks[r.GetString("ProgramName")];
  for (const M& r : AppRows("InitiativeTracker"))
    if (r.GetString("InitiativeName").rfind(kNamePrefix, 0) == 0) ++trackers[r.GetString("InitiativeName")];
  // The change log: each document's label row and its 33 field rows, the name in "Program Name".
  std::map<std::string, size_t> logged;
  size_t logRows = 0;
  for (const M& r : AclRows("acl_log")) {
    if (r.GetString("module") != ini::kChangeLogModule) continue;
    ++logRows;
    if (r.GetString("whatchanged") == "Program Name") ++logged[r.GetString("newvalue")];
  }

  std::set<std::string> acknowledged;
  {
    std::ifstream in(acks);
    for (std::string name; std::getline(in, name);)
      if (!name.empty()) acknowledged.insert(name);
  }
  for (const std::string& name : acknowledged) EXPECT_EQ(documents[name], 2u) << "acknowledged " << name;
  size_t stored = 0;
  for (const auto& [name, count] : documents) {
    stored += count;
    EXPECT_EQ(count, 2u) << "an initiative stored in part: " << name;
    EXPECT_EQ(logged[name], count) << "the change log of " << name;
    EXPECT_EQ(tasks[name], 1u) << "the master task of " << name;
    EXPECT_EQ(trackers[name], 1u) << "the tracker row of " << name;
  }
  for (const auto& [name, count] : logged) EXPECT_TRUE(documents.count(name)) << "a change log without its save: " << name;
  for (const auto& [name, count] : tasks) EXPECT_TRUE(documents.count(name)) << "a master task without its save: " << name;
  EXPECT_EQ(logRows, 34 * stored);
  std::printf("kill loop check: %zu acknowledged, %zu stored initiatives (%zu documents), %zu change log rows\n",
              acknowledged.size(), documents.size(), stored, logRows);
}

}  // namespace
