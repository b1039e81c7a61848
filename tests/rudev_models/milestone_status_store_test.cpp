// The go-live milestone status classes (appshared::MilestoneStatusClass) run by the store, on the
// embedded store and through the libmongoc backend on the wire front: one stored milestone per case, the
// five flags in the text form (in a projection, on the stored names and on the rollout map's projected
// names) and in the 1/0 form (summed in a group), all giving the one expected class or none.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "rudev_models/backends.h"
#include "rudev_models/milestone_status_cases.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

class MilestoneStatus : public rudev_test::BackendTest {};
RUDEV_BOTH_BACKENDS(MilestoneStatus);

using rudev_test::kMilestoneStatusCases;
using Case = rudev_test::MilestoneStatusCase;

class Rows {
 public:
  explicit Rows(const dalven::ConnectionPtr& conn) : conn_(conn) {}
  std::map<std::string, M> Run(const List& stages) {
    auto [rows, err] = appshared::FetchAll(conn_->NewQuery()->From("MasterTask")->Command("pipe", Value(stages)));
    EXPECT_FALSE(err) << err.Text();
    std::map<std::string, M> out;
    for (const M& r : rows) out[r.GetString("_id")] = r;
    return out;
  }

 private:
  dalven::ConnectionPtr conn_;
};

// The class a row's flags give in the text form: every flag the empty text but at most one holding
// its class; "?" for anything else.
std::string TextClass(const M& row) {
  std::string found;
  for (const std::string& name : appshared::MilestoneStatusNames()) {
    const Value v = row.Get("Status" + name);
    if (!v.IsString()) return "?";
    if (v.Str().empty()) continue;
    if (v.Str() != name || !found.empty()) return "?";
    found = name;
  }
  return found;
}

// The same in the 1/0 form.
std::string CountClass(const M& row) {
  std::string found;
  for (const std::string& name : appshared::MilestoneStatusNames()) {
    const int64_t n = row.Get("Status" + name).Int();
    if (n == 0) continue;
    if (n != 1 || !found.empty()) return "?";
    found = name;
  }
  return found;
}

TEST_P(MilestoneStatus, EachCaseHasItsOneClassInBothFormsAndOnBothNames) {
  for (const Case& c : kMilestoneStatusCases) {
    M doc{{"_id", Value(std::string(c.id))}, {"MilestoneType", Value(std::string("Go-Live"))}};
    if (c.task) doc.Set("TaskStatus", std::string(c.task));
    if (c.type) doc.Set("ProgramType", std::string(c.type));
    if (c.slippage) doc.Set("SlippageStatus", std::string(c.slippage));
    auto q = Conn(rudev::Database::Application)->NewQuery()->From("MasterTask")->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << c.id;
    q->Close();
  }
  Rows rows(Conn(rudev::Database::Application));
  const auto text = [](const appshared::MilestoneStatusFields& f) {
    M project;
    for (auto& [key, expr] : appshared::MilestoneStatusClass(f)) project.Set(key, expr);
    return project;
  };
  const auto counts = [](const appshared::MilestoneStatusFields& f) {
    M group{{"_id", Value(std::string("$_id"))}};
    for (auto& [key, expr] : appshared::MilestoneStatusClass(f, appshared::StatusForm::Count))
      group.Set(key, Value(M{{"$sum", expr}}));
    return group;
  };
  // The rollout map's names: the program type and the slippage status projected under their own keys.
  const Value renamed(M{{"$project", Value(M{{"TaskStatus", Value(std::string("$TaskStatus"))},
                                               {"program_type", Value(std::string("$ProgramType"))},
                                               {"slippage_status", Value(std::string("$SlippageStatus"))}})}});
  struct Form {
    const char* what;
    List stages;
    std::string (*classOf)(const M&);
  };
  const Form forms[] = {
      {"text, stored names", {Value(M{{"$project", Value(text(appshared::kStoredStatusFields))}})}, TextClass},
      {"text, projected names", {renamed, Value(M{{"$project", Value(text(appshared::kProjectedStatusFields))}})}, TextClass},
      {"1/0, stored names", {Value(M{{"$group", Value(counts(appshared::kStoredStatusFields))}})}, CountClass},
      {"1/0, projected names", {renamed, Value(M{{"$group", Value(counts(appshared::kProjectedStatusFields))}})}, CountClass},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    const auto got = rows.Run(f.stages);
    ASSERT_EQ(got.size(), std::size(kMilestoneStatusCases)) << "every milestone is listed, with a class or without";
    for (const Case& c : kMilestoneStatusCases) {
      auto row = got.find(c.id);
      ASSERT_NE(row, got.end()) << c.id;
      EXPECT_EQ(f.classOf(row->second), c.status) << c.id << ": " << toolkit::Jsonify(Value(row->second));
    }
  }
}

TEST(MilestoneStatusExpression, OneConditionIsTheTableRowInTheCondFormAndAnotherNameNone) {
  EXPECT_EQ(toolkit::Jsonify(appshared::MilestoneStatusCondition("AoS", appshared::kProjectedStatusFields)),
            R"({"$cond":[{"$and":[{"$eq":["$TaskStatus","Started"]},{"$eq":["$slippage_status","Ahead of Schedule"]}]},"AoS",""]})");
  EXPECT_EQ(toolkit::Jsonify(appshared::MilestoneStatusCondition("Live", appshared::kStoredStatusFields,
                                                                 appshared::StatusForm::Count)),
            R"({"$cond":[{"$eq":["$TaskStatus","C"]},1,0]})");
  EXPECT_TRUE(appshared::MilestoneStatusCondition("live", appshared::kStoredStatusFields).IsAbsent());
}

}  // namespace
