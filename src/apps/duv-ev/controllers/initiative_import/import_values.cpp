// The text helpers, the date reader and the label groups of the initiative workbook import.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/helper/excel_columns.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::Time;

// Turns sheet cells into values the import stages can use. A label group translates a field name
// to its header label, ImportRun::Cell finds that label's column in ColumnMap and reads the sheet,
// and clean, splitClean, isPositive and parseDate interpret the text. A field or label missing
// along this path gives empty text and not a failure. ColumnMap and Sheet must belong to the same
// sheet when Cell is called. The text helpers hold no state, while printLog writes to standard
// output and the run's file.
bool IsImportBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Digits at text[*pos..] of exactly `n` (or, with n == 0, one or two); false when they are not there.
bool TakeImportDigits(const std::string& text, size_t* pos, int n, int* out) {
  size_t start = *pos;
  // With n == 0 the limit of two lets both "5" and "30" through as a day.
  size_t limit = n == 0 ? 2 : static_cast<size_t>(n);
  size_t end = start;
  while (end < text.size() && end - start < limit && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  size_t got = end - start;
  // On failure neither *pos nor *out has been changed. With n == 2, "5/" has one digit and is
  // refused, while "2018" gives 20 and leaves "18" unread for the caller to notice.
  if (got == 0 || (n != 0 && got != static_cast<size_t>(n))) return false;
  int v = 0;
  for (size_t i = start; i < end; ++i) v = v * 10 + (text[i] - '0');
  *out = v;
  *pos = end;
  return true;
}

// Cuts at every separator, keeping empty pieces.
std::vector<std::string> CutImportText(const std::string& text, char sep) {
  // There is at least one piece, even for empty text, and "1/2/" gives "1", "2" and "". Keeping
  // the empty ones means that an index stands for a position in the date.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return pieces;
    start = at + 1;
  }
}

Error ImportDateError(const std::string& date) { return Error("cannot read \"" + date + "\" as a date"); }

}  // namespace

// Trims both ends and leaves the inside alone. Besides ASCII blanks, tabs and line breaks it
// removes the no-break space, which in UTF-8 is the byte pair C2 A0.
std::string InitiativeController::clean(const std::string& data) {
  size_t b = 0, e = data.size();
  auto nbspAt = [&](size_t i) {
    // Both bytes are compared because A0 alone can be the tail of another character: "à" is C3 A0
    // and must stay whole.
    return i + 1 < data.size() && static_cast<unsigned char>(data[i]) == 0xC2 &&
           static_cast<unsigned char>(data[i + 1]) == 0xA0;
  };
  // Runs until neither kind is found, so blanks and no-break spaces may be mixed in any order.
  for (;;) {
    if (b < e && IsImportBlank(static_cast<unsigned char>(data[b]))) {
      ++b;
    } else if (b + 1 < e && nbspAt(b)) {
      b += 2;
    } else {
      break;
    }
  }
  // The comparisons with b keep the end from passing the start; text made up only of blanks ends
  // with b == e and gives "".
  for (;;) {
    if (e > b && IsImportBlank(static_cast<unsigned char>(data[e - 1]))) {
      --e;
    } else if (e >= b + 2 && nbspAt(e - 2)) {
      e -= 2;
    } else {
      break;
    }
  }
  return data.substr(b, e - b);
}

