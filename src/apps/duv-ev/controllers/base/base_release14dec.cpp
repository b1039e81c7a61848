// The one-time start-up migration of the hosted applications that still use global initiatives
// (summary field CF42 on): their global initiatives and "GLOBAL" milestone lists get the plain region
// and country lists of the application's region master, and CF42 is switched off.
//
// CF42 goes off only after every initiative of the application was rewritten, so a run that fails half
// way leaves CF42 on and the next start converts the rest; converting an initiative twice changes
// nothing, as a converted one holds no "GLOBAL" any more.
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

constexpr const char* kGlobal = "GLOBAL";

// One line on standard output, the parts separated by one blank.
template <class... P>
void Print(const P&... parts) {
  std::ostringstream line;
  bool first = true;
  ((line << (first ? "" : " ") << parts, first = false), ...);
  std::cout << line.str() << std::endl;
}

// An object id as its 24 hexadecimal digits; any other id as its text.
std::string ReleaseIdText(const toolkit::Value& id) {
  toolkit::ObjectId oid = id.AsObjectId();
  if (!oid.IsZero()) return oid.Hex();
  return toolkit::ToString(id);
}

bool HoldsGlobal(const toolkit::Value& list) {
  if (!list.IsList()) return false;
  for (const auto& item : list.Items())
    if (item.IsString() && item.Str() == kGlobal) return true;
  return false;
}

toolkit::Error SetKeys(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::Value& id,
                       const toolkit::M& keys) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", id))->Update();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(keys)}});
  q->Close();
  return err;
}

// The lists that replace "GLOBAL": the distinct major regions in the order of first appearance, and
// the country of every row, repeats kept.
struct PlainLists {
  toolkit::List Regions;
  toolkit::List Countries;
};

std::pair<PlainLists, toolkit::Error> ReadPlainLists(const dalven::ConnectionPtr& conn, const std::string& table) {
  PlainLists lists;
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Select("Major_Region", "Region", "Country"));
  if (err) return {lists, err};
  std::set<std::string> seen;
  for (const auto& r : rows) {
    std::string major = toolkit::ToString(r.Get("Major_Region"));
    if (seen.insert(major).second) lists.Regions.push_back(toolkit::Value(major));
    lists.Countries.push_back(toolkit::Value(toolkit::ToString(r.Get("Country"))));
  }
  return {lists, toolkit::Error()};
}

// Rewrites the application's global initiatives. Gives the error that ends the migration (a failed
// read) and, through `failedWrites`, whether any initiative could not be written.
toolkit::Error ConvertInitiatives(const BaseController& b, const dalven::ConnectionPtr& conn, const std::string& appID,
                                  bool* failedWrites) {
  const std::string initiatives = b.AppTableNameNoKey(appID, "Initiative");
  auto [rows, ierr] =
      FetchAll(conn->NewQuery()->From(initiatives)->Select("_id", "IsGlobal", "Region", "Country", "Milestones"));
  if (ierr) return ierr;
  auto [lists, rerr] = ReadPlainLists(conn, b.AppTableNameNoKey(appID, "Region"));
  if (rerr) return rerr;

  for (const auto& row : rows) {
    toolkit::M changes;
    bool changed = false;
    if (row.Get("IsGlobal").Bool()) {
      changes.Set("IsGlobal", false);
      changes.Set("Region", toolkit::Value(lists.Regions));
      changes.Set("Country", toolkit::Value(lists.Countries));
      changed = true;
    }
    toolkit::List milestones;
    for (const auto& item : row.Get("Milestones").Items()) {
      toolkit::M m = item.AsM();
      if (m.IsNil()) {
        milestones.push_back(item);
        continue;
      }
      toolkit::M copy;
      for (const auto& e : m.Entries()) copy.Set(e.key, e.value);
      if (HoldsGlobal(copy.Get("Region"))) {
        copy.Set("Region", toolkit::Value(lists.Regions));
        changed = true;
      }
      if (HoldsGlobal(copy.Get("Country"))) {
        copy.Set("Country", toolkit::Value(lists.Countries));
        changed = true;
      }
      milestones.push_back(toolkit::Value(copy));
    }
    if (!changed) continue;
    changes.Set("Milestones", toolkit::Value(milestones));
    if (auto err = SetKeys(conn, initiatives, row.Get("_id"), changes)) {
      Print("ERROR UPDATING INITIATIVE [", ReleaseIdText(row.Get("_id")), "] ", err.Text());
      *failedWrites = true;
    }
  }
  return toolkit::Error();
}

}  // namespace

toolkit::Error BaseController::Release14Dec_Initiator() {
  Print("[RUNNING] INITIATOR FOR 14 Dec RELEASE");
  Print("## [START] : ", toolkit::FormatDateLayout(toolkit::Time::Now(), toolkit::getFormatDate("yyyy-MM-dd HH:mm:ss")));
  auto [opened, cerr] = PrepareConnection();
  if (cerr) return cerr;
  ConnectionCloser closer(opened);
  const dalven::ConnectionPtr& conn = opened;

  Print("## [GETTING] APPLICATION LIST");
  auto [apps, aerr] = FetchAll(conn->NewQuery()->From("ss_application")->Select("_id", "name", "configsummaryfields"));
  if (aerr) return aerr;

  for (const auto& app : apps) {
    const std::string name = toolkit::ToString(app.Get("name"));
    toolkit::Value fields = app.Get("configsummaryfields");
    if (!fields.IsList()) {
      Print("## [SKIPPED] NO SUMMARY FIELD LIST FOR ", name);
      continue;
    }
    bool on = false, malformed = false;
    toolkit::List rewritten;
    for (const auto& item : fields.Items()) {
      toolkit::M entry = item.AsM();
      if (entry.IsNil() || toolkit::ToString(entry.Get("_id")) != "CF42") {
        rewritten.push_back(item);
        continue;
      }
      toolkit::Value enable = entry.Get("enable");
      if (enable.Kind() != toolkit::Kind::Bool) {
        malformed = true;
        break;
      }
      toolkit::M copy;
      for (const auto& e : entry.Entries()) copy.Set(e.key, e.value);
      if (enable.Bool()) {
        on = true;
        copy.Set("enable", false);
      }
      rewritten.push_back(toolkit::Value(copy));
    }
    if (malformed) {
      Print("## [SKIPPED] CF42 ENABLE IS NOT A FLAG FOR ", name);
      continue;
    }
    if (!on) continue;

    Print("## UPDATING CF42 COONFIG FOR  ", name);
    Print("## RECONSTRUCTING INITIATIVE FROM USING GLOBAL TO PLAIN COUNTRY");
    bool failedWrites = false;
    if (auto err = ConvertInitiatives(*this, conn, ReleaseIdText(app.Get("_id")), &failedWrites)) return err;
    if (failedWrites) {
      Print("## CF42 STAYS ON FOR ", name, ": the next start converts the rest");
      continue;
    }
    if (auto err = SetKeys(conn, "ss_application", app.Get("_id"),
                           toolkit::M{{"configsummaryfields", toolkit::Value(rewritten)}}))
      Print("ERR Update CF42 Config : ", err.Text());
  }

  Print("[DONE] INITIATOR FOR 14 Dec RELEASE");
  return toolkit::Error();
}

}  // namespace duvev::controllers
