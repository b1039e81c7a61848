// The detail scorecard: its categories with their rows for one geography (GetData), one metric's
// monthly figures from the value rows (GetDataSync) and the store of edited rows with the carry-over of
// their definition (Save).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "apps/web-cb/controllers/scorecarddetail/scorecard_detail_controller.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

struct DetailRequest {
  std::string Region;
  std::string Country;
  std::string SCId;
};
PXQ_RECORD(controllers, DetailRequest, (Region)(Country)(SCId))

struct DetailSyncRequest {
  std::string Region;
  std::string Country;
  std::string SCId;
  std::string SCDId;
  std::string BMId;
  std::string DetailID;
  int64_t Year = 0;
};
PXQ_RECORD(controllers, DetailSyncRequest, (Region)(Country)(SCId)(SCDId)(BMId)(DetailID)(Year))

struct DetailSaveRequest {
  std::string Region;
  std::string Country;
  std::string SCId;
  std::vector<webcb::ScorecardDetailModel> DataList;
};
PXQ_RECORD(controllers, DetailSaveRequest, (Region)(Country)(SCId)(DataList))

// The most definitions one save carries: the page saves the one it edits.
constexpr size_t kMaxDetailRowsPerSave = 100;

// Why the posted definitions may not be stored, each checked before any is: at most
// kMaxDetailRowsPerSave, each naming its stored record ("_id"), its measure and scorecard, the texts and
// the direction of their kinds. The body is an object with "DataList" (WriteBodyFault first).
std::string DetailListFault(const wefta::JsonBodyTree& body) {
  using appshared::BodyType;
  static const std::vector<appshared::BodyKey> kRow = {
      {"_id", BodyType::Text},   {"Name", BodyType::Text},  {"SCId", BodyType::Text},
      {"SCDetailCategoryId", BodyType::Text, false}, {"SCDetailCategory", BodyType::Text, false},
      {"SCName", BodyType::Text, false}, {"Description", BodyType::Text, false},
      {"Type", BodyType::Text, false}, {"Denomination", BodyType::Text, false},
      {"DecimalFormat", BodyType::Text, false}, {"MetricReference", BodyType::Text, false},
      {"ValueType", BodyType::Number, false}};
  for (const auto& e : body.Tree.AsM().Entries())
    if (toolkit::LowerText(e.key) == "datalist") return appshared::ListItemsFault(e.value, "DataList", kMaxDetailRowsPerSave, kRow);
  return {};
}

const char* const kDetailCategories = "ScorecardDetailCategory";
const char* const kDetailRows = "ScorecardDetail";
const char* const kDetailValueRows = "BusinessMetricsData";
constexpr double kDetailNotAvailable = 130895111188.0;
const char* const kDetailMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// The filters of a geography: an empty `Region` (or "Region") is "GLOBAL", an empty `Country` (or
// "Country") takes the region; a region alone asks for its own rows ("majorregion" too), a country for
// its rows of any region.
dalven::Filters DetailGeography(const std::string& region, const std::string& country) {
  const std::string r = region.empty() || region == "Region" ? std::string("GLOBAL") : region;
  const std::string c = country.empty() || country == "Country" ? r : country;
  dalven::Filters f;
  if (r == c) f.push_back(dalven::Eq("majorregion", r));
  f.push_back(dalven::Eq("country", c));
  return f;
}

// A stored month value as a number: numbers as they are, a text read whole as a decimal number (0 when
// it is none), anything else 0.
double DetailNumber(const Value& v) { return toolkit::ToFloat64(v); }

// Sets "ytd" and "rag" of a row from its latest available month, December back to January; a month
// whose flag is missing or not a boolean counts as not available.
void SetDetailYearToDate(M& row) {
  for (int i = 11; i >= 0; --i) {
    const Value* flag = row.Find(std::string("na") + kDetailMonths[i]);
    if (!flag || flag->Kind() != toolkit::Kind::Bool || flag->Bool()) continue;
    // Both read before the first Set: a Set may move the row's entries, and a pointer from Find with them.
    const Value* value = row.Find(kDetailMonths[i]);
    const int64_t ytd = static_cast<int64_t>(std::round(value ? DetailNumber(*value) : 0.0));
    const Value* rag = row.Find(std::string("rag") + kDetailMonths[i]);
    std::string ragText = rag && rag->IsString() ? rag->Str() : std::string();
    row.Set("ytd", Value(ytd));
    row.Set("rag", Value(std::move(ragText)));
    return;
  }
  row.Set("ytd", Value(int64_t(0)));
  row.Set("rag", Value(std::string()));
}

