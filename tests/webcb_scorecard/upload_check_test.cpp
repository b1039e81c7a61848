// web-cb's metric upload form, its two checks for months already published and the row extraction of
// one key metric, on workbooks written by the template routes and filled with openpyxl as a person
// fills them, over HTTP on web-cb's loopback server with the embedded store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/helper/helper.h"
#include "failing_store/failing_store.h"
#include "toolkit/decimal_texts.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "webcb_scorecard/scorecard_support.h"
#include "webcb_scorecard/upload_support.h"
#include "workbook_check/workbook_check.h"

namespace webcb_scorecard_test {
namespace {

namespace fs = std::filesystem;

// ---- the form ----

TEST_F(MetricUpload, TheFormKeepsTheSentPartsAndStoresTheWorkbookUnderARandomName) {
  // The bytes are kept because the same book serves three purposes here: it is posted twice and
  // then compared with the stored file, which must equal the upload byte for byte.
  const std::string book = ReadBytes(Template("owner", {"Deposits"}));
  // A failed read keeps the stored workbook, which shows where and how it was stored.
  Answer a;
  {
    // Failing the reads of this table breaks the check after the workbook has been written to the
    // folder. The inner scope ends the failure before the assertions, so the second upload below
    // reads the store normally.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessMetricsData"));
    a = Send(Uploader(), "checkuploadmetrics", book, "C:\\up\\Book 1.xlsx", {{"date", "201803"}});
  }
  EXPECT_TRUE(IsError(a)) << a.body;
  // The injected failure carries this word in its text. Its absence shows that the store's own
  // error does not reach the browser.
  EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  const auto files = StoredFiles();
  ASSERT_EQ(files.size(), 1u);
  // A stored name is 20 random characters plus the five of ".xlsx", 25 in all. That is why the
  // extension is taken from position 20 on the next line.
  EXPECT_EQ(files[0].size(), 25u) << files[0];
  EXPECT_EQ(files[0].substr(20), ".xlsx");
  EXPECT_EQ(files[0].find_first_of("/\\ "), std::string::npos) << files[0];
  struct stat st{};
  ASSERT_EQ(::stat((fs::path(folder_) / files[0]).c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. With 0640 the owner reads and
  // writes, the group reads and others get nothing.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadBytes(fs::path(folder_) / files[0]), book);
  // The file of the failed check has to be removed by hand. If it stayed, the test that the folder
  // is empty after the successful upload would fail.
  fs::remove(fs::path(folder_) / files[0]);

  // Only the parts sent are in the payload; the browser's name is kept whole.
  Answer ok = Send(Uploader(), "checkuploadmetrics", book, "C:\\up\\Book 1.xlsx", {{"date", "201803"}});
  ASSERT_FALSE(IsError(ok)) << ok.body;
  M payload = DataOf(ok).Get("payload").AsM();
  EXPECT_EQ(payload.GetString("date"), "201803");
  // A field that was not sent is absent from the payload, which differs from being present with an
  // empty text.
  EXPECT_FALSE(payload.Has("downloadOption"));
  EXPECT_FALSE(payload.Has("SCYear"));
  EXPECT_EQ(payload.GetString("original-file"), "C:\\up\\Book 1.xlsx");
  EXPECT_EQ(payload.GetString("file").size(), 25u);
  // The payload still names the stored file, but a check that succeeds has already removed it from
  // the folder.
  EXPECT_TRUE(StoredFiles().empty());
}

TEST_F(MetricUpload, RefusedUploadsLeaveNoFileAndNameNoServerPath) {
  const std::string book = ReadBytes(Template("owner", {"Deposits"}));
  // The first three cases fail on the name, even where the bytes are a real workbook. The last has
  // a good name and fails on its content, so both checks are reached separately.
  struct Case {
    std::string name, bytes, message;
  } cases[] = {
      {"x.x/../../a.sh", book, "Only .xlsx workbooks can be uploaded"},
      {"metrics.csv", "a,b\n1,2\n", "Only .xlsx workbooks can be uploaded"},
      {"workbook", book, "Only .xlsx workbooks can be uploaded"},
      {"fake.xlsx", "this is no zip container", "The file is not an .xlsx workbook"},
  };
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics"})
    for (const auto& c : cases) {
      Answer a = Send(Uploader(), route, c.bytes, c.name);
      EXPECT_TRUE(IsError(a)) << route << " " << c.name << " " << a.body;
      EXPECT_EQ(Message(a), c.message) << route << " " << c.name;
      EXPECT_TRUE(StoredFiles().empty()) << route << " " << c.name;
      EXPECT_FALSE(fs::exists(fs::path(folder_).parent_path().parent_path() / "a.sh"));
    }

  // No file part: the folder itself is opened and refused; the answer does not say where it is.
  Answer none = Send(Uploader(), "checkuploadmetrics", "", "");
  EXPECT_TRUE(IsError(none)) << none.body;
  EXPECT_NE(Message(none).find("the metric-file folder"), std::string::npos) << none.body;
  EXPECT_EQ(none.body.find(folder_), std::string::npos) << none.body;
  // With an empty file name the stored path is the folder itself. The removal that follows a
  // refusal must therefore not take the folder away.
  EXPECT_TRUE(fs::is_directory(folder_));

  // Above the cap.
  const int64_t cap = webcb::helper::UploadMaxBytes();
  // A cap one byte below the size of the book turns the ordinary template into an oversized
  // upload. The former cap is put back straight after the answer, since the setting outlives the
  // request and would refuse later uploads too.
  webcb::helper::SetUploadMaxBytes(int64_t(book.size()) - 1);
  Answer big = Send(Uploader(), "checkuploadmetrics", book, "big.xlsx");
  webcb::helper::SetUploadMaxBytes(cap);
  EXPECT_TRUE(IsError(big)) << big.body;
  EXPECT_NE(Message(big).find("larger than"), std::string::npos) << big.body;
  EXPECT_TRUE(StoredFiles().empty());

  // Without the upload right nothing is stored.
  Browser ann = Login("ann");
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics"}) {
    Answer denied = Send(ann, route, book, "book.xlsx");
    EXPECT_TRUE(IsError(denied)) << denied.body;
    EXPECT_EQ(Message(denied), "Access denied") << route;
    EXPECT_TRUE(StoredFiles().empty()) << route;
  }
}

// The bomb is a real template repacked with one swollen part. It has the right extension and is a
// valid zip container, so it passes the checks on name and container and is stopped only when the
// reader inflates it.
TEST_F(MetricUpload, AZipBombIsRefusedWithTheReadersLimit) {
  const fs::path tpl = Template("owner", {"Deposits"});
  // A fresh object id in the name keeps test runs on the same machine from sharing, and deleting,
  // one another's directory.
  const fs::path dir = fs::temp_directory_path() / ("pxq-bomb-" + toolkit::ObjectId::New().Hex());
  fs::create_directories(dir);
  // The styles part padded to 40 MB of blanks: a few kB compressed, beyond the reader's limit inflated.
  WriteBytes(dir / "bomb.py",
             "import zipfile, sys\n"
             "src = zipfile.ZipFile(sys.argv[1]); dst = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
             "for i in src.infolist():\n"
             "    d = src.read(i.filename)\n"
             "    if i.filename == 'xl/styles.xml': d = d.replace(b'<styleSheet', b' ' * (40 << 20) + b'<styleSheet', 1)\n"
             "    dst.writestr(i.filename, d)\n"
             "dst.close()\n");
  // The template's path is in quotes because file names with blanks would otherwise split into
  // several arguments. A result of 0 means that the script ran and wrote the bomb.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "bomb.py").string() + " '" + tpl.string() + "' " +
                         (dir / "bomb.xlsx").string())
                            .c_str()),
            0);
  const std::string bomb = ReadBytes(dir / "bomb.xlsx");
  fs::remove_all(dir);
  // This proves the precondition of the test: 40 << 20 is 41,943,040 blanks, yet the file sent is
  // below 1,048,576 bytes. The refusal must then come from the inflated size.
  ASSERT_LT(bomb.size(), size_t(1) << 20);
  Answer a = Send(Uploader(), "checkuploadmetrics", bomb, "bomb.xlsx");
  EXPECT_TRUE(IsError(a)) << a.body;
  // Two fragments of the message are compared and the figure between them is left out, so the test
  // does not depend on the exact limit.
  EXPECT_NE(Message(a).find("expand"), std::string::npos) << a.body;
  EXPECT_NE(Message(a).find("MiB"), std::string::npos) << a.body;
  EXPECT_EQ(a.body.find(folder_), std::string::npos) << a.body;
}

