// The paged grid of staged initiatives, with the grid filter's translation into
// store conditions.
#include <algorithm>
#include <cstdio>
#include <set>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/rights.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

// Turns a grid request into one aggregation over the staging table and a separate count over the
// same conditions. The field names a client sends become keys of store documents, so
// GetInitiativeStaging checks each of them against the staged record's declared keys before
// FilterDatagrid and the sort stage use them. Filter values take the other route: LiteralPattern
// escapes them so that they can stand inside a regular expression. The page of rows and the total
// go back together in one answer.
PXQ_RECORD(controllers, FiltersGroup, (Field)(Operator)(Value))

namespace staging_grid {

struct FilterDG {
  std::vector<FiltersGroup> Filters;
  std::string Logic;
};
PXQ_RECORD(controllers, FilterDG, (Filters)(Logic))

struct GridRequest {
  // Zero or less turns paging off: all matching rows come back and Skip is ignored.
  int64_t Take = 0;
  int64_t Skip = 0;
  // Only the first entry is used; an empty list sorts by "_id" ascending.
  std::vector<toolkit::M> Sort;
  FilterDG Filter;
  std::string Key;
};
PXQ_RECORD(controllers, GridRequest, (Take)(Skip)(Sort)(Filter)(Key))

namespace {

// The pattern that matches `text` literally.
std::string LiteralPattern(const std::string& text) {
  // Each of these characters gets a backslash, so "Plan (v1.2)" becomes "Plan \(v1\.2\)" and the
  // dot matches only a dot.
  static const std::string special = "\\^$.|?*+()[]{}/";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// Whether the grid may name `field`: one of the staged record's stored keys.
bool IsStagedKey(const std::string& field) {
  // Built on the first call and shared by all requests afterwards; C++ guarantees that one thread
  // initialises it while others wait, and it is only read from then on.
  static const std::set<std::string> keys = [] {
    auto list = appshared::DeclaredStoredKeys(toolkit::TypeOf<InitiativeExcelStagingModel>());
    return std::set<std::string>(list.begin(), list.end());
  }();
  // The test for '$' comes before the lookup and keeps operator names such as "$where" from being
  // used as a field, whatever the declared keys are.
  return !field.empty() && field[0] != '$' && keys.count(field) > 0;
}

}  // namespace
}  // namespace staging_grid

std::string InitiativestagingController::StagingAccessID(const std::string& key) const {
  return Base->Open(key).first == Base->StagingInitiativeAppID ? "STAGINGINITIATIVE" : "INITIATIVESTAGING";
}

toolkit::M InitiativestagingController::FilterDatagrid(const std::vector<FiltersGroup>& filters,
                                                      const std::string& logic, toolkit::M conditions) {
  if (logic.empty()) return conditions;
  for (const auto& f : filters) {
    if (f.Value.empty()) continue;
    std::string pattern = staging_grid::LiteralPattern(f.Value);
    // Negation is applied around the finished pattern further down, so it does not change how the
    // pattern is built. An operator not named in this loop leaves the pattern unanchored, and it
    // then matches anywhere in the text.
    bool negate = f.Operator == "neq" || f.Operator == "doesnotcontain";
    if (f.Operator == "startswith") {
      std::printf("start\n");
      // The anchor is added after escaping; put in earlier, it would be escaped too and match a
      // literal '^'. "startswith" with "a.b" gives "^a\.b".
      pattern = "^" + pattern;
    } else if (f.Operator == "endswith") {
      std::printf("end\n");
      pattern += "$";
    }
    toolkit::Value re(toolkit::M{{"$regex", pattern}, {"$options", "i"}});
    // A plain condition is stored as {field: {$regex, $options}}, a negated one as {field: {$not:
    // {$regex, $options}}}.
    conditions.Set(f.Field, negate ? toolkit::Value(toolkit::M{{"$not", re}}) : re);
  }
  return conditions;
}

toolkit::Value InitiativestagingController::GetInitiativeStaging(wefta::WebContext& k) {
  using namespace staging_grid;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    GridRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto gate = Base->RequireRight(k, StagingAccessID(Base->PageKey(k).value_or(req.Key)),
                                   std::vector<Right>{Right::Read, Right::Owned});
    if (!gate) return gate.Answer;

    std::string sortKey = "_id";
    int64_t dir = 1;
    if (!req.Sort.empty()) {
      const toolkit::Value field = req.Sort[0].Get("field");
      const toolkit::Value d = req.Sort[0].Get("dir");
      // Both have to be texts, because Str() is read from them right after.
      if (!field.IsString() || !d.IsString())
        return toolkit::Value(Base->ErrorResultInfo("Sort needs the texts field and dir"));
      sortKey = field.Str();
      if (!IsStagedKey(sortKey)) return toolkit::Value(Base->ErrorResultInfo("Unknown sort field: " + sortKey));
      // Anything other than exactly "desc" sorts ascending.
      dir = d.Str() == "desc" ? -1 : 1;
    }
    // All fields are checked before a condition is built, so one unknown name rejects the whole
    // request instead of being dropped silently.
    for (const auto& f : req.Filter.Filters)
      if (!IsStagedKey(f.Field)) return toolkit::Value(Base->ErrorResultInfo("Unknown filter field: " + f.Field));

    const std::string table = Base->AppTableName(req.Key, "Initiative_STAGING");
    toolkit::M where = FilterDatagrid(req.Filter.Filters, req.Filter.Logic, toolkit::M());
    toolkit::M project;
    for (const char* key : {"_id", "ProjectName", "LifeCycleId", "SCCategory", "InitiativeID", "ProjectManager"})
      project.Set(key, toolkit::Value(int64_t{1}));
    toolkit::M order;
    order.Set(sortKey, toolkit::Value(dir));
    toolkit::List pipe{toolkit::Value(toolkit::M{{"$match", toolkit::Value(where)}}),
                       toolkit::Value(toolkit::M{{"$project", toolkit::Value(project)}}),
                       toolkit::Value(toolkit::M{{"$sort", toolkit::Value(order)}})};
    if (req.Take > 0) {
      // The limit comes first and therefore has to include the skipped rows: Skip 20 and Take 10
      // keep the first 30 rows, then drop 20, leaving rows 21 to 30.
      pipe.push_back(toolkit::Value(toolkit::M{{"$limit", toolkit::Value(req.Skip + req.Take)}}));
      pipe.push_back(toolkit::Value(toolkit::M{{"$skip", toolkit::Value(req.Skip)}}));
    }

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    std::vector<toolkit::M> rows;
    {
      auto q = conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(pipe));
      auto [cur, qerr] = q->Cursor();
      // No ConnectionCloser is used here, so every way out of this block has to close the query
      // and the connection itself.
      if (qerr || !cur) {
        q->Close();
        conn->Close();
        return toolkit::Value(Base->ErrorResultInfo(qerr ? qerr.Text() : "Cursor Not initialized.."));
      }
      auto ferr = cur->Fetch(&rows, 0, true);
      q->Close();
      conn->Close();
      if (ferr) return toolkit::Value(Base->ErrorResultInfo(ferr.Text()));
    }
    // Counts with the same conditions but without paging, so Total is the size of the filtered
    // set, not of the page. If the count fails, the rows are still returned, with a Total of 0.
    auto [count, merr] = Base->MgoQuery(table, "FindUseWhere", {}, "", "", where);
    const int64_t total = merr ? 0 : count;
    toolkit::List data;
    for (auto& r : rows) data.push_back(toolkit::Value(std::move(r)));
    return toolkit::Value(Base->SetResultInfo(
        false, "", toolkit::Value(toolkit::M{{"Data", toolkit::Value(data)}, {"Total", toolkit::Value(total)}})));
  });
}

}  // namespace duvev::controllers
