// What the scorecard analyses of the business applications share: the day of an analysis request, the
// country rows of a region master, the value-row reads, the month walk of a trend line and the one-key
// orderings of a month's rows. The application's own measures stay with the application; its rows come
// in as maps or as its own value-row type. Stateless; safe from any thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// The text of a row's geography key ("Country", "Major_Region", ...); none when it is missing or not a
// plain text.
const std::string* GeographyText(const toolkit::M& row, const char* key);

// "20060102" as a date at midnight UTC; the zero date (year 1) for any other text or a day that the
// month does not have.
toolkit::Time AnalysisDay(const std::string& text);

// The text under the key of a geography row; none when it is missing or not a plain text.
const std::string* GeographyText(const toolkit::M& row, const char* key);

// A country row of a region master: its "Country" and "Major_Region". Region rows (the two equal) and
// rows whose two keys are not both texts are no country rows.
struct CountryRow {
  std::string country;
  std::string majorRegion;
};
// Every country row of the region master matching `filter` (all rows without), in stored order.
toolkit::Error ReadCountryRows(const dalven::ConnectionPtr& conn, const std::string& table,
                               std::vector<CountryRow>* out, const dalven::FilterPtr& filter = nullptr);

// The value rows of the filter, newest period first; only the first with `firstOnly`.
template <class Row>
toolkit::Error ReadMetricRows(const dalven::ConnectionPtr& conn, const std::string& table,
                              const dalven::FilterPtr& filter, bool firstOnly, std::vector<Row>* out) {
  auto q = conn->NewQuery()->From(table)->Where(filter)->Order({"-period"});
  if (firstOnly) q->Take(1);
  return ReadAll(q, out);
}

// Twelve lists of rows, January first.
using MonthLists = std::array<std::vector<toolkit::M>, 12>;

// The month's own actual of every trend row: the months in order and each month's rows in list order,
// with one running value over the whole year (never reset between months). A row's cumulative value is
// its "ActualCummulative" as GetFloat64 reads it (0 without one); a row that has one gets "ActualMoM",
// its cumulative value itself when its "MetricType" is exactly "spot", else the value less the running
// one. The running value then becomes the row's cumulative value, also for a row without one.
void WalkMonthChanges(MonthLists& months);

// Orders the rows by the key as GetFloat64 reads it (0 when missing), highest first with `descending`;
// not stable, no tie-break.
void SortByKey(std::vector<toolkit::M>& rows, const char* key, bool descending);

// The last-year keys of a country analysis row from the first row of `lastYear` with the same "Name":
// "LastYear" + each number Target, Actual, ActualPercent, Projection, BudgetProjection, ActualPercentage,
// Gap and OverTarget (as GetFloat64 reads it), "LastYear" + each flag NATarget, NAActual, NAActualPercent,
// NAProjection, NABudgetProjection and NAGap (the stored value itself: absent when the row has none),
// "LastYearName" and "LastYearRAG" (its texts), and "NAYoY" (either row's "NAActual" true). Without a
// last-year row: the numbers 0, the flags and "NAYoY" true, "LastYearName" the row's own name and
// "LastYearRAG" empty.
void JoinLastYear(toolkit::M& rec, const std::vector<toolkit::M>& lastYear);

// The twelve lists as an answer: each list of rows, or null for a month without rows.
toolkit::Value MonthListsValue(MonthLists& months);

}  // namespace appshared