// ---- the owner check ----

TEST_F(MetricUpload, OwnerCheckAsksAboutMonthsAlreadyPublished) {
  // A metric is reported when the workbook names it and the store has it for the month in the
  // "date" field. Of the three rows published here, that holds for Deposits alone.
  Published("Deposits", 2017, 3);
  Published("Loans", 2017, 4);   // another month
  Published("METRIC", 2017, 3);  // the header's text: the first row is never compared
  const fs::path tpl = Template("owner", {"Deposits", "Loans"}, "Mar 2017", "2017");
  const std::string book = FillWithOpenpyxl(tpl, {{"I2", Value(12.5)}});
  Answer a = Send(Uploader(), "checkuploadmetrics", book, "owner.xlsx", {{"date", "201703"}, {"downloadOption", "owner"}});
  ASSERT_FALSE(IsError(a)) << a.body;
  // The text has one line per metric found, with its month, and then the question. Loans is in the
  // workbook too but is published for April, so it is not named.
  EXPECT_EQ(Message(a), "Deposits - Mar 2017\n have already been uploaded, are you sure you want to upload again?");
  M data = DataOf(a);
  EXPECT_EQ(data.Get("exist").AsM().GetString("Deposits"), "Mar 2017");
  EXPECT_EQ(data.Get("exist").AsM().Len(), 1u);
  EXPECT_EQ(data.Get("payload").AsM().GetString("downloadOption"), "owner");
  EXPECT_TRUE(StoredFiles().empty());

  // A date that is not six digits finds nothing.
  for (const char* date : {"2017-03", "20173", "Mar 2017"}) {
    // The three dates have seven, five and eight characters. Such a date is no error: the answer
    // succeeds with an empty message and no "exist", and the date comes back in the payload as it
    // was sent.
    Answer b = Send(Uploader(), "checkuploadmetrics", book, "owner.xlsx", {{"date", date}});
    ASSERT_FALSE(IsError(b)) << b.body;
    EXPECT_EQ(Message(b), "") << date;
    EXPECT_FALSE(DataOf(b).Has("exist")) << date;
    EXPECT_EQ(DataOf(b).Get("payload").AsM().GetString("date"), date);
    EXPECT_TRUE(StoredFiles().empty()) << date;
  }
}

