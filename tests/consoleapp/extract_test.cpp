// The extraction of metric files over real folders and the embedded store: which files are taken, their
// names outside the source folder, the printed lines, the periods and values of the pool rows, their
// log rows, and the files that fail whole (a malformed record, a line the store refuses).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <regex>
#include <set>

#include "consoleapp/business_metrics_data.h"
#include "consoleapp/loader_fixture.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "toolkit/decimal_texts.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace consoleapp_test {
namespace {

using consoleapp::ParseMetricPeriod;
using consoleapp::ParseMetricValue;

// One good data line of six fields, shared by tests where only the file's name or fate matters.
// The tests here follow one pattern: put files into a folder, run the extraction, then compare its
// printed text, the folders, and the pool and log rows. done_ and failed_ hold the names the files
// had in the source folder, while Files() gives the names they have on disk.
const char* kLine = "01-Jan-17,Deposits,Asia,Singapore,SG,12.5\n";

bool IsUidName(const std::string& name) {
  static const std::regex re("^[0-9a-f]{24}\\.csv$");
  return std::regex_match(name, re);
}

class ExtractTest : public LoaderTest {};

TEST_F(ExtractTest, TakesNamesHoldingCsvOrCSVAndNamesThemByFreshIds) {
  // The letters may stand anywhere in the name, so b.csv.old is taken, but in one case only: c.Csv
  // is neither csv nor CSV and stays where it is, like d.txt.
  for (const char* name : {"a.CSV", "b.csv.old", "c.Csv", "d.txt"}) WriteFile("source", name, kLine);
  const std::string out = RunExtract();
  EXPECT_EQ(Files("source"), (std::vector<std::string>{"c.Csv", "d.txt"}));
  EXPECT_TRUE(Files("processing").empty());
  EXPECT_TRUE(Files("failed").empty());
  auto done = Files("done");
  ASSERT_EQ(done.size(), 2u);
  for (const auto& n : done) EXPECT_TRUE(IsUidName(n)) << n;
  EXPECT_EQ(done_, (std::vector<std::string>{"a.CSV", "b.csv.old"}));
  EXPECT_NE(out.find("Processing file :  a.CSV\n"), std::string::npos) << out;
  EXPECT_LT(out.find("a.CSV"), out.find("b.csv.old"));
  EXPECT_NE(out.find("# Scanning Directory :  " + Folder("source")), std::string::npos) << out;
  // The log keeps the name from the source folder.
  auto logs = Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].FileName, "a.CSV");
  EXPECT_EQ(logs[1].FileName, "b.csv.old");

  // The same names again: nothing collides and the earlier files stay.
  WriteFile("source", "a.CSV", kLine);
  WriteFile("source", "b.csv.old", kLine);
  RunExtract();
  auto again = Files("done");
  // Two files from each run. The names seen after the first run must all still be there, so a
  // repeated source name neither replaces nor renames an earlier file.
  ASSERT_EQ(again.size(), 4u);
  for (const auto& n : done) EXPECT_NE(std::find(again.begin(), again.end(), n), again.end()) << n;
  // Two runs of two one-line files give four rows: the pool keeps equal lines from different files
  // side by side.
  EXPECT_EQ(Pool().size(), 4u);
}

