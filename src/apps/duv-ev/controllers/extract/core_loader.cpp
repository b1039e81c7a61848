// The core-project extract into "RawCoreExtract" and the in-scope tables of the applications.
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_reader.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/store_reads.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

std::string Lookup(const TextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// Every occurrence of `what` removed.
std::string Without(std::string text, const std::string& what) {
  // The text to remove must not be empty: an empty text is found at once and erasing it changes
  // nothing, so the loop would not end.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
  return text;
}

std::string TrimBlanks(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

double CostPart(const std::string& text) { return toolkit::ToFloat64(toolkit::Value(text), 6, "RoundAuto"); }

}  // namespace

// Splits at semicolons: " A ;;B; " gives A, B and an empty entry, since an empty piece is skipped
// while a piece of blanks is trimmed to nothing and kept. The list keeps order and duplicates.
// Unique gains a key for App only when there is a piece to add, so the caller can tell
// applications without entries by the missing key.
std::vector<std::string> BaseController::InscopeFormat(const std::string& str, InscopeSets& Unique,
                                                       const std::string& App) const {
  std::vector<std::string> list;
  if (str.empty()) return list;
  size_t start = 0;
  for (;;) {
    size_t end = str.find(';', start);
    std::string piece = str.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) {
      std::string entry = TrimBlanks(piece);
      Unique[App].insert(entry);
      list.push_back(std::move(entry));
    }
    if (end == std::string::npos) return list;
    start = end + 1;
  }
}

// The order decides: a unit listed in CbLedPortals is CBLED even if it is also the compliance
// portal. An empty CompliancePortal setting matches nothing, so an empty unit name does not become
// FCCCOMPLIANCE through it.
std::pair<std::string, bool> BaseController::MappingTypeInitiative(const std::string& portal,
                                                                   const ExtractSettings& settings) const {
  for (const std::string& unit : settings.CbLedPortals)
    if (unit == portal) return {"CBLED", true};
  if (!settings.CompliancePortal.empty() && portal == settings.CompliancePortal) return {"FCCCOMPLIANCE", true};
  return {"BANKWIDE", false};
}

