// BaseController is the one shared base object of duv-ev: the registration creates a single instance,
// fills it from the application's configuration and hands it to every controller, to the start-up jobs
// and to the background tasks they start.
//
// It carries the application's settings (database names and login, folders, page-link parts), the two
// long-lived data contexts, and the operations every handler builds on: fresh connections on demand and
// the per-application collection names.
//
// Threads: the registration fills the fields once, on the initialising thread, before any request; after
// that the fields are only read, except AclAction (extended by the audit writer under its own lock) and
// the two reconciliation fields (used only by the daily reconciliation task). The operations below keep
// no state and may run from any thread.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "dalven/connection.h"
#include "orm/data_context.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace duvev::controllers {

// An interface with no operations; the base controller carries one that nothing fills.
class IBaseController {
 public:
  virtual ~IBaseController() = default;
};

class BaseController {
 public:
  std::string APP_NAME;     // "duv-ev"
  std::string Host;         // database server address (`host`)
  std::string AclDatabase;  // access-control database (`acldatabase`)
  std::string Database;     // application database (`database`)
  std::string UserName;     // database user (`username`)
  std::string Password;     // database password (`password`); never logged
  std::shared_ptr<IBaseController> base;
  std::shared_ptr<orm::DataContext> Ctx;     // on the application database
  std::shared_ptr<orm::DataContext> AclCtx;  // on the access-control database
  std::string UploadPath;          // `uploadPath`, with its sub-folder "tmp"
  std::string UploadMetricPath;    // `metricFilePath`
  std::string DownloadPath;        // `downloadPath`
  std::string TemplatePath;        // `templatePath`
  std::string ViewsPath;           // <working folder>/apps/duv-ev/views/
  std::string StaticPath;          // apps/duv-ev/assets, relative to the working folder
  std::string ModulesURL;          // "/modules/default?key=", the start of every page link
  std::string KeyChainLocker;      // "#", the separator inside a page key
  std::string DefaultUserPassword; // `defaultUserPassword`; never logged
  bool RUNNING_INITAITIVE_RECON = false;     // true while the daily progress reconciliation runs
  toolkit::Time RUNNING_INITAITIVE_RECON_TIME;  // the last start of that reconciliation
  std::set<std::string> AclAction;           // catalogue keys of the audit actions already registered

  // A new connection of the "mongo" driver to Host and Database with UserName, Password and the time-out
  // of 10 seconds, already connected. The caller owns it and closes it. On failure: no connection and
  // the driver's error unchanged.
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection() const;
  // The same on AclDatabase.
  std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnectionAcl() const;

  // The collection name of a base name for one hosted application: "tb_", the application id, "_" and
  // ToCamelCase of the base name ("tb_5a1b_Segment" for "ss_segment").
  std::string AppTableNameNoKey(const std::string& appID, const std::string& tableName) const;
  // The yearly collection name: "tb_", the application id, "_", the year, "_" and ToCamelCase of the base
  // name ("tb_5a1b_2020_SummaryBusinessDriver").
  std::string SCTableNameNoKey(int64_t year, const std::string& appID, const std::string& tableName) const;
  // A base name beginning with "ss_" without that beginning, its "_"-separated pieces in title case and
  // joined ("ss_product_assignment" -> "ProductAssignment", "ss_a__b" -> "AB", "ss_" -> ""); every other
  // name unchanged. Title case puts the first character of a piece, and every character after a
  // separator (an ASCII character other than a letter or a digit, or a non-ASCII blank), in upper case;
  // only ASCII letters change case.
  std::string ToCamelCase(const std::string& tablename) const;
};

}  // namespace duvev::controllers