TEST_F(MetricUpload, OwnerCheckQueriesOncePerRunAndSkipsShortRows) {
  const fs::path tpl = Template("owner", {"Deposits", "Loans"});
  // Rows 2-7 Deposits, 8-13 Loans; row 8 turned into Deposits again after row 7... and row 10 cut short
  // to two cells, which is skipped.
  std::vector<Edit> edits{{"C9", Value("Deposits")}};
  // Removing C to J leaves the cells A and B in row 10. The row then neither starts a run nor adds
  // a query.
  for (const char* col : {"C", "D", "E", "F", "G", "H", "I", "J"}) edits.push_back({std::string(col) + "10", kGone});
  const std::string book = FillWithOpenpyxl(tpl, edits);
  std::vector<std::string> reads;
  Answer a;
  {
    // The callback returns false, so no operation fails and the hook merely counts reads of the
    // table. The inner scope removes it before the assertions, while the vector it writes to lives
    // on outside.
    failing_store::FailOperations watch([&](const std::string& kind, const std::string& table) {
      if (kind == "READ" && table == "BusinessMetricsData") reads.push_back(table);
      return false;
    });
    // No date is sent here, yet the store is still queried for each run, so the count depends on
    // the rows of the workbook alone.
    a = Send(Uploader(), "checkuploadmetrics", book, "owner.xlsx");
  }
  // A metric that returns after another one is queried again: the check compares a row with the
  // text before it and does not remember the metrics it has already looked up.
  ASSERT_FALSE(IsError(a)) << a.body;
  // Deposits (2-7), Loans (8), Deposits (9), Loans (11-13): four runs.
  EXPECT_EQ(reads.size(), 4u);
}

TEST_F(MetricUpload, OwnerCheckNeverLooksUpALeadingEmptyMetric) {
  // A published row with an empty metric name is the bait. If the check looked up the empty text
  // of row 2, this row would be found and "exist" would have two entries instead of one.
  Published("", 2017, 3);
  Published("Deposits", 2017, 3);
  const fs::path tpl = Template("owner", {"Deposits", "Loans"}, "Mar 2017", "2017");
  // The first data row's METRIC cell emptied: the text before the first compared one is empty.
  const std::string book = FillWithOpenpyxl(tpl, {{"C2", Value()}});
  std::vector<std::string> reads;
  Answer a;
  {
    failing_store::FailOperations watch([&](const std::string& kind, const std::string& table) {
      if (kind == "READ" && table == "BusinessMetricsData") reads.push_back(table);
      return false;
    });
    a = Send(Uploader(), "checkuploadmetrics", book, "owner.xlsx", {{"date", "201703"}});
  }
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(Message(a), "Deposits - Mar 2017\n have already been uploaded, are you sure you want to upload again?");
  EXPECT_EQ(DataOf(a).Get("exist").AsM().Len(), 1u) << a.body;
  EXPECT_EQ(reads.size(), 2u);  // Deposits (3-7), Loans (8-13)
}