// Runs in two phases: the rows that store keeps go to the raw table through a batching writer
// while their in-scope entries are gathered in memory, then the gathered entries are saved per
// application. An error gives back an empty result, yet records already written stay, as no step
// here removes them.
std::pair<CoreExtractResult, toolkit::Error> BaseController::CoreExtractRAW(const std::string& path,
                                                                            const std::string& filename,
                                                                            const TextMap& MasterUser,
                                                                            const TextMap& UserID,
                                                                            const ExtractSettings& settings) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Core Extract : ", file);
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    toolkit::Println(cerr.Text());
    return {CoreExtractResult(), cerr};
  }
  appshared::ConnectionCloser closer(conn);
  if (filename.empty()) return {CoreExtractResult(), toolkit::Error()};
  const bool pooling = Ctx && Ctx->Pooling();
  const TextMap colours = MappingProjectStatus();

  CoreExtractResult result;
  InscopeSets uniqueInscope;
  std::vector<std::string> appsWithRows;  // in the order first stored
  extract::RowWriter<RawCoreExtractModel> writer(conn, pooling, RawCoreExtractModel().TableName(), ExtractSaveBatch);

  auto store = [&](const extract::ExtractRow& row) -> toolkit::Error {
    const std::string& unit = row.Col(1);
    const std::string app = settings.AppOf(unit);
    // Returning no error skips the row without failing the load. The filters stand before the
    // application is noted in appsWithRows, so one whose rows are all dropped gets no in-scope
    // records.
    if (app.empty()) return toolkit::Error();
    if (app == settings.YesFilterApp && toolkit::LowerText(row.Col(32)) != "yes") return toolkit::Error();
    if (app == settings.ApprovalFilterApp && toolkit::LowerText(row.Col(34)) != "approved") return toolkit::Error();
    bool known = false;
    for (const std::string& a : appsWithRows) known = known || a == app;
    if (!known) appsWithRows.push_back(app);

    // Chooses the columns for the rest of the row. At project level the program fields repeat the
    // project's: ProgramID and ProjectID both come from column 18, while otherwise ProgramID comes
    // from column 4.
    const bool projectLevel = settings.IsProjectLevel(app);
    RawCoreExtractModel r;
    r.InScope = InscopeFormat(Without(row.Col(60), "&amp"), uniqueInscope, app);
    // The lookup uses lower-case text, so the map's keys have to be lower case too. Progress text
    // that is not in the map is shown as "1red".
    auto colour = colours.find(toolkit::LowerText(row.Col(50)));
    r.DisplayProgress = colour == colours.end() ? "1red" : colour->second;

    r.ProgramID = projectLevel ? row.Col(18) : row.Col(4);
    r.ProjectID = row.Col(18);
    r.App = app;
    r.TechnologyLead = row.Col(58);
    r.TechnologyLeadArray = NullableList<std::string>::Empty();
    // The key is the application and the name joined without a separator, and UserID must be built
    // the same way. An unknown name leaves a list of one empty string.
    r.TechnologyLeadID = {Lookup(UserID, app + row.Col(58))};
    r.StakeholderID = NullableList<std::string>::Empty();
    r.ProgramName = projectLevel ? row.Col(19) : row.Col(5);
    r.ProjectName = row.Col(19);
    r.StartDate = DateByFormat(row.Col(35), kCalendarDateLayout);
    r.FinishDate = DateByFormat(row.Col(36), kCalendarDateLayout);
    r.ProjectDescription = projectLevel ? row.Col(41) : row.Col(15);

    const std::string& managerName = projectLevel ? row.Col(20) : row.Col(6);
    const std::string& managerID = projectLevel ? row.Col(21) : row.Col(7);
    const std::string& executiveName = projectLevel ? row.Col(22) : row.Col(10);
    const std::string& executiveID = projectLevel ? row.Col(23) : row.Col(11);
    const std::string managerFull = managerID.empty() ? std::string() : Lookup(MasterUser, app + managerID);
    const std::string executiveFull = executiveID.empty() ? std::string() : Lookup(MasterUser, app + executiveID);
    // The name from MasterUser, found by application and id, goes before the one in the extract;
    // the extract's own name is used when the id is empty or unknown, or has no name.
    r.ProjectManager = managerFull.empty() ? managerName : managerFull;
    r.ProjectManagerID = {managerID};
    r.AccountableExecutive = executiveFull.empty() ? executiveName : executiveFull;
    r.AccountableExecutiveID = {executiveID};

    r.PlannedCost = CostPart(row.Col(42)) + CostPart(row.Col(43));
    r.ProblemStatement = projectLevel ? row.Col(46) : row.Col(14);
    r.ProjectDriver = row.Col(29);
    r.ProjectDriverMulti = NullableList<std::string>::Empty();
    r.Sponsor = projectLevel ? row.Col(24) : row.Col(8);

    result.AppWillGenerate[unit] = app;
    std::tie(r.Type, r.CBLedInitiatives) = MappingTypeInitiative(unit, settings);
    r.Id = toolkit::ObjectId::New();
    // The record is moved into the writer here, so the code after this call reads from row
    // instead.
    if (toolkit::Error err = writer.Add(std::move(r))) {
      toolkit::Println(err.Text());
      return err;
    }
    // Runs from column 18 to column 4 whatever projectLevel says; a project met again takes the
    // program of its later row.
    result.ProgramProjectID[row.Col(18)] = row.Col(4);
    return toolkit::Error();
  };

  bool opened = false;
  toolkit::Error err = extract::ReadExtractFile(
      file, [](size_t total) { toolkit::Println("**********> ", static_cast<int64_t>(total), " <*********"); }, store,
      &opened);
  // Writes the rows still held since the last full batch; without it the end of the file could be
  // missing from the table. It is skipped when reading failed.
  if (!err && (err = writer.Flush())) toolkit::Println(err.Text());
  if (err) {
    // Errors from store and Flush were printed where they arose; this covers a file that was not
    // opened.
    if (!opened) toolkit::Println(err.Text());
    return {CoreExtractResult(), err};
  }

  toolkit::Println("Insert Master Inscope each Portal");
  for (const std::string& app : appsWithRows) {
    const std::string table = AppTableNameNoKey(app, "Inscope");
    auto entries = uniqueInscope.find(app);
    const int64_t count = entries == uniqueInscope.end() ? 0 : static_cast<int64_t>(entries->second.size());
    toolkit::Println("Inscope in : ", table, ">>>>", count);
    if (entries == uniqueInscope.end()) continue;
    for (const std::string& entry : entries->second) {
      // An entry of blanks only names nothing, and the store takes no record without an id: it stays in
      // the row's list but gets no record of its own.
      if (entry.empty()) continue;
      InscopeModel in;
      in.ID = entry;
      if (toolkit::Error serr = extract::SaveExtractRecord(conn, pooling, table, toolkit::Value(&in))) {
        toolkit::Println(serr.Text());
        return {CoreExtractResult(), serr};
      }
    }
  }
  toolkit::Println("[Done] Insert Master Inscope each Portal");
  return {std::move(result), toolkit::Error()};
}

}  // namespace duvev::controllers