TEST_F(ExtractTest, EmptyFilesAndHeadersAndTheLineNumbersOfTheLog) {
  WriteFile("source", "empty.csv", "");
  // A header line counts as found but not as data, even in the middle of the file: five lines
  // found, three loaded. Processed numbers the data lines alone, so Third, on the fifth line, is
  // logged as 3.
  WriteFile("source", "headers.csv",
            "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\n"
            "01-Jan-17,First,Asia,Singapore,SG,1\n"
            "01-Jan-17,Second,Asia,Singapore,SG,2\n"
            "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\n"
            "01-Jan-17,Third,Asia,Singapore,SG,3\n");
  const std::string out = RunExtract();
  const size_t empty = out.find("Processing file :  empty.csv\n");
  const size_t headers = out.find("Processing file :  headers.csv\n");
  ASSERT_NE(empty, std::string::npos) << out;
  ASSERT_NE(headers, std::string::npos) << out;
  // Cuts the output in two so that each count is checked against its own file. This needs
  // empty.csv to be printed first; in the other order the unsigned difference would wrap and the
  // first part would run to the end of the text.
  const std::string emptyPart = out.substr(empty, headers - empty), headerPart = out.substr(headers);
  EXPECT_NE(emptyPart.find("Found :  0  lines\n"), std::string::npos) << emptyPart;
  EXPECT_NE(emptyPart.find("File has been processed. ( 0 data)\n"), std::string::npos) << emptyPart;
  EXPECT_NE(headerPart.find("Found :  5  lines\n"), std::string::npos) << headerPart;
  EXPECT_NE(headerPart.find("File has been processed. ( 3 data)\n"), std::string::npos) << headerPart;
  EXPECT_EQ(Files("done").size(), 2u);
  EXPECT_EQ(extractLines_, 3);

  auto logs = Logs();
  ASSERT_EQ(logs.size(), 3u);
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.Processed < b.Processed; });
  const char* metrics[] = {"First", "Second", "Third"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(logs[i].Processed, i + 1);
    EXPECT_EQ(logs[i].Metric, metrics[i]);
    EXPECT_EQ(logs[i].FileName, "headers.csv");
    EXPECT_DOUBLE_EQ(logs[i].Value, i + 1);
    EXPECT_FALSE(logs[i].ProcessedPeriod.IsZero());
  }
}

TEST(MetricFields, PeriodsAndValues) {
  // The default time stands for a period that could not be read. The parser gives no separate
  // error, so callers tell it by IsZero.
  const toolkit::Time zero;
  struct PeriodCase {
    const char* field;
    toolkit::Time want;
  };
  // Only the month and year count: 15-jan-17 gives 1 January 2017, and the text before the first
  // dash or after a third one is ignored. Month names match in either case. Two-digit years turn
  // at 69, so 68 is 2068 and 69 is 1969. A four-digit year or a blank after the year gives the
  // zero time.
  const PeriodCase periods[] = {{"01-Jan-17", toolkit::Time::Date(2017, 1, 1)},
                                {"15-jan-17", toolkit::Time::Date(2017, 1, 1)},
                                {"01-Dec-68", toolkit::Time::Date(2068, 12, 1)},
                                {"01-Jan-69", toolkit::Time::Date(1969, 1, 1)},
                                {"x-SEP-99-extra", toolkit::Time::Date(1999, 9, 1)},
                                {"01-Jan-2017", zero},
                                {"01-Jan-17 ", zero},
                                {"01-Jnu-17", zero},
                                {"01--17", zero},
                                {"", zero},
                                {"   ", zero}};
  for (const auto& c : periods) EXPECT_EQ(ParseMetricPeriod(c.field).UnixSec(), c.want.UnixSec()) << '"' << c.field << '"';

  struct ValueCase {
    const char* field;
    double value;
    bool na;
  };
  // An empty or blank field is not available. A field with text that is no plain number, such as
  // 12abc, NaN or a 5 with a blank beside it, reads as 0 yet still counts as available, so the two
  // results must be looked at together.
  const ValueCase values[] = {{"", 0, true},   {"   ", 0, true},   {" 5", 0, false},   {"5 ", 0, false},
                              {"1e3", 1000, false}, {"NaN", 0, false}, {"Inf", 0, false}, {"-2.25", -2.25, false},
                              {"12abc", 0, false}, {"0.1", 0.1, false}};
  for (const auto& c : values) {
    auto [v, na] = ParseMetricValue(c.field);
    // An exact comparison, not a near one: 0.1 must come out as the very double the compiler makes
    // of the literal.
    EXPECT_EQ(v, c.value) << '"' << c.field << '"';
    EXPECT_EQ(na, c.na) << '"' << c.field << '"';
  }
  // The decimal reading every figure read from a text shares: only the empty text is not available.
  for (const auto& c : toolkit_test::kDecimalTexts) {
    auto [v, na] = ParseMetricValue(c.text);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    // A text of blanks alone could not join the shared table without failing here, since the cases
    // above count it as not available.
    EXPECT_EQ(na, std::string(c.text).empty()) << '"' << c.text << '"';
  }
}

