/*
 * Walks the application records and, for each one, works out two maxima from that application's
 * own tables and hands them to SaveCounter. Reads use the connection passed in, while saves go
 * through the base's data context, so both must be there for a counter to change. A maximum is
 * saved only after its source data has been read in full, because a partial one could be too low.
 */
#include "apps/duv-ev/webext/reseed.h"

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace duvev::webext {

namespace {

using controllers::StandardLog;

// Every record of the query into *rows; false (logged, rows cleared) when the query or the read failed.
template <class T>
bool ReadAll(const dalven::QueryPtr& q, std::vector<T>* rows) {
  if (toolkit::Error err = controllers::ReadAll(q, rows)) {
    StandardLog(err.Text());
    // Callers may ignore the result: a failed read leaves no half-filled list behind, so a loop
    // over the rows does nothing.
    rows->clear();
    return false;
  }
  return true;
}

std::string ApplicationId(const toolkit::M& app) {
  const toolkit::Value* id = app.Find("_id");
  if (!id) return std::string();
  // The id becomes part of table and counter names, so an object id is turned into its hex text;
  // other kinds use their plain text form.
  if (id->GetSpecial() == toolkit::Special::ObjectId) return id->AsObjectId().Hex();
  return toolkit::ToString(*id);
}

// The number of a key-metric id: the id without its first "BM", read as a decimal whole number; 0 when
// it is not one.
int64_t KeyMetricNumber(std::string id) {
  // "BM12" becomes "12" and gives 12, while "XBM7" becomes "X7" and gives 0, which cannot raise a
  // maximum.
  size_t bm = id.find("BM");
  if (bm != std::string::npos) id.erase(bm, 2);
  int64_t n = 0;
  return toolkit::ParseInt64(id, &n) ? n : 0;
}

// Sets the counter of the name to `highest` and saves it; a counter whose own record cannot be read is
// left alone.
void SaveCounter(const controllers::BaseController& base, const dalven::ConnectionPtr& conn, const std::string& name,
                 int64_t highest) {
  std::vector<SequenceModel> found;
  if (!ReadAll(conn->NewQuery()->From("ss_sequence")->Where(dalven::Eq("collname", name))->Take(1), &found)) return;
  SequenceModel seq;
  if (!found.empty()) {
    // Starting from the stored record keeps its Id and Locked; only Lastnumber is replaced below.
    seq = found.front();
  } else {
    seq.Id = toolkit::ObjectId::New();
    seq.Collname = name;
    seq.Lastnumber = 0;
    seq.Locked = false;
  }
  seq.Lastnumber = static_cast<int>(highest);
  if (!base.Ctx) return;
  if (auto err = base.Ctx->Save(seq)) StandardLog(err.Text());
}

void ReseedInitiatives(const controllers::BaseController& base, const dalven::ConnectionPtr& conn,
                       const std::string& appid) {
  std::vector<toolkit::M> rows;
  if (!ReadAll(conn->NewQuery()->From(base.AppTableNameNoKey(appid, "Initiative"))->Select("InitiativeID"), &rows))
    return;
  // Starting at 0 makes an application without initiatives save 0.
  int64_t highest = 0;
  for (const toolkit::M& row : rows) highest = std::max(highest, row.GetInt("InitiativeID"));
  SaveCounter(base, conn, "initiative_" + appid, highest);
}

void ReseedKeyMetrics(const controllers::BaseController& base, const dalven::ConnectionPtr& conn,
                      const std::string& appid, const toolkit::M& app) {
  int64_t highest = 0;
  bool complete = true;
  // Both end years are included: 2015 to 2017 reads three tables. When periodfrom is above
  // periodto no table is read and the counter is saved as 0.
  for (int64_t year = app.GetInt("periodfrom"); year <= app.GetInt("periodto"); ++year) {
    std::vector<BusinessDriverL1Model> drivers;
    if (!ReadAll(conn->NewQuery()->From(base.SCTableNameNoKey(year, appid, "BusinessDriverL1")), &drivers)) {
      // The remaining years are still read so that their failures are logged too, but nothing is
      // saved. If 2015 gave 12 and the unread 2016 held BM20, saving 12 would let 13 to 20 be
      // given out twice.
      complete = false;
      continue;
    }
    for (const BusinessDriverL1Model& driver : drivers)
      for (const BusinessMetric& metric : driver.BusinessMetric) highest = std::max(highest, KeyMetricNumber(metric.Id));
  }
  if (!complete) return;
  SaveCounter(base, conn, "businessmetric_" + appid, highest);
}

}  // namespace

void ReseedCounters(const controllers::BaseController& base, const dalven::ConnectionPtr& conn) {
  if (!conn) return;
  std::vector<toolkit::M> apps;
  ReadAll(conn->NewQuery()->From("ss_application")->Select("_id", "periodfrom", "periodto"), &apps);
  for (const toolkit::M& app : apps) {
    std::string appid = ApplicationId(app);
    ReseedInitiatives(base, conn, appid);
    ReseedKeyMetrics(base, conn, appid, app);
  }
}

}  // namespace duvev::webext