// Pieces are trimmed and empty ones dropped, so "Ann, N/A,,Bob" gives "Ann" and "Bob" with skipNA,
// and "Ann", "N/A" and "Bob" without it. Only the exact capitals "N/A" are recognised.
std::vector<std::string> InitiativeController::splitClean(const std::string& data, const std::string& separator,
                                                          bool skipNA) {
  std::vector<std::string> out;
  // An empty separator would be found at every start without moving on, and the loop below would
  // not end. The text is therefore treated as a single piece.
  if (separator.empty()) {
    std::string one = clean(data);
    if (!one.empty() && !(skipNA && one == "N/A")) out.push_back(one);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = data.find(separator, start);
    std::string piece = clean(data.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (!piece.empty() && !(skipNA && piece == "N/A")) out.push_back(piece);
    // Tested after the piece is stored, so the text behind the last separator is included.
    if (at == std::string::npos) return out;
    start = at + separator.size();
  }
}

// True for "yes" in any letter case and nothing else. The text is not trimmed here, so "Yes " with
// a trailing blank is false.
bool InitiativeController::isPositive(const std::string& data) {
  if (data.size() != 3) return false;
  std::string lower = data;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower == "yes";
}

// Returns midnight UTC of the date, or a default Time with an error for text that has a separator
// but does not fit its form. The separator alone chooses the field order.
std::pair<Time, Error> InitiativeController::parseDate(const std::string& date) {
  char sep = 0;
  // The dash is looked for first, so text holding both signs is read in the dash form and fails at
  // the slash.
  if (date.find('-') != std::string::npos) {
    sep = '-';
  } else if (date.find('/') != std::string::npos) {
    sep = '/';
  } else {
    // Text with neither sign, empty text included, gives a default Time and no error. Callers that
    // must tell an empty cell from a date test the text themselves.
    return {Time(), Error()};
  }
  std::string text = date;
  std::vector<std::string> pieces = CutImportText(date, sep);
  // Pads a one-digit middle field, because the slash form demands a two-digit month: "30/1/2018"
  // becomes "30/01/2018". Text with only two pieces, such as "N/A", ends here with an error.
  if (pieces.size() >= 2 && pieces[1].size() == 1) {
    if (pieces.size() < 3) return {Time(), ImportDateError(date)};
    text = pieces[0] + sep + "0" + pieces[1] + sep + pieces[2];
  }
  // "-": month (two digits), day, year (two digits); "/": day, month (two digits), year (four digits).
  size_t pos = 0;
  int month = 0, day = 0, year = 0;
  // One blank before the day is tolerated, so a space-padded " 5" is read as 5.
  auto takeDay = [&]() {
    if (pos < text.size() && text[pos] == ' ') ++pos;
    return TakeImportDigits(text, &pos, 0, &day);
  };
  auto takeSep = [&]() {
    if (pos >= text.size() || text[pos] != sep) return false;
    ++pos;
    return true;
  };
  bool ok;
  // The && chain stops at the first part that does not fit, and each part starts where the one
  // before it left pos.
  if (sep == '-') {
    ok = TakeImportDigits(text, &pos, 2, &month) && takeSep() && takeDay() && takeSep() &&
         TakeImportDigits(text, &pos, 2, &year);
    // Two-digit years from 69 to 99 fall in 1969 to 1999, and 00 to 68 in 2000 to 2068, so "18"
    // means 2018.
    if (ok) year += year >= 69 ? 1900 : 2000;
  } else {
    ok = takeDay() && takeSep() && TakeImportDigits(text, &pos, 2, &month) && takeSep() &&
         TakeImportDigits(text, &pos, 4, &year);
  }
  // The length test catches leftovers: "12-30-2018" reads its year as 20 and stops before "18", so
  // it is refused. The validity test refuses days that do not exist, such as 31/02/2018.
  if (!ok || pos != text.size() || !toolkit::IsValidDate(year, month, day)) return {Time(), ImportDateError(date)};
  return {Time::Date(year, month, day), Error()};
}

// Matches capitals only, so callers upper-case the text first. Other names come back unchanged.
std::string InitiativeController::replace_country(const std::string& country) {
  if (country == "UK") return "UNITED KINGDOM";
  if (country == "US") return "UNITED STATES";
  if (country == "UAE") return "UNITED ARAB EMIRATES";
  return country;
}

// Sorts in place by plain string comparison, which puts "Sheet10" before "Sheet2".
void InitiativeController::SheetSort(std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }

// ---- label groups ----

const std::string& ImportLabelGroup::Label(const std::string& field) const {
  // Static because the function returns a reference, which must stay valid after the call also
  // when the field is not found.
  static const std::string kNone;
  for (const auto& [f, label] : Fields)
    if (f == field) return label;
  return kNone;
}

// Changes the label of a field already in the group; an unknown field name is ignored and not
// added.
void ImportLabelGroup::Set(const std::string& field, const std::string& label) {
  for (auto& [f, l] : Fields)
    if (f == field) l = label;
}

// The left-hand names are the keys the import code asks for, so renaming one here without its
// callers makes that field read as empty. The right-hand texts are defaults that Set can replace.
// The tags start with "", which means no column until a label is set.
ImportLabels DefaultImportLabels() {
  ImportLabels l;
  l.Columns.Fields = {
      {"InvestmentId", "Clarity ID"},
      {"InitiativeID", "Initiative ID"},
      {"TrackingID", "Tracking ID"},
      {"ProjectName", "Project"},
      {"StartDate", "Start Date"},
      {"FinishDate", "End Date"},
      {"RevisedEndDate", "Revised End Date"},
      {"RevisedEndDateReasonChange", "Revised End Date Reason"},
      {"ProjectManager", "Project Manager"},
      {"AccountableExecutive", "Accountable Executive"},
      {"TechnologyLead", "Technology Lead"},
      {"PrincipleRisk", "Principle Risk"},
      {"RiskSubtype", "Risk Subtype"},
      {"Type", "Initiative Group"},
      {"InitiativeCategory", "Initiative Type"},
      {"InitiativeSubCategory", "Intiative Sub Type"},
      {"MapCriticalityRating", "Criticality Rating"},
      {"ConductTheme", "Conduct Theme"},
      {"ConductSubtype", "Conduct Sub Type"},
      {"ProblemStatement", "Problem Statement"},
      {"ProjectDescription", "Project Description"},
      {"ProgressCompletion", "Progress Completion"},
      {"PlannedCost", "Planned Cost"},
      {"IsGlobal", "Global"},
      {"Region", "Region"},
      {"Country", "Country"},
      {"SCCategory", "Scorecard Categories"},
      {"LifeCycleId", "Initiative Category"},
      {"BusinessImpact", "Business Impact"},
      {"Segment", "Segment"},
      {"SubSegment", "Sub Segment"},
      {"Functions", "Function"},
      {"ProductAssignment", "Product"},
      {"SetAsComplete", "Complete"},
      {"Sponsor", "PXQ Sponsor"},
      {"RAGComment", "Project Status Comment"},
      {"DisplayProgress", "Project Status"},
      {"MetricBenchmark", "Metric Benchmark"},
      {"UsefulResources", "Useful Resources"},
      {"Tag1", ""},
      {"Tag2", ""},
      {"Tag3", ""},
      {"Tag4", ""},
      {"Tag5", ""},
      {"Tag6", ""},
      {"Tag7", ""},
      {"Tag8", ""},
      {"Tag9", ""},
      {"Tag10", ""},
      {"ImprovedEfficiencyCurrent", "Improved Efficiency Current"},
      {"ImprovedEfficiencyTarget", "Improved Efficiency Target"},
      {"ClientExperienceCurrent", "Client Experience Current"},
      {"ClientExperienceTarget", "Client Experience Target"},
      {"OperationalImprovementCurrent", "Operational Improvement Current"},
      {"OperationalImprovementTarget", "Operational Improvement Target"},
      {"CSRIncreaseCurrent", "CSR Increase Current"},
      {"CSRIncreaseTarget", "CSR Increase Target"},
      {"TurnAroundTimeCurrent", "Turn Around Time Current"},
      {"TurnAroundTimeTarget", "Turn Around Time Target"},
      {"ProjectDriver", "Project Driver"},
      {"ProjectClassification", "Project Classification"},
      {"IsInitiativeTracked", "Initiative Tracking"},
      {"AdoptionScoreDenomination", "Adoption Score Denomination"},
      {"Updated_By", "Updated By"},
      {"Updated_Date", "Updated Date"},
      {"Stakeholder", "Stakeholder"},
  };
  // Names such as "StartDate" and "RevisedEndDate" also occur in the initiative group with other
  // labels, so each lookup must go to the right group.
  l.MilestoneColumns.Fields = {
      {"Name", "Milestone Name"},
      {"StartDate", "Milestone Start Date"},
      {"EndDate", "Milestone End Date"},
      {"RevisedEndDate", "Milestone Revised End Date"},
      {"RevisedEndDateReasonChange", "Milestone Revised End Date Reason"},
      {"Region", "Milestone Region"},
      {"Country", "Milestone Country"},
      {"Owner", "Milestone Owner"},
      {"Type", "Milestone Type"},
      {"Status", "Milestone Status"},
      {"RAG", "Milestone RAG"},
      {"ProgressCompletion", "Milestone Progress Completion"},
      {"StatusComment", "Milestone Status Comment"},
  };
  l.CommentColumns.Fields = {{"Username", "Comment User"}, {"DateInput", "Comment Date"}, {"Comment", "Latest Comment"}};
  l.RiskIssueColumns.Fields = {
      {"Name", "Risk Name"},
      {"Description", "Risk Description"},
      {"Symptoms", "Risk Symptoms"},
      {"Priority", "Risk Priority"},
      {"Status", "Risk Status"},
      {"Probability", "Risk Probability"},
      {"Impact", "Risk Impact"},
      {"TargetResolution", "Target Resolution"},
  };
  l.KeyMetricColumns.Fields = {{"Name", "Key Metrics"}, {"DirectIndirect", "Direct / Indirect"}, {"SCYear", "Scorecard Year"}};
  return l;
}

// ---- cells and the log ----

std::string ImportRun::Cell(const std::string& label, int row) const {
  auto it = ColumnMap.find(label);
  // An empty label is refused even if the map should hold an entry for "", so an unset tag cannot
  // pick up a column with a blank header.
  if (label.empty() || it == ColumnMap.end()) return std::string();
  return Sheet.Cell(helper::JoinExcelCol(it->second, row)).Text();
}

std::string ImportRun::Ref(const std::string& label, int row) const {
  auto it = ColumnMap.find(label);
  // Follows the same rule as Cell, but still gives the row number, so that a log line about a
  // missing column points at its row.
  std::string letters = label.empty() || it == ColumnMap.end() ? std::string() : it->second;
  return helper::JoinExcelCol(letters, row);
}

std::string printLog(int fd, const std::string& text) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed at once, so the line does not wait in the stdio buffer while the run goes on.
  std::fflush(stdout);
  if (fd >= 0) {
    size_t done = 0;
    // write may take fewer bytes than asked for, so the loop goes on from where it stopped. An
    // error or a zero result ends it without being reported to the caller.
    while (done < line.size()) {
      ssize_t w = ::write(fd, line.data() + done, line.size() - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    ::fsync(fd);
  }
  // The text comes back without the added line feed.
  return text;
}

}  // namespace duvev::controllers
