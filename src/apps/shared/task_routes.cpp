/*
 * Turns the posted grid into checked cells and supplies the untemplated steps the route templates
 * share. SaveTasks calls ReadTaskCells before asking for a store, then TaskTypeOf and TaskNow once
 * per cell. DeleteTask runs last in a save or move, and alone in RemoveTask.
 */
#include "apps/shared/task_routes.h"

#include <string>
#include <utility>
#include <vector>

namespace appshared::tasks {

toolkit::Error ReadTaskCells(const toolkit::Value& map, std::vector<TaskCell>* cells) {
  if (map.IsAbsent() || map.IsNil()) return toolkit::Error();
  if (!map.IsList()) return toolkit::Error("\"Map\" must be a list of grid cells.");
  if (map.Items().size() > kMaxTaskCells)
    return toolkit::Error("The list \"Map\" holds more than " + std::to_string(kMaxTaskCells) + " items");
  // Counted from 1 for the messages: a bad second item is "Grid cell 2".
  size_t n = 0;
  for (const auto& item : map.Items()) {
    ++n;
    if (!item.IsMap()) return toolkit::Error("Grid cell " + std::to_string(n) + " is not a record.");
    const toolkit::M cell = item.AsM();
    TaskCell c;
    // The order decides the message: a cell lacking all three texts is reported for "LifeCycle".
    for (auto [key, out] : {std::pair{"LifeCycle", &c.LifeCycle}, std::pair{"BusinessDriver", &c.BusinessDriver},
                            std::pair{"SCCategory", &c.SCCategory}}) {
      const toolkit::Value* v = cell.Find(key);
      if (!v || !v->IsString() || v->Str().empty())
        return toolkit::Error("Grid cell " + std::to_string(n) + " has no text \"" + key + "\".");
      *out = v->Str();
    }
    // Cells ahead of a bad one stay in the caller's vector, so its contents count only when no
    // error is returned.
    cells->push_back(std::move(c));
  }
  return toolkit::Error();
}

std::string TaskTypeOf(const std::string& businessDriverID) {
  return businessDriverID == "BD6" ? "SupportingEnablers" : "KeyEnablers";
}

toolkit::Time TaskNow() { return toolkit::Time::UnixMilli(toolkit::Time::Now().UnixMilliSec()); }

toolkit::Error DeleteTask(const TaskPlace& place, const toolkit::ObjectId& id) {
  auto q = place.Conn->NewQuery()
               ->From(place.Table)
               ->SetConfig("pooling", toolkit::Value(place.Pooling))
               ->Where(dalven::Eq("_id", toolkit::Value(id)))
               ->Delete();
  // The error is held until after Close, so a failed delete closes its query too.
  toolkit::Error err = q->Exec(toolkit::M());
  q->Close();
  return err;
}

}  // namespace appshared::tasks
