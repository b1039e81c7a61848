// The person and reference lookups of the initiative import against the embedded store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "duvev_import/import_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace duvev_import_test {
namespace {

using toolkit::M;
using toolkit::ObjectId;
using toolkit::Value;
using V = std::vector<std::string>;

// Five people, each reachable in a different way: jd1 has all three names, as2 has no full name,
// kp3 has a full name alone, A123 has just a login ID, and other has a full name that contains a
// digit.
class ImportLookups : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    AddPerson("jd1", "Jane", "Doe", "Jane Q Doe");
    AddPerson("as2", "Smith", "Ann", "");
    AddPerson("kp3", "", "", "Kim Lee Park");
    AddPerson("A123", "", "", "");
    AddPerson("other", "", "", "B456");
  }
  // Collection names carry the application's ID, so the same base name gives separate collections
  // for kAppA and kAppB.
  std::string Table(const std::string& base, const std::string& app = kAppA) { return "tb_" + app + "_" + base; }
};

// Names match exactly: another letter case, a first name alone or a doubled space finds nobody,
// and a text that looks like a query operator is treated as an ordinary unknown name. An empty
// login in the table marks a text that must not be found.
TEST_F(ImportLookups, PersonsByFirstAndLastNameInEitherOrderOrByFullName) {
  struct Case {
    const char* text;
    const char* login;
  } cases[] = {{"Jane Doe", "jd1"}, {"Doe Jane", "jd1"}, {"Jane Q Doe", "jd1"}, {"Ann Smith", "as2"},
               {"Smith Ann", "as2"}, {"Kim Lee Park", "kp3"}, {"jane doe", ""}, {"Jane", ""},
               {"{\"$ne\": \"\"}", ""}, {"Jane  Doe", ""}};
  for (const auto& c : cases) {
    auto found = controller_->findUserBankIDList({c.text}, kAppA);
    if (*c.login) {
      EXPECT_EQ(found.IDs, V{c.login}) << c.text;
      EXPECT_EQ(found.Names, V{c.text});
      EXPECT_TRUE(found.Errors.empty());
    } else {
      // A miss still fills a slot in IDs with an empty string, adds nothing to Names and gives one
      // error that quotes the text.
      EXPECT_EQ(found.IDs, V{""}) << c.text;
      EXPECT_TRUE(found.Names.empty()) << c.text;
      ASSERT_EQ(found.Errors.size(), 1u);
      EXPECT_EQ(found.Errors[0].Text(), std::string("[") + c.text + "] NOT FOUND");
    }
    EXPECT_EQ(controller_->findUserBankID(c.text, kAppA), c.login) << c.text;
  }
}

// IDs runs parallel to the input while Names holds just the people found, so the two cannot be
// paired by index: here jd1 is at index 1 of IDs and Jane Doe at index 0 of Names.
TEST_F(ImportLookups, AnUnknownNameKeepsItsPlaceWithAnEmptyID) {
  auto found = controller_->findUserBankIDList({"Nobody Here", "Jane Doe"}, kAppA);
  EXPECT_EQ(found.IDs, (V{"", "jd1"}));
  EXPECT_EQ(found.Names, V{"Jane Doe"});
  ASSERT_EQ(found.Errors.size(), 1u);
  EXPECT_EQ(found.Errors[0].Text(), "[Nobody Here] NOT FOUND");
  EXPECT_TRUE(controller_->findUserBankIDList({}, kAppA).IDs.empty());
}

TEST_F(ImportLookups, ATextWithADigitIsALoginIDOnly) {
  // The spaces around the login ID are trimmed before the lookup.
  EXPECT_EQ(controller_->findUserBankID(" A123 ", kAppA), "A123");
  EXPECT_EQ(controller_->findUserBankID("B456", kAppA), "");  // a full name, but it holds a digit
  EXPECT_EQ(controller_->findUserBankID("Jane Doe", kAppA), "jd1");
  EXPECT_EQ(controller_->findUserBankID("", kAppA), "");
}

// The two steps compare differently. A segment is chosen by an entry spelled exactly "retail";
// inside it, entries are then taken whatever their letter case, so a and b are returned and c is
// not. The entry d matches too, but sits in the second segment, which is not used.
TEST_F(ImportLookups, SubSegmentsOfTheFirstSegmentHoldingTheExactName) {
  ClearApp(Table("Segment"));
  ObjectId s1 = ObjectId::New(), a = ObjectId::New(), b = ObjectId::New(), c = ObjectId::New(), d = ObjectId::New();
  auto entry = [](const ObjectId& id, const char* name) { return Value(M{{"_id", id}, {"name", name}}); };
  InsertApp(Table("Segment"), M{{"_id", s1}, {"name", "Retail banking"},
                                {"subsegment", Value(toolkit::List{entry(a, "retail"), entry(b, "RETAIL"), entry(c, "other")})}});
  InsertApp(Table("Segment"), M{{"_id", ObjectId::New()}, {"name", "Second"}, {"subsegment", Value(toolkit::List{entry(d, "retail")})}});
  EXPECT_EQ(controller_->findsubSegment({"retail"}, kAppA), (V{a.Hex(), b.Hex()}));
  EXPECT_EQ(controller_->findSegment({"Retail banking", "nothing"}, kAppA), V{s1.Hex()});

  // The second application has just "Retail", so no segment passes the exact first step and the
  // looser comparison is never reached.
  ClearApp(Table("Segment", kAppB));
  InsertApp(Table("Segment", kAppB), M{{"_id", ObjectId::New()}, {"name", "S"}, {"subsegment", Value(toolkit::List{entry(a, "Retail")})}});
  EXPECT_EQ(controller_->findsubSegment({"retail"}, kAppB), V{});
}

