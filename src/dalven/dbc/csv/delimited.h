// Delimited text in the RFC 4180 form: records of fields separated by a delimiter, one record a line; a
// field that holds the delimiter, a quote or a line break is enclosed in double quotes, inner quotes
// doubled. The reader and writer work on a shared open file (File) so that a reader can outlive the
// connection that made it without reading from a reused descriptor.
//
// A Reader, a Writer and a File belong to one thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/error.h"

namespace dalven::dbc::csv {

// An open file descriptor, closed when the last holder lets go.
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int fd() const { return fd_; }

 private:
  int fd_;
};

using FilePtr = std::shared_ptr<File>;

// The outcome of one Read: a record, the end of the file (no error), or a read error.
struct ReadResult {
  bool eof = false;
  toolkit::Error err;
  bool ok() const { return !eof && !err; }
};

// Reads records from the file, from its beginning, at an offset of its own (writes that append to the
// same file are seen when the reader gets there). Empty lines and lines that begin with the comment
// character are skipped; "\r\n" reads as "\n".
class Reader {
 public:
  explicit Reader(FilePtr file) : file_(std::move(file)) {}

  char Comma = ',';
  char Comment = 0;         // 0: none
  int FieldsPerRecord = 0;  // 0: fixed by the first record; > 0: required; < 0: not checked
  bool LazyQuotes = false;  // a quote may stand in an unquoted field, a lone quote in a quoted one
  bool TrimLeadingSpace = false;

  // The next record. A malformed record, or one with another number of fields than required, is an
  // error whose text names the line.
  ReadResult Read(std::vector<std::string>* record);

 private:
  // The next physical line including its "\n" (none at the end of the file); false at the end.
  bool ReadLine(std::string* line, toolkit::Error* err);
  bool Fill(toolkit::Error* err);

  FilePtr file_;
  std::string buf_;
  size_t pos_ = 0;        // next unread byte of buf_
  long long offset_ = 0;  // file offset of the end of buf_
  bool atEnd_ = false;
  int line_ = 0;
};

// Writes records to the file at its current offset (at its end for a file opened for appending).
// Each Write goes to the file at once. A failed write is kept: every later Write fails too.
class Writer {
 public:
  explicit Writer(FilePtr file) : file_(std::move(file)) {}

  char Comma = ',';

  toolkit::Error Write(const std::vector<std::string>& record);
  // The first write failure; empty while every write succeeded.
  const toolkit::Error& Failure() const { return failure_; }

 private:
  FilePtr file_;
  toolkit::Error failure_;
};

}  // namespace dalven::dbc::csv