TEST_F(MetricUpload, AnUnreadableWorkbookAnswersTheReadersErrorAndIsRemoved) {
  // A zip container that holds no workbook.
  const fs::path dir = fs::temp_directory_path() / ("pxq-zip-" + toolkit::ObjectId::New().Hex());
  fs::create_directories(dir);
  // The archive is valid but has just a text file in it. Sent as "book.xlsx" it passes the checks
  // on extension and container, so the error must come from the reader that looks for the
  // workbook.
  ASSERT_EQ(std::system(("cd " + dir.string() + " && /usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('a.zip', 'w'); "
                                                "z.writestr('readme.txt', 'hello'); z.close()\"")
                            .c_str()),
            0);
  const std::string zip = ReadBytes(dir / "a.zip");
  fs::remove_all(dir);
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics", "uploadmetricstemplate"}) {
    Answer a = Send(Uploader(), route, zip, "book.xlsx");
    EXPECT_TRUE(IsError(a)) << a.body;
    EXPECT_NE(Message(a).find("is not a workbook"), std::string::npos) << route << ": " << a.body;
    EXPECT_EQ(a.body.find(folder_), std::string::npos) << a.body;
    EXPECT_TRUE(StoredFiles().empty()) << route << ": a refused upload is not kept";
  }
}

TEST_F(MetricUpload, AWorkbookPastTheRowCapIsRefusedAtTheFieldAndRemoved) {
  const fs::path dir = fs::temp_directory_path() / ("pxq-rows-" + toolkit::ObjectId::New().Hex());
  fs::create_directories(dir);
  // The file is asked for with 400,000 rows, four times the cap of 100,000 that the message names.
  ASSERT_TRUE(workbook_check::WriteHostileFile((dir / "rows.xlsx").string(), workbook_check::Hostile::ManyRows, 400000));
  const std::string rows = ReadBytes(dir / "rows.xlsx");
  fs::remove_all(dir);
  for (const char* route : {"checkuploadmetrics", "checkuploadfinancemetrics", "uploadmetricstemplate"}) {
    Answer a = Send(Uploader(), route, rows, "book.xlsx");
    EXPECT_TRUE(IsError(a)) << a.body;
    EXPECT_EQ(Message(a), "The workbook holds more than 100,000 rows; split it") << route << ": " << a.body;
    EXPECT_TRUE(StoredFiles().empty()) << route << ": a refused upload is not kept";
  }
}

// ---- the finance check ----

