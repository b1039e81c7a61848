/*
 * Pins down how the initiative editor's form fields turn into records, working on forms built from
 * key and value pairs with no server involved. Most tests start from one valid form, change a few
 * keys, run a single fill pass and look at the error and the record together. The fill does not
 * depend on the whole-form check having run, so the two are tested apart: the fill for how it
 * reads or defaults a value, the check for which forms it refuses and which key it names. Comments
 * and milestones have readers of their own, and their results reach the fill through the request
 * lists.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/initiative/editor_form.h"
#include "apps/duv-ev/models/initiative.h"

namespace {

using duvev::InitiativeModel;
using duvev::controllers::initiative::CheckEditorForm;
using duvev::controllers::initiative::EditorForm;
using duvev::controllers::initiative::FillInitiative;
using duvev::controllers::initiative::FormOfPairs;
using duvev::controllers::initiative::ReadComments;
using duvev::controllers::initiative::ReadMilestones;
using duvev::controllers::initiative::RequestLists;
namespace parse = duvev::controllers::initiative::parse;
using Strings = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies into a plain vector that gtest can compare and print. A null list and an empty one look
// the same afterwards, so tests that care about the difference ask IsNull separately.
Strings Of(const duvev::NullableList<std::string>& l) { return Strings(l.begin(), l.end()); }

// A valid form of one map row: every strict flag false; `changes` replace or add keys, and a change to
// the value "<missing>" removes the key.
Pairs EditorPairs(const std::map<std::string, std::string>& changes = {}) {
  std::map<std::string, std::string> v = {{"maptotal", "1"}, {"Map0", "LC|SLC|BD|BDI|Medium|T|SC|"}};
  for (const char* f : {"CBLedInitiatives", "EX", "OE", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7",
                        "Tag8", "Tag9", "Tag10", "IsGlobal"})
    v[f] = "false";
  // Removing a key is kept apart from setting it to "" because the reader may treat the two
  // differently: the strict flag Tag7 ends the pass when its key is absent.
  for (const auto& [k, val] : changes) {
    if (val == "<missing>")
      v.erase(k);
    else
      v[k] = val;
  }
  // The map holds a key once and in sorted order, so a form built here never repeats a key;
  // repeated keys are covered by the multipart test.
  return Pairs(v.begin(), v.end());
}

// Error and record are returned together because a failed pass leaves the fields it had already
// read in the record.
struct Filled {
  toolkit::Error err;
  InitiativeModel record;
};

// Fills from map row 0 with the number "41" and no comments, milestones or attachments.
// CheckEditorForm is not called, so a malformed value reaches the fill itself.
Filled Fill(const std::map<std::string, std::string>& changes, const std::string& mode = "new") {
  Filled f;
  f.err = FillInitiative(FormOfPairs(EditorPairs(changes)), 0, mode, "41", RequestLists{}, &f.record);
  return f;
}

TEST(InitiativeFormRules, ListsKeepOrDropTheirEmptyPieces) {
  struct Case {
    const char* key;
    std::string value;
    Strings expected;
  };
  // The same text splits differently by field: "A,,B," gives two entries where empty pieces are
  // dropped and four where they are kept. An empty text follows suit, giving no entry for Segment
  // but one empty entry for ConductTheme. Blanks around a piece stay.
  const std::vector<Case> cases = {
      {"ProductAssignment", "A,,B,", {"A", "B"}},
      {"RiskSubtype", "A,,B,", {"A", "", "B", ""}},
      {"Segment", "", {}},
      {"ConductTheme", "", {""}},
      {"ProjectManagerID", "", {""}},
      {"ProjectManagerID", "u1||u2", {"u1", "", "u2"}},
      {"Functions", " a , b", {" a ", " b"}},
  };
  for (const auto& c : cases) {
    Filled f = Fill({{c.key, c.value}});
    ASSERT_FALSE(f.err) << f.err.Text();
    const InitiativeModel& r = f.record;
    // The pointers lead into f.record, so the map must not outlive this turn of the loop.
    std::map<std::string, const duvev::NullableList<std::string>*> lists = {
        {"ProductAssignment", &r.ProductAssignment}, {"RiskSubtype", &r.RiskSubtype},
        {"Segment", &r.Segment},                     {"ConductTheme", &r.ConductTheme},
        {"ProjectManagerID", &r.ProjectManagerID},   {"Functions", &r.Functions}};
    EXPECT_EQ(Of(*lists.at(c.key)), c.expected) << c.key << " = " << c.value;
    // A list without entries must still be an empty list and not null; Of() cannot show that
    // difference.
    EXPECT_FALSE(lists.at(c.key)->IsNull()) << c.key;
  }
}

// Trimming removes spaces and nothing else, so the leading tab of ProjectManager stays while its
// trailing space goes. TrackingID keeps its blanks as typed.
TEST(InitiativeFormRules, TrimsOnlyTheTrimmedTextsAndOnlyBlanks) {
  Filled f = Fill({{"ProjectName", " Ledger  "}, {"TrackingID", " Ledger  "}, {"ProjectManager", "\tAnn "}});
  ASSERT_FALSE(f.err);
  EXPECT_EQ(f.record.ProjectName, "Ledger");
  EXPECT_EQ(f.record.TrackingID, " Ledger  ");
  EXPECT_EQ(f.record.ProjectManager, "\tAnn");
  EXPECT_EQ(parse::Trimmed("   "), "");
}

// Strict flags accept the spellings 1, t, T, TRUE, true and True, and an absent or unknown value
// ends the pass with an error naming the key. The flags are read in order: Tag7 is reported
// although Tag8 is bad too, and Tag6 is already set by then.
TEST(InitiativeFormRules, StrictFlagsEndThePassLenientFlagsGiveFalse) {
  Filled tag7 = Fill({{"Tag1", "1"}, {"Tag2", "t"}, {"Tag3", "T"}, {"Tag4", "TRUE"}, {"Tag5", "true"},
                      {"Tag6", "True"}, {"Tag7", "<missing>"}, {"Tag8", "bad"}});
  ASSERT_TRUE(tag7.err);
  EXPECT_NE(tag7.err.Text().find("Tag7"), std::string::npos) << tag7.err.Text();
  EXPECT_NE(tag7.err.Text().find("invalid syntax"), std::string::npos) << tag7.err.Text();
  EXPECT_TRUE(tag7.record.Tag6);  // read before the failing flag
  EXPECT_EQ(tag7.record.StartDate, toolkit::Time());

  Filled ex = Fill({{"EX", "yes"}});
  ASSERT_TRUE(ex.err);
  EXPECT_NE(ex.err.Text().find("\"yes\""), std::string::npos) << ex.err.Text();
  EXPECT_NE(ex.err.Text().find("EX"), std::string::npos);

  // IsInitiativeTracked and SetAsComplete are lenient: an unknown or absent value reads as false
  // without an error. OE is strict, but "F" is one of its accepted spellings.
  Filled lenient = Fill({{"IsInitiativeTracked", "yes"}, {"SetAsComplete", "<missing>"}, {"OE", "F"}});
  ASSERT_FALSE(lenient.err) << lenient.err.Text();
  EXPECT_FALSE(lenient.record.IsInitiativeTracked);
  EXPECT_FALSE(lenient.record.SetAsComplete);
  EXPECT_FALSE(lenient.record.OE);
  EXPECT_TRUE(Fill({{"IsInitiativeTracked", "True"}}).record.IsInitiativeTracked);
}

TEST(InitiativeFormRules, DatesAreEightDigitsAtMidnightUtc) {
  struct Case {
    std::string text;
    toolkit::Time expected;
  };
  // Anything but eight digits forming a real calendar day gives the zero time, with no error. 2024
  // is a leap year, so 20240229 is a day, while 20230229, month 13 and year 0000 are not.
  const std::vector<Case> cases = {
      {"20240229", toolkit::Time::Date(2024, 2, 29)},
      {"2024-02-29", toolkit::Time()},
      {"20230229", toolkit::Time()},
      {"", toolkit::Time()},
      {"2024022", toolkit::Time()},
      {"202402290", toolkit::Time()},
      {"00000101", toolkit::Time()},
      {"20241301", toolkit::Time()},
  };
  for (const auto& c : cases) {
    toolkit::Time t = parse::Date(c.text);
    EXPECT_EQ(t.UnixSec(), c.expected.UnixSec()) << c.text;
    EXPECT_EQ(t.Offset(), 0) << c.text;
  }
  // The dashed form is not accepted, so FinishDate silently stays zero and the pass still
  // succeeds.
  Filled f = Fill({{"StartDate", "20240229"}, {"FinishDate", "2024-02-29"}});
  EXPECT_EQ(f.record.StartDate.UnixSec(), toolkit::Time::Date(2024, 2, 29).UnixSec());
  EXPECT_TRUE(f.record.FinishDate.IsZero());
}

// The code ignores case but not blanks: "HIGH" gives 2, while "low " with its trailing space is
// unknown and gives 3, as does an empty part. The text itself is stored as sent.
TEST(InitiativeFormRules, MapRowPartFiveGivesTheImpactCode) {
  const std::vector<std::pair<std::string, int>> cases = {{"Medium", 1}, {"HIGH", 2}, {"low", 0}, {"low ", 3}, {"", 3}};
  for (const auto& [impact, code] : cases) {
    Filled f = Fill({{"Map0", "LC|SLC|BD|BDI|" + impact + "|T|SC|"}});
    ASSERT_FALSE(f.err);
    EXPECT_EQ(f.record.BusinessImpact, impact);
    EXPECT_EQ(f.record.BusinessImpactCode, code) << impact;
  }
  // Parts are taken by position and a ninth is ignored. The eighth, the record id, is not checked
  // on the record here but read from the form through MapRecordId.
  Filled f = Fill({{"Map0", "LC|SLC|BD|BDI|High|Enabler|Cat|5a1b000000000000000000c3|extra"}});
  EXPECT_EQ(f.record.LifeCycleId, "LC");
  EXPECT_EQ(f.record.SubLifeCycleId, "SLC");
  EXPECT_EQ(f.record.BusinessDriverId, "BD");
  EXPECT_EQ(f.record.BusinessDriverImpact, "BDI");
  EXPECT_EQ(f.record.Type, "Enabler");
  EXPECT_EQ(f.record.SCCategory, "Cat");
  EXPECT_EQ(duvev::controllers::initiative::MapRecordId(FormOfPairs(EditorPairs(
                {{"Map0", "LC|SLC|BD|BDI|High|Enabler|Cat|5a1b000000000000000000c3|extra"}})), 0),
            "5a1b000000000000000000c3");
}

// The total decides the length, not the keys present. A total that is no number counts as 0, so
// InScope0 is not read; a total of 2 with InScope0 absent gives an empty first entry; a negative
// total gives an empty list that is still not null.
TEST(InitiativeFormRules, CountedListsKeepEmptyEntries) {
  EXPECT_TRUE(Fill({{"inscopetotal", "two"}, {"InScope0", "x"}}).record.InScope.empty());
  Filled f = Fill({{"inscopetotal", "2"}, {"InScope1", "b"}, {"regiontotal", "1"}, {"region0", "Asia"},
                   {"countrytotal", "-3"}});
  EXPECT_EQ(Of(f.record.InScope), (Strings{"", "b"}));
  EXPECT_EQ(Of(f.record.Region), (Strings{"Asia"}));
  EXPECT_TRUE(f.record.Country.empty());
  EXPECT_FALSE(f.record.Country.IsNull());
}

// Items are separated by "|" and their parts by commas. A comma inside the name therefore cuts it:
// "Cost, per unit" becomes "Cost" and the rest is lost. A part that is no number, such as the "x"
// of bm2, reads as 0.
TEST(InitiativeFormRules, KeyMetricItemsAreCutAtTheirFourthPart) {
  Filled f = Fill({{"KeyMetrics0", "bm1,1,2024,Cost, per unit|bm2,x,2025,Speed"}});
  ASSERT_FALSE(f.err);
  ASSERT_EQ(f.record.KeyMetrics.size(), 2u);
  EXPECT_EQ(f.record.KeyMetrics[0].BMId, "bm1");
  EXPECT_EQ(f.record.KeyMetrics[0].DirectIndirect, 1);
  EXPECT_EQ(f.record.KeyMetrics[0].SCYear, 2024);
  EXPECT_EQ(f.record.KeyMetrics[0].Name, "Cost");
  EXPECT_EQ(f.record.KeyMetrics[1].DirectIndirect, 0);
  EXPECT_EQ(f.record.KeyMetrics[1].SCYear, 2025);
  EXPECT_EQ(f.record.KeyMetrics[1].Name, "Speed");
  EXPECT_TRUE(Fill({}).record.KeyMetrics.empty());
}

// The ten figures are read only when EnableAdditionalDetail is true. Both forms carry the same
// figures and differ in that flag alone, so the zeros come from the flag and not from absent
// values.
TEST(InitiativeFormRules, BenefitFiguresOnlyWithTheAdditionalDetail) {
  const std::map<std::string, std::string> figures = {
      {"ImprovedEfficiencyCurrent", "1"}, {"ImprovedEfficiencyTarget", "2"}, {"ClientExperienceCurrent", "3"},
      {"ClientExperienceTarget", "4"},    {"OperationalImprovementCurrent", "5"},
      {"OperationalImprovementTarget", "6"}, {"CSRIncreaseCurrent", "7"}, {"CSRIncreaseTarget", "8"},
      {"TurnAroundTimeCurrent", "9"},     {"TurnAroundTimeTarget", "10.5"}};
  auto off = figures;
  off["EnableAdditionalDetail"] = "false";
  auto on = figures;
  on["EnableAdditionalDetail"] = "true";
  const InitiativeModel a = Fill(off).record, b = Fill(on).record;
  // The three arrays list the fields in the same order, and the figures are ten different numbers,
  // so a field filled from another's key shows up at its index.
  const double offs[] = {a.ImprovedEfficiencyCurrent, a.ImprovedEfficiencyTarget, a.ClientExperienceCurrent,
                         a.ClientExperienceTarget, a.OperationalImprovementCurrent, a.OperationalImprovementTarget,
                         a.CSRIncreaseCurrent, a.CSRIncreaseTarget, a.TurnAroundTimeCurrent, a.TurnAroundTimeTarget};
  for (double v : offs) EXPECT_EQ(v, 0);
  const double ons[] = {b.ImprovedEfficiencyCurrent, b.ImprovedEfficiencyTarget, b.ClientExperienceCurrent,
                        b.ClientExperienceTarget, b.OperationalImprovementCurrent, b.OperationalImprovementTarget,
                        b.CSRIncreaseCurrent, b.CSRIncreaseTarget, b.TurnAroundTimeCurrent, b.TurnAroundTimeTarget};
  const double expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10.5};
  for (int j = 0; j < 10; ++j) EXPECT_EQ(ons[j], expected[j]) << j;
}

// 0.125 is exact in binary, which makes it a true tie: times 100 it is 12.5, rounded away from
// zero to 13, giving 0.13, and -0.13 for the negative. Text with trailing characters gives 0, not
// the number it starts with.
TEST(InitiativeFormRules, AnnualisedBenefitsRoundToTwoDecimalsHalfAway) {
  const std::vector<std::pair<std::string, double>> cases = {
      {"0.125", 0.13}, {"-0.125", -0.13}, {"3.14159", 3.14}, {"1.5x", 0}, {"", 0}};
  for (const auto& [text, expected] : cases) EXPECT_DOUBLE_EQ(parse::Annualised(text), expected) << text;
  // The length alone makes the second entry: its id and category keys are absent and its value is
  // unreadable, yet it is kept with the value 0.
  Filled f = Fill({{"AnnualizedFinancialBenefitLength", "2"}, {"AnnualizedFinancialBenefitId0", "7"},
                   {"AnnualizedFinancialBenefitValue0", "0.125"}, {"BenefitCategory0", "Cost"},
                   {"AnnualizedFinancialBenefitValue1", "1.5x"}});
  ASSERT_EQ(f.record.AnnualizedFinancialBenefit.size(), 2u);
  EXPECT_EQ(f.record.AnnualizedFinancialBenefit[0].Id, 7);
  EXPECT_DOUBLE_EQ(f.record.AnnualizedFinancialBenefit[0].AnnualizedFinancialBenefitValue, 0.13);
  EXPECT_EQ(f.record.AnnualizedFinancialBenefit[0].BenefitCategory, "Cost");
  EXPECT_EQ(f.record.AnnualizedFinancialBenefit[1].AnnualizedFinancialBenefitValue, 0);
}

TEST(InitiativeFormRules, NumbersAndWholeNumbers) {
  // Infinity, not-a-number and hexadecimal are refused although C's strtod would take them, and a
  // decimal comma makes the whole text unreadable. All of these give 0.
  const std::vector<std::pair<std::string, double>> numbers = {
      {"12.5", 12.5}, {"-1e3", -1000}, {"+.5", 0.5}, {"", 0}, {"inf", 0}, {"nan", 0}, {"1,5", 0}, {"0x10", 0}};
  for (const auto& [text, expected] : numbers) EXPECT_EQ(parse::Number(text), expected) << text;
  // A value too large for 64 bits gives 0 and is not clamped to the maximum; "4.0" is not a whole
  // number here, even though its fraction is zero.
  const std::vector<std::pair<std::string, int64_t>> wholes = {
      {"42", 42}, {"-3", -3}, {"+7", 7}, {"4.0", 0}, {"x", 0}, {"", 0}, {"99999999999999999999", 0}};
  for (const auto& [text, expected] : wholes) EXPECT_EQ(parse::Whole(text), expected) << text;
}

// With mode "new" or an empty mode the record takes the number passed in, "41"; with "edit" or
// "copyclone" it keeps the form's InitiativeID.
TEST(InitiativeFormRules, IdentityFollowsTheMode) {
  EXPECT_EQ(Fill({{"InitiativeID", "12"}}, "new").record.InitiativeID, "41");
  EXPECT_EQ(Fill({{"InitiativeID", "12"}}, "").record.InitiativeID, "41");
  EXPECT_EQ(Fill({{"InitiativeID", "12"}}, "edit").record.InitiativeID, "12");
  EXPECT_EQ(Fill({{"InitiativeID", "12"}}, "copyclone").record.InitiativeID, "12");
  // Two fills of the same form must give different ids, so a form with several map rows yields
  // distinct records.
  Filled a = Fill({}), b = Fill({});
  EXPECT_NE(a.record.Id.Hex(), b.record.Id.Hex());
  EXPECT_EQ(a.record.InitiativeType, "KeyEnablers");
}

// One form with two map rows is filled twice, once per row. Map and KeyMetrics keys carry the
// row's index, so r1 reads Map1 and KeyMetrics1, while the request lists and the initiative number
// are the same in both records.
TEST(InitiativeFormRules, EveryPassCarriesTheRequestLists) {
  RequestLists lists;
  lists.Comments = {duvev::Comment{"c1", "ann", "2024-01-01", "hello", {}, ""}};
  duvev::Milestone m;
  m.Name = "m";
  lists.Milestones = {m};
  duvev::Attachment att;
  att.FileName = "plan.pdf";
  lists.Attachments = {att};
  auto pairs = EditorPairs({{"maptotal", "2"}, {"Map1", "L2|S2|B2|I2|high|T2|C2|"}, {"KeyMetrics1", "b,1,2,N"}});
  EditorForm form = FormOfPairs(pairs);
  InitiativeModel r0, r1;
  ASSERT_FALSE(FillInitiative(form, 0, "new", "5", lists, &r0));
  ASSERT_FALSE(FillInitiative(form, 1, "new", "5", lists, &r1));
  EXPECT_EQ(r0.InitiativeID, r1.InitiativeID);
  EXPECT_EQ(r1.LifeCycleId, "L2");
  EXPECT_EQ(r0.KeyMetrics.size(), 0u);
  EXPECT_EQ(r1.KeyMetrics.size(), 1u);
  for (const auto* r : {&r0, &r1}) {
    ASSERT_EQ(r->CommentList.size(), 1u);
    EXPECT_EQ(r->CommentList[0].Comment, "hello");
    ASSERT_EQ(r->Milestones.size(), 1u);
    ASSERT_EQ(r->Attachments.size(), 1u);
  }
}

// The whole-form check refuses what the passes cannot read, naming the key, before anything is stored.
TEST(InitiativeFormCheck, RefusesMalformedFormsNamingTheKey) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> changes;
    // Added to the number of values the form says it carried, as uploaded files would be, without
    // adding any key.
    size_t extraValues;
    std::string key;  // empty: accepted
  };
  // Counts are held against the number of values carried. The base form has 16: maptotal, Map0 and
  // 14 flags. An inscopetotal of 30 adds one key and 20 extra values, making 37, and is accepted;
  // 1000 against 17 is refused. An empty part 8 passes, as the valid form shows, but a filled one
  // needs 24 hexadecimal digits. With maptotal 0 no row is read, so the bad flag, row and count go
  // unreported.
  const std::vector<Case> cases = {
      {"valid", {}, 0, ""},
      {"map row of seven parts", {{"maptotal", "2"}, {"Map1", "a|b|c|d|e|f|g"}}, 0, "Map1"},
      {"part 8 of 23 digits", {{"Map0", "a|b|c|d|e|f|g|5a1b00000000000000000c3"}}, 0, "Map0"},
      {"part 8 not hexadecimal", {{"Map0", "a|b|c|d|e|f|g|5a1b00000000000000000zc3"}}, 0, "Map0"},
      {"part 8 of 24 digits", {{"Map0", "a|b|c|d|e|f|g|5a1b000000000000000000c3"}}, 0, ""},
      {"key-metric item of three parts", {{"KeyMetrics0", "a,1,2,n|b,1,2"}}, 0, "KeyMetrics0"},
      {"empty key-metric item", {{"KeyMetrics0", "a,1,2,n|"}}, 0, "KeyMetrics0"},
      {"strict flag yes", {{"EX", "yes"}}, 0, "EX"},
      {"milestonetotal of 10000", {{"milestonetotal", "10000"}}, 0, "milestonetotal"},
      {"maptotal beyond the form", {{"maptotal", "500"}}, 0, "maptotal"},
      {"filetotal beyond the form", {{"filetotal", "100"}}, 0, "filetotal"},
      {"inscopetotal beyond the form", {{"inscopetotal", "1000"}}, 0, "inscopetotal"},
      {"regiontotal beyond the form", {{"regiontotal", "1000"}}, 0, "regiontotal"},
      {"countrytotal beyond the form", {{"countrytotal", "1000"}}, 0, "countrytotal"},
      {"benefit length beyond the form", {{"AnnualizedFinancialBenefitLength", "1000"}}, 0,
       "AnnualizedFinancialBenefitLength"},
      {"a count within the form's values", {{"inscopetotal", "30"}}, 20, ""},
      {"maptotal 0 reads no field", {{"maptotal", "0"}, {"EX", "yes"}, {"Map0", "x"}, {"inscopetotal", "999"}}, 0, ""},
  };
  for (const auto& c : cases) {
    Pairs pairs = EditorPairs(c.changes);
    toolkit::Error err = CheckEditorForm(FormOfPairs(pairs, c.extraValues));
    if (c.key.empty()) {
      EXPECT_FALSE(err) << c.what << ": " << err.Text();
    } else {
      ASSERT_TRUE(err) << c.what;
      // The key and its colon must open the message, so a key merely mentioned further on does not
      // pass.
      EXPECT_EQ(err.Text().rfind(c.key + ":", 0), 0u) << c.what << ": " << err.Text();
    }
  }
  // A form of 40 values that counts 10,000 milestones.
  Pairs forty = EditorPairs({{"milestonetotal", "10000"}});
  while (forty.size() < 40) forty.emplace_back("pad" + std::to_string(forty.size()), "x");
  // The padding keys bring the form to 40 values, still far below the count it claims, so a
  // somewhat larger form does not get such a total through.
  toolkit::Error err = CheckEditorForm(FormOfPairs(forty));
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("milestonetotal"), std::string::npos);
}

// Keys match whatever their case, so "USERNAME" and "dateinput" both find their fields. A value of
// the wrong type empties that field alone: the entry with the numeric id keeps its comment.
TEST(InitiativeFormLists, CommentsMatchKeysInAnyCase) {
  auto list = ReadComments(
      R"([{"id":"1","USERNAME":"ann","dateinput":"02-01-2019","Comment":"hi","updated_date":"2024-03-01T10:00:00Z",)"
      R"("Updated_By":"ann"},{"Id":5,"Comment":"typed"}])");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Id, "1");
  EXPECT_EQ(list[0].Username, "ann");
  EXPECT_EQ(list[0].DateInput, "02-01-2019");
  EXPECT_EQ(list[0].Updated_Date.UnixSec(), toolkit::Time::Date(2024, 3, 1, 10).UnixSec());
  EXPECT_EQ(list[0].Updated_By, "ann");
  EXPECT_EQ(list[1].Id, "");  // a number where a text belongs is left out
  EXPECT_EQ(list[1].Comment, "typed");
  // Text that is not JSON, an empty text and a single object in place of an array all give an
  // empty list; the reader reports no error.
  EXPECT_TRUE(ReadComments("not json").empty());
  EXPECT_TRUE(ReadComments("").empty());
  EXPECT_TRUE(ReadComments(R"({"Comment":"x"})").empty());
}

// Three milestones are counted but the second has an empty name and is skipped, so "Build" moves
// up to index 1 of the result while its keys keep the suffix 2. Completed needs the exact spelling
// "Completed"; the lower-case status leaves it false.
TEST(InitiativeFormLists, MilestonesFromTheirCountedKeys) {
  EditorForm form = FormOfPairs({{"milestonetotal", "3"},
                                 {"Milestone0", "Design"},
                                 {"MilestoneStartDate0", "20240105"},
                                 {"MilestoneEndDate0", "2024-02-05"},
                                 {"MilestoneRegion0", "Asia|Europe"},
                                 {"Status0", "Completed"},
                                 {"ProgressCompletion0", "12.346"},
                                 {"PlannedCost0", "-0.125"},
                                 {"IsScorecardDeliverable0", "T"},
                                 {"MilestoneSeq0", "2.5"},
                                 {"Milestone1", ""},
                                 {"Status1", "Completed"},
                                 {"Milestone2", "Build"},
                                 {"Status2", "completed"}});
  auto list = ReadMilestones(form);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, "Design");
  EXPECT_TRUE(list[0].Completed);
  EXPECT_EQ(list[0].StartDate.UnixSec(), toolkit::Time::Date(2024, 1, 5).UnixSec());
  // As in the fill, a dashed date gives the zero time and no error.
  EXPECT_TRUE(list[0].EndDate.IsZero());
  EXPECT_EQ(Of(list[0].Region), (Strings{"Asia", "Europe"}));
  // Country and owner keys are absent here, and splitting the empty text gives one empty entry
  // rather than an empty list.
  EXPECT_EQ(Of(list[0].Country), (Strings{""}));
  EXPECT_EQ(Of(list[0].OwnerID), (Strings{""}));
  // Progress and cost are rounded to two decimals with ties away from zero, so 12.346 becomes
  // 12.35 and -0.125 becomes -0.13.
  EXPECT_DOUBLE_EQ(list[0].ProgressCompletion, 12.35);
  EXPECT_DOUBLE_EQ(list[0].PlannedCost, -0.13);
  EXPECT_TRUE(list[0].IsScorecardDeliverable);
  EXPECT_EQ(list[0].Seq, 2.5);
  EXPECT_EQ(list[1].Name, "Build");
  EXPECT_FALSE(list[1].Completed);
  // An unreadable total counts as 0, so Milestone0 is not read even though it is present.
  EXPECT_TRUE(ReadMilestones(FormOfPairs({{"milestonetotal", "x"}, {"Milestone0", "a"}})).empty());
}

}  // namespace
