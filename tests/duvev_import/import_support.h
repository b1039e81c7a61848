// What the import suites share: workbooks written with openpyxl (as a user's spreadsheet program
// writes them), reference data and accounts in the suite's embedded store, and runs of the import on
// the calling thread with their log lines collected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"

namespace duvev_import_test {

using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;

// One sheet: rows from row 1; a cell "@date:2018-12-30" is written as that date in the built-in short
// date format, a cell "@num:45.5" as a number.
struct SheetContent {
  std::string name;
  std::vector<std::vector<std::string>> rows;
};

// Writes the workbook with openpyxl; fails the test when python3 or openpyxl cannot write it.
void WriteWorkbook(const std::string& path, const std::vector<SheetContent>& sheets);

// A summary field with options {Text, Value}.
duvev::ConfigGeneralModel SummaryField(const std::string& code, const std::string& name,
                                       const std::vector<std::pair<std::string, std::string>>& options = {});

class ImportTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  // Removes the test's folder.
  void TearDown() override;

  // A fresh folder for the test's workbooks.
  std::string Folder();

  // Stores the application's record (replacing an earlier one).
  static void StoreApplication(const std::string& appID, const std::vector<duvev::ConfigGeneralModel>& fields,
                               const std::vector<std::string>& tags = {});
  // Inserts a document into a collection of the application database.
  static void InsertApp(const std::string& table, const toolkit::M& doc);
  // Removes every document of the collection.
  static void ClearApp(const std::string& table);
  static std::vector<toolkit::M> ReadApp(const std::string& table);
  // Stores a person of the access-control database.
  static void AddPerson(const std::string& loginID, const std::string& first, const std::string& last,
                        const std::string& full);

  // Runs the import of the workbook for the application on this thread; gives the log's lines.
  std::vector<std::string> Run(const std::string& path, const std::string& appID,
                               duvev::controllers::ImportRun* keep = nullptr);

  std::shared_ptr<duvev::controllers::InitiativeController> controller_;

 private:
  std::string folder_;
};

// The log texts cut into lines.
std::vector<std::string> LinesOf(const std::vector<std::string>& texts);
// The lines from the first that begins with `first` on.
std::vector<std::string> From(const std::vector<std::string>& lines, const std::string& first);
bool HasLine(const std::vector<std::string>& lines, const std::string& line);

}  // namespace duvev_import_test
