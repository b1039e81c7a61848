// The tracked initiatives of the adoption benchmarks: an initiative document of the key-enabler type
// with three milestones in six countries, its go-live and milestone months spread over 2024.
// Header-only.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace pxqbench {

// The builder below indexes this list modulo a literal 6, so the number of names and that literal
// must change together.
inline const char* const kAdoptionCountries[] = {"Kenya", "Ghana", "India", "Malaysia", "Singapore", "Nigeria"};

// Needs i >= 0, since a negative remainder would index before the country list and give a month
// below 1. Everything but the _id follows from the arguments, so repeating an i repeats its
// InitiativeID under a new _id.
inline toolkit::M AdoptionInitiative(int64_t i, bool tracked) {
  using toolkit::List;
  using toolkit::M;
  using toolkit::Value;
  const std::string n = std::to_string(i);
  List milestones;
  // The year stays 2024 when the month wraps: i = 10 gives 10 November in Singapore, 10 December
  // in Nigeria, then 10 January in Kenya, so the dates need not ascend.
  for (int k = 0; k < 3; ++k)
    milestones.push_back(Value(M{{"Name", "Milestone " + std::to_string(k)},
                                 {"EndDate", Value(toolkit::Time::Date(2024, 1 + (i + k) % 12, 10))},
                                 {"Country", Value(List{Value(kAdoptionCountries[(i + k) % 6])})}}));
  // Country holds just the first two milestones' countries. As 6 divides 12, the FinishDate month
  // also fixes that pair: i = 10 and i = 22 both give 15 November with Singapore and Nigeria.
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", "INI-" + n},
           {"InitiativeType", "KeyEnablers"},
           {"IsInitiativeTracked", tracked},
           {"IsGlobal", i % 7 == 0},
           {"ProjectName", "Initiative " + n},
           {"ProblemStatement", "The problem initiative " + n + " solves across the branches of the region"},
           {"ProjectDescription", "A description of the work of initiative " + n},
           {"MetricBenchmark", "Adoption above 80% by the end of the year"},
           {"UsefulResources", "https://intranet.example/initiative/" + n},
           {"ProjectManager", Value(List{Value("Manager " + std::to_string(i % 100))})},
           {"Region", Value(List{Value("Africa")})},
           {"Country", Value(List{Value(kAdoptionCountries[i % 6]), Value(kAdoptionCountries[(i + 1) % 6])})},
           {"FinishDate", Value(toolkit::Time::Date(2024, 1 + i % 12, 15))},
           {"Milestones", Value(milestones)}};
}

}  // namespace pxqbench
