// The scorecard category master: the page, the reads of "BusinessDriverL1", the save of a category's
// name and description, and the list of scorecard parents of "SummaryBusinessDriver".
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/m_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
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
  // The scorecard year whose categories (what the scorecard and its key-metric form read) receive a new
  // category, and follow a changed name and description; 0: the master only.
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, CategorySave, (ScoreCardId)(Name)(Description)(SCYear))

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

// The largest integer "_id" and "seq" of the stored categories of the table (0 for none).
struct CategoryTops {
  int64_t id = 0;
  int64_t seq = 0;
};
std::pair<CategoryTops, toolkit::Error> TopsOf(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto [rows, err] = appshared::ReadAll(conn, table, {}, {"_id"});
  if (err) return {{}, err};
  CategoryTops top;
  for (const M& r : rows) {
    Value id = r.Get("_id"), seq = r.Get("seq");
    if (id.IsNumber()) top.id = std::max<int64_t>(top.id, toolkit::ToInt(id));
    if (seq.IsNumber()) top.seq = std::max<int64_t>(top.seq, toolkit::ToInt(seq));
  }
  return {top, {}};
}

// One above the largest integer id of the master's categories and of the year's (1 for none): the
// year's copy keeps the master's id, so the id is free in both.
std::pair<int, toolkit::Error> NextCategoryId(const dalven::ConnectionPtr& conn, const std::string& yearTable) {
  auto [master, err] = TopsOf(conn, kCategories);
  if (err) return {0, err};
  int64_t top = master.id;
  if (!yearTable.empty()) {
    auto [year, yerr] = TopsOf(conn, yearTable);
    if (yerr) return {0, yerr};
    top = std::max(top, year.id);
  }
  if (top >= INT32_MAX) return {0, toolkit::Error("No category id is left above " + std::to_string(top))};
  return {static_cast<int>(top + 1), {}};
}

// The code of a category made here: "SC" and its id, the form of the shipped categories' codes, which
// initiatives and business drivers name it by.
std::string CategoryCodeOf(int id) { return "SC" + std::to_string(id); }

toolkit::Error SaveInto(const dalven::ConnectionPtr& conn, const std::string& table, webcb::BusinessDriverL1Model& row) {
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
  q->Close();
  return err;
}

// The year's copy of the category follows the master's name and description; a year without the
// category is left as it is.
toolkit::Error FollowInYear(const dalven::ConnectionPtr& conn, const std::string& yearTable,
                            const webcb::BusinessDriverL1Model& master) {
  auto lock = scorecard::CollectionLock(yearTable);
  std::lock_guard<std::mutex> one(*lock);
  webcb::BusinessDriverL1Model copy;
  if (appshared::ReadOne(conn, yearTable, {dalven::Eq("_id", Value(master.Id))}, &copy)) return {};
  copy.Name = master.Name;
  copy.Description = master.Description;
  return SaveInto(conn, yearTable, copy);
}

// The new category placed last in the year's categories (its own position there).
toolkit::Error PlaceInYear(const dalven::ConnectionPtr& conn, const std::string& yearTable, webcb::BusinessDriverL1Model category) {
  auto lock = scorecard::CollectionLock(yearTable);
  std::lock_guard<std::mutex> one(*lock);
  auto [tops, err] = TopsOf(conn, yearTable);
  if (err) return err;
  category.Seq = tops.seq + 1;
  return SaveInto(conn, yearTable, category);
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
    if (req.SCYear != 0 && (req.SCYear < 1000 || req.SCYear > 9999))
      return Value(Base->ErrorResultInfo("SCYear " + std::to_string(req.SCYear) + " is not a scorecard year"));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const std::string yearTable = req.SCYear ? Base->SCTableName(req.SCYear, kCategories) : std::string();
    // The master's read-change-saves hold its lock, as the scorecard configuration's do.
    auto lock = scorecard::CollectionLock(kCategories);
    std::unique_lock<std::mutex> one(*lock);

    if (!req.ScoreCardId.empty()) {
      int id = 0;
      if (!CategoryIdOf(req.ScoreCardId, &id)) return Value(Base->ErrorResultInfo(NotACategoryId(req.ScoreCardId)));
      webcb::BusinessDriverL1Model category;
      if (appshared::ReadOne(conn, kCategories, {dalven::Eq("_id", Value(id))}, &category)) return Value();
      category.Name = req.Name;
      category.Description = req.Description;
      if (auto err = Base->Ctx->Save(category)) return Value(Base->ErrorResultInfo(err.Text()));
      one.unlock();
      if (!yearTable.empty())
        if (auto err = FollowInYear(conn, yearTable, category))
          return Value(Base->ErrorResultInfo("The category is saved, but the scorecard year " + std::to_string(req.SCYear) +
                                             " keeps its former name: " + err.Text()));
      return Value(Base->SetResultInfo(false, "", Value()));
    }

    // A new category takes the next integer id by an insert, which fails on a taken id rather than
    // replacing its record; a save that raced for the same id tries once more. It gets its code and
    // the last position, and with a year it is placed in that year's scorecard too.
    toolkit::Error last;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto [id, nerr] = NextCategoryId(conn, yearTable);
      if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
      auto [tops, terr] = TopsOf(conn, kCategories);
      if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
      webcb::BusinessDriverL1Model category;
      category.Id = id;
      category.Idx = CategoryCodeOf(id);
      category.Name = req.Name;
      category.Description = req.Description;
      category.Seq = tops.seq + 1;
      category.UpdatedBy = Base->GetCurrentUsername(k);
      category.UpdatedDate = toolkit::Time::Now();
      last = Base->Ctx->Insert(category);
      if (last) continue;
      one.unlock();
      if (!yearTable.empty())
        if (auto err = PlaceInYear(conn, yearTable, category))
          return Value(Base->ErrorResultInfo("The category " + category.Idx + " is kept in the master, but not placed in the scorecard year " +
                                             std::to_string(req.SCYear) + ": " + err.Text()));
      return Value(Base->SetResultInfo(false, "", Value()));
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
