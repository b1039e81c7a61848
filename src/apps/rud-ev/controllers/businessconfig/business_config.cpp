// The portfolio filter of the extract import: its page, the portfolios of the last import beside the
// stored selection, and the replacement of the selection.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/businessconfig/business_config_controller.h"
#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kPortfolioAccess = "RBCONF";
constexpr const char* kRawProjects = "RAW_CORE_PROJECT";
constexpr const char* kSelection = "PortfolioFilter";
// The most portfolios a selection holds: far more than one import's portfolios (the page lists each
// with its box).
constexpr size_t kMaxSelectedPortfolios = 1000;

const PageFrame kBusinessConfigPage{
    .Access = {{"Conf", kPortfolioAccess}},
    .Includes = {"overview/staticpage.html", "businessconfig/businessconfig.html", "dashboard/search.html",
                 "dashboard/initiativeTab.html", "dashboard/scorecard.html", "dashboard/scorecard_bm.html",
                 "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html", "dashboard/task.html",
                 "dashboard/content.html", "dashboard/initiative.html", "dashboard/supportingEnablers.html",
                 "dashboard/modalinitiative.html", "dashboard/modalclone.html", "dashboard/summarybusinessdriver.html",
                 "metric-upload.html", "clarity-upload.html"},
    .Missing = appshared::MissingRights::Nil,
};

// A portfolio route: the session gate, JSON output and the right on "RBCONF", answered as a Result.
template <class F>
Value PortfolioRoute(const BaseController& base, wefta::WebContext& k, Right right, F&& work) {
  return base.GatedDataRoute(k, kPortfolioAccess, right, GateAnswer::Result, std::forward<F>(work));
}

dalven::ConnectionPtr MainConnection(const BaseController& base) { return base.Ctx ? base.Ctx->Connection : nullptr; }

// The first member name of the value (at any depth) that the store would take for an operator or that
// holds NUL; none when every name is plain.
std::optional<std::string> RefusedMemberName(const Value& v) {
  if (v.IsMap()) {
    for (const auto& e : v.AsM().Entries()) {
      if ((!e.key.empty() && e.key.front() == '$') || e.key.find('\0') != std::string::npos) return e.key;
      if (auto inner = RefusedMemberName(e.value)) return inner;
    }
  } else if (v.IsList()) {
    for (const Value& item : v.Items())
      if (auto inner = RefusedMemberName(item)) return inner;
  }
  return std::nullopt;
}

// The identifier of a posted object: "_id", else "ID", "Id" or "id"; none when it has none.
Value PostedId(const M& object) {
  for (const char* key : {"_id", "ID", "Id", "id"}) {
    const Value id = object.Get(key);
    if (!id.IsAbsent() && !id.IsNil()) return id;
  }
  return Value();
}

}  // namespace

Value BusinessConfigController::Default(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    return RenderPage(*Base, k, kBusinessConfigPage, [&](M& data) {
      k.Config.NoLog = true;
      data.Set("PageTitle", "Portfolio Filter");
      data.Set("Previlege", Value(BaseController::BuildPrevilege({})));
      // The import section names the core-project extract's load, its workbook and its server folder, for
      // those who may run the load (the Upload right on the configuration).
      const Value conf = data.Get("Conf");
      if (conf.IsMap() && appshared::HoldsRight(conf.AsM(), Right::Upload)) {
        data.Set("ExtractFile", kInitiativeDataFile);
        data.Set("ExtractFolder", InitiativeDataFolder());
      }
    });
  });
}

Value BusinessConfigController::GetAvailablePortfolio(wefta::WebContext& k) {
  return PortfolioRoute(*Base, k, Right::Read, [&]() -> Value {
    const dalven::ConnectionPtr conn = MainConnection(*Base);
    if (!conn) return appshared::NokResult("No connection");
    const M stage{{"$group", Value(M{{"_id", Value(M{{"PORTFOLIO_NAME", "$PORTFOLIO_NAME"}})}})}};
    auto [master, merr] =
        appshared::FetchAll(conn->NewQuery()->From(kRawProjects)->Command("pipe", Value(toolkit::List{Value(stage)})));
    if (merr) return appshared::NokResult(merr.Text());
    auto [detail, derr] = appshared::ReadAll(conn, kSelection);
    if (derr) return appshared::NokResult(derr.Text());
    toolkit::List masterList, detailList;
    for (auto& r : master) masterList.push_back(Value(std::move(r)));
    for (auto& r : detail) detailList.push_back(Value(std::move(r)));
    return appshared::OkResult(Value(M{{"Master", Value(std::move(masterList))}, {"Detail", Value(std::move(detailList))}}));
  });
}

Value BusinessConfigController::SavePortfolio(wefta::WebContext& k) {
  return PortfolioRoute(*Base, k, Right::Update, [&]() -> Value {
    // Every selected portfolio names its portfolio and the list is bounded: checked on the body as read,
    // before it is copied or anything is written.
    if (const wefta::JsonBodyTree& tree = k.JsonBody(); !tree.Err && tree.Tree.IsMap())
      if (const Value sent = tree.Tree.AsM().Get("Data"); sent.IsList())
        if (std::string fault = appshared::ListItemsFault(sent, "Data", kMaxSelectedPortfolios,
                                                          {{"PORTFOLIO_NAME", appshared::BodyType::Text}});
            !fault.empty())
          return appshared::NokResult(fault);
    M payload;
    if (auto err = k.GetPayload(&payload)) return appshared::NokResult(err.Text());
    const Value data = payload.Get("Data");
    std::vector<M> objects;
    if (!data.IsAbsent() && !data.IsNil()) {
      if (!data.IsList()) return appshared::NokResult("Data must be a list of objects");
      for (const Value& item : data.Items()) {
        if (!item.IsMap()) return appshared::NokResult("Data must be a list of objects");
        if (auto name = RefusedMemberName(item))
          return appshared::NokResult("The member name " + toolkit::JsonString(Value(*name)) + " is not allowed");
        objects.push_back(item.AsM());
      }
    }
    const dalven::ConnectionPtr conn = MainConnection(*Base);
    if (!conn) return appshared::NokResult("No connection");
    // Written first, then the records the post does not hold are removed: a failure keeps the earlier
    // selection.
    toolkit::List kept;
    for (M& object : objects) {
      Value id = PostedId(object);
      if (id.IsAbsent() || id.IsNil()) id = Value(toolkit::ObjectId::New());
      M doc;
      doc.Set("_id", id);
      for (const auto& e : object.Entries())
        if (e.key != "_id") doc.Set(e.key, e.value);
      auto q = conn->NewQuery()->From(kSelection)->Save();
      toolkit::Error err = q->Exec(M{{"data", Value(doc)}});
      q->Close();
      if (err) return appshared::NokResult(err.Text());
      kept.push_back(id);
    }
    auto del = conn->NewQuery()->From(kSelection);
    if (!kept.empty()) del = del->Where(dalven::NinList("_id", kept));
    toolkit::Error err = del->Delete()->Exec(M());
    del->Close();
    if (err) return appshared::NokResult(err.Text());
    return appshared::OkResult(Value(true));
  });
}

}  // namespace rudev::controllers
