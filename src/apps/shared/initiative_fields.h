// The fields every initiative register reads alike from its editor's form and keeps alike in its
// sibling copy, over any initiative record that has them (both applications' records name them the
// same). Header-only templates over the record type; pure, thread-safe.
#pragma once

#include <string>
#include <vector>

#include "apps/shared/editor_form.h"

namespace appshared::initiative {

// The texts, numbers, flags and dates of the shared content both editors post under the same keys.
template <class R>
void ReadCommonContent(const EditorForm& form, R* r) {
  using namespace parse;
  r->ProjectName = Trimmed(form("ProjectName"));
  r->StartDate = Date(form("StartDate"));
  r->FinishDate = Date(form("FinishDate"));
  r->ProblemStatement = Text(form("ProblemStatement"));
  r->ProjectDescription = Text(form("ProjectDescription"));
  r->ProjectDriver = Trimmed(form("ProjectDriver"));
  r->InvestmentId = Text(form("InvestmentId"));
  r->ProgressCompletion = Number(form("ProgressCompletion"));
  r->PlannedCost = Number(form("PlannedCost"));
  r->ProjectClassification = Text(form("ProjectClassification"));
  r->SetAsComplete = LenientFlag(form("SetAsComplete"));
  r->CompletedDate = Date(form("CompletedDate"));
  r->DisplayProgress = Text(form("DisplayProgress"));
  r->Sponsor = Text(form("Sponsor"));
  r->IsInitiativeTracked = LenientFlag(form("IsInitiativeTracked"));
  r->MetricBenchmark = Text(form("MetricBenchmark"));
  r->AdoptionScoreDenomination = Text(form("AdoptionScoreDenomination"));
  r->UsefulResources = Text(form("UsefulResources"));
}

// The ten improvement numbers: read when `read`, otherwise all 0.
template <class R>
void ReadImprovementFigures(const EditorForm& form, bool read, R* r) {
  auto figure = [&](const char* key) { return read ? parse::Number(form(key)) : 0.0; };
  r->ImprovedEfficiencyCurrent = figure("ImprovedEfficiencyCurrent");
  r->ImprovedEfficiencyTarget = figure("ImprovedEfficiencyTarget");
  r->ClientExperienceCurrent = figure("ClientExperienceCurrent");
  r->ClientExperienceTarget = figure("ClientExperienceTarget");
  r->OperationalImprovementCurrent = figure("OperationalImprovementCurrent");
  r->OperationalImprovementTarget = figure("OperationalImprovementTarget");
  r->CSRIncreaseCurrent = figure("CSRIncreaseCurrent");
  r->CSRIncreaseTarget = figure("CSRIncreaseTarget");
  r->TurnAroundTimeCurrent = figure("TurnAroundTimeCurrent");
  r->TurnAroundTimeTarget = figure("TurnAroundTimeTarget");
}

// Fields 1 to 7 of a map row (at least seven parts): life cycle, sub life cycle, business driver, its
// impact, business impact, type, scorecard category.
template <class R>
void SetMapping(const std::vector<std::string>& map, R* r) {
  r->LifeCycleId = map[0];
  r->SubLifeCycleId = map[1];
  r->BusinessDriverId = map[2];
  r->BusinessDriverImpact = map[3];
  r->BusinessImpact = map[4];
  r->Type = map[5];
  r->SCCategory = map[6];
}

// What a sibling keeps of its own in every register's sibling copy: its id, its mapping and its key
// metrics; `to` also gets InitiativeType "KeyEnablers". Each register adds the fields of its own.
template <class R>
void KeepMapping(const R& from, R* to) {
  to->Id = from.Id;
  to->SCCategory = from.SCCategory;
  to->LifeCycleId = from.LifeCycleId;
  to->SubLifeCycleId = from.SubLifeCycleId;
  to->BusinessDriverId = from.BusinessDriverId;
  to->BusinessDriverImpact = from.BusinessDriverImpact;
  to->KeyMetrics = from.KeyMetrics;
  to->Type = from.Type;
  to->BusinessImpact = from.BusinessImpact;
  to->InitiativeType = "KeyEnablers";
}

}  // namespace appshared::initiative
