// The dashboards' header counters (web-cb's and rud-ev's): six initiative counts of the collection
// "Initiative" (CB-led, bank-wide, high and medium business impact, remaining and complete this year)
// under the page's finish-date window and geography. Without a window the last two run from now to 31
// December and from 1 January to now of now's UTC year (00:00:00Z). The flags only zero what is
// reported: every count is taken. Reads only; any thread.
#pragma once

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace appshared {

struct HeaderCountQuery {
  bool CBLead = false;
  bool BankWide = false;
  bool High = false;
  bool Medium = false;
  bool Windowed = false;        // the page gave both ends of the finish-date window
  toolkit::Time From, To;       // its ends, both included
  dalven::Filters Geography;    // the application's geography conditions, narrowing every count
  toolkit::Time Now;
};

// The six counts under their answer keys, trailing blanks included ("NumberofCBled ", "NumberofBankwide ",
// "NumberofHigh ", "NumberofMedium  ", "NumberofRemaining  ", "NumberofYTDComplate  "), taken one
// query after the other by reading the matching records' ids. The first failure ends the counting
// (the later counts are not taken) with `data` untouched: its error, and `*noCursor` (when given) true
// when the query yielded no cursor, false when reading its records failed.
toolkit::Error CountHeader(const dalven::ConnectionPtr& conn, const HeaderCountQuery& q, toolkit::M* data,
                           bool* noCursor = nullptr);

}  // namespace appshared
