#include "apps/shared/header_counts.h"

#include <cstdint>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/query.h"

namespace appshared {

namespace {

// One counter: its answer key, whether its flag lets its count show, and its own conditions.
struct HeaderCounter {
  const char* key;
  bool reported;
  dalven::Filters where;
};

}  // namespace

bool CountHeader(const dalven::ConnectionPtr& conn, const HeaderCountQuery& p, toolkit::M* data) {
  using toolkit::Time;
  using toolkit::Value;
  dalven::Filters common = p.Geography, remaining, finished;
  if (p.Windowed) {
    common.push_back(dalven::Gte("FinishDate", Value(p.From)));
    common.push_back(dalven::Lte("FinishDate", Value(p.To)));
  } else {
    const int year = p.Now.UTC().Year();
    remaining = {dalven::Gte("FinishDate", Value(p.Now)), dalven::Lte("FinishDate", Value(Time::Date(year, 12, 31)))};
    finished = {dalven::Gte("FinishDate", Value(Time::Date(year, 1, 1))), dalven::Lte("FinishDate", Value(p.Now))};
  }
  std::vector<HeaderCounter> counters = {
      {"NumberofCBled ", p.CBLead, {dalven::Eq("type", Value("CBLED"))}},
      {"NumberofBankwide ", p.BankWide, {dalven::Eq("type", Value("BANKWIDE"))}},
      {"NumberofHigh ", p.High, {dalven::Eq("BusinessImpact", Value("High"))}},
      {"NumberofMedium  ", p.Medium, {dalven::Eq("BusinessImpact", Value("Medium"))}},
      {"NumberofRemaining  ", true, remaining},
      {"NumberofYTDComplate  ", true, finished},
  };
  toolkit::M out;
  for (HeaderCounter& c : counters) {
    c.where.insert(c.where.end(), common.begin(), common.end());
    auto q = conn->NewQuery()->From("Initiative")->Select({"_id"})->Take(1);
    if (!c.where.empty()) q->Where(c.where);
    // The count the cursor keeps is that of every matching record; one record is asked for.
    auto cur = q->Cursor().first;
    if (!cur) {
      q->Close();
      return false;
    }
    const int64_t count = cur->Count();
    cur->Close();
    q->Close();
    out.Set(c.key, Value(c.reported ? count : int64_t{0}));
  }
  *data = std::move(out);
  return true;
}

}  // namespace appshared