TEST_F(MetricUpload, FinanceCheckListsFilledMonthsOfTheScorecardYear) {
  // A month is listed when it is published for the scorecard year and its cell on the first row of
  // the metric's run is filled. The published rows and the cells below each leave out one of these
  // conditions.
  Published("Deposits", 2018, 1);
  Published("Deposits", 2018, 2);  // live, but its cell stays empty
  Published("Deposits", 2018, 3);
  Published("Loans", 2018, 5);
  // The server's current year, filled: not the year compared.
  const int now = toolkit::Time::Now().UTC().Civil().year;
  // The cases below tell the scorecard year from the current one by their different months. In
  // 2018 both would be the same year and the expectations would no longer hold.
  ASSERT_NE(now, 2018);
  Published("Loans", now, 6);
  const fs::path tpl = Template("finance", {"Deposits", "Loans"});
  // Deposits rows 2-7, Loans 8-13; months G (Jan) to R (Dec).
  const std::string book = FillWithOpenpyxl(tpl, {{"G2", Value(1.5)},
                                                  {"I2", Value("7")},
                                                  {"H3", Value(2.0)},   // not the run's first row
                                                  {"L9", Value(4.0)},   // Loans, June: not 2018's
                                                  {"K10", Value(3.0)}}); // Loans, May, not the run's first row
  // For Deposits, G2 and I2 give January and March, and the text "7" counts as filled. February is
  // published, but H2 is empty and the value in H3 does not count. Loans has nothing on its first
  // row, 8, so the May value in K10 is ignored.
  Answer a = Send(Uploader(), "checkuploadfinancemetrics", book, "Retail_Finance Team Template_2018.xlsx",
                  {{"SCYear", "2018"}, {"downloadOption", "finance"}});
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_EQ(Message(a), "Deposits - [Jan 2018, Mar 2018]\n had been uploaded, are you sure you want to upload again?");
  M exist = DataOf(a).Get("exist").AsM();
  EXPECT_EQ(exist.Len(), 1u);
  EXPECT_TRUE(StoredFiles().empty());

  // The run's first row decides: Loans' first row has May filled now.
  const std::string may = FillWithOpenpyxl(tpl, {{"K8", Value(3.0)}});
  Answer b = Send(Uploader(), "checkuploadfinancemetrics", may, "f.xlsx", {{"SCYear", "2018"}});
  EXPECT_EQ(Message(b), "Loans - [May 2018]\n had been uploaded, are you sure you want to upload again?") << b.body;

  // Without a year the server's current year is compared.
  const std::string june = FillWithOpenpyxl(tpl, {{"L8", Value(3.0)}});
  // "next" is no number and is treated like a missing year. June of Loans was published above for
  // the current year, so it is reported with that year.
  Answer c = Send(Uploader(), "checkuploadfinancemetrics", june, "f.xlsx", {{"SCYear", "next"}});
  EXPECT_EQ(Message(c), "Loans - [Jun " + std::to_string(now) +
                            "]\n had been uploaded, are you sure you want to upload again?")
      << c.body;
  // The same workbook against 2018 finds nothing, because for that year Loans is published in May
  // and the filled cell is June.
  Answer d = Send(Uploader(), "checkuploadfinancemetrics", june, "f.xlsx", {{"SCYear", "2018"}});
  EXPECT_EQ(Message(d), "") << d.body;
  EXPECT_FALSE(DataOf(d).Has("exist"));
  EXPECT_TRUE(StoredFiles().empty());
}

// ---- the extraction ----

class Extraction : public MetricUpload {
 protected:
  // The filled workbook stored in the metric-file folder and recorded on the metric with the month.
  std::string Stored(const std::string& bytes, const std::vector<std::string>& bmids, int64_t monthYear,
                     int year = 2018) {
    // The file is put into the folder directly, without the upload route, so these tests can
    // choose the month recorded with it, even an invalid one.
    const std::string name = "S" + toolkit::ObjectId::New().Hex() + ".xlsx";
    WriteBytes(fs::path(folder_) / name, bytes);
    // Extraction accepts a file only if it is recorded on the metric asked for. One workbook may
    // serve several metrics, so it is recorded on every id given.
    for (const auto& id : bmids) Record(year, id, name, monthYear);
    return name;
  }
  // Calls the controller directly, not over HTTP. Without an error pointer any error fails the
  // test. With one, the caller gets the error's text, which is empty on success, and judges it
  // itself.
  std::vector<M> Extract(const std::string& bmid, const std::string& type, const std::string& file,
                         const std::string& variant, int64_t scYear, const std::string& month,
                         std::string* error = nullptr) {
    webcb::controllers::ScorecardController c(base_);
    auto [rows, err] = c.ExtractMetricRows("dora", bmid, type, file, variant, scYear, month);
    if (error) *error = err ? err.Text() : std::string();
    if (!error) {
      EXPECT_FALSE(err) << err.Text();
    }
    return rows;
  }
  // A later row with the same country code replaces an earlier one. A size check, on the rows or
  // on the map, is therefore needed to notice duplicates or losses.
  static std::map<std::string, M> ByCode(const std::vector<M>& rows) {
    std::map<std::string, M> out;
    for (const auto& r : rows) out[r.GetString("CountryCode")] = r;
    return out;
  }
};