TEST_F(ExtractTest, PoolRowsCarryTheFieldsAsTheyStand) {
  // The byte order mark is a literal of its own because a hex escape takes every hex digit after
  // it: joined to the date, \xBF would swallow the 01. Every record has seven fields; the seventh
  // is read but not kept, whether filled, empty or quoted.
  WriteFile("source", "rows.csv",
            "\xEF\xBB\xBF" "01-Feb-18, Deposits ,Asia,\"Singapore, City\",SG,\"7\",ignored\n"
            ",Blank period,Asia,Singapore,SG,   ,\n"
            "TOTAL,Short,Asia,Singapore,SG,1,\n"
            "01-Mar-18,Extra,Asia,Singapore,SG,1e3,\"ignored, too\"\n");
  const std::string out = RunExtract();
  // TOTAL in the period field drops that record alone, and the file still ends in done. A blank
  // period does not drop its record: it is stored with a zero time.
  EXPECT_NE(out.find("Skipping record :  3"), std::string::npos) << out;
  auto pool = Pool();
  ASSERT_EQ(pool.size(), 3u) << out;
  std::sort(pool.begin(), pool.end(), [](const auto& a, const auto& b) { return a.Id.Hex() < b.Id.Hex(); });
  EXPECT_EQ(pool[0].Period.UnixSec(), toolkit::Time::Date(2018, 2, 1).UnixSec());
  EXPECT_EQ(pool[0].Metric, " Deposits ");
  EXPECT_EQ(pool[0].Country, "Singapore, City");
  EXPECT_EQ(pool[0].Country_Code, "SG");
  EXPECT_EQ(pool[0].Value, 7);
  EXPECT_FALSE(pool[0].NAValue);
  EXPECT_TRUE(pool[1].Period.IsZero());
  EXPECT_TRUE(pool[1].NAValue);
  EXPECT_EQ(pool[1].Value, 0);
  EXPECT_EQ(pool[2].Value, 1000);
  EXPECT_EQ(Files("done").size(), 1u);
}

TEST_F(ExtractTest, FilesThatCannotBeReadFailWholeAndLeaveNoRows) {
  struct Case {
    const char* what;
    const char* content;
  };
  // Extra fields pass when all records have the same number, as in the seven-field test above;
  // here the number changes inside the file. The first two cases put good records before the bad
  // one, so an empty pool shows that those are not kept either. The third is even throughout but
  // has five fields where six are needed.
  const Case cases[] = {
      {"a third record with one field more", "01-Jan-17,A,R,C,CC,1\n01-Jan-17,B,R,C,CC,2\n01-Jan-17,C,R,C,CC,3,4,5\n"},
      {"a quote inside an unquoted field", "01-Jan-17,A,R,C,CC,1\n01-Jan-17,B\"x,R,C,CC,2\n"},
      {"records of five fields", "01-Jan-17,A,R,C,CC\n"}};
  for (const Case& c : cases) {
    WriteFile("source", "bad.csv", c.content);
    const std::string out = RunExtract();
    EXPECT_NE(out.find("Error Processing file :  bad.csv  - "), std::string::npos) << c.what << ": " << out;
    // failed_ covers the last run alone, so it holds one name on every pass, while the failed
    // folder gathers a file from each pass and ends with three.
    EXPECT_EQ(failed_, std::vector<std::string>{"bad.csv"}) << c.what;
    EXPECT_TRUE(Pool().empty()) << c.what;
    EXPECT_TRUE(Logs().empty()) << c.what;
  }
  auto failed = Files("failed");
  EXPECT_EQ(failed.size(), 3u);
  for (const auto& n : failed) EXPECT_TRUE(IsUidName(n)) << n;
  EXPECT_TRUE(Files("done").empty());
  EXPECT_TRUE(Files("processing").empty());
  EXPECT_TRUE(Files("source").empty());
}

