/*
 * Checks a posted initiative form and turns the refusals into answer data or one line of text.
 * CheckInitiativeEntry gathers all refusals instead of stopping at the first, so the page can mark
 * every field at once.
 */
#include "apps/shared/initiative_entry.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/m.h"

namespace appshared::initiative {

namespace {

// The progress as posted: true with the number when the text is a decimal number.
bool ProgressNumber(const std::string& v, double* out) {
  const std::string t = parse::Trimmed(v);
  // strtod would read nothing from an empty text and leave `end` on the terminator, which would
  // pass as 0.
  if (t.empty()) return false;
  char* end = nullptr;
  *out = std::strtod(t.c_str(), &end);
  // The whole text must be consumed, so "12%" fails; "inf" and "nan" parse but are not finite.
  return end && *end == '\0' && std::isfinite(*out);
}

}  // namespace

std::vector<EntryRefusal> CheckInitiativeEntry(const EditorForm& form, const EntryRules& rules) {
  std::vector<EntryRefusal> out;
  // A date the form does not carry as a day is no date (the save stores none).
  const toolkit::Time start = parse::Date(parse::Trimmed(form("StartDate")));
  const toolkit::Time finish = parse::Date(parse::Trimmed(form("FinishDate")));
  // Compared only when both dates are present; a finish on the start day passes.
  if (!start.IsZero() && !finish.IsZero() && finish.Before(start))
    out.push_back({"FinishDate", -1, "The finish cannot come before the start."});

  const std::string progress = form("ProgressCompletion");
  double p = 0;
  // A blank progress is accepted. ProgressNumber runs first because it fills p for the range test.
  if (!parse::Trimmed(progress).empty() && (!ProgressNumber(progress, &p) || p < 0 || p > 100))
    out.push_back({"ProgressCompletion", -1, "Give the progress as a number from 0 to 100."});

  const int rows = MapTotal(form);
  for (int i = 0; i < rows; ++i) {
    const auto parts = SplitAll(form(Indexed("Map", i)), '|');
    // A part beyond the row's end reads as empty, so a short row such as "LC1|S1" is refused for
    // its category rather than read out of bounds.
    auto part = [&](size_t n) { return n < parts.size() ? parse::Trimmed(parts[n]) : std::string(); };
    if (part(0).empty()) out.push_back({"LifeCycleId", i, "Choose the " + rules.LifeCycleName + "."});
    if (part(6).empty()) out.push_back({"SCCategory", i, "Choose the scorecard category."});
  }
  return out;
}

toolkit::Value EntryRefusalsValue(const std::vector<EntryRefusal>& refusals) {
  toolkit::List list;
  for (const auto& r : refusals) {
    toolkit::M m;
    m.Set("Field", toolkit::Value(r.Field));
    m.Set("Row", toolkit::Value(static_cast<int64_t>(r.Row)));
    m.Set("Message", toolkit::Value(r.Message));
    list.emplace_back(m);
  }
  return toolkit::Value(list);
}

// An empty list still gives "Not saved:", so call it only when there are refusals.
std::string EntryRefusalText(const std::vector<EntryRefusal>& refusals) {
  std::string t = "Not saved:";
  for (const auto& r : refusals) t += " " + r.Message;
  return t;
}

}  // namespace appshared::initiative
