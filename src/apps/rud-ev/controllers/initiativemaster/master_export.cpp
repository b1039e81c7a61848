// The initiative master workbook (getdataxls): one row per milestone of the initiatives the grid lists
// for the user, their life cycle, driver and scorecard category by name, saved into the download folder
// under a name of its own.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/rud-ev/controllers/initiativemaster/master_export.h"
#include "apps/rud-ev/controllers/initiativemaster/master_scope.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/folders.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace initiative_master {

// The zone shift comes first, so the day, month and year can differ from those of the stored
// instant near midnight. A time of 23:30 UTC on 4 March reads as Mar-05 on a server one hour
// ahead.
std::string MilestoneDateText(const toolkit::Time& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const toolkit::CivilTime c = t.Local().Civil();
  char buf[40];
  // The month wraps into the table's range: month 3 gives (3 + 11) % 12 = 2, "Mar", month 12 gives
  // 11, "Dec", and even a month of 0 indexes inside the array. The names come from the table and
  // not from the C locale, so the text is the same on every server.
  std::snprintf(buf, sizeof buf, "%s-%02d-%04d %02d:%02d:%02d", kMonths[(c.month + 11) % 12], c.day, c.year, c.hour,
                c.minute, c.second);
  return buf;
}

// The separator is a bare comma, so {"Kenya", "Ghana"} gives "Kenya,Ghana"; one text stands alone
// and an empty list gives an empty cell. The audit rows of master_saves.cpp join with ", " in a
// function of their own.
std::string CommaJoined(const toolkit::NullableList<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? "," : "") + texts[i];
  return out;
}

// The position of a title is its column number. WriteMasterWorkbook fills cells[0] to cells[21] by
// the same positions and treats columns 7 and 8 as numbers, so a title added or moved here needs
// the same change there.
const std::vector<std::string>& MasterWorkbookTitles() {
  static const std::vector<std::string> titles = {
      "Clarity Id", "Program Name", "Program Manager", "Accountable Executive", "Problem Statement",
      "Program Description", "Program Classification", "Progress Completion", "Planned Cost", "Project Driver",
      "Region", "Country", "Scorecard Category", "RB Driver", "RB Pillar", "Initiative Type", "Business Impact",
      "Milestones Name", "Milestones Countries", "Milestones Start Date", "Milestones End Date", "Milestones Status"};
  return titles;
}

// Derived from GridKeys, 32 of its 33 keys, so a key added to the grid is read for the export too.
// The list is built on the first call; initialisation of a function's static is thread-safe, so
// simultaneous exports can share it.
const std::vector<std::string>& ExportKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    for (const std::string& key : GridKeys())
      if (key != "ProjectIds") k.push_back(key);
    return k;
  }();
  return keys;
}

// The output is emptied first and filled after all three reads have succeeded, so a failed read
// leaves empty maps and no connection, not a half-filled set of names.
toolkit::Error ReadMasterReferences(const dalven::ConnectionPtr& conn, MasterReferences* out) {
  *out = MasterReferences();
  auto [cycles, lerr] = appshared::ReadAll(conn, "MasterLifeCycle", {}, {}, {"Id", "Name"});
  if (lerr) return lerr;
  auto [drivers, derr] = appshared::ReadAll(conn, "SummaryBusinessDriver", {}, {}, {"Id", "Name", "parentid", "parentname"});
  if (derr) return derr;
  // The first record of a key is the one a lookup finds.
  auto [categories, cerr] = appshared::ReadAll(conn, "BusinessDriverL1", {}, {}, {"idx", "name"});
  if (cerr) return cerr;
  // emplace leaves an existing entry alone, which is what makes the first record of a key win.
  // Assigning with [] would let the last one win. For the categories it also puts the summary
  // drivers' names ahead of those of "BusinessDriverL1", which are added after them.
  for (const toolkit::M& c : cycles) out->LifeCycle.emplace(c.GetString("Id"), c.GetString("Name"));
  for (const toolkit::M& d : drivers) {
    out->Driver.emplace(d.GetString("Id"), d.GetString("Name"));
    out->Category.emplace(d.GetString("parentid"), d.GetString("parentname"));
  }
  // A category no summary driver names yet (a fresh scorecard has none) goes by its own name.
  for (const toolkit::M& c : categories) out->Category.emplace(c.GetString("idx"), c.GetString("name"));
  // LookedUp reads through this connection while the sheet is written, so the caller must keep it
  // open until WriteMasterWorkbook has returned.
  out->Conn = conn;
  return toolkit::Error();
}