TEST_F(ExtractTest, ALineTheStoreRefusesSendsTheFileToFailedWithoutItsRows) {
  struct Case {
    const char* what;
    int64_t rowsPerWrite;
    int failingInsert;
    const char* printed;
  };
  const Case cases[] = {{"line 2 written alone", 1, 2, "Error Inserting line :  2  of  a.csv"},
                        {"the file's one batch", 1000, 1, "Error Inserting lines :  1  to  3  of  a.csv"},
                        {"the second batch of two lines", 2, 2, "Error Inserting line :  3  of  a.csv"}};
  for (const Case& c : cases) {
    // Each case expects exactly one file in both folders, so what the case before left there has
    // to go first.
    for (const char* f : {"done", "failed"}) {
      std::filesystem::remove_all(Folder(f));
      std::filesystem::create_directories(Folder(f));
    }
    base_->RowsPerWrite = c.rowsPerWrite;
    WriteFile("source", "a.csv", "01-Jan-17,A,R,C,CC,1\n01-Jan-17,B,R,C,CC,2\n01-Jan-17,C,R,C,CC,3\n");
    WriteFile("source", "b.csv", "01-Jan-17,D,R,C,CC,4\n");
    std::string out;
    {
      // The inner block limits the injected failure to the run, so the reads and deletes of the
      // checks below work on the store as usual.
      failing_store::FailOperations fail(failing_store::FailNth("INSERT", "BusinessMetricsDataPool", c.failingInsert));
      out = RunExtract();
    }
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.what << ": " << out;
    EXPECT_NE(out.find("injected failure"), std::string::npos) << c.what << ": " << out;
    EXPECT_EQ(failed_, std::vector<std::string>{"a.csv"}) << c.what;
    EXPECT_EQ(done_, std::vector<std::string>{"b.csv"}) << c.what;
    EXPECT_EQ(Files("failed").size(), 1u) << c.what;
    EXPECT_EQ(Files("done").size(), 1u) << c.what;
    auto pool = Pool();
    ASSERT_EQ(pool.size(), 1u) << c.what;
    EXPECT_EQ(pool[0].Metric, "D") << c.what;
    auto logs = Logs();
    ASSERT_EQ(logs.size(), 1u) << c.what;
    EXPECT_EQ(logs[0].FileName, "b.csv") << c.what;
    // The pool and its log are emptied between cases; otherwise the next pass would count this
    // one's b.csv row as well.
    ASSERT_FALSE(base_->Ctx->DeleteMany(webcb::loader::BusinessMetricsDataPoolModel{}, dalven::Ne("_id", "")));
    ASSERT_FALSE(base_->Ctx->DeleteMany(webcb::loader::BusinessMetricsDataPoolLogModel{}, dalven::Ne("_id", "")));
  }
}

