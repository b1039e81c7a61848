// How the metric-validation save and publish of the business applications read the values the page posts
// back in its grid lines (texts and numbers as the JSON reader gives them), and the steps both
// applications' saves and publishes share: the save's query bounds, the months without a row taken once
// each, the test of a grid month that brings nothing new, the geography of a new staged row and the
// reference budget of a country. Pure functions; safe from any thread.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/metric_upload.h"
#include "apps/shared/period_range.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

// A JSON text (not a number kept as its text).
bool IsPostedText(const toolkit::Value& v);
// A JSON number.
bool IsPostedNumber(const toolkit::Value& v);
// Exactly the empty JSON text.
bool IsEmptyText(const toolkit::Value& v);
// A JSON text that is not empty.
bool IsFilledText(const toolkit::Value& v);
// Missing, null or the empty text.
bool IsEmptyPosted(const toolkit::Value& v);
// Equal JSON values: the same kind with the same value (a number never equals a text; two missing
// values are equal).
bool SamePosted(const toolkit::Value& a, const toolkit::Value& b);
// TrimBlanks (metric_upload.h): without blanks (spaces, tabs, line ends) at both ends.
// A whole text as a finite decimal number; the error names the text otherwise.
std::pair<double, toolkit::Error> ReadDecimal(const std::string& text);

// The query bounds of a save over the range: the first of the first month, and day 31 of the last month
// normalised by the calendar (the first of the next month for a month of 30 days), both at 00:00 UTC.
std::pair<toolkit::Time, toolkit::Time> SaveBounds(const PeriodRange& range);

// The months in first-seen order, each once (compared as exact instants).
std::vector<toolkit::Time> RemoveDuplicateMonths(const std::vector<toolkit::Time>& months);

// Whether a grid line brings nothing new for the month key `p`: "PrevBudget"+p equals "Budget"+p,
// "Prev"+p equals p, "PrevRAG"+p equals "RAG"+p (SamePosted), and "BaseLine", "FullYearForecast" and
// "Target" are each the empty text.
bool UnchangedGridMonth(const toolkit::M& line, const std::string& p);

// The geography of a new staged row of the grid line with `code` and `name`: "GLOBAL" three times for
// the whole bank; the name, its region and its major region (empty when the major-region map lacks it)
// when the region map gives the name a region that is not empty; otherwise the code three times.
struct NewRowPlace {
  std::string Country, Region, MajorRegion;
};
NewRowPlace NewNewRowPlace(const std::string& code, const std::string& name,
                             const std::map<std::string, std::string>& regionOf,
                             const std::map<std::string, std::string>& majorRegionOf);

// The reference budget of each row of one metric's staged rows read country by country, newest month
// first (`codes[i]` and `budgets[i]` of row i; a budget that is not available is given as nullptr): the
// budget of the country's latest month that has one. With `newerUseZero` the rows met before that month
// (newer months without a budget) take 0 instead.
std::vector<double> ReferenceBudgets(const std::vector<std::string>& codes, const std::vector<const double*>& budgets,
                                     bool newerUseZero);

}  // namespace appshared
