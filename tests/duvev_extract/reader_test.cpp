// The extract reader over small files: line ends, pieces kept byte for byte, and the rebuilding of rows
// that span lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "extract_fixture.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::extract::ExtractRow;
using duvev::controllers::extract::ReadExtractFile;
using Rows = std::vector<std::vector<std::string>>;

// Gives each test a fresh folder of its own. Read carries the checks that hold for well-formed
// content, so a test that calls it only compares rows or the column count. The test of failures
// calls ReadExtractFile directly instead.
class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so it needs a writable buffer; folder_ is set only once
    // the folder exists.
    std::string tmpl = (std::filesystem::temp_directory_path() / "duvev-reader-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(tmpl.data()));
    folder_ = tmpl;
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a cleanup that fails cannot end the test
    // run.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // The rows handed out for the file content (absent trailing columns count as empty), and TotalColumn.
  Rows Read(const std::string& content, size_t* total = nullptr) {
    const std::string path = folder_ + "/extract.txt";
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the reader opens the file. A second call in the same test overwrites the first file.
    std::ofstream(path, std::ios::binary) << content;
    Rows rows;
    bool opened = false;
    size_t header = 0;
    toolkit::Error err = ReadExtractFile(
        path, [&](size_t n) { header = n; },
        [&](const ExtractRow& row) {
          // The columns are copied because the row is only lent to the callback, while the list is
          // compared after the reading has ended.
          rows.push_back(row.Columns);
          return toolkit::Error();
        },
        &opened);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(err) << err.Text();
    if (total) *total = header;
    return rows;
  }
  std::string folder_;
};

TEST_F(Reader, RebuildsRowsAsTheyComplete) {
  struct Case {
    std::string name;
    std::string content;
    Rows want;
  };
  // Four columns: a line of four pieces is a whole row, and a line of three leaves its last piece
  // open. For p1, "starts" waits as the third column until "ends" closes it and "tail" fills the
  // fourth, so the complete p2 row comes out before it.
  const std::string head = Line({"A", "B", "C", "D"}) + "\n";
  const std::string big(300000, 'x');
  const std::vector<Case> cases = {
      {"header only", head, {}},
      {"header only without line end", Line({"A", "B", "C", "D"}), {}},
      {"CRLF lines, last line without end",
       Line({"A", "B", "C"}) + "\r\n" + Line({"1", "2", "3"}) + "\r\n" + Line({"4", "5", "6\r"}),
       {{"1", "2", "3"}, {"4", "5", "6\r"}}},
      {"pieces kept byte for byte",
       head + Line({"\"a", " b ", "", "d\""}) + "\n",
       {{"\"a", " b ", "", "d\""}}},
      {"a description over three lines after the one-line rows",
       head + Line({"p1", "u1", "starts"}) + "\n" + "the whole middle line\n" + Line({"ends", "tail"}) + "\n" +
           Line({"p2", "u2", "one", "line"}) + "\n",
       {{"p2", "u2", "one", "line"}, {"p1", "u1", " \nstarts \nthe whole middle line \nends", "tail"}}},
      {"a one-line row between the lines of a spanning row",
       head + Line({"p1", "u1", "starts"}) + "\n" + Line({"p2", "u2", "c", "d"}) + "\n" + Line({"ends", "tail"}) + "\n",
       {{"p2", "u2", "c", "d"}, {"p1", "u1", " \nstarts \nends", "tail"}}},
      {"an unfinished last row is dropped", head + Line({"p1", "u1", "starts"}) + "\nmore\n", {}},
      {"a row that outgrows the header never completes",
       head + Line({"1", "2", "3", "4", "5"}) + "\n" + Line({"p2", "u2", "c", "d"}) + "\n" +
           Line({"p3", "u3", "starts"}) + "\n" + Line({"ends", "tail"}) + "\n" + Line({"p4", "u4", "e", "f"}) + "\n",
       {{"p2", "u2", "c", "d"}, {"p4", "u4", "e", "f"}}},
      {"a long line is read whole", head + Line({"p1", big, "c", "d"}) + "\n", {{"p1", big, "c", "d"}}},
      {"bytes that are not text",
       head + Line({std::string("a\0b", 3), "\xff\xfe", "\xc3", "z"}) + "\n",
       {{std::string("a\0b", 3), "\xff\xfe", "\xc3", "z"}}},
  };
  // Comparing whole lists checks the number, the order and the bytes of the rows at once.
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.content), c.want) << c.name;
  }
}

// Case 4 of the rebuilding: a continuing line that does not complete the row closes the pending column
// with its first piece and opens a new one with its last piece as it is (no blank and line feed before
// it); the text of one-piece lines joins the new pending column.
TEST_F(Reader, AContinuingLineOpensTheNextPendingColumnWithItsOwnText) {
  // Traced: the first line closes p1 and leaves "starts" open as column 2. The next one closes it
  // with "ends", gives u1 as column 3 and leaves "more" open as column 4. "last" closes that, and
  // e is column 5.
  const std::string content = Line({"A", "B", "C", "D", "E"}) + "\n" + Line({"p1", "starts"}) + "\n" +
                              Line({"ends", "u1", "more"}) + "\n" + "middle\n" + Line({"last", "e"}) + "\n";
  EXPECT_EQ(Read(content), (Rows{{"p1", " \nstarts \nends", "u1", "more \nmiddle \nlast", "e"}}));
}

// "stray" and the empty line come before any row is open. They do not become p1 but lead the text
// of column 2, where the empty line adds just a blank and a line feed.
TEST_F(Reader, OnePieceLinesBeforeARowStartBelongToItsFirstPendingColumn) {
  const std::string content =
      Line({"A", "B", "C"}) + "\n" + "stray\n" + "\n" + Line({"p1", "starts"}) + "\n" + Line({"ends", "c"}) + "\n";
  EXPECT_EQ(Read(content), (Rows{{"p1", " \nstray \n \nstarts \nends", "c"}}));
}

TEST_F(Reader, TheHeaderGivesTheColumnCount) {
  size_t total = 0;
  Read(Line({"A", "B", "C", "D", "E", "F"}) + "\n", &total);
  EXPECT_EQ(total, 6u);
}

TEST_F(Reader, AMissingFileIsNotOpenedAndARowFailureEndsTheReading) {
  // Starts as true, so that the check below proves the reader itself reports the missing file.
  bool opened = true;
  toolkit::Error err = ReadExtractFile(
      folder_ + "/absent.txt", nullptr, [](const ExtractRow&) { return toolkit::Error(); }, &opened);
  EXPECT_FALSE(opened);
  EXPECT_TRUE(err);

  const std::string path = folder_ + "/rows.txt";
  // Two complete rows, so that a count of one shows the second was not handed out after the
  // callback failed.
  std::ofstream(path) << Line({"A", "B"}) << "\n" << Line({"1", "2"}) << "\n" << Line({"3", "4"}) << "\n";
  int seen = 0;
  err = ReadExtractFile(
      path, nullptr,
      [&](const ExtractRow&) {
        ++seen;
        return toolkit::Error("stop");
      },
      &opened);
  EXPECT_TRUE(opened);
  EXPECT_EQ(err.Text(), "stop");
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace duvev_extract_test
