/*
 * Collects filters and turns them into one value for a backend. Build converts them one at a time
 * with BuildFilter and passes the results to CombineFilters, calling both through the linked
 * builder so that its overrides run. In this base both steps return a not-implemented error.
 */
#include "dalven/error.h"
#include "dalven/filter.h"
#include "toolkit/format.h"

namespace dalven {

void FilterBuilder::AddFilter(const Filters& more) { filters.insert(filters.end(), more.begin(), more.end()); }

// Without a live link this falls back to shared_from_this, so the builder must itself be owned by
// a shared_ptr.
std::shared_ptr<IFilterBuilder> FilterBuilder::This() {
  if (linked_)
    if (auto self = thisFb_.lock()) return self;
  return shared_from_this();
}

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::Build() {
  Filters pending;
  pending.swap(filters);  // the collected filters never reach the next Build
  auto self = This();
  toolkit::List conditions;
  conditions.reserve(pending.size());
  for (const auto& f : pending) {
    auto [cond, err] = self->BuildFilter(f);
    // The first failing filter ends the build, and the swap has already emptied the collection, so
    // another try needs the filters added again.
    if (err) {
      std::string shown = f ? toolkit::Sprintf("%v", f) : "<nil>";
      return {toolkit::Value(), Error("FilterBuilder", "Build", shown + " - " + err.Text())};
    }
    conditions.push_back(std::move(cond));
  }
  return self->CombineFilters(conditions);
}

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::BuildFilter(const FilterPtr&) {
  return {toolkit::Value(), Error("FilterBuilder", "BuildFilter", kNotImplemented)};
}

std::pair<toolkit::Value, toolkit::Error> FilterBuilder::CombineFilters(const toolkit::List&) {
  return {toolkit::Value(), Error("FilterBuilder", "CombineFilters", kNotImplemented)};
}

std::shared_ptr<IFilterBuilder> FilterBuilder::SetThis(const std::shared_ptr<IFilterBuilder>& self) {
  // A link to this very builder is kept weak so that the builder does not own itself.
  thisFb_ = self;
  linked_ = static_cast<bool>(self);
  // A different builder is kept alive through strong_; null clears the link.
  if (self.get() != this) strong_ = self;
  else strong_.reset();
  return self;
}

std::shared_ptr<IFilterBuilder> NewFilterBuilder(const std::shared_ptr<IFilterBuilder>& builder) {
  if (!builder) return builder;
  return builder->SetThis(builder);
}

}  // namespace dalven
