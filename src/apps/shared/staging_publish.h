// The publish loop of the business applications' metric validation, for one key metric: its staged rows
// of the range become published rows, each under the id of the first published row of the same month
// and geography (a new id without one), with its remaining budget against its country's reference budget
// (ReferenceBudgets). The application passes in its reads, the conversion of its staged-row type into
// its published-row type and the store of one row; where the two applications differ is named in
// PublishRules.
//
// A template over the two row types (records with the fields of a metric value and an object id `Id`);
// it runs on the caller's thread and holds nothing after it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/staged_values.h"
#include "apps/shared/staging_review.h"
#include "toolkit/error.h"
#include "toolkit/object_id.h"

namespace appshared {

// Where the applications' publishes differ.
struct PublishRules {
  // The months of a country after its latest budgeted month reckon with 0 (web-cb: true) rather than
  // with that budget (duv-ev: false); see ReferenceBudgets.
  bool NewerMonthsUseZero = true;
  // A text ("ABC") metric's rows are published without remaining budgets (both 0); duv-ev's text
  // metrics.
  bool TextMetric = false;
};

template <class Staged, class Published>
struct PublishSteps {
  // The metric's staged rows of the range, by country code then newest month first. A failed read
  // publishes nothing of the metric.
  std::function<toolkit::Error(const std::string& bmid, std::vector<Staged>* out)> ReadStaged;
  // The metric's published rows; a failed read counts as none.
  std::function<toolkit::Error(const std::string& bmid, std::vector<Published>* out)> ReadPublished;
  // The published form of a staged row (every field as staged).
  std::function<Published(const Staged&)> PublishedFrom;
  // Stores one row; `others` are the ids of the further published rows of its month and geography (the
  // first one's id is the row's). An error stops the publish with that error.
  std::function<toolkit::Error(Published& row, const std::vector<toolkit::ObjectId>& others)> Store;
};

// A staged budget that holds a value.
template <class Row>
bool StagedHasBudget(const Row& r) {
  return !r.NABudget && r.Budget != kStagedValueNotAvailable;
}

// Publishes the metric's staged rows; the first failed store's error.
template <class Staged, class Published>
toolkit::Error PublishMetric(const std::string& bmid, const PublishRules& rules,
                             const PublishSteps<Staged, Published>& steps) {
  std::vector<Staged> staged;
  if (steps.ReadStaged(bmid, &staged)) staged.clear();  // unread staged rows: nothing to publish
  if (staged.empty()) return {};
  std::vector<Published> published;
  if (steps.ReadPublished(bmid, &published)) published.clear();

  std::map<std::pair<std::string, int64_t>, std::vector<const Published*>> publishedAt;
  for (const auto& p : published) publishedAt[{p.CountryCode, p.Period.UnixSec()}].push_back(&p);

  std::vector<std::string> codes;
  std::vector<const double*> budgets;
  for (const auto& r : staged) {
    codes.push_back(r.CountryCode);
    budgets.push_back(StagedHasBudget(r) ? &r.Budget : nullptr);
  }
  const std::vector<double> reference = ReferenceBudgets(codes, budgets, rules.NewerMonthsUseZero);

  for (size_t i = 0; i < staged.size(); ++i) {
    const Staged& s = staged[i];
    Published row = steps.PublishedFrom(s);
    const Published* match = nullptr;
    std::vector<toolkit::ObjectId> others;
    auto same = publishedAt.find({s.CountryCode, s.Period.UnixSec()});
    if (same != publishedAt.end())
      for (const Published* p : same->second) {
        if (!p->Period.Equal(s.Period)) continue;
        if (!match)
          match = p;
        else
          others.push_back(p->Id);
      }
    if (match) row.Id = match->Id;
    if (rules.TextMetric) {
      row.RemainingBudget = row.RemainingBudgetOpposite = 0;
    } else {
      const double own = StagedHasBudget(s) ? s.Budget : 0;
      row.RemainingBudget = reference[i] - own;
      row.RemainingBudgetOpposite = own - reference[i];
    }
    if (toolkit::Error err = steps.Store(row, others)) return err;
  }
  return {};
}

}  // namespace appshared
