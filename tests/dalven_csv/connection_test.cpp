// Connection, reader settings, header and type detection of the CSV driver, and the RFC 4180 reader and
// writer underneath.
#include <fcntl.h>
#include <unistd.h>

#include "csv_fixture.h"
#include "dalven/dbc/csv/delimited.h"

namespace csvtest {
namespace {

using toolkit::M;
using toolkit::Value;

// Settings are copied one by one onto a new reader, because proto is built on no file and only
// carries options. The records read before a failure are returned together with the error. *err is
// written only on failure, so callers pass an empty Error.
std::vector<std::vector<std::string>> ReadAll(const std::string& path, csv::Reader proto, toolkit::Error* err) {
  int fd = ::open(path.c_str(), O_RDONLY);
  auto r = std::make_shared<csv::Reader>(std::make_shared<csv::File>(fd));
  r->Comma = proto.Comma;
  r->Comment = proto.Comment;
  r->FieldsPerRecord = proto.FieldsPerRecord;
  r->LazyQuotes = proto.LazyQuotes;
  r->TrimLeadingSpace = proto.TrimLeadingSpace;
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> rec;
  for (;;) {
    csv::ReadResult res = r->Read(&rec);
    // The end of the file is tested before the error, so a regular end never reaches *err.
    if (res.eof) break;
    if (res.err) {
      *err = res.err;
      break;
    }
    // rec is reused by the next Read, so the list takes a copy of it.
    out.push_back(rec);
  }
  return out;
}

using Records = std::vector<std::vector<std::string>>;

TEST_F(CsvTest, ReaderFollowsRfc4180) {
  // The input mixes a CRLF ending, an empty line, a line break inside quotes and a last line
  // without a line end. The empty line yields no record, and the comma closing the second record
  // yields an empty third field, so all three records have three fields.
  std::string p = WriteFile("a.csv",
                            "a,\"b,c\",\"say \"\"hi\"\"\"\r\n"
                            "\n"
                            "\"multi\nline\",x,\n"
                            "last,,end");
  toolkit::Error err;
  Records got = ReadAll(p, csv::Reader(nullptr), &err);
  EXPECT_FALSE(err) << err.Text();
  Records want = {{"a", "b,c", "say \"hi\""}, {"multi\nline", "x", ""}, {"last", "", "end"}};
  EXPECT_EQ(got, want);
}

TEST_F(CsvTest, ReaderOptionsAndErrors) {
  struct Case {
    const char* name;
    std::string content;
    char comma;
    char comment;
    // Zero takes the count from the first record; a positive number is required of the first
    // record too.
    int fields;
    bool lazy;
    bool trim;
    // Holds what was read before the error: "a,b\nc\n" expects the record {a, b} and also the
    // error for the second line.
    Records want;
    std::string errPart;  // empty: no error
  };
  // In "\"a\"b\",c" the quote after a is followed by b, neither a separator nor a second quote.
  // The strict reader stops there; the lazy one keeps the quote as text and closes the field at
  // the quote before the comma, giving a"b and c.
  std::vector<Case> cases = {
      {"semicolon", "a;b\n", ';', 0, 0, false, false, {{"a", "b"}}, ""},
      {"comment", "#x,y\na,b\n", ',', '#', 0, false, false, {{"a", "b"}}, ""},
      {"trim", "a, b\n", ',', 0, 0, false, true, {{"a", "b"}}, ""},
      {"no trim", "a, b\n", ',', 0, 0, false, false, {{"a", " b"}}, ""},
      {"bare quote", "a,b\"c\n", ',', 0, 0, false, false, {}, "bare \" in non-quoted-field"},
      {"bare quote lazy", "a,b\"c\n", ',', 0, 0, true, false, {{"a", "b\"c"}}, ""},
      {"lone quote in quoted", "\"a\"b\",c\n", ',', 0, 0, false, false, {}, "extraneous or missing \" in quoted-field"},
      {"lone quote lazy", "\"a\"b\",c\n", ',', 0, 0, true, false, {{"a\"b", "c"}}, ""},
      {"field count from first", "a,b\nc\n", ',', 0, 0, false, false, {{"a", "b"}}, "wrong number of fields"},
      {"field count fixed", "a,b\n", ',', 0, 3, false, false, {}, "record on line 1: wrong number of fields"},
      {"unterminated quote", "a,\"bc\n", ',', 0, 0, false, false, {}, "extraneous or missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string p = WriteFile("r.csv", c.content);
    // The null file is never read, since ReadAll takes only the settings from this object.
    csv::Reader proto(nullptr);
    proto.Comma = c.comma;
    proto.Comment = c.comment;
    proto.FieldsPerRecord = c.fields;
    proto.LazyQuotes = c.lazy;
    proto.TrimLeadingSpace = c.trim;
    toolkit::Error err;
    Records got = ReadAll(p, proto, &err);
    EXPECT_EQ(got, c.want);
    if (c.errPart.empty())
      EXPECT_FALSE(err) << err.Text();
    else
      EXPECT_NE(err.Text().find(c.errPart), std::string::npos) << err.Text();
  }
}

TEST_F(CsvTest, WriterQuotesOnlyWhatNeedsIt) {
  std::string p = Path("w.csv");
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  csv::Writer w(std::make_shared<csv::File>(fd));
  // Write returns an error value, so false means that the record was written.
  EXPECT_FALSE(w.Write({"plain", "a,b", "say \"x\"", "two\nlines", " lead", ""}));
  // The file is read while the writer is still alive, so Write must have passed the record on
  // before it returned. A comma, a quote, a line break or a leading space brings quotes, and inner
  // quotes are doubled. The empty last field stays bare and shows only as the closing comma.
  EXPECT_EQ(ReadFile(p), "plain,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\",\" lead\",\n");
  // What the writer wrote reads back as the same fields.
  toolkit::Error err;
  Records back = ReadAll(p, csv::Reader(nullptr), &err);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], (std::vector<std::string>{"plain", "a,b", "say \"x\"", "two\nlines", " lead", ""}));
}

TEST_F(CsvTest, HeaderAndTypesFromFirstDataRow) {
  std::string p = WriteFile("h.csv", "Name,Amount,Price,When\nAnn,12,3.5,01/02/2020\nBob,7,1.25,03/04/2021\n");
  auto conn = Open(p, M{{"useheader", true}});
  // The types come from Ann's row. Detection has to look at that row, yet it must still be
  // delivered as data, which the read at the end of this test checks.
  const auto& h = conn->Header();
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0].name, "Name");
  EXPECT_EQ(h[0].dataType, "string");
  EXPECT_EQ(h[1].dataType, "int");
  EXPECT_EQ(h[2].dataType, "float");
  EXPECT_EQ(h[3].dataType, "date");
  // 01/02/2020 would fit a day-first and a month-first layout; the day-first one is chosen.
  EXPECT_EQ(h[3].format, "dd/MM/YYYY");
  // The reader stands at the first data line.
  std::vector<std::string> rec;
  ASSERT_TRUE(conn->CurrentReader()->Read(&rec).ok());
  EXPECT_EQ(rec[0], "Ann");
}

