// The go-live milestone status class cases of rud-ev's store suites: one stored milestone each (task
// status, program type and slippage status, a null pointer for a missing field) with the one class its
// flags give, "" for none.
#pragma once

namespace rudev_test {

struct MilestoneStatusCase {
  const char* id;
  const char* task;      // nullptr: no field
  const char* type;      // nullptr: no field
  const char* slippage;  // nullptr: no field
  const char* status;    // the one class, "" for none
};

inline const MilestoneStatusCase kMilestoneStatusCases[] = {
    {"c-ito", "C", "ITO", "Delay", "Live"},
    {"c-nonito", "C", "Non-ITO", "Delay", "Live"},
    {"c-no-type", "C", nullptr, nullptr, "Live"},
    {"ns-ito", "Not Started", "ITO", "Ahead of Schedule", "NS"},
    {"ns-nonito", "Not Started", "Non-ITO", nullptr, "NS"},
    {"started-delay", "Started", "ITO", "Delay", "Delay"},
    {"started-no-type-delay", "Started", nullptr, "Delay", "Delay"},
    {"started-aos", "Started", "ITO", "Ahead of Schedule", "AoS"},
    {"started-on-track", "Started", "ITO", "On Track", "NoChange"},
    {"started-no-slippage", "Started", "ITO", nullptr, "NoChange"},
    {"started-lower-delay", "Started", "ITO", "delay", "NoChange"},
    {"nonito-delay", "Started", "Non-ITO", "Delay", "Delay"},
    {"nonito-aos", "Started", "Non-ITO", "Ahead of Schedule", "AoS"},
    {"nonito-on-track", "Started", "Non-ITO", "On Track", "NoChange"},
    {"nonito-no-slippage", "Started", "Non-ITO", nullptr, "NoChange"},
    {"completed", "Completed", "ITO", "Delay", ""},
    {"empty-status", "", "ITO", nullptr, ""},
    {"no-status", nullptr, "ITO", "Delay", ""},
    {"lower-started", "started", "ITO", "Delay", ""},
};

}  // namespace rudev_test
