// The request records of the metric-validation routes of the business applications: the body of the
// page's data routes (list, grid, save, publish, export) and of the opening of a notice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/shared/write_body.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace wefta {
struct JsonBodyTree;
}

namespace appshared {

// One change the user made on the page.
struct Logs {
  std::string NewValue;
  std::string OldValue;
  std::string Whatchanged;
};
PXQ_RECORD(controllers, Logs, (NewValue)(OldValue)(Whatchanged))

// The body of every data route but the notice marking. Country and Region take any JSON elements
// (see Texts); Year is set by the routes from the period range.
struct StagingAreaParam {
  int64_t Year = 0;
  std::string To;
  std::string From;
  std::string BMID;
  toolkit::List Country;
  toolkit::List Region;
  std::string Search;
  std::vector<toolkit::M> BMList;
  std::vector<Logs> LogAction;
  int64_t SCYear = 0;
  std::string OptionValue;
  std::string Key;
};
PXQ_RECORD(controllers, StagingAreaParam,
           (Year)(To)(From)(BMID)(Country)(Region)(Search)(BMList)(LogAction)(SCYear)(OptionValue)(Key))

// The keys the save (`save`) or the publish must find, and the types of the others they read, before
// anything is read or written.
inline std::vector<BodyKey> StagingWriteKeys(bool save) {
  std::vector<BodyKey> keys = {{"SCYear", BodyType::Number},
                               {"BMList", BodyType::ObjectList},
                               {"From", BodyType::Text, false},
                               {"To", BodyType::Text, false}};
  if (save) keys.push_back({"LogAction", BodyType::ObjectList, false});
  return keys;
}

// The most key metrics one save or publish carries (the page saves one and publishes the metrics picked
// from the scorecard year's list, a few hundred at most) and the most changes one save reports (each
// edited cell of the opened grid once).
inline constexpr size_t kMaxStagedMetrics = 1000;
inline constexpr size_t kMaxLoggedChanges = 10000;

// Why the save's (`save`) or the publish's body may not be written, checked whole before anything is
// read or written: StagingWriteKeys, then "BMList" at most kMaxStagedMetrics objects, each with its
// "BMId" text and, for a save, its grid "DataList" (a list of objects), and "LogAction" at most
// kMaxLoggedChanges objects. The empty text when it may.
std::string StagingWriteFault(const wefta::JsonBodyTree& body, bool save);

// The body of UpdateNotification.
struct NotificationParam {
  std::string BMId;
  std::string Type;
  std::string Key;
};
PXQ_RECORD(controllers, NotificationParam, (BMId)(Type)(Key))

}  // namespace appshared
