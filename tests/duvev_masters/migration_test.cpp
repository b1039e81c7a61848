// The one-time start-up migration of CF42 applications, run against the embedded store.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "masters_support.h"
#include "toolkit/object_id.h"

namespace duvev_masters_test {
namespace {

using duvev_controllers_test::Capture;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Each test stores applications under fresh ids, runs the initiator on the shared base and reads
// the records back from the store. The ids gathered in made_ lead the cleanup to the tables that
// belong to each application.
class MigrationTest : public MastersTest {
 protected:
  // At this point made_ is still empty, so only the application table is cleared. That matters
  // because the run walks the whole application list: a leftover record could add printed lines or
  // writes that the tests count.
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }

  void Clean() {
    ClearApp("ss_application");
    for (const auto& id : made_) {
      ClearApp("tb_" + id + "_Initiative");
      ClearApp("tb_" + id + "_Region");
    }
  }
  // An application; `cf42` absent leaves the entry out, `withList` false leaves the whole list out.
  std::string App(const std::string& name, const Value& cf42, bool withList = true) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    made_.push_back(id.Hex());
    M doc{{"_id", Value(id)}, {"name", name}};
    if (withList) {
      // CF41 is the neighbour entry: tests read it back to see that rewriting the list for CF42
      // leaves the rest of it alone.
      List fields{Value(M{{"_id", "CF41"}, {"name", "Owner"}, {"enable", true}})};
      // The flag is stored as given, whatever its kind, which lets a test put a text where a bool
      // is usual.
      if (!cf42.IsAbsent()) fields.push_back(Value(M{{"_id", "CF42"}, {"name", "Global"}, {"enable", cf42}}));
      doc.Set("configsummaryfields", Value(fields));
    }
    InsertApp("ss_application", doc);
    return id.Hex();
  }
  static void Regions(const std::string& app, const std::vector<std::pair<std::string, std::string>>& rows) {
    // Rows go in one by one in the given order; the expected region and country lists depend on
    // it.
    for (const auto& [major, country] : rows)
      InsertApp("tb_" + app + "_Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major},
                                           {"Region", major + " region"}, {"Country", country}});
  }
  // Region and Country start as GLOBAL whatever the `global` flag says, so a test can tell from
  // them whether the run replaced the initiative's own lists.
  static toolkit::ObjectId Initiative(const std::string& app, bool global, const List& milestones) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp("tb_" + app + "_Initiative",
              M{{"_id", Value(id)}, {"ProjectName", "Project " + id.Hex()}, {"IsGlobal", global},
                {"Region", Value(List{Value("GLOBAL")})}, {"Country", Value(List{Value("GLOBAL")})},
                {"Milestones", Value(milestones)}});
    return id;
  }
  static M Stored(const std::string& app, const toolkit::ObjectId& id) {
    auto rows = AppRows("tb_" + app + "_Initiative", M{{"_id", Value(id)}});
    // An empty map stands for a record that was not found.
    return rows.empty() ? M() : rows[0];
  }
  // Gives the `enable` value of one entry. A missing application and a missing entry both give an
  // empty Value, so a test that must tell "off" from "gone" has to check the kind as well.
  static Value CF(const std::string& app, const std::string& code) {
    toolkit::ObjectId oid;
    toolkit::ObjectId::FromHex(app, &oid);
    auto rows = AppRows("ss_application", M{{"_id", Value(oid)}});
    if (rows.empty()) return Value();
    for (const auto& f : rows[0].Get("configsummaryfields").Items())
      if (f.AsM().GetString("_id") == code) return f.AsM().Get("enable");
    return Value();
  }
  static std::vector<std::string> Texts(const Value& list) {
    std::vector<std::string> out;
    for (const auto& v : list.Items()) out.push_back(v.Str());
    return out;
  }
  // Captures descriptor 1, standard output, for the length of the run and returns the text. The
  // result is expected to be falsy in every test, including those with a failed write or a
  // malformed application: such trouble shows in the printed text, not in the return value.
  static std::string Run() {
    Capture out(1);
    EXPECT_FALSE(base_->Release14Dec_Initiator());
    return out.Stop();
  }
  // getline drops the line ends, and a final newline adds no empty entry, so four printed lines
  // give a size of 4.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::vector<std::string> made_;
};