TEST_F(CsvTest, WithoutHeaderColumnsAreNamedByCodePoints) {
  std::string p = WriteFile("h.csv", "Name,Amount,Price,When\nAnn,12,3.5,01/02/2020\n");
  auto conn = Open(p);
  const auto& h = conn->Header();
  ASSERT_EQ(h.size(), 4u);
  for (size_t i = 0; i < h.size(); ++i) {
    // The name is a single character whose code is the column index. Column 0 is therefore a
    // string of length one holding a NUL, not an empty string, and a plain literal would lose it.
    EXPECT_EQ(h[i].name, std::string(1, static_cast<char>(i)));
    // Without a header all columns are text, whatever the later lines hold, such as the 12 and 3.5
    // here.
    EXPECT_EQ(h[i].dataType, "string");
  }
  std::vector<std::string> rec;
  ASSERT_TRUE(conn->CurrentReader()->Read(&rec).ok());
  EXPECT_EQ(rec[0], "Name");  // without a header the first line is a row
}

TEST_F(CsvTest, TypeDetectionOfOneSampleField) {
  struct Case {
    std::string field, dateFormat, type, format;
  };
  // A leading zero, point or minus sign keeps a field as text: 007 stays "007" instead of becoming
  // 7, and even 0.5 is no float. Dates must be possible in a day-first or year-first layout, so
  // 32/01/2020 fails on the day and 01/13/2020 on the month, and both fall back to text. One-digit
  // days and months are accepted.
  std::vector<Case> cases = {
      {"125", "", "int", ""},
      {"12.5", "", "float", ""},
      {"0", "", "string", ""},
      {"007", "", "string", ""},
      {"0.5", "", "string", ""},
      {".5", "", "string", ""},
      {"-5", "", "string", ""},
      {"1.2.3", "", "string", ""},
      {"abc", "", "string", ""},
      {"2020-01-31", "", "date", "YYYY-MM-dd"},
      {"31.12.2020", "", "date", "dd.MM.YYYY"},
      {"1.2.2020", "", "date", "dd.MM.YYYY"},
      {"01/02/2020", "", "date", "dd/MM/YYYY"},
      {"2020/1/2", "", "date", "YYYY/MM/dd"},
      {"31-12-2020", "", "date", "dd-MM-YYYY"},
      {"2020.12.31", "", "date", "YYYY.MM.dd"},
      {"32/01/2020", "", "string", ""},
      {"01/13/2020", "", "string", ""},
      // A layout tried by the detection; eight digits are still a number (the later rule wins).
      {"20200131", "YYYYMMdd", "int", ""},
      {"31 Jan 2020", "dd MMM YYYY", "date", "dd MMM YYYY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The tested field is the first one of the only data row, which makes it the sample for column
    // F.
    std::string p = WriteFile("t.csv", "F,G\n" + c.field + ",x\n");
    M settings{{"useheader", true}};
    // The setting is left out when empty, so those cases run on the built-in layouts alone.
    if (!c.dateFormat.empty()) settings.Set("dateformat", c.dateFormat);
    auto conn = Open(p, settings);
    ASSERT_EQ(conn->Header().size(), 2u);
    EXPECT_EQ(conn->Header()[0].dataType, c.type);
    EXPECT_EQ(conn->Header()[0].format, c.format);
  }
}

TEST_F(CsvTest, OnlyTheFirstDataRowIsSampled) {
  std::string p = WriteFile("s.csv", "A,B\nx,\ny,5\nz,6\n");
  auto conn = Open(p, M{{"useheader", true}});
  // The sample for B is the empty field after x. The 5 and 6 further down do not change its type.
  EXPECT_EQ(conn->Header()[1].dataType, "string");
  // A header line alone: every column is text.
  std::string q = WriteFile("only.csv", "A,B\n");
  auto c2 = Open(q, M{{"useheader", true}});
  ASSERT_EQ(c2->Header().size(), 2u);
  EXPECT_EQ(c2->Header()[1].dataType, "string");
}

TEST_F(CsvTest, ConnectFailures) {
  {
    // Make only creates the connection. Even an empty path passes there and is reported by
    // Connect.
    auto [conn, err] = Make("", M());
    ASSERT_FALSE(err);
    EXPECT_EQ(conn->Connect().Text(), "[quenmar.dalven.dbc.csv.Connection.Connect] File is not initialized");
  }
  {
    // Without "newfile" a missing file is an error, and the attempt must not create it as a side
    // effect.
    std::string missing = Path("missing.csv");
    auto [conn, err] = Make(missing, M());
    EXPECT_EQ(conn->Connect().Text(), "[quenmar.dalven.dbc.csv.Connection.Connect] Cannot Open File " + missing);
    EXPECT_FALSE(Exists(missing));
  }
  {
    // Built directly instead of through the registry, so it has no connection info at all, which
    // is a different error from an empty path.
    csv::Connection bare;
    EXPECT_EQ(bare.Connect().Text(), "[quenmar.dalven.dbc.csv.Connection.Connect] ConnectionInfo is not initialized");
  }
  {
    // "newfile" creates the file but not the folders above it.
    auto [conn, err] = Make(Path("no/such/dir/x.csv"), M{{"newfile", true}});
    EXPECT_EQ(conn->Connect().Text(), "[quenmar.dalven.dbc.csv.Connection.Connect] Cannot Create New File");
  }
  // Driver names are matched exactly: "csv" works in the fixture, "CSV" is refused and gives a
  // null connection.
  auto [none, err] = dalven::NewConnection("CSV", dalven::ConnectionInfo{});
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(err.Text().find("Invalid connector"), std::string::npos);
}

TEST_F(CsvTest, NewFileWithoutHeaderStaysEmpty) {
  std::string p = Path("new.csv");
  auto conn = Open(p, M{{"newfile", true}});
  EXPECT_TRUE(Exists(p));
  EXPECT_TRUE(conn->Header().empty());
  EXPECT_EQ(ReadFile(p), "");
  conn->Close();
  EXPECT_TRUE(Exists(p));  // not waiting for a header line: Close keeps it
}

TEST_F(CsvTest, MapHeaderWritesTheHeaderLineOfANewFile) {
  std::string p = Path("mapped.csv");
  // Each entry maps one column name to its type. The list, not the maps, fixes the order of the
  // columns.
  toolkit::Ms cols = {M{{"Id", "string"}}, M{{"Qty", "int"}}};
  auto conn = Open(p, M{{"newfile", true}, {"useheader", true}, {"mapheader", Value(cols)}});
  // Connect itself writes the header line, before any insert, so the file is no longer waiting for
  // one.
  EXPECT_EQ(ReadFile(p), "Id,Qty\n");
  ASSERT_EQ(conn->Header().size(), 2u);
  EXPECT_EQ(conn->Header()[0].name, "Id");
  EXPECT_EQ(conn->Header()[1].dataType, "int");
  EXPECT_FALSE(conn->HeaderPending());
}

TEST_F(CsvTest, CloseDeletesANewFileStillWaitingForItsHeader) {
  std::string p = Path("pending.csv");
  // A header is wanted but no columns are given, so Connect leaves an empty file and marks the
  // header as pending.
  auto conn = Open(p, M{{"newfile", true}, {"useheader", true}});
  EXPECT_TRUE(conn->HeaderPending());
  EXPECT_TRUE(Exists(p));
  conn->Close();
  EXPECT_FALSE(Exists(p));
}

TEST_F(CsvTest, SetHeaderSliceToolkitM) {
  std::string p = WriteFile("x.csv", "a\n");
  auto conn = Open(p);
  // One usable entry, one empty map and one value that is no map. Each still takes a column, so
  // the positions of later columns do not shift; the empty map gives an empty name and type.
  toolkit::List cols = {Value(M{{"A", "int"}}), Value(M()), Value(5)};
  conn->SetHeaderSliceToolkitM(Value(cols));
  ASSERT_EQ(conn->Header().size(), 3u);
  EXPECT_EQ(conn->Header()[0].name, "A");
  EXPECT_EQ(conn->Header()[0].dataType, "int");
  EXPECT_EQ(conn->Header()[1].name, "");
  EXPECT_EQ(conn->Header()[1].dataType, "");
}

}  // namespace
}  // namespace csvtest
