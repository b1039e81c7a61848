// The initiative panels' shared conditions of the posted switches.
#include "apps/shared/panel_conditions.h"

#include <cstdio>
#include <string>
#include <utility>

namespace appshared {

namespace {

using toolkit::List;
using toolkit::Value;

// Moves the filters out of `more`, so a list passed here must not be read afterwards.
void Append(dalven::Filters& q, dalven::Filters&& more) {
  for (auto& f : more) q.push_back(std::move(f));
}

}  // namespace

List PostedTexts(const List& values) {
  List out;
  for (const Value& v : values)
    if (v.IsString()) out.push_back(v);
  return out;
}

toolkit::Time PanelDateOrZero(const std::string& text) {
  toolkit::Time t;
  // Answers a fresh zero instant rather than `t`, so nothing a failed parse may have left in it
  // gets out.
  if (!toolkit::Time::ParseRFC3339(text, &t)) return toolkit::Time();
  return t;
}

std::string PanelPeriodText(const toolkit::Time& t) {
  const toolkit::CivilTime c = t.Civil();
  char buf[32];
  // Zero padding keeps month and day at two digits, so for four-digit years the order of the texts
  // is the order of the dates.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  return buf;
}

// `parts` is taken by value because its lists are moved into the result.
dalven::Filters PanelInitiativeConditions(const PanelSwitches& s, PanelConditionParts parts) {
  dalven::Filters q;
  Append(q, std::move(parts.Leading));
  // With both switches on no condition is added; with neither on, both values are excluded, which
  // leaves the initiatives whose impact is something else.
  if (s.Primary && !s.Secondary) {
    q.push_back(dalven::Eq("BusinessDriverImpact", Value("Primary")));
  } else if (!s.Primary && s.Secondary) {
    q.push_back(dalven::Eq("BusinessDriverImpact", Value("Secondary")));
  } else if (!s.Primary && !s.Secondary) {
    q.push_back(dalven::Ne("BusinessDriverImpact", Value("Primary")));
    q.push_back(dalven::Ne("BusinessDriverImpact", Value("Secondary")));
  }
  Append(q, std::move(parts.Geography));
  if (!s.BDFilter.empty()) q.push_back(dalven::InList("BusinessDriverId", PostedTexts(s.BDFilter)));
  // A switch that is off excludes its own value: Low alone adds "not Medium" and "not High", and
  // all three on add nothing.
  if (!s.Low) q.push_back(dalven::Ne("BusinessImpact", Value("Low")));
  if (!s.Medium) q.push_back(dalven::Ne("BusinessImpact", Value("Medium")));
  if (!s.High) q.push_back(dalven::Ne("BusinessImpact", Value("High")));
  if (!s.CBLead) q.push_back(dalven::Ne("type", Value("CBLED")));
  if (!s.BankWide) q.push_back(dalven::Ne("type", Value("BANKWIDE")));
  if (!s.IsExellerator) q.push_back(dalven::Ne("EX", Value(false)));
  if (!s.IsOperationalExcellence) q.push_back(dalven::Ne("OE", Value(false)));
  Append(q, std::move(parts.BeforePeriod));

  // The posted text, not the parse, decides whether a bound applies: a text that does not parse
  // still adds its condition, with the zero instant.
  const bool hasStart = !s.StartDate.empty(), hasEnd = !s.EndDate.empty();
  const toolkit::Time start = PanelDateOrZero(s.StartDate), end = PanelDateOrZero(s.EndDate);
  const Value S(start), E(end);
  if (hasStart && hasEnd) {
    // An initiative passes when its finish or its start lies in the window, ends included. For 1
    // to 31 March, one finishing on 10 March or starting on 20 March passes; one running from
    // February to April needs the spanning condition below.
    dalven::Filters within{dalven::And(dalven::Gte("FinishDate", S), dalven::Lte("FinishDate", E)),
                           dalven::And(dalven::Gte("StartDate", S), dalven::Lte("StartDate", E))};
    if (parts.SpanningPasses) within.push_back(dalven::And(dalven::Gte("FinishDate", E), dalven::Lte("StartDate", S)));
    q.push_back(dalven::Or(within));
  } else if (hasStart) {
    // With a single bound only the finish date is compared; the start date plays no part.
    q.push_back(dalven::Gte("FinishDate", S));
  } else if (hasEnd) {
    if (parts.PrintEnd) parts.PrintEnd(end);
    q.push_back(dalven::Lte("FinishDate", E));
  }
  if (!s.DisplayColor.empty()) q.push_back(dalven::Eq("DisplayProgress", Value(s.DisplayColor)));
  Append(q, std::move(parts.Trailing));
  return q;
}

}  // namespace appshared
