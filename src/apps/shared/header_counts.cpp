#include "apps/shared/header_counts.h"

#include <cstdint>
#include <vector>

#include "apps/shared/store_reads.h"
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

toolkit::Error CountHeader(const dalven::ConnectionPtr& conn, const HeaderCountQuery& p, toolkit::M* data,
                           bool* noCursor) {
  if (noCursor) *noCursor = false;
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
    auto q = conn->NewQuery()->From("Initiative")->Select({"_id"});
    if (!c.where.empty()) q->Where(c.where);
    // The matching records are read (their ids only) and counted, so that a read that breaks off is a
    // failure and never a smaller count.
    std::vector<toolkit::M> ids;
    bool started = false;
    if (toolkit::Error err = ReadAll(q, &ids, &started)) {
      if (noCursor) *noCursor = !started;
      return err;
    }
    out.Set(c.key, Value(c.reported ? static_cast<int64_t>(ids.size()) : int64_t{0}));
  }
  *data = std::move(out);
  return {};
}

}  // namespace appshared
