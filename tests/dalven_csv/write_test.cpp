// Writing through the CSV driver: insert, save, update and delete, the ".temp" copy, and what a failed
// write leaves behind.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "csv_fixture.h"

namespace csvtest {
namespace {

using toolkit::M;
using toolkit::Value;

class WriteTest : public CsvTest {
 protected:
  // Two rows are named Ann, so a condition on the name reaches more than one row. The first row
  // makes Amount an "int" and Price a "float" column.
  std::string Priced() { return WriteFile("p.csv", "Name,Amount,Price\nAnn,12,1.5\nBob,7,2\nAnn,3,4\n"); }
  // The record to write is passed under the key "data". An empty Error means success.
  toolkit::Error Insert(const std::shared_ptr<csv::Connection>& c, M rec) {
    return c->NewQuery()->Insert()->Exec(M{{"data", Value(rec)}});
  }
};

TEST_F(WriteTest, InsertAppendsOneFieldPerColumn) {
  std::string p = Priced();
  auto conn = Open(p, M{{"useheader", true}});
  // Colour has no column and is left out, and the missing Price becomes an empty field: "Dan,5,".
  ASSERT_FALSE(Insert(conn, M{{"Name", "Dan"}, {"Amount", 5}, {"Colour", "red"}}));
  // Unlike the fields of a condition, "name" does not find the column Name here. No error is
  // given, and the row becomes ",,2.5".
  ASSERT_FALSE(Insert(conn, M{{"name", "Eve"}, {"Price", 2.5}}));  // key matching is exact
  EXPECT_EQ(ReadFile(p), "Name,Amount,Price\nAnn,12,1.5\nBob,7,2\nAnn,3,4\nDan,5,\n,,2.5\n");
  // The connection reads the new rows at once.
  auto [cur, err] = conn->NewQuery()->Where(dalven::Eq("Name", "Dan"))->Cursor();
  ASSERT_FALSE(err);
  EXPECT_EQ(cur->Count(), 1);
}

TEST_F(WriteTest, ValuesAreWrittenAsCastTexts) {
  std::string p = WriteFile("v.csv", "A,B,C,D,E\nx,x,x,x,x\n");
  auto conn = Open(p, M{{"useheader", true}});
  // A boolean and an unset time have no text form here and give empty fields; the large number is
  // written with an exponent.
  ASSERT_FALSE(Insert(conn, M{{"A", 2.5}, {"B", 1e21}, {"C", true}, {"D", toolkit::Time()}, {"E", -3}}));
  EXPECT_EQ(ReadFile(p), "A,B,C,D,E\nx,x,x,x,x\n2.5,1e+21,,,-3\n");
}

TEST_F(WriteTest, InsertRefusesATextIdAlreadyInTheFile) {
  std::string p = WriteFile("ids.csv", "_id,Name\nx1,Ann\n5,Bob\n");
  auto conn = Open(p, M{{"useheader", true}});
  std::string before = ReadFile(p);
  // The text carries two prefixes, because Query puts its own in front of the error it gets from
  // Insert.
  EXPECT_EQ(Insert(conn, M{{"_id", "x1"}, {"Name", "Dup"}}).Text(),
            "[quenmar.dalven.dbc.csv.Query.Query] [quenmar.dalven.dbc.csv.Query.Insert] Unique id is found");
  EXPECT_EQ(ReadFile(p), before);
  // A number id is not checked.
  ASSERT_FALSE(Insert(conn, M{{"_id", 5}, {"Name", "Num"}}));
  EXPECT_EQ(ReadFile(p), before + "5,Num\n");
  // An empty record counts as no data at all.
  EXPECT_EQ(Insert(conn, M()).Text(),
            "[quenmar.dalven.dbc.csv.Query.Query] [quenmar.dalven.dbc.csv.Query.Query] data to insert is not found");
}

TEST_F(WriteTest, NewFileTakesItsHeaderFromTheFirstInsert) {
  std::string p = Path("new.csv");
  auto conn = Open(p, M{{"newfile", true}, {"useheader", true}});
  // The keys of this record become the header line and its values set the types: Qty is "int"
  // because of the 3. Header and row are written by the same call.
  ASSERT_FALSE(Insert(conn, M{{"Id", "a"}, {"Qty", 3}}));
  EXPECT_EQ(ReadFile(p), "Id,Qty\na,3\n");
  // From now on the header decides the order, whatever the order of the keys in the record.
  ASSERT_FALSE(Insert(conn, M{{"Qty", 4}, {"Id", "b"}}));
  EXPECT_EQ(ReadFile(p), "Id,Qty\na,3\nb,4\n");
  EXPECT_EQ(conn->Header()[1].dataType, "int");
}

TEST_F(WriteTest, NewFileRefusesDeletesAndIsRemoved) {
  std::string p = Path("new.csv");
  auto conn = Open(p, M{{"newfile", true}, {"useheader", true}});
  // There are no rows to delete before the first insert. The refusal also removes the empty file,
  // as a refused cursor does.
  auto err = conn->NewQuery()->Delete()->Exec();
  EXPECT_EQ(err.Text(), "[quenmar.dalven.dbc.csv.Query.Query] Only Insert Permited");
  EXPECT_FALSE(Exists(p));
}

TEST_F(WriteTest, UpdateByCondition) {
  std::string p = Priced();
  auto conn = Open(p, M{{"useheader", true}});
  // Only the given field changes, in both rows that match. The other fields keep their text, so
  // 1.5 and 4 stand as before.
  auto err = conn->NewQuery()->Update()->Where(dalven::Eq("NAME", "Ann"))->Exec(M{{"data", Value(M{{"Amount", 20}})}});
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(ReadFile(p), "Name,Amount,Price\nAnn,20,1.5\nBob,7,2\nAnn,20,4\n");
  // The temporary copy has taken the place of the file, so nothing is left under its name.
  EXPECT_FALSE(Exists(p + ".temp"));
  EXPECT_EQ(conn->NewQuery()->Update()->Exec(M()).Text(),
            "[quenmar.dalven.dbc.csv.Query.Query] [quenmar.dalven.dbc.csv.Query.Query] data to update is not found");
}

TEST_F(WriteTest, UpdateByTheRecordsIdOnly) {
  std::string p = WriteFile("ids.csv", "_id,Name,N\nx1,Ann,1\nx2,Bob,2\nx1,Cy,3\n");
  auto conn = Open(p, M{{"useheader", true}});
  // Without a Where part the record's own _id selects the rows. Both x1 rows get the new name, and
  // N, which the record does not give, is kept.
  ASSERT_FALSE(conn->NewQuery()->Update()->Exec(M{{"data", Value(M{{"_id", "x1"}, {"Name", "New"}})}}));
  EXPECT_EQ(ReadFile(p), "_id,Name,N\nx1,New,1\nx2,Bob,2\nx1,New,3\n");
  // A text id does not equal a number read from an "int" column.
  ASSERT_FALSE(conn->NewQuery()->Update()->Exec(M{{"data", Value(M{{"N", "2"}, {"Name", "Z"}})}}));
  EXPECT_EQ(ReadFile(p), "_id,Name,N\nx1,New,1\nx2,Bob,2\nx1,New,3\n");
}

TEST_F(WriteTest, DeleteByNumericCondition) {
  std::string p = Priced();
  auto conn = Open(p, M{{"useheader", true}});
  // The comparison is by number: 12 is above 10, while 7 and 3 are not. As texts, "7" and "3"
  // would sort after "10" and those rows would be lost.
  dalven::FilterPtr gt = dalven::NewFilter("amount", dalven::OpGt, 10);
  ASSERT_FALSE(conn->NewQuery()->Delete()->Where(gt)->Exec());
  EXPECT_EQ(ReadFile(p), "Name,Amount,Price\nBob,7,2\nAnn,3,4\n");
  // A delete without a condition removes all rows but keeps the header line.
  ASSERT_FALSE(conn->NewQuery()->Delete()->Exec());
  EXPECT_EQ(ReadFile(p), "Name,Amount,Price\n");
}

TEST_F(WriteTest, SaveReplacesByIdOrAppends) {
  std::string p = WriteFile("s.csv", "_id,Name\nx1,Ann\nx2,Bob\n");
  auto conn = Open(p, M{{"useheader", true}});
  // One query serves both calls. x1 is found and replaced in its place; x3 is not found and goes
  // to the end.
  auto q = conn->NewQuery()->Save();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "x1"}, {"Name", "Anna"}})}}));
  EXPECT_EQ(ReadFile(p), "_id,Name\nx1,Anna\nx2,Bob\n");
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"_id", "x3"}, {"Name", "Cy"}})}}));
  EXPECT_EQ(ReadFile(p), "_id,Name\nx1,Anna\nx2,Bob\nx3,Cy\n");
  q->Close();
}