namespace {

// The name of the key's first record; a key without one fails as the single-record lookup fails (the
// data layer's own error, read now, so that a record stored since the masters were read is found).
std::pair<std::string, toolkit::Error> LookedUp(const MasterReferences& refs, const std::map<std::string, std::string>& names,
                                                const char* table, const char* key, const char* name,
                                                const std::string& value) {
  // An initiative filed under no driver, category or life cycle has no name to look up.
  if (value.empty()) return {"", toolkit::Error()};
  auto it = names.find(value);
  if (it != names.end()) return {it->second, toolkit::Error()};
  // Without a connection the maps are all there is, so an unknown key fails at once. This lets the
  // sheet be written from names held in memory.
  if (!refs.Conn) return {"", toolkit::Error("Not found")};
  toolkit::M row;
  if (auto err = appshared::ReadOne(refs.Conn, table, {dalven::Eq(key, toolkit::Value(value))}, &row)) return {"", err};
  return {row.GetString(name), toolkit::Error()};
}

}  // namespace

toolkit::Error WriteMasterWorkbook(const std::vector<InitiativeModel>& rows, const MasterReferences& refs,
                                   xlsx::Workbook& book) {
  // An error from here on leaves the sheet as far as it was written; GetDataXls then drops the
  // whole workbook and saves nothing.
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) return serr;
  xlsx::Style title;
  title.font.name = "Calibri";
  title.font.size = 11;
  title.font.bold = true;
  xlsx::Style plain;
  plain.font.name = "Calibri";
  plain.font.size = 11;
  // The cost as an amount with its cents; the progress in General, so 62.5 stays 62.5.
  xlsx::Style amount = plain;
  amount.number_format = "#,##0.00";
  // The styles are registered once, before the loop, and every cell refers to them by id.
  const xlsx::StyleId titleStyle = book.AddStyle(title), dataStyle = book.AddStyle(plain);
  const xlsx::StyleId amountStyle = book.AddStyle(amount);
  // A number cell cannot hold NaN or an infinity, so such a value is written as 0.
  const auto number = [](double v) { return std::isfinite(v) ? v : 0.0; };
  if (auto err = appshared::WriteTitleRow(*sheet, 0, MasterWorkbookTitles(), titleStyle)) return err;
  // Row 0 holds the titles. The counter moves on once per milestone, so an initiative without
  // milestones takes no row and leaves no gap.
  int line = 1;
  // One buffer serves all rows. Slots 0 to 16 are filled once per initiative, 17 to 21 again for
  // each milestone. Slots 7 and 8 stay empty, because those two columns are written straight from
  // the model as numbers.
  std::vector<std::string> cells(22);
  for (const InitiativeModel& r : rows) {
    // Each lookup runs for every initiative, also one without milestones, in this order.
    auto [pillar, perr] = LookedUp(refs, refs.LifeCycle, "MasterLifeCycle", "Id", "Name", r.LifeCycleId);
    if (perr) return perr;
    auto [driver, derr] = LookedUp(refs, refs.Driver, "SummaryBusinessDriver", "Id", "Name", r.BusinessDriverId);
    if (derr) return derr;
    // The category goes by "parentid", not "Id": one summary driver record names both a driver and
    // the category above it.
    auto [category, cerr] = LookedUp(refs, refs.Category, "SummaryBusinessDriver", "parentid", "parentname", r.SCCategory);
    if (cerr) return cerr;
    cells[0] = r.ClarityId;
    cells[1] = r.ProgramName;
    cells[2] = r.ProgramManager;
    cells[3] = r.AccountableExecutive;
    cells[4] = r.ProblemStatement;
    cells[5] = r.ProgramDescription;
    cells[6] = r.ProgramClassification;
    cells[9] = r.ProjectDriver;
    cells[10] = CommaJoined(r.Region);
    cells[11] = CommaJoined(r.Country);
    cells[12] = category;
    cells[13] = driver;
    cells[14] = pillar;
    cells[15] = r.Type;
    cells[16] = r.BusinessImpact;
    // An initiative with three milestones gives three rows whose first 17 columns are equal.
    for (const Milestone& m : r.Milestones) {
      cells[17] = m.Name;
      cells[18] = CommaJoined(m.Country);
      cells[19] = MilestoneDateText(m.StartDate);
      cells[20] = MilestoneDateText(m.EndDate);
      cells[21] = m.Status;
      for (int col = 0; col < 22; ++col) {
        toolkit::Error err;
        if (col == 7) err = sheet->Set(line, col, number(r.ProgressCompletion), dataStyle);
        else if (col == 8) err = sheet->Set(line, col, number(r.PlannedCost), amountStyle);
        else err = sheet->Set(line, col, cells[col], dataStyle);
        if (err) return err;
      }
      ++line;
    }
  }
  return toolkit::Error();
}

