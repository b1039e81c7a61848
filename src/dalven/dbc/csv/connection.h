// The CSV-file driver, registered under the connector name "csv": one delimited text file is one table.
// Every line after the optional header line is a row, every field a column; the columns and their types
// ("string", "int", "float", "date") are detected from the header line and the first data row at every
// Connect, or given by the setting "mapheader".
//
// ConnectionInfo::Host is the path of the data file. Settings (read at every Connect; a present but
// empty value counts as the default): "useheader" (the first line names the columns), "newfile" (create
// a missing file), "delimiter" and "comment" (their first byte), "fieldsperrecord", "lazyquotes",
// "trimleadingspace", "dateformat" (a date layout tried by the type detection), "mapheader" (a list of
// one-key M: column name to type name). "trailingcomma" is accepted and changes nothing.
//
// Writes run in write sessions: inserts append to the data file; updates and deletes write a complete
// copy at the path with ".temp" appended, flushed to disk, which then atomically replaces the data file
// by a rename, and only when the operation and every write of the copy succeeded. A crash at any point
// leaves either the old or the new data file.
//
// A connection and everything made from it (queries, cursors, sessions) belong to one caller at a time;
// nothing is locked, and two connections on one file do not coordinate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/dbc/csv/delimited.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace dalven::dbc::csv {

inline constexpr const char* kComponent = "quenmar.dalven.dbc.csv";
inline constexpr const char* kConnectorName = "csv";

// One column of the data file.
struct HeaderColumn {
  std::string name;      // as written in the header line, case kept
  std::string dataType;  // "string", "int", "float" or "date"; any other text reads like "string"
  std::string format;    // a "date" column's layout in the date-format tokens; empty otherwise
};

class Query;
class Cursor;

class Connection : public dalven::Connection {
 public:
  // Opens the file, applies the settings and detects the header (see the file comment). Calling it again
  // starts over.
  toolkit::Error Connect() override;
  // Closes the data file; a file that this connection created and whose header line was never written
  // is deleted.
  void Close() override;
  QueryPtr NewQuery() override;

  // Applies the reader settings that are set to the current reader.
  void SetReaderParam();
  // Detects the columns and their types from the file and leaves the reader at the first row.
  void SetHeaderData();
  // One "string" column per key of the map, in the map's order.
  void SetHeaderToolkitM(const toolkit::M& m);
  // One column per element (a one-key M: name to type text), in list order.
  void SetHeaderSliceToolkitM(const toolkit::Value& list);

  // Opens a write session: TypeOpenFile 0 appends to the data file, 1 writes the ".temp" copy.
  toolkit::Error StartSessionWrite();
  // Ends it: with TypeOpenFile 1 and ExecOpr set, the copy replaces the data file; then reconnects.
  toolkit::Error EndSessionWrite();

  int TypeOpenFile = 0;
  bool ExecOpr = false;

  const std::vector<HeaderColumn>& Header() const { return headerColumn_; }
  std::shared_ptr<Reader> CurrentReader() const { return reader_; }
  FilePtr CurrentFile() const { return file_; }
  bool HeaderPending() const { return setNewHeader_; }
  // The path of the copy that updates and deletes write.
  std::string TempPath();

 private:
  friend class Query;
  toolkit::M Settings();
  void CloseFile();
  std::shared_ptr<Reader> NewReader(FilePtr file);
  std::shared_ptr<Writer> NewWriter(FilePtr file);

  bool setNewHeader_ = false;
  bool isUseHeader_ = false;
  bool isMapHeader_ = false;
  FilePtr file_;
  FilePtr tempfile_;
  std::shared_ptr<Reader> reader_;
  std::shared_ptr<Writer> writer_;
  std::vector<HeaderColumn> headerColumn_;
};

// The driver's constructor: a connection over the settings (an empty Settings map when absent) with the
// driver's filter builder; it does not open the file and never fails.
std::pair<ConnectionPtr, toolkit::Error> NewConnection(ConnectionInfoPtr info);

// Registers the driver under "csv" (done at start-up; calling it again is harmless).
void Register();

}  // namespace dalven::dbc::csv