TEST_F(WriteTest, SavesWithoutIdAppendThroughOneSession) {
  std::string p = WriteFile("s.csv", "Name,N\nAnn,1\n");
  auto conn = Open(p, M{{"useheader", true}});
  auto q = conn->NewQuery()->Save();
  // Without an _id there is nothing to look up, so each call adds a row.
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"Name", "B"}, {"N", 2}})}}));
  EXPECT_EQ(ReadFile(p), "Name,N\nAnn,1\nB,2\n");  // flushed at once
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"Name", "C"}, {"N", 3}})}}));
  EXPECT_EQ(ReadFile(p), "Name,N\nAnn,1\nB,2\nC,3\n");
  q->Close();  // ends the session and reconnects
  auto [cur, err] = conn->NewQuery()->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cur->Count(), 3);
}

TEST_F(WriteTest, MalformedLineFailsUpdateAndKeepsTheFile) {
  // The quote before 2 never closes, so the rest of the file belongs to one broken field. Connect
  // does not notice, as it samples only Ann's row; the update meets it after Ann's row has already
  // been handled.
  std::string content = "Name,Amount\nAnn,1\nBob,\"2\nCy,3\n";
  std::string p = WriteFile("bad.csv", content);
  auto conn = Open(p, M{{"useheader", true}});
  auto err = conn->NewQuery()->Update()->Where(dalven::Eq("Name", "Ann"))->Exec(M{{"data", Value(M{{"Amount", 9}})}});
  EXPECT_NE(err.Text().find("[quenmar.dalven.dbc.csv.Query.Query] [quenmar.dalven.dbc.csv.Query.Update]"),
            std::string::npos)
      << err.Text();
  // Ann's change reached only the copy, and the copy replaces the file only when it is complete.
  EXPECT_EQ(ReadFile(p), content);
  EXPECT_TRUE(Exists(p + ".temp"));  // the failed copy stays; the next session replaces it
}

