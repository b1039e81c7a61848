// The row walk of the metric workbook upload both applications run, on real workbooks: which rows turn to
// which key metric, where a refusal or a failing step stops the walk, and the answer's element.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/upload_rows.h"
#include "apps_shared/temp_folder.h"
#include "toolkit/json.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace appshared {
namespace {

using toolkit::M;

struct Metric {
  std::string DataPoint;
  std::string Description;
};
struct Category {
  std::vector<Metric> BusinessMetric;
};

// A workbook whose rows (after the header) hold the given cells, written and read back.
class Sheet {
 public:
  explicit Sheet(const std::vector<std::vector<std::string>>& rows) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Data");
    EXPECT_FALSE(err);
    EXPECT_FALSE(sheet->SetText(0, 0, "BUSINESS"));
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        EXPECT_FALSE(sheet->SetText(static_cast<int>(r + 1), static_cast<int>(c), rows[r][c]));
    const std::string path = folder_.File("book.xlsx");
    EXPECT_FALSE(book.Save(path));
    auto [reader, rerr] = xlsx::Reader::Open(path);
    EXPECT_FALSE(rerr) << rerr.Text();
    reader_ = std::move(reader);
    auto [view, verr] = reader_.Sheet(0);
    EXPECT_FALSE(verr) << verr.Text();
    view_ = view;
  }
  const xlsx::SheetView& View() const { return view_; }

 private:
  testing::TempFolder folder_;
  xlsx::Reader reader_;
  xlsx::SheetView view_;
};

const std::vector<Category> kCategories = {
    {{{"Deposits "}, {"Loans", "Loan book"}}},
    {{{"Deposits"}, {"Fees"}}},  // a later twin of Deposits is never turned to
};

std::vector<std::pair<size_t, size_t>> Walk(const Sheet& sheet, const UploadRowChecks& checks, toolkit::Error* err,
                                            int failAt = -1) {
  std::vector<std::pair<size_t, size_t>> turns;
  *err = WalkUploadRows(sheet.View(), checks, kCategories, [&](size_t c, size_t m) -> toolkit::Error {
    if (static_cast<int>(turns.size()) == failAt) return toolkit::Error("step failed");
    turns.push_back({c, m});
    return toolkit::Error();
  });
  return turns;
}

