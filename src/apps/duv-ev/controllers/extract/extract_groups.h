// The grouped extract data of one hosted application that the staging of initiatives turns into
// initiatives: risks per programme, grouped per project and flat, and milestones per programme, flat and
// per project split into completed and ongoing. Plain values built for one call.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative_values.h"

namespace duvev::controllers {

struct RiskGroups {
  // Program id to its risks grouped per project (names as read).
  std::map<std::string, std::vector<RiskNewModel>> Grouped;
  // Program id to every risk of its projects, named "<project id> - <name>", sharing the ids of the
  // grouped copies.
  std::map<std::string, std::vector<RiskIssue>> Flat;
};

struct MilestoneGroups {
  // Program id to its milestones, named "<project id> - <name>".
  std::map<std::string, std::vector<Milestone>> All;
  // Program id to one entry per project with its completed milestones (status exactly "Completed").
  std::map<std::string, std::vector<MilestoneExcel>> Complete;
  // Program id to one entry per project with its other milestones.
  std::map<std::string, std::vector<MilestoneExcel>> Ongoing;
};

}  // namespace duvev::controllers