TEST_F(Extraction, OwnerRowsTakeGeographyStatusAndFigures) {
  const fs::path tpl = Template("owner", {"Deposits", "Loans"});
  // Deposits: 2 GLOBAL, 3 Canada, 4 USA, 5 AME TOTAL, 6 Singapore, 7 ASA TOTAL.
  const std::string book = FillWithOpenpyxl(tpl, {{"I2", Value(12.5)}, {"J2", Value("R")},
                                                  {"E3", Value()},      {"I3", Value("NaN")}, {"J3", Value("a")},
                                                  {"J4", Value("g")},   {"I5", Value(-3.25)}, {"J5", Value("Amber")},
                                                  {"E6", Value()},      {"F6", Value("ZZ")},  {"I6", Value(7.0)}});
  const std::string file = Stored(book, {"BM1"}, 201803);
  const auto rows = Extract("BM1", "NUMERIC", file, "owner", 2018, "201803");
  // All six geographies give a row, including those with neither a figure nor a status. ASA TOTAL
  // is covered by this count alone.
  ASSERT_EQ(rows.size(), 6u);
  auto by = ByCode(rows);
  struct Case {
    std::string code, major, region, country, rag;
    double ytd;
  } cases[] = {
      {"GLOBAL", "GLOBAL", "GLOBAL", "GLOBAL", "red", 12.5},
      {"CA", "AME", "AME", "Canada", "amber", kMarker},  // empty COUNTRY: the name from the code
      {"US", "AME", "AME", "USA", "green", kMarker},     // blank YTD ACTUAL
      {"AME", "AME", "AME", "AME", "amber", -3.25},      // a total row
      {"ZZ", "ZZ", "ZZ", "ZZ", "", 7},                   // an unknown code
  };
  // Statuses are accepted as a letter or a word in either case: "R", "a", "g" and "Amber" become
  // red, amber, green and amber. The figure "NaN" is treated like a blank cell, so Canada gets the
  // marker just as USA does.
  for (const auto& c : cases) {
    const M& r = by[c.code];
    EXPECT_EQ(r.GetString("MajorRegion"), c.major) << c.code;
    EXPECT_EQ(r.GetString("Region"), c.region) << c.code;
    EXPECT_EQ(r.GetString("Country"), c.country) << c.code;
    EXPECT_EQ(r.GetString("RAG"), c.rag) << c.code;
    EXPECT_DOUBLE_EQ(r.GetFloat64("ActualYTD"), c.ytd) << c.code;
    // The marker travels as the whole number.
    if (c.ytd == kMarker) {
      EXPECT_EQ(toolkit::Jsonify(r.Get("ActualYTD")), "130895111188") << c.code;
    }
    EXPECT_EQ(r.GetString("CreatedBy"), "dora");
    EXPECT_EQ(r.GetString("UpdatedBy"), "dora");
    EXPECT_EQ(r.GetString("BMId"), "BM1");
    EXPECT_EQ(r.GetInt("SCId"), 4);
    EXPECT_EQ(r.GetInt("Year"), 2018);
    // The data month lies in the scorecard year itself, so there is no earlier metric id to point
    // to.
    EXPECT_EQ(r.GetString("ChainId"), "");
    EXPECT_EQ(r.GetString("BusinessName"), "Retail");
    EXPECT_EQ(r.GetString("ScorecardCategory"), "Retail");
    EXPECT_EQ(r.GetString("BusinessMetricDescription"), "All\ndeposits ");
    EXPECT_FALSE(r.Has("Baseline")) << c.code;
  }
  // The period is the first day of the data month, so "201803" becomes 1 March 2018.
  EXPECT_TRUE(by["GLOBAL"].Get("Period").AsTime().Equal(toolkit::Time::Date(2018, 3, 1)));
}