// A failed file's note, which the loader's page shows: under its name in the failed folder, the name it
// came with and the reason in words, naming no server folder and leaving the store's own text out.
TEST_F(ExtractTest, AFailedFileKeepsItsOwnNameAndItsReasonForThePage) {
  WriteFile("source", "short rows.csv", "01-Jan-17,A,R,C\n");
  WriteFile("source", "refused.csv", "01-Jan-17,A,R,C,CC,1\n");
  WriteFile("source", "good.csv", kLine);
  {
    // The files go in name order: the second insert is refused.csv's.
    failing_store::FailOperations fail(failing_store::FailNth("INSERT", "BusinessMetricsDataPool", 2));
    RunExtract();
  }
  EXPECT_EQ(failed_, (std::vector<std::string>{"refused.csv", "short rows.csv"}));
  auto [notes, err] = consoleapp::FailedFileNotes(conn_);
  ASSERT_FALSE(err) << err.Text();
  const auto failed = Files("failed");
  ASSERT_EQ(failed.size(), 2u);
  ASSERT_EQ(notes.size(), 2u);
  std::map<std::string, std::string> reasons;
  for (const auto& stored : failed) {
    // Notes are keyed by the name in the failed folder. The key is checked first because
    // operator[] below would quietly add an empty note for a missing one.
    ASSERT_EQ(notes.count(stored), 1u) << stored;
    // Stored names are fresh ids that say nothing of which file is which, so the reasons are
    // gathered again under the names the files came with.
    reasons[notes[stored].Name] = notes[stored].Reason;
  }
  EXPECT_EQ(reasons["short rows.csv"], "record on line 1: 4 fields, 6 needed");
  EXPECT_EQ(reasons["refused.csv"], "line 1 could not be stored (the store refused it)");
  EXPECT_EQ(done_, std::vector<std::string>{"good.csv"});

  struct Case {
    const char* why;
    const char* shown;
  };
  // Three treatments: the server path gives way to the file's own name, the store's text after the
  // colon gives way to fixed words, and a reason about the file's content passes unchanged, colon
  // included.
  const Case cases[] = {{"open /data/processing/0a1b.csv: No such file or directory", "open a.csv: No such file or directory"},
                        {"its rows could not be marked as loaded: socket closed", "its rows could not be marked as loaded (the store refused it)"},
                        {"record on line 3: wrong number of fields", "record on line 3: wrong number of fields"}};
  for (const Case& c : cases) EXPECT_EQ(consoleapp::PageReason(c.why, "/data/processing/0a1b.csv", "a.csv"), c.shown) << c.why;
}

TEST_F(ExtractTest, ALargeFileGoesInSeveralBatchesInLineOrder) {
  // Fifty rows at seven per write make seven full batches and a last one of a single row, so both
  // a full and a short final batch are covered.
  base_->RowsPerWrite = 7;
  std::string content = "PERIOD,METRIC,REGION,COUNTRY,CODE,VALUE\n";
  for (int i = 1; i <= 50; ++i) content += "01-Jan-17,M" + std::to_string(i) + ",R,C,CC," + std::to_string(i) + "\n";
  WriteFile("source", "big.csv", content);
  RunExtract();
  EXPECT_EQ(extractLines_, 50);
  auto logs = Logs();
  ASSERT_EQ(logs.size(), 50u);
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.Processed < b.Processed; });
  for (int i = 0; i < 50; ++i) {
    // The numbering runs on across batches: M8, the first row of the second batch, must have 8 and
    // not start again at 1.
    EXPECT_EQ(logs[i].Processed, i + 1);
    EXPECT_EQ(logs[i].Metric, "M" + std::to_string(i + 1));
  }
  EXPECT_EQ(Pool().size(), 50u);
}

TEST_F(ExtractTest, AMissingSourceFolderTakesNothingAndAFailedCopyLeavesTheFile) {
  // Without the source folder the run prints the failed open and ends with nothing done, rather
  // than throwing.
  std::filesystem::remove_all(Folder("source"));
  const std::string out = RunExtract();
  EXPECT_NE(out.find("open " + Folder("source")), std::string::npos) << out;
  EXPECT_TRUE(done_.empty());

  std::filesystem::create_directories(Folder("source"));
  // With no processing folder the copy has nowhere to go. The file must keep its place and name in
  // the source folder, and no row may be stored, so that a later run can take it.
  std::filesystem::remove_all(Folder("processing"));
  WriteFile("source", "a.csv", kLine);
  const std::string stuck = RunExtract();
  EXPECT_NE(stuck.find("Error Copying file :  a.csv"), std::string::npos) << stuck;
  EXPECT_EQ(Files("source"), std::vector<std::string>{"a.csv"});
  EXPECT_TRUE(Pool().empty());
}

}  // namespace
}  // namespace consoleapp_test

