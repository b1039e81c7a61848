// The scorecard category master: the page, the reads of "BusinessDriverL1", the save of a category's
// name and description, and the list of scorecard parents of "SummaryBusinessDriver".
#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/m_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace webcb::controllers {

// One scorecard parent: its code (`Text`) and name (`Value`).
struct ScoreCard {
  std::string Text;
  std::string Value;
};
PXQ_RECORD(controllers, ScoreCard, (Text)(Value))

namespace {

using masters::Check;
using masters::Output;
using toolkit::M;
using toolkit::Value;

constexpr const char* kCategories = "BusinessDriverL1";
constexpr const char* kCategoryAccess = "SCORECARD";
constexpr const char* kFinancialFramework = "Financial Framework ";  // with its trailing blank

struct CategorySave {
  std::string ScoreCardId;
  std::string Name;
  std::string Description;
};
PXQ_RECORD(controllers, CategorySave, (ScoreCardId)(Name)(Description))

// The entries ordered by their code in byte order (the ordering of the parent list).
void SortScoreCard(std::vector<ScoreCard>& list) {
  std::sort(list.begin(), list.end(), [](const ScoreCard& a, const ScoreCard& b) { return a.Text < b.Text; });
}

// The integer a posted category id spells; false for anything else.
bool CategoryIdOf(const std::string& text, int* id) {
  int64_t n = 0;
  if (!toolkit::ParseInt64(text, &n) || n < INT32_MIN || n > INT32_MAX) return false;
  *id = static_cast<int>(n);
  return true;
}

std::string NotACategoryId(const std::string& text) {
  return "ScoreCardId \"" + text + "\" is not a whole number";
}

// One above the largest integer id of the stored categories (1 for none), and the largest position.
struct NextCategory {
  int id = 0;
  int64_t seq = 0;
};
std::pair<NextCategory, toolkit::Error> NextCategoryOf(const dalven::ConnectionPtr& conn) {
  auto [rows, err] = appshared::ReadAll(conn, kCategories, {}, {}, {"_id", "seq"});
  if (err) return {{}, err};
  int64_t top = 0, seq = 0;
  for (const M& r : rows) {
    Value id = r.Get("_id"), at = r.Get("seq");
    if (id.IsNumber()) top = std::max<int64_t>(top, toolkit::ToInt(id));
    if (at.IsNumber()) seq = std::max<int64_t>(seq, toolkit::ToInt(at));
  }
  if (top >= INT32_MAX) return {{}, toolkit::Error("No category id is left above " + std::to_string(top))};
  return {{static_cast<int>(top + 1), seq}, {}};
}

// Reads the categories of the query (all of them, or those the filter selects) with the route's lines
// on standard output.
Value ReadCategories(const BaseController& base, const char* name, const dalven::Filters& where, int64_t take) {
  toolkit::Println(name);
  const dalven::ConnectionPtr conn = masters::AppConnection(base);
  if (!conn) return Value(base.ErrorResultInfo("No connection"));
  auto q = conn->NewQuery()->From(kCategories);
  if (!where.empty()) q->Where(where);
  if (take > 0) q->Take(take);
  std::vector<webcb::BusinessDriverL1Model> rows;
  if (auto err = appshared::ReadAll(q, &rows)) {
    toolkit::Println(err.Text());
    return Value(base.ErrorResultInfo(err.Text()));
  }
  toolkit::Println("Query OK ", name);
  return Value(base.SetResultInfo(false, "", Value(rows)));
}

}  // namespace

Value MController::Default(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Page, [] { return Value(std::string()); });
}

Value MController::Scorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] {
    masters::DedicatedForm(k);
    return Value(M{{"Previlege", Value(masters::PagePrevilege())},
                   {"CanSave", Value(masters::Holds(*Base, k, kCategoryAccess, Right::Update))}});
  });
}

Value MController::GetPrototypeScorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&] {
    return Value(Base->SetResultInfo(false, "", Value(webcb::BusinessDriverL1Model{})));
  });
}

Value MController::GetDataScorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return ReadCategories(*Base, "GetDataScorecard", {}, 0); });
}

Value MController::GetScorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return ReadCategories(*Base, "getscorecard", {dalven::Eq("idx", "TBD1")}, 1); });
}

Value MController::SaveScorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    auto gate = masters::RequireWrite(*Base, k, kCategoryAccess, Right::Update);
    if (!gate) return gate.Answer;
    CategorySave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));

    if (!req.ScoreCardId.empty()) {
      int id = 0;
      if (!CategoryIdOf(req.ScoreCardId, &id)) return Value(Base->ErrorResultInfo(NotACategoryId(req.ScoreCardId)));
      webcb::BusinessDriverL1Model category;
      if (appshared::ReadOne(conn, kCategories, {dalven::Eq("_id", Value(id))}, &category)) return Value();
      category.Name = req.Name;
      category.Description = req.Description;
      if (auto err = Base->Ctx->Save(category)) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(Base->SetResultInfo(false, "", Value()));
    }

    // A new category takes the next integer id by an insert, which fails on a taken id rather than
    // replacing its record; a save that raced for the same id tries once more. It gets its code ("SC"
    // and its id, the form of the shipped codes), which initiatives and business drivers name it by,
    // and the last position; a business driver filed under it places it in a year's scorecard.
    toolkit::Error last;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto [next, nerr] = NextCategoryOf(conn);
      if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
      webcb::BusinessDriverL1Model category;
      category.Id = next.id;
      category.Idx = "SC" + std::to_string(next.id);
      category.Seq = next.seq + 1;
      category.Name = req.Name;
      category.Description = req.Description;
      category.UpdatedBy = Base->GetCurrentUsername(k);
      category.UpdatedDate = toolkit::Time::Now();
      last = Base->Ctx->Insert(category);
      if (!last) return Value(Base->SetResultInfo(false, "", Value()));
    }
    return Value(Base->ErrorResultInfo(last.Text()));
  });
}

Value MController::DeleteScorecard(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    CategorySave req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    int id = 0;
    if (!CategoryIdOf(req.ScoreCardId, &id)) return Value(Base->ErrorResultInfo(NotACategoryId(req.ScoreCardId)));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    webcb::BusinessDriverL1Model category;
    if (appshared::ReadOne(conn, kCategories, {dalven::Eq("_id", Value(id))}, &category)) return Value();
    // A removal would take the category's key metrics with it.
    return Value(Base->ErrorResultInfo(
        "Scorecard categories are not removed through this master: the category keeps its key metrics.",
        Value(category)));
  });
}

Value MController::ScorecardList(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    auto q = conn->NewQuery()
                 ->From("SummaryBusinessDriver")
                 ->Where({dalven::Ne("parentname", kFinancialFramework)})
                 ->Group({"parentid", "parentname"});
    auto [groups, err] = appshared::FetchAll(q);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<ScoreCard> list;
    for (const M& g : groups) {
      M pair = g.Get("_id").AsM();
      auto text = [&](const char* key) {
        Value v = pair.IsNil() ? Value() : pair.Get(key);
        return v.IsString() ? v.Str() : std::string();
      };
      list.push_back(ScoreCard{text("parentid"), text("parentname")});
    }
    SortScoreCard(list);
    return Value(Base->SetResultInfo(false, "", Value(list)));
  });
}

}  // namespace webcb::controllers
