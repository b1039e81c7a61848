// The walk along a key metric's chain: a key metric defined anew in a later scorecard year names its
// predecessor in `ChainId`, so following it year by year gives the metric's id in an earlier year.
// One template over an application's category record (a list `BusinessMetric` of metrics with `Id`
// and `ChainId`); the application passes the name of each year's category collection and the read.
// Stateless; safe from any thread the reader may be called from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "toolkit/error.h"

namespace appshared {

template <class Category>
using ChainMetricOf = std::decay_t<decltype(*std::declval<Category&>().BusinessMetric.begin())>;

template <class Category>
struct ChainStep {
  std::string Id;                     // the id in the target year; empty when the walk broke off
  ChainMetricOf<Category> Matched{};  // the metric record found last (a default one when none matched)
  bool Failed = false;                // a year's category could not be read or does not hold the id
};

// The category of the table that holds a metric with the id, into *out; an error when none does or the
// read fails. The read closes whatever it opens.
template <class Category>
using ChainRead = std::function<toolkit::Error(const std::string& table, const std::string& id, Category* out)>;

// Walks from year `from` down to one above year `to`: in each year an empty current id falls back to
// `bmid`, the first category holding the current id is read, and its metrics are scanned in stored
// order, each whose `Id` equals the current id making its `ChainId` the current id and itself the
// matched record. Nothing is read when `to` is not below `from` (an empty id, no match).
template <class Category>
ChainStep<Category> WalkChain(const std::string& bmid, int64_t from, int64_t to,
                              const std::function<std::string(int64_t year)>& tableOf,
                              const ChainRead<Category>& read) {
  ChainStep<Category> step;
  if (from <= to) return step;
  std::string current = bmid;
  for (int64_t y = from; y > to; --y) {
    if (current.empty()) current = bmid;
    Category category;
    if (read(tableOf(y), current, &category)) {
      step.Failed = true;
      step.Id.clear();
      return step;
    }
    for (const auto& m : category.BusinessMetric)
      if (m.Id == current) {
        current = m.ChainId;
        step.Matched = m;
      }
  }
  step.Id = current;
  return step;
}

}  // namespace appshared