TEST_F(MigrationTest, ApplicationsWithoutCF42OnAreNotWritten) {
  std::string none = App("No CF42", Value());
  std::string off = App("CF42 off", Value(false));
  // A global initiative under a switched-off application: it would lose its IsGlobal mark if the
  // run looked at initiatives without checking CF42 first.
  toolkit::ObjectId g = Initiative(off, true, {});
  std::atomic<int> writes{0};
  std::string printed;
  {
    // Returning false lets the write go through, so this hook only counts. It lives just for the
    // block, which keeps the seeding above and the cleanup afterwards out of the count.
    failing_store::FailWrites count([&](const std::string&, const std::string&) {
      ++writes;
      return false;
    });
    printed = Run();
  }
  EXPECT_EQ(writes.load(), 0) << printed;
  EXPECT_EQ(printed.find("UPDATING"), std::string::npos) << printed;
  EXPECT_TRUE(Stored(off, g).Get("IsGlobal").Bool());
  EXPECT_TRUE(CF(none, "CF41").Bool());
}

TEST_F(MigrationTest, NothingGlobalOnlySwitchesCF42Off) {
  std::string app = App("Plain", Value(true));
  Regions(app, {{"ASIA", "INDIA"}});
  toolkit::ObjectId plain = Initiative(app, false, List{Value(M{{"Name", "M1"}, {"Region", Value(List{Value("ASIA")})},
                                                                {"Country", Value(List{Value("INDIA")})}})});
  // The whole record is kept as JSON text, so a change to any of its fields during the run shows
  // in the comparison below.
  std::string before = toolkit::Jsonify(Value(Stored(app, plain)));
  std::string printed = Run();
  EXPECT_NE(printed.find("## UPDATING CF42 COONFIG FOR   Plain"), std::string::npos) << printed;
  // This heading is expected even though no initiative here needs converting.
  EXPECT_NE(printed.find("## RECONSTRUCTING INITIATIVE FROM USING GLOBAL TO PLAIN COUNTRY"), std::string::npos);
  EXPECT_EQ(toolkit::Jsonify(Value(Stored(app, plain))), before);
  EXPECT_FALSE(CF(app, "CF42").Bool());
  // The kind is checked besides the value: the entry must still be in the list with a real bool,
  // not have been dropped.
  EXPECT_TRUE(CF(app, "CF42").Kind() == toolkit::Kind::Bool);
  EXPECT_TRUE(CF(app, "CF41").Bool());  // other entries as read
}

TEST_F(MigrationTest, GlobalInitiativesAndMilestonesGetThePlainLists) {
  std::string app = App("Global", Value(true));
  // ASIA comes twice with EUROPE between. The expected lists hold each name once in the order
  // first met: ASIA, EUROPE for the regions and INDIA, SPAIN, CHINA for the countries, not sorted.
  Regions(app, {{"ASIA", "INDIA"}, {"EUROPE", "SPAIN"}, {"ASIA", "CHINA"}});
  toolkit::ObjectId bare = Initiative(app, true, {});
  // Not global itself, but its first milestone has GLOBAL among the countries; the second has none
  // and must come back unchanged.
  toolkit::ObjectId mixed = Initiative(
      app, false,
      List{Value(M{{"Name", "M1"}, {"Region", Value(List{Value("ASIA")})},
                   {"Country", Value(List{Value("GLOBAL"), Value("SINGAPORE")})}, {"Seq", 1}}),
           Value(M{{"Name", "M2"}, {"Region", Value(List{Value("EUROPE")})}, {"Country", Value(List{Value("SPAIN")})}})});
  Run();
  const std::vector<std::string> regions{"ASIA", "EUROPE"};
  const std::vector<std::string> countries{"INDIA", "SPAIN", "CHINA"};

  M b = Stored(app, bare);
  EXPECT_FALSE(b.Get("IsGlobal").Bool());
  // The flag has to be stored as false, not removed.
  EXPECT_TRUE(b.Has("IsGlobal"));
  EXPECT_EQ(Texts(b.Get("Region")), regions);
  EXPECT_EQ(Texts(b.Get("Country")), countries);
  // An empty milestone list must stay a list and not turn into null.
  EXPECT_TRUE(b.Get("Milestones").IsList());
  EXPECT_TRUE(b.Get("Milestones").Items().empty());
  EXPECT_EQ(b.GetString("ProjectName"), "Project " + bare.Hex());

  M m = Stored(app, mixed);
  EXPECT_EQ(Texts(m.Get("Region")), std::vector<std::string>{"GLOBAL"});  // not global: its own lists stay
  auto ms = m.Get("Milestones").Items();
  ASSERT_EQ(ms.size(), 2u);
  // GLOBAL replaces the milestone's whole country list, not just its own entry: SINGAPORE stood
  // beside it, is in no region row, and is gone afterwards.
  EXPECT_EQ(Texts(ms[0].AsM().Get("Country")), countries);
  // Region and Country are judged apart. This Region list has no GLOBAL, so it stays although the
  // Country list next to it was rewritten.
  EXPECT_EQ(Texts(ms[0].AsM().Get("Region")), std::vector<std::string>{"ASIA"});
  EXPECT_EQ(ms[0].AsM().GetString("Name"), "M1");
  EXPECT_EQ(ms[0].AsM().GetInt("Seq"), 1);
  EXPECT_EQ(Texts(ms[1].AsM().Get("Country")), std::vector<std::string>{"SPAIN"});
  EXPECT_FALSE(CF(app, "CF42").Bool());
}