// Limits the size of any file this process writes, so that writing the copy fails half-way; restores
// the limit when it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. When it is ignored, the write that passes the limit
    // returns an error instead, which the driver can report.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without special rights.
    lim.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  // Both settings hold for the whole process. The limit goes back first, so the old handler is not
  // active while the low limit still stands.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Lets a test stop when the limit could not be set, since it would prove nothing without it.
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(WriteTest, FailedWriteOfTheCopyNeverReplacesTheFile) {
  std::string content = "Name,Amount\n";
  for (int i = 0; i < 200; ++i) content += "row" + std::to_string(i) + "," + std::to_string(i) + "\n";
  std::string p = WriteFile("big.csv", content);
  auto conn = Open(p, M{{"useheader", true}});
  toolkit::Error err;
  {
    // The update changes one digit to another, so the copy would be as long as the file and must
    // fail about half-way. The block ends before the checks, which lifts the limit for the reads
    // that follow.
    FileSizeLimit limit(content.size() / 2);
    ASSERT_TRUE(limit.ok());
    err = conn->NewQuery()->Update()->Where(dalven::Eq("Name", "row0"))->Exec(M{{"data", Value(M{{"Amount", 7}})}});
  }
  EXPECT_NE(err.Text().find("[quenmar.dalven.dbc.csv.Query.Update] write error"), std::string::npos) << err.Text();
  EXPECT_EQ(ReadFile(p), content);
  // The connection works on after the failure.
  auto [cur, cerr] = conn->NewQuery()->Cursor();
  ASSERT_FALSE(cerr) << cerr.Text();
  EXPECT_EQ(cur->Count(), 200);
  // The same with a delete.
  {
    // Deleting one short row leaves the copy far above a third of the size, so this write fails
    // too.
    FileSizeLimit limit(content.size() / 3);
    err = conn->NewQuery()->Delete()->Where(dalven::Eq("Name", "row1"))->Exec();
  }
  EXPECT_FALSE(err.Text().empty());
  EXPECT_EQ(ReadFile(p), content);
}