TEST(UploadRows, EachRunOfADataPointTurnsOnceToTheFirstMetricOfThatName) {
  const UploadRowChecks owner{"owner", "Mar 2018", "o.xlsx", "2018"};
  Sheet sheet({{"CB", "Mar 2018", "Deposits"},
               {"CB", "Mar 2018", "Deposits"},
               {"CB"},  // fewer than three cells: skipped
               {"CB", "Mar 2018", "Loans"},
               {"CB", "Mar 2018", " Loans"},  // the row's text is compared unchanged: no metric
               {"CB", "Mar 2018", "Fees"},
               {"CB", "Mar 2018", "Deposits"}});
  toolkit::Error err;
  auto turns = Walk(sheet, owner, &err);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_EQ(turns, (std::vector<std::pair<size_t, size_t>>{{0, 0}, {0, 1}, {1, 1}, {0, 0}}));

  // Another kind reads the data point from the second cell, without the month check.
  Sheet other({{"CB", "Loans", "x"}, {"CB", "Fees", "x"}});
  turns = Walk(other, UploadRowChecks{"budget", "", "", "2018"}, &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(turns, (std::vector<std::pair<size_t, size_t>>{{0, 1}, {1, 1}}));
}

TEST(UploadRows, ARefusedRowOrAFailingStepStopsTheWalk) {
  Sheet sheet({{"CB", "Mar 2018", "Deposits"}, {"CB", "Apr 2018", "Loans"}, {"CB", "Mar 2018", "Fees"}});
  toolkit::Error err;
  auto turns = Walk(sheet, UploadRowChecks{"owner", "Mar 2018", "", "2018"}, &err);
  EXPECT_EQ(err.Text(), kUploadMonthMismatch);
  EXPECT_EQ(turns.size(), 1u);  // the turns before the refused row stand

  Sheet finance({{"CB", "Deposits", "x"}});
  Walk(finance, UploadRowChecks{"finance", "", "Finance.xlsx", "2018"}, &err);
  EXPECT_EQ(err.Text(), kUploadYearMismatch);
  turns = Walk(finance, UploadRowChecks{"finance", "", "Finance 2018.xlsx", "2018"}, &err);
  EXPECT_FALSE(err);
  EXPECT_EQ(turns.size(), 1u);
  // duv-ev: an unreadable data month refuses any kind's first row of three cells.
  Walk(finance, UploadRowChecks{"finance", "", "Finance 2018.xlsx", "2018", false}, &err);
  EXPECT_EQ(err.Text(), kUploadMonthMismatch);

  turns = Walk(sheet, UploadRowChecks{"owner", "Mar 2018", "", "2018"}, &err, 0);
  EXPECT_EQ(err.Text(), "step failed");
  EXPECT_TRUE(turns.empty());
}

TEST(UploadRows, TheNotesNameUnmatchedMetricsAndStatusesWithoutAColour) {
  // Owner rows: business, month, metric, -, country, code, -, -, YTD, status.
  auto row = [](const std::string& metric, const std::string& code, const std::string& status) {
    return std::vector<std::string>{"CB", "Mar 2018", metric, "", "Country", code, "", "", "1", status};
  };
  Sheet sheet({row("Deposits", "GLOBAL", "g"), row("Deposits", "CA", "Rd"), row("Deposits", "US", " g "),
               row("deposits", "FR", "r"),  // letter case differs: no metric, its status not looked at
               row("deposits", "DE", ""), row("Loans", "CA", "GREEN"), row("Loans", "US", "0"),
               row("Loans", "SG", "amber"),
               row("Loan book", "IN", "Rd"),  // Loans' description: read with Loans, its status looked at
               row("", "SG", "x"),            // an empty metric text is not named
               row("Fees", "UK", "Green "), row("Fee book", "UK", "G")});
  UploadRowNotes notes;
  size_t turns = 0;
  const toolkit::Error err = WalkUploadRows(
      sheet.View(), UploadRowChecks{"owner", "Mar 2018", "o.xlsx", "2018"}, kCategories,
      [&](size_t, size_t) {
        ++turns;
        return toolkit::Error();
      },
      &notes);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(turns, 3u);
  EXPECT_EQ(notes.Unmatched, (std::vector<std::string>{"deposits", "Fee book"}));
  std::vector<std::string> uncoloured;
  for (const auto& s : notes.Uncoloured)
    uncoloured.push_back(std::to_string(s.Row) + " " + s.Metric + " " + s.CountryCode + " [" + s.Cell + "]");
  EXPECT_EQ(uncoloured, (std::vector<std::string>{"3 Deposits CA [Rd]", "4 Deposits US [ g ]", "10 Loan book IN [Rd]",
                                                  "12 Fees UK [Green ]"}));
  const std::vector<std::string> lines = notes.Lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0],
            "\"deposits\" matches no key metric of the year (the name must be the same, letter case and blanks "
            "included): its rows were not read.");
  EXPECT_EQ(lines[2],
            "Row 3 (Deposits, CA): the status \"Rd\" has no colour on the scorecard (write R, A or G, or red, amber or "
            "green).");
  EXPECT_EQ(lines[5],
            "Row 12 (Fees, UK): the status \"Green \" has no colour on the scorecard (write R, A or G, or red, amber or "
            "green).");
  const std::string text = notes.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

  // A finance workbook has no status column: only its unmatched metrics are named.
  Sheet finance({{"CB", "Deposits", "x", "", "", "", "", "", "", "Rd"}, {"CB", "Fee", "x"}});
  UploadRowNotes financeNotes;
  ASSERT_FALSE(WalkUploadRows(
      finance.View(), UploadRowChecks{"finance", "", "Finance 2018.xlsx", "2018"}, kCategories,
      [](size_t, size_t) { return toolkit::Error(); }, &financeNotes));
  EXPECT_EQ(financeNotes.Unmatched, (std::vector<std::string>{"Fee"}));
  EXPECT_TRUE(financeNotes.Uncoloured.empty());
  EXPECT_TRUE(UploadRowNotes().Text().empty());
}

TEST(UploadRows, TheResultElementOfAMetric) {
  M element{{"FileName", toolkit::Value("f.xlsx")}};
  CompleteUploadResult(element, "finance", 2018, {M{{"Country", toolkit::Value("FR")}}}, "BM1", "Deposits ", "cumulative");
  EXPECT_EQ(toolkit::Jsonify(element.Get("finCol")),
            R"(["Jan2018","Feb2018","Mar2018","Apr2018","May2018","Jun2018","Jul2018","Aug2018","Sep2018","Oct2018","Nov2018","Dec2018"])");
  EXPECT_EQ(element.Get("DataList").Items().size(), 1u);
  EXPECT_EQ(element.GetString("MetricsID"), "BM1");
  EXPECT_EQ(element.GetString("DataPoint"), "Deposits ");  // as stored
  EXPECT_EQ(element.GetString("MetricType"), "cumulative");
  M owner;
  CompleteUploadResult(owner, "owner", 2018, {}, "BM1", "Deposits", "");
  EXPECT_FALSE(owner.Has("finCol"));
  ASSERT_NE(owner.Find("DataList"), nullptr);
  EXPECT_TRUE(owner.Find("DataList")->IsList());
}

}  // namespace
}  // namespace appshared
