// The Gantt chart's sheet: column plan, styles, header, fixed columns, the day walk of every row (bars as
// one rectangle per kind, milestone marks with their comments), the today column, the closing borders and
// the legend.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/gantt_chart.h"
#include "apps/duv-ev/helper/excel_columns.h"
#include "xlsx/cell_name.h"
#include "xlsx/style.h"

namespace duvev::controllers::gantt {

namespace {

using xlsx::StyleId;

constexpr const char* kGanttMark = "\xE2\x97\x86";  // "◆"
constexpr const char* kGanttFlag = "\xE2\x96\xA0";  // "■"
const char* const kGanttMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                    "July",    "August",   "September", "October", "November", "December"};

// Days since 1970-01-01 of a date, and its midnight in UTC.
int64_t GanttDayNumber(int y, int m, int d) { return toolkit::DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)); }
int64_t GanttDayOf(const toolkit::Time& t) {
  const auto c = t.Civil();
  return GanttDayNumber(c.year, c.month, c.day);
}
toolkit::Time GanttMidnight(int64_t day) { return toolkit::Time::Unix(day * 86400); }

int GanttDaysIn(int month, int year) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A year that divides by 100 is a leap year only when it also divides by 400: 2000 and 2024 get
  // 29 days in February, 1900 gets 28.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}
// Taken from the distance between two 1 Januaries, so it gives 365 or 366 by the same calendar
// that numbers the days.
int GanttDaysInYear(int year) { return static_cast<int>(GanttDayNumber(year + 1, 1, 1) - GanttDayNumber(year, 1, 1)); }

std::string GanttYmd(const toolkit::Time& t) {
  const auto c = t.Civil();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", static_cast<int>(c.year), static_cast<int>(c.month), static_cast<int>(c.day));
  return buf;
}

std::string GanttFixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// No space follows the comma and an empty list gives an empty text: "EU" and "US" become "EU,US".
std::string GanttJoin(const NullableList<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
  return out;
}

