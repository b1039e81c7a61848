// The reader of the portfolio tool's extract files, shared by the extract loaders.
//
// An extract is a text file of lines. A line ends at a line feed, a carriage return just before it is
// not part of the line, and the last line needs no line end; lines of any length are read whole. The
// separator `"|"` (quote, bar, quote) cuts a line into pieces that keep every other byte as it is (no
// trimming, no unquoting). The first line is the header: only its number of pieces (TotalColumn) is
// used, columns are known by position from 0.
//
// A field may hold line breaks, so one row may span several lines; the reader rebuilds such rows. The
// pending text of a field that goes on is joined with the next part by a blank and a line feed. For every
// later line, the first case that applies:
//   1. one piece (no separator): the line is joined to the pending text;
//   2. exactly TotalColumn pieces: a complete row, handed out at once (a row in progress stays);
//   3. a row in progress that the pieces complete (next column + pieces - 1 == TotalColumn): the first
//      piece closes the pending column, the others fill the next columns, the row is done;
//   4. a row in progress otherwise: the first piece closes the pending column, the middle ones fill the
//      next columns, the last one opens a new pending column with its own text;
//   5. no row in progress: a new row begins; every piece but the last fills the next column, the last
//      one is joined to the pending text and opens the pending column.
// Rebuilt rows are handed out after the last line, in the order they completed; a row still in progress
// at the end is dropped. Stateless between calls; a call belongs to one thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/error.h"

namespace duvev::controllers::extract {

// One row of an extract: its columns by position; a column the row lacks reads as the empty text.
struct ExtractRow {
  std::vector<std::string> Columns;
  const std::string& Col(size_t i) const;
};

// The pieces of one line cut at every separator (an empty line is one empty piece).
std::vector<std::string> SplitExtractLine(const std::string& line);

// Reads the file at `path`. `onHeader` gets TotalColumn once the header is read; `onRow` gets every
// row, and a failure it returns ends the reading and is returned. A file that cannot be opened gives
// its failure with *opened false.
toolkit::Error ReadExtractFile(const std::string& path, const std::function<void(size_t)>& onHeader,
                               const std::function<toolkit::Error(const ExtractRow&)>& onRow, bool* opened);

}  // namespace duvev::controllers::extract