template <class T>
toolkit::Error StoreDetailRow(const dalven::ConnectionPtr& conn, T& record) {
  auto q = conn->NewQuery()->From(kDetailRows)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&record)}});
  q->Close();
  return err;
}

}  // namespace

toolkit::Value ScorecardDetailController::GetData(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    DetailRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value();
    auto [categories, cerr] = appshared::ReadAll(conn, kDetailCategories, {dalven::Eq("scid", req.SCId)}, {"seq"});
    if (cerr) return Value();
    toolkit::List out;
    for (auto& category : categories) {
      const Value* sdcid = category.Find("sdcid");
      dalven::Filters f{dalven::Eq("scdetailcategoryid", sdcid && sdcid->IsString() ? sdcid->Str() : std::string())};
      for (auto& g : DetailGeography(req.Region, req.Country)) f.push_back(g);
      f.push_back(dalven::Eq("scid", req.SCId));
      auto [rows, rerr] = appshared::ReadAll(conn, kDetailRows, f);
      if (rerr) return Value();
      toolkit::List list;
      for (auto& row : rows) {
        SetDetailYearToDate(row);
        list.push_back(Value(row));
      }
      category.Set("ListMetric", Value(list));
      out.push_back(Value(category));
    }
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

toolkit::Value ScorecardDetailController::GetDataSync(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    DetailSyncRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value();
    dalven::Filters f{dalven::Eq("bmid", req.BMId)};
    for (auto& g : DetailGeography(req.Region, req.Country)) f.push_back(g);
    f.push_back(dalven::Eq("year", req.Year));
    std::vector<webcb::BusinessMetricsDataModel> rows;
    if (appshared::ReadAll(conn->NewQuery()->From(kDetailValueRows)->Where(f)->Order("period"), &rows)) return Value();
    M out;
    for (const auto& row : rows) {
      const int month = row.Period.Month();
      if (month < 1 || month > 12) continue;
      const std::string m = kDetailMonths[month - 1];
      if (row.ActualYTD != kDetailNotAvailable && !row.NAActual) {
        out.Set(m, Value(row.ActualYTD));
        out.Set("na" + m, Value(false));
      }
      if (row.Baseline != kDetailNotAvailable && !row.NABaseline) {
        out.Set("baseline", Value(row.Baseline));
        out.Set("nabaseline", Value(false));
      }
      if (row.Target != kDetailNotAvailable && !row.NATarget) {
        out.Set("target", Value(row.Target));
        out.Set("natarget", Value(false));
      }
      if (!row.RAG.empty()) {
        out.Set("rag" + m, Value(row.RAG));
        out.Set("narag" + m, Value(false));
      }
    }
    out.Set("DetailID", Value(req.DetailID));
    out.Set("BMId", Value(req.BMId));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

toolkit::Value ScorecardDetailController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "SCORECARD", Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"DataList", appshared::BodyType::ObjectList},
                                                                      {"Region", appshared::BodyType::Text, false},
                                                                      {"Country", appshared::BodyType::Text, false},
                                                                      {"SCId", appshared::BodyType::Text, false}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    if (std::string fault = DetailListFault(k.JsonBody()); !fault.empty()) return Value(Base->ErrorResultInfo(fault));
    DetailSaveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    const std::string user = Base->GetCurrentUsername(k);
    for (auto& row : req.DataList) {
      webcb::ScorecardDetailModel before;
      const std::string previousName =
          appshared::ReadOne(conn, kDetailRows, {dalven::Eq("_id", Value(row.Id))}, &before) ? std::string() : before.Name;
      row.Updated_Date = toolkit::Time::Now();
      row.Updated_By = user;
      if (auto err = StoreDetailRow(conn, row)) return Value(Base->ErrorResultInfo(err.Text()));
      std::vector<webcb::ScorecardDetailModel> same;
      if (appshared::ReadAll(conn->NewQuery()->From(kDetailRows)->Where({dalven::Eq("scid", row.SCId),
                                                                    dalven::Eq("scdetailcategoryid", row.SCDetailCategoryId),
                                                                    dalven::Eq("name", previousName)}),
                             &same))
        continue;
      for (auto& other : same) {
        other.Name = row.Name;
        other.Description = row.Description;
        other.Type = row.Type;
        other.Denomination = row.Denomination;
        other.ValueType = row.ValueType;
        other.DecimalFormat = row.DecimalFormat;
        other.MetricReference = row.MetricReference;
        if (auto err = StoreDetailRow(conn, other)) return Value(Base->ErrorResultInfo(err.Text()));
      }
    }
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

}  // namespace webcb::controllers