namespace consoleapp_test {
namespace {

// What a stopped run leaves: files in the processing folder, with some or all of their pool rows.
class StoppedRunTest : public LoaderTest {
 protected:
  // Saves one pool row and its log row as an earlier run would have. The file argument is the id
  // that names the file in the processing folder, without .csv; name is what it was called in the
  // source folder. Loading true marks a file whose load had not finished. A failed save ends this
  // helper only, not the test that called it.
  void AddPoolRow(const std::string& file, const std::string& name, const std::string& metric, bool loading) {
    auto row = webcb::loader::NewBusinessMetricsDataPoolModel();
    row.File = file;
    row.FileName = name;
    row.Metric = metric;
    row.Country_Code = "SG";
    row.Value = 1;
    row.Loading = loading;
    ASSERT_FALSE(base_->Ctx->Save(row));
    auto log = webcb::loader::NewBusinessMetricsDataPoolLogModel();
    log.File = file;
    log.FileName = name;
    log.Metric = metric;
    ASSERT_FALSE(base_->Ctx->Save(log));
  }
};

TEST_F(StoppedRunTest, FilesLeftInProcessingAreLoadedWholeAgainOrMovedOn) {
  const std::string partial = toolkit::ObjectId::New().Hex(), whole = toolkit::ObjectId::New().Hex();
  WriteFile("processing", partial + ".csv", "01-Jan-17,First,Asia,Singapore,SG,1\n01-Jan-17,Second,Asia,Singapore,SG,2\n");
  AddPoolRow(partial, "partial.csv", "First", true);  // the first line reached the pool, the second did not
  WriteFile("processing", whole + ".csv", "01-Jan-17,Whole,Asia,Singapore,SG,3\n");
  // Its row is no longer marked as loading, so the file counts as loaded and only has to move to
  // done. Loading it again would put Whole into the pool twice.
  AddPoolRow(whole, "whole.csv", "Whole", false);
  AddPoolRow(toolkit::ObjectId::New().Hex(), "gone.csv", "Gone", true);  // of a file in no folder any more
  const std::string out = RunExtract();
  EXPECT_TRUE(Files("processing").empty());
  // Recovered files keep the ids they already had. Which of the two sorts first is chance, hence
  // min and max.
  EXPECT_EQ(Files("done"), (std::vector<std::string>{std::min(partial, whole) + ".csv", std::max(partial, whole) + ".csv"}));
  EXPECT_NE(out.find("Recovered file :  whole.csv"), std::string::npos) << out;
  EXPECT_NE(out.find("Loading again :  partial.csv"), std::string::npos) << out;
  // Multisets keep repeats, so a line stored or logged twice would show; plain sets would hide it.
  std::multiset<std::string> pool, logs;
  for (const auto& p : Pool()) {
    EXPECT_FALSE(p.Loading) << p.Metric;
    pool.insert(p.Metric);
  }
  for (const auto& l : Logs()) logs.insert(l.Metric);
  EXPECT_EQ(pool, (std::multiset<std::string>{"First", "Second", "Whole"}));
  // First was logged before the stop and is logged again by the new load, yet must appear once.
  // Gone loses its pool row but keeps its log.
  EXPECT_EQ(logs, (std::multiset<std::string>{"First", "Gone", "Second", "Whole"})) << "the partial file's log once";
}

// A row marked as loading may belong to a file that later fails, so the merge must neither stage
// it nor take it from the pool, and must not count it.
TEST_F(StoppedRunTest, TheMergeLeavesRowsOfAFileStillBeingLoaded) {
  AddPoolRow(toolkit::ObjectId::New().Hex(), "a.csv", "Loading", true);
  RunMerge();
  EXPECT_TRUE(Staged().empty());
  ASSERT_EQ(Pool().size(), 1u);
  EXPECT_EQ(merged_, 0);
}

}  // namespace
}  // namespace consoleapp_test
