// The dashboard's large answers written in parallel runs: the text must be the very text the
// framework's JSON writer gives for the same value, however the items are cut into runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/answer_json.h"
#include "apps/duv-ev/controllers/dashboard/initiative_panel.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_dashboard_test {
namespace {

using duvev::InitiativeModel;
using duvev::controllers::JsonAnswerEntry;
using duvev::controllers::JsonAnswerPieces;
using duvev::controllers::JsonListsInParts;
using duvev::controllers::JsonPieces;
using duvev::controllers::PanelAnswerText;
using duvev::controllers::PanelGridCell;
using duvev::controllers::PanelGridRow;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Cards whose texts need escaping, with times, lists and numbers, as views kept alive by the list.
List AnswerJsonCards(int n) {
  // Sized once and never grown, because the views below point straight at the elements.
  auto records = std::make_shared<std::vector<InitiativeModel>>(n);
  const char* names[] = {"Plain", "Quote \" and \\ back", "Tags <b>&amp;</b>", "Ünïcödé ✓", "Line\nbreak\ttab"};
  for (int i = 0; i < n; ++i) {
    InitiativeModel& r = (*records)[i];
    r.Id = toolkit::ObjectId::New();
    r.InitiativeID = "I" + std::to_string(i);
    r.ProjectName = names[i % 5];
    r.FinishDate = toolkit::Time::Date(2030, 1 + i % 12, 1 + i % 28);
    // Steps of an eighth are exact in binary, so the numbers bring no rounding of their own.
    r.ProgressCompletion = i * 0.125;
    r.Tag3 = i % 2 == 0;
    if (i % 3 == 0) r.Region = duvev::NullableList<std::string>{"EUR", "AS\"IA"};
  }
  List views;
  // Every view also holds the shared pointer, so the records live on after this function returns
  // for as long as a view does.
  for (const auto& r : *records) views.push_back(Value::View(toolkit::TypeOf<InitiativeModel>(), &r, records));
  return views;
}

TEST(AnswerJsonTest, ListsInRunsAreTheWritersText) {
  // The empty list between filled ones and the list used twice check that texts stay with their
  // own list when the work is split.
  const List a = AnswerJsonCards(7), b = AnswerJsonCards(1), empty;
  const std::vector<const List*> lists = {&a, &empty, &b, &a};
  struct Cut {
    unsigned threads;
    size_t run;
  };
  // Zero is tried for the run length and for the thread count, and has to work. Runs of 2 and 3 do
  // not divide seven cards evenly, and 100 is more than the 15 items of all the lists together.
  for (const Cut& cut : {Cut{1, 0}, Cut{1, 1}, Cut{3, 2}, Cut{4, 3}, Cut{2, 100}, Cut{0, 0}}) {
    auto [texts, err] = JsonListsInParts(lists, cut.threads, cut.run);
    ASSERT_FALSE(err) << err.Text();
    ASSERT_EQ(texts.size(), lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
      std::string out;
      texts[i].AppendTo(out);
      EXPECT_EQ(out, toolkit::Jsonify(Value(*lists[i]))) << "threads " << cut.threads << ", run " << cut.run << ", list " << i;
      EXPECT_EQ(texts[i].Size(), out.size());
      // Moved into pieces behind a text, the runs give the same text without being joined.
      JsonPieces pieces;
      pieces.Append(std::string_view("x"));
      // Comes after AppendTo and Size because it moves the runs out of the text.
      texts[i].MoveTo(pieces);
      EXPECT_EQ(pieces.Joined(), "x" + out) << "threads " << cut.threads << ", run " << cut.run << ", list " << i;
      EXPECT_EQ(pieces.Size(), out.size() + 1);
    }
  }
}

TEST(AnswerJsonTest, ObjectKeysInByteOrderWithTheClosingNewline) {
  // In byte order the keys are "B", "_a", "a", "ab", "b": capitals come before the underscore, and
  // that before small letters.
  M m{{"b", 1}, {"B", "x"}, {"_a", Value(List{Value(true)})}, {"a", Value()}, {"ab", 2.5}};
  std::vector<JsonAnswerEntry> entries;
  for (const auto& e : m.Entries()) {
    JsonAnswerEntry entry;
    entry.key = e.key;
    // One entry writes its value through a callback and the others bring finished text; both kinds
    // have to end up in the same ordered object. The callback gives the value alone, without its
    // key.
    if (e.key == "ab") {
      entry.append = [](JsonPieces& out) { out.Append(std::string_view("2.5")); };
    } else {
      entry.json = toolkit::Jsonify(e.value);
    }
    entries.push_back(std::move(entry));
  }
  EXPECT_EQ(JsonAnswerPieces(std::move(entries)).Joined(), toolkit::Jsonify(Value(m)) + "\n");
}

TEST(AnswerJsonTest, PanelAnswerIsTheWritersText) {
  auto rows = std::make_shared<std::vector<PanelGridRow>>();
  PanelGridRow full;
  full.Id = "C\"1";
  // Turns the list from null into an empty one before cells are added; the row "none" below skips
  // this and so has to be written as null.
  full.Sources.MakeEmptyList();
  const char* stages[] = {"LC1", "LC<2>", "LC3"};
  for (int s = 0; s < 3; ++s) {
    PanelGridCell cell;
    cell.Id = stages[s];
    cell.Idx = std::to_string(s);
    cell.Name = s == 1 ? "Büild" : "Stage";
    // Gives -1, 0 and 1, so a negative number is covered too.
    cell.Seq = s - 1;
    // The three cells cover a long list, an empty one and a null one, which must come out as
    // filled brackets, [] and null.
    if (s == 0) cell.Initiatives = duvev::NullableList<Value>(AnswerJsonCards(600));
    else if (s == 1) cell.Initiatives = duvev::NullableList<Value>::Empty();
    // the third cell's list stays null
    full.Sources.push_back(cell);
  }
  rows->push_back(full);
  PanelGridRow none;  // a row whose cells are null
  none.Id = "All";
  rows->push_back(none);
  // Repeats the long first cell and fills the second, so a row with two filled lists follows the
  // null row.
  PanelGridRow small = full;
  small.Id = "C2";
  small.Sources[1].Initiatives = duvev::NullableList<Value>(AnswerJsonCards(3));
  rows->push_back(small);

  M answer;
  answer.Set("ScorecardList", Value(List{Value(M{{"idx", "C1"}, {"BusinessDriverList", Value(List())}})}));
  // The answer shares the very rows that are passed separately to PanelAnswerText, so both writers
  // describe the same data.
  answer.Set("Sources", Value(rows));
  // The quote in the key "T\"0" checks that keys are escaped as well as values.
  answer.Set("Summary", Value(M{{"ytd_data", Value(int64_t{3})}, {"type_data", Value(M{{"T\"0", Value(int64_t{1})}})}}));
  answer.Set("TopFilter", Value());
  answer.Set("OwnedInitiative", Value(List{Value("5a1b000000000000000000a1")}));
  auto [text, err] = PanelAnswerText(answer, *rows);
  ASSERT_FALSE(err) << err.Text();
  // Jsonify adds no line end, so the newline that closes the answer is added to the expected text.
  EXPECT_EQ(text.Joined(), toolkit::Jsonify(Value(answer)) + "\n");
}

}  // namespace
}  // namespace duvev_dashboard_test
