// The editors' entry rule: the finish not before the start, a life cycle and a scorecard category on each
// mapping row, and a progress from 0 to 100, each refusal named by its field.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/shared/initiative_entry.h"

namespace {

using appshared::initiative::CheckInitiativeEntry;
using appshared::initiative::EntryRefusalText;
using appshared::initiative::FormOfPairs;

// Feeds a form, given as name and value pairs, to the entry check and flattens the refusals into
// one text that the tables compare. A refusal reads as field, row in brackets and message, as in
// "SCCategory[0]: ...", and several are joined by "; ". A negative Row marks a field outside the
// mapping rows and prints no brackets. The second argument is the wording for the life cycle in
// the messages.
std::string Refused(std::vector<std::pair<std::string, std::string>> pairs, const std::string& lifeCycle = "life cycle") {
  auto refused = CheckInitiativeEntry(FormOfPairs(std::move(pairs)), {lifeCycle});
  std::string out;
  for (const auto& r : refused)
    out += (out.empty() ? "" : "; ") + r.Field + (r.Row >= 0 ? "[" + std::to_string(r.Row) + "]" : "") + ": " + r.Message;
  return out;
}

TEST(InitiativeEntry, RefusesEachFaultAtItsField) {
  // A mapping row is split at the bars: the first part is the life cycle and the seventh the
  // scorecard category. A row cut short, such as "LC1" below, counts as having no category.
  const std::string row = "LC1|SUB|BD1|High|Impact|Type|SC1|";
  struct Case {
    std::vector<std::pair<std::string, std::string>> form;
    // An empty text means that the form is accepted.
    std::string refused;
  } cases[] = {
      {{{"StartDate", "20260115"}, {"FinishDate", "20261231"}, {"ProgressCompletion", "40"}, {"maptotal", "1"}, {"Map0", row}}, ""},
      // No dates and no progress yet: nothing to refuse.
      {{{"maptotal", "1"}, {"Map0", row}}, ""},
      {{{"StartDate", "20260115"}, {"FinishDate", "20260114"}}, "FinishDate: The finish cannot come before the start."},
      {{{"StartDate", "20260115"}, {"FinishDate", "20260115"}}, ""},
      // A text that is no day is no date: nothing to compare.
      {{{"StartDate", "2026-01-15"}, {"FinishDate", "20250101"}}, ""},
      {{{"ProgressCompletion", "140"}}, "ProgressCompletion: Give the progress as a number from 0 to 100."},
      {{{"ProgressCompletion", "-1"}}, "ProgressCompletion: Give the progress as a number from 0 to 100."},
      {{{"ProgressCompletion", "forty"}}, "ProgressCompletion: Give the progress as a number from 0 to 100."},
      {{{"ProgressCompletion", "100"}}, ""},
      {{{"ProgressCompletion", " 0 "}}, ""},
      {{{"maptotal", "2"}, {"Map0", row}, {"Map1", "|SUB|BD1|High|Impact|Type||"}},
       "LifeCycleId[1]: Choose the life cycle.; SCCategory[1]: Choose the scorecard category."},
      {{{"maptotal", "1"}, {"Map0", "LC1"}}, "SCCategory[0]: Choose the scorecard category."},
  };
  for (const auto& c : cases) EXPECT_EQ(Refused(c.form), c.refused) << c.form.front().first << "=" << c.form.front().second;
  // The blank second, fourth and fifth parts draw no refusal; just the missing life cycle does,
  // worded as the caller asked.
  EXPECT_EQ(Refused({{"maptotal", "1"}, {"Map0", "||BD|||T|SC1|"}}, "client life cycle"),
            "LifeCycleId[0]: Choose the client life cycle.");
}

TEST(InitiativeEntry, TheAnswerNamesEveryRefusal) {
  auto refused = CheckInitiativeEntry(
      FormOfPairs({{"StartDate", "20260201"}, {"FinishDate", "20260101"}, {"ProgressCompletion", "140"}}), {});
  // The messages follow in the order of the refusals, without field names, behind a single "Not
  // saved:".
  EXPECT_EQ(EntryRefusalText(refused),
            "Not saved: The finish cannot come before the start. Give the progress as a number from 0 to 100.");
  const auto v = appshared::initiative::EntryRefusalsValue(refused);
  ASSERT_TRUE(v.IsList());
  // One item for each refusal: the finish date and the progress.
  ASSERT_EQ(v.Items().size(), 2u);
}

}  // namespace
