// The state of one initiative workbook import run and the stages it goes through.
//
// readFileImport makes one ImportRun per stored workbook and hands it to a background thread, which
// owns it alone: its log, the open workbook, the run's connection, the label groups, the caches and
// the two maps of project names. The stages, in order: PrepareImportRun (labels, workbook, connection,
// configuration), then per chosen sheet the header row, the initiative pass (ImportInitiativeRow for
// each row let through) and the milestone, risk-and-issue and key-metric passes, then the saving stage.
// A stage that meets a failure it cannot report row by row throws ImportRunFailure; the run's guard
// writes its line into the log and ends the run.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/initiative.h"
#include "dalven/connection.h"
#include "toolkit/m.h"
#include "xlsx/reader.h"

namespace duvev::controllers {

// One group of column labels: field name to the header label expected, in table order.
struct ImportLabelGroup {
  std::vector<std::pair<std::string, std::string>> Fields;
  // The label of the field; "" for a field the group does not have.
  const std::string& Label(const std::string& field) const;
  void Set(const std::string& field, const std::string& label);
};

// The five label groups of a run.
struct ImportLabels {
  ImportLabelGroup Columns, MilestoneColumns, CommentColumns, RiskIssueColumns, KeyMetricColumns;
};
// Every label at its default.
ImportLabels DefaultImportLabels();

// A failure that ends the run; its text is the run's last log line.
struct ImportRunFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes one log line: the text and a line feed to standard output and to the open file `fd` (none
// when negative), then forces the file to disk. Gives the text back.
std::string printLog(int fd, const std::string& text);

struct ImportRun {
  std::string AppID;
  std::string WorkbookPath;
  std::string InitiativeTable;                    // "tb_" + AppID + "_Initiative"
  std::function<void(const std::string&)> Log;    // one log line (printLog to the run's file)

  ImportLabels Labels = DefaultImportLabels();
  std::vector<std::string> BusinessImpactList;    // the "CF4" option texts in lower case
  toolkit::M SummaryField;                        // summary-field code -> its configuration record
  std::map<std::string, std::string> ScorecardMap, LifecycleMap;  // per-run caches, unknown texts too
  std::map<std::string, int64_t> AllInitiativesMap;               // project name -> rows seen
  std::map<std::string, InitiativeModel> InitiativesMap;          // project name -> record taken up
  std::set<std::string> NewInitiatives;  // the names taken up that the store did not hold (new ids)

  xlsx::Reader Book;
  dalven::ConnectionPtr Conn;     // the run's connection to the application database
  dalven::ConnectionPtr AclConn;  // the run's connection to the access-control database (person lookups)

  // The sheet in hand.
  std::string SheetName;
  xlsx::SheetView Sheet;
  std::map<std::string, std::string> ColumnMap;  // label -> column letters

  // Tests may take each row the initiative pass lets through instead of the row stage.
  std::function<void(int row, InitiativeModel& rec, const std::string& scorecard, const std::string& lifecycle)>
      RowHook;

  void Line(const std::string& text) const {
    if (Log) Log(text);
  }
  // The text of a label's cell in the row ("" for a label the header did not show).
  std::string Cell(const std::string& label, int row) const;
  // The label's column letters followed by the row ("7" alone for a label the header did not show).
  std::string Ref(const std::string& label, int row) const;
};

// The configuration record of a summary field; null when the application has none of that code. An
// entry that is no configuration record ends the run (ImportRunFailure).
const ConfigGeneralModel* ImportSummaryEntry(const ImportRun& run, const std::string& code);

// While it lives, the lookups of InitiativeController on this thread use the given connections (the
// application's and the access control's) instead of opening one per call; a null or empty one still
// opens its own. The run sets it up for its thread; scopes nest.
class ImportLookupConnections {
 public:
  ImportLookupConnections(const dalven::ConnectionPtr* app, const dalven::ConnectionPtr* acl);
  ~ImportLookupConnections();
  ImportLookupConnections(const ImportLookupConnections&) = delete;
  ImportLookupConnections& operator=(const ImportLookupConnections&) = delete;

 private:
  const dalven::ConnectionPtr* app_;
  const dalven::ConnectionPtr* acl_;
};

// Labels from the configuration, the workbook, the connection: an error ends the run before any line.
toolkit::Error PrepareImportRun(const InitiativeController& c, ImportRun& run);
// The sheet list, then every chosen sheet: header row, initiative pass and the item passes.
void ReadImportSheets(InitiativeController& c, ImportRun& run);
// The header row of the sheet in hand into its column map.
void ReadImportHeader(ImportRun& run);
// The checks and mapping of one initiative row (the row's start is done).
void ImportInitiativeRow(InitiativeController& c, ImportRun& run, int row, InitiativeModel& rec,
                         const std::string& scorecard, const std::string& lifecycle);
// The milestone, risk-and-issue and key-metric passes over the sheet in hand.
void ImportItemPasses(InitiativeController& c, ImportRun& run);
// Writes every record taken up and logs the summary.
void SaveImportedInitiatives(InitiativeController& c, ImportRun& run);

}  // namespace duvev::controllers