TEST_F(MigrationTest, SecondStartOnlyPrintsTheFrame) {
  std::string app = App("Twice", Value(true));
  Regions(app, {{"ASIA", "INDIA"}});
  toolkit::ObjectId g = Initiative(app, true, {});
  Run();
  std::string after = toolkit::Jsonify(Value(Stored(app, g)));
  // The first run switched CF42 off, so the second finds no application to convert and prints only
  // its four fixed lines.
  auto lines = Lines(Run());
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "[RUNNING] INITIATOR FOR 14 Dec RELEASE");
  // Only the start of the line is compared; rfind with position 0 matches nowhere else.
  EXPECT_EQ(lines[1].rfind("## [START] :  ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "## [GETTING] APPLICATION LIST");
  EXPECT_EQ(lines[3], "[DONE] INITIATOR FOR 14 Dec RELEASE");
  EXPECT_EQ(toolkit::Jsonify(Value(Stored(app, g))), after);
}

TEST_F(MigrationTest, FailedInitiativeWriteKeepsCF42OnUntilTheNextRunCompletes) {
  std::string app = App("Flaky", Value(true));
  Regions(app, {{"ASIA", "INDIA"}});
  toolkit::ObjectId first = Initiative(app, true, {});
  toolkit::ObjectId second = Initiative(app, true, {});
  const std::string table = "tb_" + app + "_Initiative";
  std::string printed;
  {
    std::atomic<int> seen{0};
    failing_store::FailWrites fail([&](const std::string& command, const std::string& t) {
      // The counter moves only for updates of this table, because && stops at the first false
      // part. It reads 0 for the first initiative, which passes, and 1 for the second, which
      // fails; later ones would pass again.
      return command == "UPDATE" && t == table && seen++ == 1;  // the second initiative's write fails
    });
    printed = Run();
  }
  EXPECT_NE(printed.find("ERROR UPDATING INITIATIVE [ " + second.Hex() + " ]  injected failure"), std::string::npos)
      << printed;
  // CF42 stays on after a failed initiative, and that is what makes the next run take the
  // application up again.
  EXPECT_TRUE(CF(app, "CF42").Bool());
  // The write that succeeded is kept; the failure of the second does not undo it.
  EXPECT_FALSE(Stored(app, first).Get("IsGlobal").Bool());
  EXPECT_TRUE(Stored(app, second).Get("IsGlobal").Bool());

  Run();
  EXPECT_FALSE(Stored(app, second).Get("IsGlobal").Bool());
  // The repeated run meets an initiative that is already plain and must leave its list as it was.
  EXPECT_EQ(Texts(Stored(app, first).Get("Country")), std::vector<std::string>{"INDIA"});
  EXPECT_FALSE(CF(app, "CF42").Bool());
}

TEST_F(MigrationTest, MalformedApplicationsAreSkippedAndTheOthersConverted) {
  // The last argument leaves out the whole configuration list, so the CF42 value passed here has
  // no effect.
  std::string noList = App("No list", Value(), false);
  std::string oddFlag = App("Odd flag", Value("yes"));
  std::string good = App("Good", Value(true));
  Regions(good, {{"ASIA", "INDIA"}});
  Regions(oddFlag, {{"ASIA", "INDIA"}});
  toolkit::ObjectId odd = Initiative(oddFlag, true, {});
  toolkit::ObjectId fine = Initiative(good, true, {});
  std::string printed = Run();
  // Both skipped applications must be named in the output.
  EXPECT_NE(printed.find("No list"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Odd flag"), std::string::npos) << printed;
  // The text "yes" does not count as switched on: the initiative stays global and the flag keeps
  // its text, while the well-formed application is converted in the same run.
  EXPECT_TRUE(Stored(oddFlag, odd).Get("IsGlobal").Bool());
  EXPECT_EQ(CF(oddFlag, "CF42").Str(), "yes");
  EXPECT_FALSE(Stored(good, fine).Get("IsGlobal").Bool());
  EXPECT_FALSE(CF(good, "CF42").Bool());
  (void)noList;
}

}  // namespace
}  // namespace duvev_masters_test
