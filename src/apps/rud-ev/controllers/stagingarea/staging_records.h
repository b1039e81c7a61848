// The request and answer records of the metric validation routes of rud-ev (grid and save); their JSON
// keys are the field names, matched in any letter case, and an absent key leaves the zero value.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace rudev::controllers {

// The grid request: the year of the columns and staged rows, one metric id (empty: the list of the
// metrics without values), a country code, the FX variant as stored ("constant", "respective", "na"), a
// major region, a part of a data point (with BMID empty) and the scenario ("Budget", "Actuals",
// "Forecast").
struct StagingParam {
  int64_t Year = 0;
  std::string BMID;
  std::string Country;
  std::string FX;
  std::string Region;
  std::string Search;
  std::string SelectedScenario;
};
PXQ_RECORD(controllers, StagingParam, (Year)(BMID)(Country)(FX)(Region)(Search)(SelectedScenario))

// One period column: "Jan-18" ... "HY2-18" and "201801" ... "201820".
struct StagingPeriod {
  std::string Title;
  std::string Period;
};
PXQ_RECORD(controllers, StagingPeriod, (Title)(Period))

// One metric block of the grid: its grid rows and its definition's display fields.
struct StagingData {
  std::string BMId;
  toolkit::List DataList;
  std::string DataPoint;
  std::string Description;
  bool IsRollUp = false;
  std::string DecimalFormat;
  std::string ValueDisplay;
  std::string MetricType;
};
PXQ_RECORD(controllers, StagingData,
           (BMId)(DataList)(DataPoint)(Description)(IsRollUp)(DecimalFormat)(ValueDisplay)(MetricType))

// The save request: the year of the existing rows and of the mirroring, the scenario the cells set, the
// FX variant (empty: "constant" and then "respective") and the metric blocks as the page posts them
// back ("BMId", "MetricType", "DataList" of grid rows).
struct StagingSaveParam {
  int64_t Year = 0;
  std::string SelectedScenario;
  std::string FX;
  toolkit::List Data;
};
PXQ_RECORD(controllers, StagingSaveParam, (Year)(SelectedScenario)(FX)(Data))

// The publish request: true publishes to the preview collection, false or absent to the live one.
struct PublishParam {
  bool IsPreviewMode = false;
};
PXQ_RECORD(controllers, PublishParam, (IsPreviewMode))

// The export request: the months From to To (yyyymm each, either may be empty), one metric id (empty:
// those whose data point contains Search), a country code, the FX variant as stored, a major region and
// the scenario ("Actuals", "Budget", "Forecast"). Year is not read: the year is that of To or From.
struct StagingExportParam {
  toolkit::Value Year;
  std::string To;
  std::string From;
  std::string BMID;
  std::string Country;
  std::string FX;
  std::string Region;
  std::string Search;
  std::string SelectedScenario;
};
PXQ_RECORD(controllers, StagingExportParam, (Year)(To)(From)(BMID)(Country)(FX)(Region)(Search)(SelectedScenario))

}  // namespace rudev::controllers
