// The shared stages of the bubble chart of three key metrics.
#include "apps/shared/bubble_chart.h"

#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/query.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The actual where the value is of the metric `bmid`, else 0.
Value BubbleAxisValue(const std::string& bmid) {
  // The 0 lets the later $sum add up one metric per axis: rows of the other metrics take part
  // without changing the total.
  return Value(M{{"$cond", Value(List{Value(M{{"$eq", Value(List{Value("$bmid"), Value(bmid)})}}), Value("$actual"),
                                      Value(static_cast<int64_t>(0))})}});
}

// 1 where the value is of the metric `bmid`, else 0: summed, the number of the metric's rows.
Value BubbleAxisCount(const std::string& bmid) {
  return Value(M{{"$cond", Value(List{Value(M{{"$eq", Value(List{Value("$bmid"), Value(bmid)})}}),
                                      Value(static_cast<int64_t>(1)), Value(static_cast<int64_t>(0))})}});
}

}  // namespace

// The values are positional and must follow the order of the fields in BubbleAxes.
BubbleAxes AxesOf(const MetricAnalysisParam& p) { return {p.XAxis, p.YAxis, p.BubbleSize, p.Scenario}; }

// Limits the rows to one period, one `fx` and the three metrics of the chart. The result is a
// plain map, so a caller can add conditions before handing it to BubblePipeline.
M BubbleMatch(const BubbleAxes& axes, int64_t period, const std::string& fx) {
  M where;
  where.Set("shortperiodnumber", Value(period));
  where.Set("fx", Value(fx));
  where.Set("bmid", Value(M{{"$in", Value(List{Value(axes.X), Value(axes.Y), Value(axes.Size)})}}));
  return where;
}

List BubbleTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}

// Builds four stages: match, spread each row's actual over the axes, sum by scenario, rename. Rows
// of one country with 10 for X, 4 for Y and 7 for Size become (10,0,0), (0,4,0) and (0,0,7), and
// the group yields x 10, y 4 and size 7.
List BubblePipeline(M where, const BubbleAxes& axes, bool presence) {
  M project;
  project.Set("x", BubbleAxisValue(axes.X));
  project.Set("y", BubbleAxisValue(axes.Y));
  project.Set("value", BubbleAxisValue(axes.Size));
  project.Set("countrycode", Value("$countrycode"));
  project.Set("country", Value("$country"));
  project.Set("majorregion", Value("$majorregion"));
  // The counts tell a sum of 0 made from real rows from a metric that has no rows in the group,
  // where the count is 0 too.
  if (presence) {
    project.Set("xn", BubbleAxisCount(axes.X));
    project.Set("yn", BubbleAxisCount(axes.Y));
    project.Set("valuen", BubbleAxisCount(axes.Size));
  }
  M group;
  // Scenario is used as a field name, and this stage sees only what the projection above kept: it
  // has to be `countrycode`, `country` or `majorregion` to split the rows by a dimension.
  group.Set("_id", Value("$" + axes.Scenario));
  group.Set("x", Value(M{{"$sum", "$x"}}));
  group.Set("y", Value(M{{"$sum", "$y"}}));
  group.Set("value", Value(M{{"$sum", "$value"}}));
  if (presence)
    for (const char* n : {"xn", "yn", "valuen"}) group.Set(n, Value(M{{"$sum", "$" + std::string(n)}}));
  M shown;
  // The group's key is shown as `country` whatever the scenario is, so with `majorregion` this
  // field holds a region.
  shown.Set("country", Value("$_id"));
  shown.Set("x", Value(static_cast<int64_t>(1)));
  shown.Set("y", Value(static_cast<int64_t>(1)));
  // The size travels as `value` up to here and is renamed only in this last stage, as is its
  // count.
  shown.Set("size", Value("$value"));
  if (presence) {
    shown.Set("xn", Value(static_cast<int64_t>(1)));
    shown.Set("yn", Value(static_cast<int64_t>(1)));
    shown.Set("sizen", Value("$valuen"));
  }
  return List{Value(M{{"$match", Value(std::move(where))}}), Value(M{{"$project", Value(std::move(project))}}),
              Value(M{{"$group", Value(std::move(group))}}), Value(M{{"$project", Value(std::move(shown))}})};
}

// Runs the pipeline on the table and wraps each row as a Value. The error is returned beside the
// list, so an empty list alone does not tell a failed read from one without rows.
std::pair<List, toolkit::Error> BubbleRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                           const List& pipeline) {
  std::vector<M> rows;
  toolkit::Error err = ReadAll(conn->NewQuery()->From(table)->Command("pipe", Value(pipeline)), &rows);
  List out;
  out.reserve(rows.size());
  for (auto& r : rows) out.push_back(Value(std::move(r)));
  return {std::move(out), err};
}

// First and last period code of a mode, both included: "Quarterly" has the four codes 13 to 16,
// while "Fiscal Year" has one, so both ends are equal. The mode must match exactly; any other text
// gives 0 and 0.
std::pair<int, int> BubblePeriodCodes(const std::string& mode) {
  if (mode == "Monthly") return {1, 12};
  if (mode == "Quarterly") return {13, 16};
  if (mode == "Half Year") return {19, 20};
  if (mode == "Fiscal Year") return {18, 18};
  return {0, 0};
}

std::string BubblePeriodText(int64_t year, int code) {
  // Codes below 10 get a leading zero, so 2024 with 3 gives "202403" and with 13 "202413". Without
  // it, texts of different codes would differ in length and not sort in code order.
  return std::to_string(year) + (code < 10 ? "0" : "") + std::to_string(code);
}

}  // namespace appshared
