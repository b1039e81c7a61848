// The metric validation suites' fixture on the controller fixture against the embedded store: the rights
// of "RB_USER" on the page, four countries of three major regions, three metrics in two categories, and
// the writes and reads of staged rows and grid answers the suites share.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {

// Stage writes to this collection, and the suites read it and inject failures into it by this
// name.
inline constexpr const char* kStaged = "BusinessMetricsDataTemp";
// SetUpTestSuite writes this tag and the page test searches for the same text to cut the JSON out,
// so both have to use this constant.
inline constexpr const char* kViewOpen = "<script id=\"view-data\" type=\"application/json\">";

// SetUp gives each test the same rights and masters and an empty staging collection; a test then
// adds rows with Stage, posts through Grid or SaveGrid, and reads the outcome from the answer
// (Blocks, Ids, RowsOf, Names) or from the store (Staged, Audit). The store outlives a single
// test, so whatever a test relies on being absent has to be cleared first.
class Staging : public AppRows {
 protected:
  using List = toolkit::List;
  using M = toolkit::M;
  using Value = toolkit::Value;

  // A static SetUpTestSuite hides the one of the base, and gtest calls just the one it finds, so
  // the server's own set-up has to be called here by hand.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    const std::filesystem::path view = std::filesystem::path(Folder()) / "apps/rud-ev/views/stagingviewprobe/view.html";
    std::filesystem::create_directories(view.parent_path());
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before a request renders it. The template prints the handler's whole view data between the
    // tags.
    std::ofstream(view) << kViewOpen << "{{.}}</script>";
  }
  void SetUp() override {
    AppRows::SetUp();
    ClearRights();
    // Both read and update are given; a test of a refused user calls ClearRights and adds a
    // narrower right itself.
    AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}, {"update", true}}, M(), M());
    for (const char* t : {kStaged, "Region", "BusinessDriverL1"}) Clear(t);
    // Sorted by major region and name: KE (AME, alone), SG and TH (ASA ex THPH), HK (EA).
    Country("r1", "TH", "ASA ex THPH", "Indochina", "Thailand");
    // The four are inserted in another order than the sorted one, so a grid that merely kept the
    // order of insertion would fail the row checks.
    Country("r2", "HK", "EA", "Greater China", "Hong Kong");
    Country("r3", "SG", "ASA ex THPH", "ASEAN", "Singapore");
    Country("r4", "KE", "AME", "Africa", "Kenya");
    Categories(true);
  }
  // The two categories; with `shareSummed` false the card share is not summed into region totals.
  static void Categories(bool shareSummed) {
    // Clearing first lets a test call this again midway to swap the definitions instead of adding
    // a second set under the same ids.
    Clear("BusinessDriverL1");
    // The metric types matter to the grid: FX "na" lists the TEXT metric BM2, while "constant",
    // "respective" and an empty FX list BM1 and BM3.
    Insert("BusinessDriverL1",
           M{{"_id", int64_t{1}},
             {"name", "Growth"},
             {"businessmetric",
              Value(List{Metric("BM1", "Deposits Growth", "NUMERIC"), Metric("BM2", "Customer Rating", "TEXT")})}});
    // The flag reaches BM3 alone; BM1 and BM2 keep the default and stay summed.
    Insert("BusinessDriverL1", M{{"_id", int64_t{2}},
                                 {"name", "Cards"},
                                 {"businessmetric", Value(List{Metric("BM3", "Card Share", "PERCENTAGE", shareSummed)})}});
  }
  static void Country(const std::string& id, const std::string& code, const std::string& major,
                      const std::string& region, const std::string& name) {
    Insert("Region", M{{"_id", Value(id)}, {"CountryCode", Value(code)}, {"Major_Region", Value(major)},
                       {"Region", Value(region)}, {"Country", Value(name)}});
  }
  // The grid hands these fields back under other names, for example "isrollup" as "IsRollUp" and
  // "description" as "Description".
  static Value Metric(const std::string& id, const std::string& name, const std::string& type, bool summed = true) {
    return Value(M{{"id", Value(id)}, {"DataPoint", Value(name)}, {"MetricType", Value(type)},
                   {"description", Value(name + " described")}, {"isrollup", summed}, {"DecimalFormat", "2"},
                   {"valuedisplay", "$"}});
  }
  // A staged row as the upload stores it.
  static void Stage(const std::string& bm, const std::string& code, int64_t year, int64_t period, const std::string& fx,
                    double actual, double budget, double forecast, const std::string& by = "loader") {
    // Indexed directly by period, with an empty entry at 0, so `period` must lie in 1 to 20.
    // Period 13 of 2018 gives the label "Q1-2018", the number 201813 and a key such as
    // "BM1|SG|Q1-2018|CONSTANT".
    static const char* names[] = {"",   "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct",
                                  "Nov", "Dec", "Q1",  "Q2",  "Q3",  "Q4",  "YTD", "FY",  "HY1", "HY2"};
    std::string upper = fx;
    // std::toupper is undefined for negative values other than EOF, hence the cast through
    // unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string label = std::string(names[period]) + "-" + std::to_string(year);
    // The three region fields simply repeat the code, so a save that looks them up leaves a
    // visible change ("SG" becomes "ASEAN"). It also makes the row look like a total row, whose
    // code equals its major region.
    Insert(kStaged, M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", Value(bm + "|" + code + "|" + label + "|" + upper)},
                      {"bmid", Value(bm)}, {"countrycode", Value(code)}, {"majorregion", Value(code)},
                      {"region", Value(code)}, {"country", Value(code)}, {"year", Value(year)},
                      {"month", Value(period)}, {"shortperiodstring", Value(label)},
                      {"shortperiodnumber", Value(year * 100 + period)}, {"fx", Value(fx)}, {"actual", Value(actual)},
                      {"budget", Value(budget)}, {"forecast", Value(forecast)},
                      {"latestyearmonth", Value(year * 10 + 3)}, {"createdby", Value(by)}, {"updatedby", Value(by)}});
  }
  // Refusals come with status 200 too and are told by "IsError", so the status check holds for
  // them as well. A body that is no object gives an empty map.
  static M Grid(Browser& b, const M& body) {
    Answer a = Post(b, "/rud-ev/stagingarea/getdata", body.ToBytes());
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // The metric blocks sit at "Data" inside "Data"; an answer without them gives an empty list, so
  // a failed request shows up as missing blocks.
  static List Blocks(const M& answer) {
    const Value d = answer.Get("Data");
    if (!d.IsMap()) return {};
    const Value blocks = d.AsM().Get("Data");
    return blocks.IsList() ? blocks.Items() : List();
  }
  static std::vector<std::string> Ids(const M& answer) {
    std::vector<std::string> out;
    for (const Value& b : Blocks(answer)) out.push_back(b.AsM().GetString("BMId"));
    return out;
  }
  // Takes the rows of the first block, which is enough for requests that name one metric.
  static List RowsOf(const M& answer) {
    const List blocks = Blocks(answer);
    if (blocks.empty()) return {};
    const Value list = blocks[0].AsM().Get("DataList");
    return list.IsList() ? list.Items() : List();
  }
  static std::vector<std::string> Names(const List& rows) {
    std::vector<std::string> out;
    for (const Value& r : rows) out.push_back(r.AsM().GetString("CountryName"));
    return out;
  }
  // Like Grid, it leaves "IsError" and "Message" for the caller to check.
  static M SaveGrid(Browser& b, const M& body) {
    Answer a = Post(b, "/rud-ev/stagingarea/save", body.ToBytes());
    EXPECT_EQ(a.status, 200) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // Builds a save of exactly one metric block; tests of several blocks or of malformed ones write
  // the body themselves.
  static M SaveBody(int64_t year, const std::string& scenario, const std::string& fx, const std::string& bm,
                    const std::string& type, const List& rows) {
    return M{{"Year", Value(year)},
             {"SelectedScenario", Value(scenario)},
             {"FX", Value(fx)},
             {"Data", Value(List{Value(M{{"BMId", Value(bm)}, {"MetricType", Value(type)}, {"DataList", Value(rows)}})})}};
  }
  // The map is a copy taken at the call, so call it again after another save. Indexing it with an
  // absent key yields an empty row; check count or IsNil where absence matters.
  static std::map<std::string, M> Staged() {
    std::map<std::string, M> out;
    for (const M& r : ServerTest::AppRows(kStaged)) {
      const std::string key = r.GetString("keyid");
      // A save that inserted a row instead of updating the existing one would leave two under one
      // key, and is caught here.
      EXPECT_FALSE(out.count(key)) << "two rows of " << key;
      out[key] = r;
    }
    return out;
  }
  // The audit records of the save so far: (action, what changed, new value).
  static std::vector<std::vector<std::string>> Audit() {
    std::vector<std::vector<std::string>> out;
    // Page openings share the module name and are left out, so the counts cover saves and
    // deletions. Each entry carries the old value as a fourth item.
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == "Metric Validation" && r.GetString("do") != "Open Metric Validation Page")
        out.push_back({r.GetString("do"), r.GetString("whatchanged"), r.GetString("newvalue"), r.GetString("oldvalue")});
    return out;
  }
  static void ClearAudit() {
    // Removes this module's records alone, page openings included; other modules' entries in the
    // log stay.
    auto q = acl_->NewQuery()->From("acl_log")->Where({dalven::Eq("module", "Metric Validation")})->Delete();
    (void)q->Exec();
    q->Close();
  }
};

}  // namespace rudev_controllers_test
