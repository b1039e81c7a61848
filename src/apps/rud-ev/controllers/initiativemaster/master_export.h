// The initiative master workbook's parts (master_export.cpp), for the route and its benchmark: the
// reference names read once per export, and the sheet "Sheet1" written from the initiatives read.
// Pure functions over their arguments (the lookups of a missing name read the store); safe from any
// thread with distinct workbooks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace rudev::controllers::initiative_master {

// The names of the masters by the keys the initiatives refer to them with, the first record of a key
// winning: "MasterLifeCycle" "Id" -> "Name", "SummaryBusinessDriver" "Id" -> "Name" and "parentid" ->
// "parentname", then "BusinessDriverL1" "idx" -> "name" for a category no summary driver names; the
// connection a missing key is looked up on once more.
struct MasterReferences {
  std::map<std::string, std::string> LifeCycle, Driver, Category;
  dalven::ConnectionPtr Conn;
};
toolkit::Error ReadMasterReferences(const dalven::ConnectionPtr& conn, MasterReferences* out);

// The sheet "Sheet1": the 22 titles (Calibri 11 bold) and a row of cells (Calibri 11) per milestone:
// the progress and the planned cost number cells with the decimals they were stored with (the cost
// shown "#,##0.00"), every other column a text cell (the dates as MilestoneDateText). The first
// reference an initiative lacks ends it with the lookup's error ("Not found"); an empty code refers to
// nothing and gives an empty cell.
toolkit::Error WriteMasterWorkbook(const std::vector<InitiativeModel>& rows, const MasterReferences& refs,
                                   xlsx::Workbook& book);

// The stored keys the export reads: the grid's without "ProjectIds".
const std::vector<std::string>& ExportKeys();
// "Mar-05-2017 14:30:00" in the server's zone.
std::string MilestoneDateText(const toolkit::Time& t);
const std::vector<std::string>& MasterWorkbookTitles();

}  // namespace rudev::controllers::initiative_master