// " \n " before every line of the text.
std::string GanttLines(const std::string& text) {
  // "a\nb" becomes " \n a \n b". An empty text still gives one " \n ", so the result always starts
  // with a line break.
  std::string out;
  size_t from = 0;
  while (true) {
    const size_t at = text.find('\n', from);
    out += " \n " + text.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

// Only the ASCII letters change; the bytes of other UTF-8 characters pass through untouched.
std::string GanttLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Only the colour of the parse result is kept, so a text that does not parse is not reported from
// here.
xlsx::Color GanttColor(std::string_view text) { return xlsx::ParseColor(text).first; }

xlsx::Border GanttThin(uint32_t rgb) { return xlsx::Border{xlsx::BorderStyle::Thin, xlsx::Color::RGB(rgb)}; }

xlsx::Style GanttFilled(std::string_view fill) {
  xlsx::Style s;
  s.fill.pattern = xlsx::FillPattern::Solid;
  s.fill.fg = GanttColor(fill);
  return s;
}
// A bar: the fill with grey borders above and below.
xlsx::Style GanttBar(std::string_view fill) {
  xlsx::Style s = GanttFilled(fill);
  s.top = s.bottom = GanttThin(0xCCCCCC);
  return s;
}
// A legend swatch: the fill with black borders around.
xlsx::Style GanttSwatch(std::string_view fill) {
  xlsx::Style s = GanttFilled(fill);
  s.Borders(xlsx::BorderStyle::Thin, xlsx::Color::RGB(0));
  return s;
}
// A status flag: Wingdings in the colour, black borders around.
xlsx::Style GanttFlag(std::string_view color) {
  xlsx::Style s;
  s.Borders(xlsx::BorderStyle::Thin, xlsx::Color::RGB(0));
  s.font.name = "Wingdings";
  s.font.color = GanttColor(color);
  return s;
}

// The case of the text does not matter, and "yellow" counts as "amber". An empty or unknown
// progress gives a white flag.
std::string GanttFlagColor(const std::string& progress) {
  const std::string p = GanttLower(progress);
  if (p == "green") return "#00A800";
  if (p == "grey") return "#808080";
  if (p == "amber" || p == "yellow") return "#FF9900";
  if (p == "red") return "#A80000";
  return "#FFFFFF";
}

// The ids belong to the workbook they were added to and must not be used with another one.
struct GanttStyles {
  StyleId TitleLeftCenter, TitleLeftCenterNoBold, TitleCenterCenter, Group;
  StyleId InProgress, Today, Overrun, PastCompleted, Revised, RevisedLight, Completed;
  StyleId None, LastRight, LastBottom;
  StyleId CurrentDateLegend, CompletedLegend, InProgressLegend, PastCompletedLegend, RevisedLegend,
      RevisedLightLegend, OverrunLegend;
  StyleId FlagGreen, FlagGrey, FlagAmber, FlagRed;
};

// Adds the shared styles once per writer, so that painting a range later needs only an id. The
// colours of the bars are repeated in the legend swatches below and in the day walk of RowStep; a
// change to one has to be made in all three places.
GanttStyles GanttMakeStyles(xlsx::Workbook& book) {
  GanttStyles s;
  s.TitleLeftCenter = MakeTitleStyle(book, "center", "left", true);
  s.TitleLeftCenterNoBold = MakeTitleStyle(book, "center", "left", false);
  s.TitleCenterCenter = MakeTitleStyle(book, "center", "center", true);
  xlsx::Style group = GanttFilled("#FFFFFF");
  group.Borders(xlsx::BorderStyle::Thin, xlsx::Color::RGB(0));
  group.font.bold = true;
  group.font.color = GanttColor("#000000");
  group.horizontal = xlsx::HAlign::Left;
  group.vertical = xlsx::VAlign::Center;
  s.Group = book.AddStyle(group);
  s.InProgress = book.AddStyle(GanttBar("#C0E6CA"));
  s.Today = book.AddStyle(GanttBar("#B12330"));
  s.Overrun = book.AddStyle(GanttBar("#FF9334"));
  s.PastCompleted = book.AddStyle(GanttBar("#1BAF5C"));
  s.Revised = book.AddStyle(GanttBar("#404040"));
  s.RevisedLight = book.AddStyle(GanttBar("#d9d9d9"));
  s.Completed = book.AddStyle(GanttBar("#32C1F0"));
  xlsx::Style none;
  none.bottom = GanttThin(0xCCCCCC);
  s.None = book.AddStyle(none);
  // The closing lines of the chart are borders of the cells just outside it: a left border in the
  // column after the last day, a top border in the row after the last initiative. The styles of
  // the day cells therefore need no variants for the edge.
  xlsx::Style lastRight;
  lastRight.left = GanttThin(0);
  s.LastRight = book.AddStyle(lastRight);
  xlsx::Style lastBottom;
  lastBottom.top = GanttThin(0);
  s.LastBottom = book.AddStyle(lastBottom);
  s.CurrentDateLegend = book.AddStyle(GanttSwatch("#B12330"));
  s.CompletedLegend = book.AddStyle(GanttSwatch("#32C1F0"));
  s.InProgressLegend = book.AddStyle(GanttSwatch("#C0E6CA"));
  s.PastCompletedLegend = book.AddStyle(GanttSwatch("#1BAF5C"));
  s.RevisedLegend = book.AddStyle(GanttSwatch("#404040"));
  s.RevisedLightLegend = book.AddStyle(GanttSwatch("#d9d9d9"));
  s.OverrunLegend = book.AddStyle(GanttSwatch("#FF9334"));
  s.FlagGreen = book.AddStyle(GanttFlag("#00A800"));
  s.FlagGrey = book.AddStyle(GanttFlag("#808080"));
  s.FlagAmber = book.AddStyle(GanttFlag("#FF9900"));
  s.FlagRed = book.AddStyle(GanttFlag("#A80000"));
  return s;
}

// One drawn milestone of a row.
struct GanttMark {
  const Milestone* Source = nullptr;
  int Col = -1;  // the column of its mark; -1 until the walk reaches its end date
  std::string BackgroundColor;
  std::string Color;
  StyleId Style = xlsx::kDefaultStyle;
  std::string Summary;
};

struct GanttComment {
  int Row, Col;  // 1-based row, 0-based column
  std::string Text;
};

// The first and last column of a range of one kind; -1 while no day qualified.
struct GanttSpan {
  int First = -1, Last = -1;
  // Columns must come in rising order, since the last one given becomes the end. Days between two
  // qualifying ones belong to the span too: taking 7 and then 9 gives 7 to 9.
  void Take(int col) {
    if (First < 0) First = col;
    Last = col;
  }
  bool Exists() const { return First >= 0 && Last >= 0; }
};

// Writes the sheet; keeps the writer's first error.
class GanttWriter {
 public:
  GanttWriter(xlsx::Workbook& book, xlsx::Sheet& sheet, const GanttChart& chart)
      : book_(book), sheet_(sheet), chart_(chart), styles_(GanttMakeStyles(book)) {
    // A grouped chart has the Five Shift column in front, which moves everything else one column
    // to the right.
    base_ = chart.Grouped ? 1 : 0;
    // Four fixed columns stand before the days: flag, project name, sponsor and accountable
    // executive. Without groups, the years 2024 to 2025 have 366 + 365 = 731 days, which take
    // columns 4 to 734.
    firstDayCol_ = base_ + 4;
    for (int y = chart.StartYear; y <= chart.EndYear; ++y) totalDays_ += GanttDaysInYear(y);
    lastDayCol_ = firstDayCol_ + totalDays_ - 1;
    startDay_ = GanttDayNumber(chart.StartYear, chart.StartMonth, chart.StartDay);
    endDay_ = GanttDayNumber(chart.EndYear, 12, 31);
    const toolkit::Time today = chart.Now.UTC();
    const int64_t todayDay = GanttDayNumber(today.Year(), today.Month(), today.Day());
    const int64_t headerFirst = GanttDayNumber(chart.StartYear, 1, 1);
    // Outside the years of the chart todayCol_ stays -1 and Closing paints no today column. For an
    // ungrouped chart from 2024, 1 March 2024 lies 60 days after 1 January and gets column 64.
    if (todayDay >= headerFirst && todayDay <= endDay_) todayCol_ = firstDayCol_ + static_cast<int>(todayDay - headerFirst);
  }

  toolkit::Error Write(const std::vector<GanttInitiative>& rows) {
    // Rows 1 to 3 are the header and data starts in row 4, so five initiatives end in row 8. Body
    // and Closing read this value, so it has to be set before either runs.
    endDataRow_ = static_cast<int>(rows.size()) + 3;
    // The order of the calls matters because their ranges overlap: Body lays the ground styles,
    // the rows paint their bars over them, and Closing puts the today column over the bars.
    Header();
    Body();
    // The widths grow with the longest text, counted in bytes. The name column starts from a
    // minimum of 15; the minimums of sponsor and executive are applied when the widths are set.
    size_t fiveShiftWidth = 0, nameWidth = 15, sponsorWidth = 0, executiveWidth = 0;
    int row = 4, groupFirst = 4;
    std::string groupValue;
    for (size_t i = 0; i < rows.size(); ++i, ++row) {
      const GanttInitiative& r = rows[i];
      // A Five Shift that is not a string counts as empty; it then looks up the label of the empty
      // id and forms a group with its empty neighbours.
      const std::string fiveShift = r.FiveShift.IsString() ? r.FiveShift.Str() : std::string();
      if (chart_.Grouped) {
        auto label = chart_.FiveShifts.find(fiveShift);
        const std::string text = label == chart_.FiveShifts.end() ? std::string() : label->second;
        Put(row, 0, text);
        fiveShiftWidth = std::max(fiveShiftWidth, text.size());
        // Groups are runs of neighbouring rows with the same id, so the rows must arrive ordered
        // by Five Shift; a shift that comes back later gets a second block. With ids A, A, B, B in
        // rows 4 to 7, row 6 merges 4 to 5, and the merge after the loop joins 6 to 7.
        if (i == 0) {
          groupValue = fiveShift;
          groupFirst = row;
        } else if (fiveShift != groupValue) {
          Merge(groupFirst, 0, row - 1, 0);
          groupValue = fiveShift;
          groupFirst = row;
        }
      }
      xlsx::Style flag = GanttFlag(GanttFlagColor(r.DisplayProgress));
      Put(row, base_, kGanttFlag);
      Paint(row, base_, row, base_, book_.AddStyle(flag));
      // This makes the name bold in a grouped chart, where Body painted the column without bold.
      // In an ungrouped chart the column already has this style.
      if (r.HasMultipleFiveShifts) Paint(row, base_ + 1, row, base_ + 1, styles_.TitleLeftCenter);
      Put(row, base_ + 1, r.ProjectName);
      Paint(row, base_ + 2, row, base_ + 2, styles_.TitleLeftCenter);
      Put(row, base_ + 2, r.Sponsor);
      Paint(row, base_ + 3, row, base_ + 3, styles_.TitleLeftCenter);
      Put(row, base_ + 3, r.AccountableExecutive);
      nameWidth = std::max(nameWidth, r.ProjectName.size());
      sponsorWidth = std::max(sponsorWidth, r.Sponsor.size());
      executiveWidth = std::max(executiveWidth, r.AccountableExecutive.size());
      RowStep(r, fiveShift, row);
    }
    // The loop merges a group only when the next one begins, so the last group is still open here.
    // By now row is one past the last data row.
    if (chart_.Grouped && !rows.empty()) Merge(groupFirst, 0, row - 1, 0);

    Keep(sheet_.SetColumnWidth(firstDayCol_, lastDayCol_, 3));
    auto width = [&](int col, double w) { Keep(sheet_.SetColumnWidth(col, col, w)); };
    if (chart_.Grouped) {
      width(0, static_cast<double>(fiveShiftWidth));
      width(1, 2.5);
    } else {
      width(0, 2.5);
    }
    width(base_ + 1, static_cast<double>(nameWidth));
    width(base_ + 2, static_cast<double>(std::max<size_t>(sponsorWidth, 10)));
    width(base_ + 3, static_cast<double>(std::max<size_t>(executiveWidth, 20)));
    Closing();
    return first_;
  }

 private:
  // A failed call does not stop the writing: the remaining steps still run, and Write returns the
  // first error at its end.
  void Keep(toolkit::Error err) {
    if (err && !first_) first_ = std::move(err);
  }
  // Rows are counted from 1 here, as the sheet shows them; columns from 0.
  void Put(int row, int col, std::string_view text) { Keep(sheet_.SetText(row - 1, col, text)); }
  // Both ends of the range are included. Only the rows are shifted to count from 0; the columns
  // already do.
  void Paint(int row1, int col1, int row2, int col2, StyleId style) {
    Keep(sheet_.SetStyle(xlsx::Range::Make(row1 - 1, col1, row2 - 1, col2), style));
  }
  void Merge(int row1, int col1, int row2, int col2) { Keep(sheet_.Merge(xlsx::Range::Make(row1 - 1, col1, row2 - 1, col2))); }
  // A header cell spans all three header rows. The text goes to the top left cell, the one whose
  // content a merged range shows.
  void Block(int col1, int col2, const char* text) {
    Merge(1, col1, 3, col2);
    Paint(1, col1, 3, col2, styles_.TitleLeftCenter);
    Put(1, col1, text);
  }

  void Header() {
    if (chart_.Grouped) Block(0, 0, "Five Shifts");
    sheet_.HideGridLines();
    Block(base_, base_ + 1, "Project Name");
    Block(base_ + 2, base_ + 2, "Sponsor");
    Block(base_ + 3, base_ + 3, "Accountable Executive");
    // Only the day loop moves col, so the year and month merges are placed while it still points
    // at their first day. In an ungrouped chart January takes columns 4 to 34 and February starts
    // at 35.
    int col = firstDayCol_;
    for (int y = chart_.StartYear; y <= chart_.EndYear; ++y) {
      const std::string year = std::to_string(y);
      Merge(1, col, 1, col + GanttDaysInYear(y) - 1);
      Put(1, col, year);
      for (int m = 1; m <= 12; ++m) {
        const int days = GanttDaysIn(m, y);
        Merge(2, col, 2, col + days - 1);
        Put(2, col, std::string(kGanttMonths[m - 1]) + "-" + year);
        for (int d = 1; d <= days; ++d, ++col) Put(3, col, std::to_string(d));
      }
    }
    Paint(1, firstDayCol_, 3, lastDayCol_, styles_.TitleCenterCenter);
  }

  void Body() {
    const int end = endDataRow_;
    if (chart_.Grouped) {
      Paint(3, 0, end, 1, styles_.TitleLeftCenterNoBold);
      Paint(4, 0, end, 0, styles_.Group);
      Paint(4, 1, end, 3, styles_.TitleLeftCenterNoBold);
      // The None style starts at column 4, which is the executive column of a grouped chart, and
      // at column 2 in the ungrouped branch, which is the sponsor column. Write paints the title
      // style over these fixed cells in each data row.
      Paint(4, 4, end, lastDayCol_, styles_.None);
    } else {
      Paint(3, 1, end, 1, styles_.TitleLeftCenter);
      Paint(4, 2, end, lastDayCol_, styles_.None);
    }
  }

  GanttMark MakeMark(const Milestone& m) const {
    GanttMark e;
    e.Source = &m;
    std::string detail;
    // A detail line appears only when its setting is present and true; a missing code counts as
    // switched off.
    auto on = [&](const char* code) {
      auto it = chart_.ConfigSummary.find(code);
      return it != chart_.ConfigSummary.end() && it->second;
    };
    if (on("CF7_8")) detail += " \n Owner : " + m.Owner;
    if (on("CF7_6")) detail += " \n Status : " + m.Status;
    if (on("CF7_11")) detail += " \n RAG : " + m.RAG;
    if (on("CF7_12")) detail += " \n Progress Completion : " + GanttFixed(m.ProgressCompletion, 2);
    // GanttLines puts a line break before its first line, so the comment text starts below its
    // label.
    if (on("CF7_7")) detail += " \n Status Comment : " + GanttLines(m.StatusComment);
    if (on("CF7_13")) detail += " \n Planned Cost : " + GanttFixed(m.PlannedCost, 0);
    if (on("CF7_14")) {
      auto label = chart_.FiveShifts.find(m.FiveShift);
      detail += " \n Five Shift : " + (label == chart_.FiveShifts.end() ? std::string() : label->second);
    }
    e.Summary = " : " + GanttLines(m.Name) + "  \n Region : " + GanttJoin(m.Region) + "  \n Country : " +
                GanttJoin(m.Country) + " \n Start Date : " + GanttYmd(m.StartDate) + " \n End Date : " +
                GanttYmd(m.EndDate) + " \n Type : " + m.Type + detail;
    const std::string rag = GanttLower(m.RAG);
    // Completion goes before the RAG value: a completed milestone marked "Red" still gets the
    // blue. A RAG outside the three known values gives grey.
    if (m.Completed || GanttLower(m.Status) == "completed") e.Color = "#1565C0";
    else if (rag == "red") e.Color = "#540101";
    else if (rag == "amber") e.Color = "#a06001";
    else if (rag == "green") e.Color = "#245116";
    else e.Color = "#757575";
    return e;
  }

  // The later end of a milestone: its end, or its revised end when that is not before it.
  static int64_t LaterEnd(const Milestone& m) {
    // With an end on 10 March, a revised end on 20 March gives 20 March, while an unset revised
    // date, which lies in year 1, gives 10 March.
    return GanttDayOf(m.RevisedEndDate.Before(m.EndDate) ? m.EndDate : m.RevisedEndDate);
  }

  void RowStep(const GanttInitiative& r, const std::string& fiveShift, int row) {
    // Year 1 is the unset date. An initiative without a start gets neither marks nor bars.
    const bool hasStart = r.StartDate.Year() != 1;
    std::unordered_map<int64_t, GanttMark> marks;  // by end day; a later milestone replaces an earlier one
    if (hasStart) {
      bool haveLast = false;
      int64_t lastDate = 0;
      for (const Milestone& m : r.Milestones) {
        if (!chart_.Grouped) {
          marks[GanttDayOf(m.EndDate)] = MakeMark(m);
        } else if (m.FiveShift == fiveShift) {
          // A grouped row takes the milestones of its own Five Shift and those without one;
          // milestones of another shift are left out.
          marks[GanttDayOf(m.EndDate)] = MakeMark(m);
          haveLast = true;
          lastDate = LaterEnd(m);
        } else if (m.FiveShift.empty() && !(haveLast && lastDate == LaterEnd(m))) {
          marks[GanttDayOf(m.EndDate)] = MakeMark(m);
        }
      }
    }
    static const toolkit::Time limitYear = toolkit::Time::Date(2000, 1, 1);
    const toolkit::Time& start = r.StartDate;
    const toolkit::Time& finish = r.FinishDate;
    const toolkit::Time& completed = r.CompletedDate;
    const toolkit::Time& revised = r.RevisedEndDate;
    const toolkit::Time& now = chart_.Now;
    // A revised date up to the start of 2000 counts as not set. A revised end equal to the finish
    // makes neither earlier nor delayed true, and the two cannot both be true, which lets them
    // share one span.
    const bool revisedSet = revised.Year() > 1 && revised.After(limitYear);
    const bool earlier = revisedSet && revised.Before(finish);
    const bool delayed = revisedSet && revised.After(finish) && !r.SetAsComplete;
    GanttSpan inProgress, completedSpan, past, overrun, revisedSpan;
    std::map<std::string, StyleId> markStyles;  // (fill, "_", font colour) -> style, for this row
    int col = base_ + 4;
    for (int64_t day = startDay_; day <= endDay_; ++day, ++col) {
      auto found = marks.empty() ? marks.end() : marks.find(day);
      GanttMark* mark = found == marks.end() ? nullptr : &found->second;
      // Each match also sets the fill of the day's milestone, because the mark's cell is painted
      // over the bar and has to carry the bar's colour itself. The last match wins, so the order
      // of the checks below is a precedence. With a finish on 10 May and now on 20 May, an open
      // row's milestone on 15 May first gets the past colour, then the overrun colour.
      auto qualify = [&](GanttSpan& span, const char* color) {
        span.Take(col);
        if (mark) mark->BackgroundColor = color;
      };
      if (mark) mark->BackgroundColor = "#FFFFFF";
      const toolkit::Time d = GanttMidnight(day);
      // Both ends count: at midnight dates, 3 to 7 May takes five columns.
      if (!d.Before(start) && !d.After(finish)) qualify(inProgress, "#C0E6CA");
      // The completed bar runs to the completion date, or to the finish when the completion date
      // lies before 2000 and so counts as unset.
      if (r.SetAsComplete && !d.Before(start) &&
          ((completed.After(limitYear) && !d.After(completed)) || (completed.Before(limitYear) && !d.After(finish))))
        qualify(completedSpan, "#32C1F0");
      // This span has no lower limit at the start date. Its columns are not painted; its existence
      // alone decides below that the planned range changes colour and the overrun is shown.
      if (d.Before(now) && !finish.After(now) && !r.SetAsComplete) qualify(past, "#1BAF5C");
      if (d.After(finish) && d.Before(now) && !r.SetAsComplete) qualify(overrun, "#FF9334");
      // The light bar covers the days saved: a finish on 10 May revised to 5 May gives 6 to 10
      // May.
      if (earlier && ((d.After(revised) && d.Before(finish)) || d.Equal(finish))) qualify(revisedSpan, "#d9d9d9");
      // The dark bar covers the days added: a finish on 10 May revised to 15 May gives 11 to 15
      // May.
      if (delayed && ((d.After(finish) && d.Before(revised)) || d.Equal(revised))) qualify(revisedSpan, "#404040");
      if (mark) {
        Put(row, col, kGanttMark);
        // A milestone that ends outside the walked days keeps -1 and is skipped by the painting at
        // the end.
        mark->Col = col;
        const std::string key = mark->BackgroundColor + "_" + mark->Color;
        // Milestones of this row with the same fill and font colour share one style instead of
        // adding one each to the workbook.
        auto cached = markStyles.find(key);
        if (cached == markStyles.end()) {
          xlsx::Style s = GanttBar(mark->BackgroundColor);
          s.font.color = GanttColor(mark->Color);
          cached = markStyles.emplace(key, book_.AddStyle(s)).first;
        }
        mark->Style = cached->second;
        if (!mark->Summary.empty()) comments_.push_back(GanttComment{row, col, mark->Summary});
      }
    }
    if (!hasStart) return;
    auto paint = [&](const GanttSpan& span, StyleId style) {
      if (span.Exists()) Paint(row, span.First, row, span.Last, style);
    };
    // A completed initiative shows only its completed bar. If no day of that bar lies in the
    // chart, the other branch runs.
    if (r.SetAsComplete && completedSpan.Exists()) {
      paint(completedSpan, styles_.Completed);
    } else {
      // Later paints cover earlier ones. With a finish on 10 May, now at noon on 20 May and a
      // revised end on 15 May, the overrun takes 11 to 20 May, then the dark bar covers 11 to 15
      // and leaves 16 to 20 as overrun.
      paint(inProgress, styles_.InProgress);
      if (past.Exists()) {
        paint(inProgress, styles_.PastCompleted);
        paint(overrun, styles_.Overrun);
      }
      if (revisedSpan.Exists()) paint(revisedSpan, earlier ? styles_.RevisedLight : styles_.Revised);
    }
    // The marks come after the bars, or a bar would cover their font colour. The map has no order,
    // which does no harm because each mark has its own column.
    for (const auto& [day, mark] : marks)
      if (mark.Col >= 0) Paint(row, mark.Col, row, mark.Col, mark.Style);
  }

  void Closing() {
    const int legendCol = chart_.Grouped ? 1 : 0, descCol = legendCol + 1;
    for (const auto& c : comments_) Keep(sheet_.AddComment(c.Row - 1, c.Col, c.Text, "Milestone"));
    // Painted after all rows, so the today colour also covers bars and milestone marks in its
    // column.
    if (todayCol_ >= 0) Paint(4, todayCol_, endDataRow_, todayCol_, styles_.Today);
    Paint(4, lastDayCol_ + 1, endDataRow_, lastDayCol_ + 1, styles_.LastRight);
    Paint(endDataRow_ + 1, 0, endDataRow_ + 1, lastDayCol_, styles_.LastBottom);
    xlsx::Style bold;
    bold.font.bold = true;
    bold.horizontal = xlsx::HAlign::Left;
    bold.vertical = xlsx::VAlign::Center;
    const StyleId fontBold = book_.AddStyle(bold);
    // The row after the data holds the closing border, so the legend starts one further down. With
    // data ending in row 8 the heading is in row 10 and the eleven entries fill rows 11 to 21.
    const int r = endDataRow_ + 2;
    Put(r, descCol, "Legend");
    Paint(r, descCol, r, descCol, fontBold);
    struct Entry {
      const char* mark;
      StyleId style;
      const char* text;
    };
    // The first four entries show the flag sign in its colour; the others have no text and show
    // the fill of their swatch.
    const Entry entries[] = {
        {kGanttFlag, styles_.FlagGreen, "On Track"},
        {kGanttFlag, styles_.FlagAmber, "At Risk"},
        {kGanttFlag, styles_.FlagRed, "Mgmt Support Required"},
        {kGanttFlag, styles_.FlagGrey, "Delayed or Re-baselined"},
        {"", styles_.CurrentDateLegend, "Current Date"},
        {"", styles_.CompletedLegend, "Completed"},
        {"", styles_.InProgressLegend, "In Progress"},
        {"", styles_.PastCompletedLegend, "Past Completion Date"},
        {"", styles_.RevisedLightLegend, "Earlier Revised End Date"},
        {"", styles_.RevisedLegend, "Delayed Revised End Date"},
        {"", styles_.OverrunLegend, "Overrun"},
    };
    int row = r + 1;
    for (const Entry& e : entries) {
      Put(row, legendCol, e.mark);
      Paint(row, legendCol, row, legendCol, e.style);
      Put(row, descCol, e.text);
      ++row;
    }
  }

  // The workbook, sheet and chart are only referred to and must outlive the writer.
  xlsx::Workbook& book_;
  xlsx::Sheet& sheet_;
  const GanttChart& chart_;
  GanttStyles styles_;
  int base_ = 0, firstDayCol_ = 4, lastDayCol_ = 3, totalDays_ = 0, todayCol_ = -1, endDataRow_ = 3;
  int64_t startDay_ = 0, endDay_ = 0;
  std::vector<GanttComment> comments_;
  toolkit::Error first_;
};

}  // namespace

bool ParseGanttDate(std::string_view text, int* year, int* month, int* day) {
  // The length is checked first, so the fixed positions read afterwards all exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
  // Year 0000 is refused, as are impossible days such as 2023-02-29. The outputs are written only
  // after every check, so a refused text leaves them unchanged.
  if (y < 1 || !toolkit::IsValidDate(y, m, d)) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

toolkit::Error CheckGanttRange(const GanttChart& chart) {
  if (chart.EndYear < chart.StartYear) return toolkit::Error("The end year lies before the start year");
  // Fixed columns, the day columns and the column of the closing border.
  int64_t columns = (chart.Grouped ? 5 : 4) + 1;
  // The loop stops as soon as the limit is passed, so a far end year costs little. Ungrouped, 2001
  // to 2044 needs 5 + 16,071 = 16,076 columns and fits; one more year makes 16,441 and is refused.
  for (int y = chart.StartYear; y <= chart.EndYear && columns <= xlsx::kMaxColumns; ++y) columns += GanttDaysInYear(y);
  if (columns > xlsx::kMaxColumns)
    return toolkit::Error("The chart from " + std::to_string(chart.StartYear) + " to " + std::to_string(chart.EndYear) +
                          " needs more than the 16,384 columns a sheet holds");
  return toolkit::Error();
}

// The vertical alignment comes before the horizontal one. Both are texts, so swapped arguments
// would still compile.
xlsx::StyleId MakeTitleStyle(xlsx::Workbook& book, std::string_view vertical, std::string_view horizontal, bool bold) {
  xlsx::Style s;
  s.Borders(xlsx::BorderStyle::Thin, xlsx::Color::RGB(0));
  s.font.bold = bold;
  s.horizontal = xlsx::ParseHAlign(horizontal).first;
  s.vertical = xlsx::ParseVAlign(vertical).first;
  s.wrap = false;
  return book.AddStyle(s);
}

toolkit::Error WriteGanttSheet(xlsx::Workbook& book, const GanttChart& chart, const std::vector<GanttInitiative>& rows) {
  // Checked before the sheet is added, so a refused range leaves the workbook without a new sheet
  // and the writer does not start on columns that a sheet cannot hold.
  if (auto err = CheckGanttRange(chart)) return err;
  auto [sheet, err] = book.AddSheet("Sheet1");
  if (err) return err;
  GanttWriter writer(book, *sheet, chart);
  return writer.Write(rows);
}

}  // namespace duvev::controllers::gantt
