// The lists the dashboard's initiative editor offers: the current year's categories with their key
// metrics, the client life cycles with their sub-stages, and the business drivers.
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "toolkit/convert.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A missing key gives empty text, so an entry lacking a field is still listed, with that field
// blank.
std::string ListText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

// The elements of a stored list that are maps.
std::vector<M> ListMaps(const M& m, const char* key) {
  // A key that is missing or holds something other than a list gives an empty vector, and elements
  // that are not maps are skipped. A category without metrics is therefore still sent, with an
  // empty "Metrics" list.
  std::vector<M> out;
  const Value* v = m.Find(key);
  if (v && v->IsList())
    for (const Value& item : v->Items())
      if (item.IsMap()) out.push_back(item.AsM());
  return out;
}

}  // namespace

toolkit::Value DashboardController::EditorLists(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBaseAjaxServ(k);
    // Set before the guard is tested, so a refusal also goes out under the JSON output type.
    k.Config.OutputType = wefta::OutputJson;
    if (!guard) return guard.Answer;
    auto gate = Base->RequireRight(k, "INITIATIVE", {Right::Create, Right::Update});
    if (!gate) return gate.Answer;
    const auto& conn = Base->Ctx->Connection;
    // The year picks the category and driver tables through SCTableName; the life cycles come from
    // one table for all years.
    const int64_t year = dashboard::DashboardNow().Year();

    auto [categories, cerr] = appshared::ReadAll(conn, Base->SCTableName(year, "BusinessDriverL1"), {}, {"seq"});
    // A failed read ends the whole answer with its error, so the editor never gets some of the
    // lists without the others.
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    List categoryList;
    for (const M& c : categories) {
      List metrics;
      for (const M& bm : ListMaps(c, "businessmetric"))
        metrics.push_back(Value(M{{"Id", ListText(bm, "id")}, {"Name", ListText(bm, "description")}}));
      categoryList.push_back(Value(M{{"Idx", ListText(c, "idx")}, {"Name", ListText(c, "name")}, {"Metrics", Value(metrics)}}));
    }

    // Field spelling differs by table: "seq", "id" and "name" for the categories, "Seq", "Id" and
    // "Name" here. Keep each key as its table has it.
    auto [cycles, lerr] = appshared::ReadAll(conn, "MasterLifeCycle", {}, {"Seq"});
    if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
    List cycleList;
    for (const M& c : cycles) {
      List subs;
      for (const M& s : ListMaps(c, "sublc")) subs.push_back(Value(M{{"Id", ListText(s, "Id")}, {"Name", ListText(s, "Name")}}));
      cycleList.push_back(Value(M{{"Id", ListText(c, "Id")}, {"Name", ListText(c, "Name")}, {"SubLC", Value(subs)}}));
    }

    auto [drivers, derr] = appshared::ReadAll(conn, Base->SCTableName(year, "SummaryBusinessDriver"), {}, {"Seq"});
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    List driverList;
    // Drivers go out as one flat list; "parentid" is the only tie to a category that an entry
    // carries.
    for (const M& d : drivers)
      driverList.push_back(Value(M{{"Id", ListText(d, "Id")}, {"Name", ListText(d, "Name")}, {"Category", ListText(d, "parentid")}}));

    // SCYear tells the page which year's tables the lists were read from.
    return Value(Base->SetResultInfo(false, "", Value(M{{"SCYear", Value(year)},
                                                         {"Categories", Value(categoryList)},
                                                         {"LifeCycles", Value(cycleList)},
                                                         {"Drivers", Value(driverList)}})));
  });
}

}  // namespace webcb::controllers
