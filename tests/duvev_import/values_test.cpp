// The text helpers and the date reader of the initiative import.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "toolkit/time.h"

namespace {

using duvev::controllers::InitiativeController;
using toolkit::Time;

TEST(ImportValues, SplitCleanDropsEmptyPiecesAndOnlyTheExactNA) {
  using V = std::vector<std::string>;
  // Each piece is trimmed before it is judged, so the blank between two commas counts as empty and
  // is dropped. With true as the last argument "N/A" goes as well, which leaves a and b.
  EXPECT_EQ(InitiativeController::splitClean(" a , ,N/A, b ", ",", true), (V{"a", "b"}));
  EXPECT_EQ(InitiativeController::splitClean(" a , ,N/A, b ", ",", false), (V{"a", "N/A", "b"}));
  // The comparison with "N/A" comes after the trimming and minds case: " N/A " is dropped, "n/a"
  // stays.
  EXPECT_EQ(InitiativeController::splitClean("n/a, N/A ,x", ",", true), (V{"n/a", "x"}));
  // Order and repeats survive the split.
  EXPECT_EQ(InitiativeController::splitClean("b,a,b", ",", true), (V{"b", "a", "b"}));
  EXPECT_EQ(InitiativeController::splitClean("", ",", true), V{});
  EXPECT_EQ(InitiativeController::clean("\t x y \r\n"), "x y");
}

TEST(ImportValues, IsPositiveIsYesInAnyCaseWithoutBlanks) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {{"YES", true}, {"Yes", true}, {"yes", true}, {"Y", false}, {"yes ", false}, {" yes", false},
               {"", false},   {"no", false}};
  for (const auto& c : cases) EXPECT_EQ(InitiativeController::isPositive(c.text), c.want) << c.text;
}

TEST(ImportValues, ParseDateReadsTheTwoFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    int year, month, day;  // 0: an error
  } cases[] = {
      {"12-05-18", 2018, 12, 5}, {"12-5-18", 2018, 12, 5},   {"5/3/2018", 2018, 3, 5},  {"05/03/2018", 2018, 3, 5},
      {"02-29-20", 2020, 2, 29}, {"01-01-69", 1969, 1, 1},   {"12-31-68", 2068, 12, 31}, {"12- 5-18", 2018, 12, 5},
      {"02-29-19", 0, 0, 0},     {"3-5-18", 0, 0, 0},        {"30-12-18", 0, 0, 0},     {"2018-03-05", 0, 0, 0},
      {"5/3/18", 0, 0, 0},       {"12-5", 0, 0, 0},          {"12-05-18x", 0, 0, 0},    {"31/04/2018", 0, 0, 0},
      {"12-05-2018", 0, 0, 0},   {"N/A", 0, 0, 0},
  };
  // With "-" the month comes first and the year has two digits: 12-05-18 is 5 December 2018, and
  // 69 means 1969 while 68 means 2068. With "/" the day comes first and the year needs four
  // digits: 5/3/2018 is 5 March. The day must exist in its month, so 31/04/2018 is an error.
  for (const auto& c : cases) {
    auto [t, err] = InitiativeController::parseDate(c.text);
    if (c.year == 0) {
      EXPECT_TRUE(err) << c.text;
      continue;
    }
    ASSERT_FALSE(err) << c.text << ": " << err.Text();
    EXPECT_TRUE(t == Time::Date(c.year, c.month, c.day)) << c.text << " gave " << t.RFC3339Nano();
  }
  // A text with neither "-" nor "/" counts as no date: the zero time and no error. "N/A" above
  // holds a slash and is refused.
  for (const char* none : {"05.03.2018", "", "TBD"}) {
    auto [t, err] = InitiativeController::parseDate(none);
    EXPECT_FALSE(err) << none;
    EXPECT_TRUE(t.IsZero()) << none;
  }
}

TEST(ImportValues, ReplaceCountryExpandsOnlyTheThreeShortNames) {
  EXPECT_EQ(InitiativeController::replace_country("UK"), "UNITED KINGDOM");
  EXPECT_EQ(InitiativeController::replace_country("US"), "UNITED STATES");
  EXPECT_EQ(InitiativeController::replace_country("UAE"), "UNITED ARAB EMIRATES");
  EXPECT_EQ(InitiativeController::replace_country("uk"), "uk");
  EXPECT_EQ(InitiativeController::replace_country("U.K."), "U.K.");
}

TEST(ImportValues, SheetSortIsByteOrder) {
  std::vector<std::string> names{"initiative master", "Initiative Master", "INITIATIVE MASTER (2)", "2019", "Summary"};
  InitiativeController::SheetSort(names);
  // Digits sort before capitals and capitals before small letters; "INITIATIVE" precedes
  // "Initiative" because N is below n.
  EXPECT_EQ(names, (std::vector<std::string>{"2019", "INITIATIVE MASTER (2)", "Initiative Master", "Summary",
                                             "initiative master"}));
}

}  // namespace