namespace {

std::atomic<toolkit::Time (*)()> gMasterExportClock{nullptr};

toolkit::Time MasterExportNow() {
  // The pointer is loaded once, so a test that resets the clock between the check and the call
  // cannot turn the call into one through null.
  auto clock = gMasterExportClock.load();
  return clock ? clock() : toolkit::Time::Now();
}

}  // namespace
}  // namespace initiative_master

void InitiativeMasterController::SetExportClock(toolkit::Time (*now)()) { initiative_master::gMasterExportClock = now; }

toolkit::Value InitiativeMasterController::GetDataXls(wefta::WebContext& k) {
  using namespace initiative_master;
  using toolkit::Value;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    MasterScope scope;
    if (auto err = ReadMasterScope(*Base, k, &scope)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return appshared::NokResult(cerr ? cerr.Text() : "No connection");
    // Declared before the references, so the connection is still open for the lookups made while
    // the sheet is written.
    appshared::ConnectionCloser closer(conn);
    std::vector<InitiativeModel> rows;
    // A user whose rights cover nothing skips the read but still gets a workbook, with the title
    // row alone.
    if (!scope.None) {
      const toolkit::List stages = ScopedStages(scope, {Value(ProjectionOf(ExportKeys()))});
      if (auto err = appshared::ReadAllInParallel(conn->NewQuery()->From(kMasterTable)->Command("pipe", Value(stages)), &rows))
        return appshared::NokResult(err.Text());
    }
    MasterReferences refs;
    if (auto err = ReadMasterReferences(conn, &refs)) return Value(Base->ErrorResultInfo(err.Text()));
    xlsx::Workbook book;
    if (auto err = WriteMasterWorkbook(rows, refs, book)) return Value(Base->ErrorResultInfo(err.Text()));
    const std::string name = appshared::StampedReportName("Initiative Master", MasterExportNow().Local());
    appshared::CheckFolder(Base->DownloadPath);
    // The answer carries the name the save reports, which is the one the page has to ask for, not
    // the name passed in.
    auto [written, serr] = appshared::SaveReportExclusive(book, Base->DownloadPath, name, Base->GetCurrentUsername(k));
    if (serr) {
      // The cause goes to the server's output and the user gets a general message. The flush makes
      // the line appear at once even when the output is buffered.
      std::printf("Unable to save the workbook %s: %s\n", name.c_str(), serr.Text().c_str());
      std::fflush(stdout);
      return Value(Base->ErrorResultInfo("The workbook could not be saved"));
    }
    return Value(Base->SetResultInfo(false, "", Value(written)));
  });
}

}  // namespace rudev::controllers