// Both entries spelled "Fraud" are returned in list order, r1 then r2. The lower-case r3 between
// them is passed over, and "Unknown" leaves no empty slot, unlike the person lookup.
TEST_F(ImportLookups, RiskSubtypesNamedTwiceInTheFirstPrincipalRisk) {
  ClearApp(Table("PrincipleRisk"));
  ObjectId p = ObjectId::New(), r1 = ObjectId::New(), r2 = ObjectId::New(), r3 = ObjectId::New();
  auto entry = [](const ObjectId& id, const char* name) { return Value(M{{"_id", id}, {"name", name}}); };
  InsertApp(Table("PrincipleRisk"), M{{"_id", p}, {"name", "Operational"},
                                      {"risksubtype", Value(toolkit::List{entry(r1, "Fraud"), entry(r3, "fraud"), entry(r2, "Fraud")})}});
  EXPECT_EQ(controller_->findRiskSubtype({"Fraud", "Unknown"}, kAppA), (V{r1.Hex(), r2.Hex()}));
  EXPECT_EQ(controller_->findPrincipleRisk({"Unknown", "Operational", "operational"}, kAppA), V{p.Hex()});
}

TEST_F(ImportLookups, CountriesScorecardsAndLifeCycles) {
  ClearApp(Table("Region"));
  InsertApp(Table("Region"), M{{"_id", ObjectId::New()}, {"Region", "Asia"}, {"Country", "India"}});
  InsertApp(Table("Region"), M{{"_id", ObjectId::New()}, {"Region", "Asia"}, {"Country", "group"}});
  InsertApp(Table("Region"), M{{"_id", ObjectId::New()}, {"Region", "Europe"}, {"Country", "UK"}});
  // The country "group" comes back in capitals while "India" keeps its spelling. The region's own
  // name must match in exact case, as the next line shows.
  EXPECT_EQ(controller_->findCountries("Asia", kAppA), (V{"India", "GROUP"}));
  EXPECT_EQ(controller_->findCountries("asia", kAppA), V{});

  // Both years are cleared and filled so that a hit for "Later" could come only from reading the
  // 2019 collection.
  ClearApp("tb_" + kAppA + "_2018_BusinessDriverL1");
  ClearApp("tb_" + kAppA + "_2019_BusinessDriverL1");
  InsertApp("tb_" + kAppA + "_2018_BusinessDriverL1", M{{"_id", 1}, {"name", "Growth"}, {"idx", "SC1"}});
  InsertApp("tb_" + kAppA + "_2019_BusinessDriverL1", M{{"_id", 2}, {"name", "Later"}, {"idx", "SC2"}});
  EXPECT_EQ(controller_->findScorecard("Growth", kAppA), "SC1");
  EXPECT_EQ(controller_->findScorecard("Later", kAppA), "");  // only the 2018 collection is read
  ClearApp(Table("MasterLifeCycle"));
  InsertApp(Table("MasterLifeCycle"), M{{"_id", ObjectId::New()}, {"Name", "Build"}, {"Id", "LC2"}});
  EXPECT_EQ(controller_->findLifecycle("Build", kAppA), "LC2");
  EXPECT_EQ(controller_->findLifecycle("build", kAppA), "");
}

// The stored name has a comma that the looked-up text lacks, so the plain lookup fails until a
// correction maps one to the other.
TEST_F(ImportLookups, TheSegmentCorrectionAppliesOnlyWhenConfigured) {
  ClearApp(Table("Segment"));
  ObjectId s = ObjectId::New();
  InsertApp(Table("Segment"), M{{"_id", s}, {"name", "Wealth, Private Banking Markets"}});
  EXPECT_EQ(controller_->findSegment({"Wealth Private Banking Markets"}, kAppA), V{});
  duvev::controllers::InitiativeController::SetSegmentCorrection("Wealth Private Banking Markets",
                                                                 "Wealth, Private Banking Markets");
  // The correction ignores letter case. The second text already matches the stored name, so the
  // same segment is returned twice: duplicates are not merged.
  EXPECT_EQ(controller_->findSegment({"wealth private BANKING markets", "Wealth, Private Banking Markets"}, kAppA),
            (V{s.Hex(), s.Hex()}));
  // The correction is set through a static call and outlives this test's controller. Two empty
  // texts switch it off again, and without this later tests in the process would still see it.
  duvev::controllers::InitiativeController::SetSegmentCorrection("", "");
  EXPECT_EQ(controller_->findSegment({"Wealth Private Banking Markets"}, kAppA), V{});
}

}  // namespace
}  // namespace duvev_import_test