TEST_F(Extraction, FinanceRowsKeepTheirMonthsPrecisionAndKeyThemByTheScorecardYear) {
  const fs::path tpl = Template("finance", {"Deposits", " Share "});
  // Deposits rows 2-7, Share 8-13. F baseline, G-R months, S target.
  const std::string book = FillWithOpenpyxl(
      tpl, {{"F2", Value(0.5)},   {"G2", Value("abc")}, {"H2", Value(1.125)}, {"I2", Value(-1.125)},
            {"S2", Value(40.0)},  {"F8", Value(0.125)}, {"G8", Value(0.03012)}, {"H8", Value(0.4009)}, {"S8", Value(0.5)}});
  const std::string file = Stored(book, {"BM1", "BM2"}, 201712);
  const auto deposits = ByCode(Extract("BM1", "NUMERIC", file, "finance", 2018, "201712"));
  ASSERT_EQ(deposits.size(), 6u);
  const M& g = deposits.at("GLOBAL");
  EXPECT_DOUBLE_EQ(g.GetFloat64("Baseline"), 0.5);
  // The text "abc" in G2 counts as 0 in a finance month. An owner workbook differs: there a YTD
  // ACTUAL that is no number refuses the extraction.
  EXPECT_DOUBLE_EQ(g.GetFloat64("Jan2018"), 0);
  // The budgets keep the decimals they were uploaded with.
  EXPECT_DOUBLE_EQ(g.GetFloat64("Feb2018"), 1.125);
  EXPECT_DOUBLE_EQ(g.GetFloat64("Mar2018"), -1.125);
  // A blank month gets the marker, not 0, so it can be told apart from a budget of zero.
  EXPECT_EQ(g.Get("Apr2018").Int(), 130895111188);
  EXPECT_EQ(g.Get("Dec2018").Int(), 130895111188);
  EXPECT_DOUBLE_EQ(g.GetFloat64("Target"), 40);
  EXPECT_FALSE(g.Has("ActualYTD"));
  // The keys of the months follow the scorecard year, although the data month and the row's own
  // year are 2017.
  EXPECT_FALSE(g.Has("Jan2017"));
  // December 2017 against scorecard year 2018: the rows belong to 2017 under the metric's 2017 id.
  EXPECT_EQ(g.GetInt("Year"), 2017);
  EXPECT_TRUE(g.Get("Period").AsTime().Equal(toolkit::Time::Date(2017, 12, 1)));
  EXPECT_EQ(g.GetString("ChainId"), "BM17");

  const auto share = ByCode(Extract("BM2", "PERCENTAGE", file, "finance", 2018, "201712"));
  ASSERT_EQ(share.size(), 6u);
  const M& s = share.at("GLOBAL");
  // The fraction 0.125 is multiplied by 100 for a metric of type PERCENTAGE. The same rule turns
  // the target 0.5 into 50.
  EXPECT_DOUBLE_EQ(s.GetFloat64("Baseline"), 12.5);
  // A percentage's fraction is scaled whole: 0.03012 is 3.012 %, not 3 %; 0.4009 is 40.09 %.
  EXPECT_DOUBLE_EQ(s.GetFloat64("Jan2018"), 3.012);
  EXPECT_DOUBLE_EQ(s.GetFloat64("Feb2018"), 40.09);
  EXPECT_DOUBLE_EQ(s.GetFloat64("Target"), 50);
  // The marker is left out of the scaling. Multiplied by 100 it would no longer be recognised as a
  // blank cell.
  EXPECT_EQ(s.Get("Mar2018").Int(), 130895111188);
  EXPECT_EQ(share.at("CA").Get("Baseline").Int(), 130895111188);
  EXPECT_EQ(s.GetString("BusinessMetric"), "Share");
  EXPECT_EQ(s.GetString("MetricType"), "PERCENTAGE");

  // The same month against scorecard year 2017: the metric's own year, no chain to follow.
  Record(2017, "BM17", file, 201712);
  // The same workbook is read again under the 2017 id. Data month and scorecard year now agree, so
  // the chain id is empty and the month keys end in 2017.
  const auto own = Extract("BM17", "NUMERIC", file, "finance", 2017, "201712");
  ASSERT_EQ(own.size(), 6u);
  EXPECT_EQ(own.front().GetString("ChainId"), "");
  EXPECT_EQ(own.front().GetInt("Year"), 2017);
  EXPECT_EQ(own.front().GetInt("SCId"), 9);
  EXPECT_TRUE(own.front().Has("Jan2017"));
}

TEST_F(Extraction, FinanceMonthTextsAreReadAsDecimalNumbers) {
  const fs::path tpl = Template("finance", {"Deposits"});
  // The texts in the month cells G..R of the GLOBAL row (2), then of the Canada row (3).
  const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto& texts = toolkit_test::kDecimalTexts;
  std::vector<Edit> edits;
  // Texts fill twelve columns and then move down a row: index 13 goes to column H of row 3, which
  // is February of Canada. The lookup below knows just these two rows, so the table may hold at
  // most 24 texts.
  for (size_t i = 0; i < std::size(texts); ++i)
    edits.push_back({std::string(1, char('G' + i % 12)) + std::to_string(2 + i / 12), Value(std::string(texts[i].text))});
  const std::string file = Stored(FillWithOpenpyxl(tpl, edits), {"BM1"}, 201803);
  const auto rows = ByCode(Extract("BM1", "NUMERIC", file, "finance", 2018, "201803"));
  for (size_t i = 0; i < std::size(texts); ++i) {
    const M& row = rows.at(i < 12 ? "GLOBAL" : "CA");
    const Value got = row.Get(std::string(months[i % 12]) + "2018");
    // The empty text is a blank cell and gives the marker. The other texts are compared for exact
    // equality, so the parser must return the very same double as the table.
    if (std::string(texts[i].text).empty())
      EXPECT_EQ(got.Int(), 130895111188) << "the empty text";
    else
      EXPECT_EQ(got.Float(), texts[i].value) << '"' << texts[i].text << '"';
  }
}