TEST_F(WriteTest, FailedAppendLeavesNoPartialRow) {
  std::string content = "Name,Note\nAnn,x\n";
  std::string p = WriteFile("a.csv", content);
  auto conn = Open(p, M{{"useheader", true}});
  toolkit::Error err;
  {
    // The new row takes 105 bytes: "Bob,", 100 letters and the line end. Ten of them would fit
    // under the limit, so the driver has to take back whatever part was written.
    FileSizeLimit limit(content.size() + 10);
    err = Insert(conn, M{{"Name", "Bob"}, {"Note", std::string(100, 'n')}});
  }
  EXPECT_NE(err.Text().find("write error"), std::string::npos) << err.Text();
  EXPECT_EQ(ReadFile(p), content);
  // A later insert lands directly after the old content, which shows that neither the file nor the
  // connection kept anything of the failed row.
  ASSERT_FALSE(Insert(conn, M{{"Name", "Cy"}, {"Note", "y"}}));
  EXPECT_EQ(ReadFile(p), content + "Cy,y\n");
}

TEST_F(WriteTest, InsertIntoAFileWithoutColumnsIsRefused) {
  std::string p = Path("empty.csv");
  // Without "useheader" the file is not waiting for a header, so the first insert does not supply
  // the columns as it does for a new file with one.
  auto conn = Open(p, M{{"newfile", true}});
  EXPECT_EQ(Insert(conn, M{{"A", 1}}).Text(),
            "[quenmar.dalven.dbc.csv.Query.Query] [quenmar.dalven.dbc.csv.Query.Insert] File has no columns");
  EXPECT_EQ(ReadFile(p), "");
}

TEST_F(WriteTest, ReplacedFileKeepsItsPermissions) {
  std::string p = Priced();
  // The delete replaces the file by a newly written copy, which would not have this mode unless
  // the driver carried it over.
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  auto conn = Open(p, M{{"useheader", true}});
  ASSERT_FALSE(conn->NewQuery()->Delete()->Where(dalven::Eq("Name", "Bob"))->Exec());
  struct stat st;
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The mask removes the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(p), "Name,Amount,Price\nAnn,12,1.5\nAnn,3,4\n");
}

TEST_F(WriteTest, DelimiterAppliesToWrites) {
  std::string p = WriteFile("semi.csv", "A;B\n1;2\n");
  auto conn = Open(p, M{{"useheader", true}, {"delimiter", ";"}});
  // Two columns show that the delimiter is used for reading; split by commas, "A;B" would be one
  // column.
  ASSERT_EQ(conn->Header().size(), 2u);
  // The new value contains the delimiter and must be quoted to stay one field. With a comma as
  // delimiter, x;y would need no quotes.
  ASSERT_FALSE(conn->NewQuery()->Update()->Where(dalven::Eq("a", 1))->Exec(M{{"data", Value(M{{"B", "x;y"}})}}));
  EXPECT_EQ(ReadFile(p), "A;B\n1;\"x;y\"\n");
}

}  // namespace
}  // namespace csvtest
