#include "apps/shared/milestone_status.h"

#include "toolkit/m.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

Value Compare(const char* op, const std::string& path, const char* literal) {
  return Value(M{{op, Value(List{Value(path), Value(std::string(literal))})}});
}
Value Eq(const std::string& path, const char* literal) { return Compare("$eq", path, literal); }
Value Ne(const std::string& path, const char* literal) { return Compare("$ne", path, literal); }
Value And(List terms) { return Value(M{{"$and", Value(std::move(terms))}}); }

// The condition of a class. The program type decides none: a Non-ITO go-live is in the class its task
// status and slippage give, as any other (a late Non-ITO go-live is late too, not left out of every
// class), so no condition reads it.
Value Condition(int status, const MilestoneStatusFields& f) {
  const std::string& task = f.TaskStatus;
  const std::string& slip = f.SlippageStatus;
  switch (status) {
    case 0:
      return Eq(task, "C");
    case 1:
      return Eq(task, "Not Started");
    case 2:
      return And({Eq(task, "Started"), Eq(slip, "Delay")});
    case 3:
      return And({Eq(task, "Started"), Eq(slip, "Ahead of Schedule")});
    default:
      return And({Eq(task, "Started"), Ne(slip, "Delay"), Ne(slip, "Ahead of Schedule")});
  }
}

Value Cond(int status, const MilestoneStatusFields& fields, StatusForm form) {
  List parts{Condition(status, fields)};
  if (form == StatusForm::Count) {
    parts.push_back(Value(int64_t{1}));
    parts.push_back(Value(int64_t{0}));
  } else {
    parts.push_back(Value(MilestoneStatusNames()[status]));
    parts.push_back(Value(std::string()));
  }
  return Value(M{{"$cond", Value(std::move(parts))}});
}

}  // namespace

const std::vector<std::string>& MilestoneStatusNames() {
  static const std::vector<std::string> names{"Live", "NS", "Delay", "AoS", "NoChange"};
  return names;
}

std::vector<std::pair<std::string, toolkit::Value>> MilestoneStatusClass(const MilestoneStatusFields& fields,
                                                                         StatusForm form) {
  std::vector<std::pair<std::string, toolkit::Value>> out;
  const auto& names = MilestoneStatusNames();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) out.emplace_back("Status" + names[i], Cond(i, fields, form));
  return out;
}

toolkit::Value MilestoneStatusCondition(const std::string& status, const MilestoneStatusFields& fields, StatusForm form) {
  const auto& names = MilestoneStatusNames();
  for (int i = 0; i < static_cast<int>(names.size()); ++i)
    if (names[i] == status) return Cond(i, fields, form);
  return toolkit::Value();
}

int MilestoneClassOfFlags(const M& row) {
  const auto& names = MilestoneStatusNames();
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    const Value flag = row.Get("Status" + names[i]);
    if (flag.IsString() && flag.Str() == names[i]) return i;
  }
  return -1;
}

M MilestoneTotalsRow(int64_t total, const std::vector<int64_t>& byClass) {
  const auto& names = MilestoneStatusNames();
  M row{{"_id", Value()}, {"total", Value(total)}};
  for (size_t i = 0; i < names.size(); ++i) row.Set("total" + names[i], Value(i < byClass.size() ? byClass[i] : int64_t{0}));
  return row;
}

}  // namespace appshared