TEST_F(Extraction, OnlyTheRowsOfTheMetricAskedForAreKept) {
  const fs::path tpl = Template("owner", {"Deposits", "Share", "Loans"});
  std::vector<Edit> edits{{"C5", Value("  Alldeposits \t")}};  // the description without its line feed
  const std::string book = FillWithOpenpyxl(tpl, edits);
  const std::string file = Stored(book, {"BM1", "BM2", "BM3"}, 201803);
  for (const auto& [id, n] : std::vector<std::pair<std::string, size_t>>{{"BM1", 6}, {"BM2", 6}, {"BM3", 6}}) {
    const auto rows = Extract(id, "NUMERIC", file, "owner", 2018, "201803");
    // Deposits still has six rows although C5 was changed. Blanks and the tab around the text are
    // ignored, and "Alldeposits" equals the metric's description once its line feed is dropped.
    EXPECT_EQ(rows.size(), n) << id;
    for (const auto& r : rows) EXPECT_EQ(r.GetString("BMId"), id);
  }
  // A METRIC text holding the description with its line feed is not the description.
  const std::string other = FillWithOpenpyxl(tpl, {{"C3", Value("All\ndeposits")}, {"C4", Value("Deposits ")}});
  const std::string file2 = Stored(other, {"BM1"}, 201803);
  const auto rows = Extract("BM1", "NUMERIC", file2, "owner", 2018, "201803");
  // Row 3 is lost because its text still has the line feed. Row 4 stays, as the blank after
  // "Deposits" is ignored, so five of the six rows remain.
  EXPECT_EQ(rows.size(), 5u);
}

TEST_F(Extraction, RefusalsNameTheProblem) {
  const fs::path tpl = Template("owner", {"Deposits"});
  const std::string text = FillWithOpenpyxl(tpl, {{"I4", Value("twelve")}});
  const std::string bad = Stored(text, {"BM1"}, 201803);
  const std::string good = Stored(ReadBytes(tpl), {"BM1"}, 201803);
  // The recorded month is 2018, a number of four digits. The request for this file has a valid
  // month, so the refusal comes from the record and not from the argument.
  const std::string shortMonth = Stored(ReadBytes(tpl), {"BM1"}, 2018);
  struct Case {
    std::string what, file, month, error;
  } cases[] = {
      {"a figure that is no number", bad, "201803", "The YTD ACTUAL of Deposits in row 4 (cell I4) is not a number"},
      {"a month-year of four digits", shortMonth, "201803", "Invalid data month"},
      {"a data month that is not six digits", good, "2018", "Invalid data month"},
      {"a file not recorded on the metric", "nobody.xlsx", "201803", "the metric-file folder"},
      {"a metric of no category", good, "201803", ""},
  };
  for (const auto& c : cases) {
    std::string error;
    // BM404 is an id that no category holds. The other cases use BM1, which exists, so that they
    // fail on the file or the month instead.
    const std::string bmid = c.what == std::string("a metric of no category") ? "BM404" : "BM1";
    const auto rows = Extract(bmid, "NUMERIC", c.file, "owner", 2018, c.month, &error);
    EXPECT_TRUE(rows.empty()) << c.what;
    // The last case expects no particular wording, and searching for an empty text always
    // succeeds. This line makes sure that there is a message at all.
    EXPECT_NE(error, "") << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(error.find(folder_), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(Extraction, ChainIdsFollowTheYears) {
  webcb::controllers::ScorecardController c(base_);
  // The arguments are the metric's id, its scorecard year and the year wanted. From 2018 back to
  // 2017 is one step, to BM17. The same year or a later one needs no step back and gives an empty
  // id.
  EXPECT_EQ(c.getChainID("BM1", 2018, 2017), "BM17");
  EXPECT_EQ(c.getChainID("BM1", 2018, 2018), "");
  EXPECT_EQ(c.getChainID("BM1", 2017, 2018), "");
  EXPECT_EQ(c.getChainID("BM1", 2018, 2016), "");  // BM17 names no predecessor
  EXPECT_EQ(c.getChainID("BM1", 2019, 2017), "");  // 2019 lacks the metric
}

}  // namespace
}  // namespace webcb_scorecard_test
