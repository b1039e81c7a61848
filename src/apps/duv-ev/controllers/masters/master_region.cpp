// The region pickers: the flat list of one application's regions and the tree of the configured one.
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/master_region.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// Answers the two region picker routes, both of which only read. Each route passes the base's
// guard first, switches the answer to JSON, and opens a connection that a closer object then owns.
// The flat listing takes its application from the page key and hands the stored maps on as they
// are, while the tree takes its application from a setting and reads typed records, since Tree
// groups them by cluster field. Tree and AddToItems build their nodes in memory and touch no
// connection.
struct PickerListing {
  std::string Key;
};
PXQ_RECORD(controllers, PickerListing, (Key))

toolkit::M Node(const std::string& text) {
  return toolkit::M{{"text", text}, {"items", toolkit::Value(toolkit::List{})}};
}

// The top nodes: "GLOBAL", then one node per region cluster in the order of first appearance, each
// with one leaf per record of the cluster, in record order.
toolkit::List Tree(const std::vector<duvev::RegionModel>& rows) {
  // The first node does not depend on the rows, so an empty input still yields a list with this
  // one node.
  toolkit::List top{toolkit::Value(Node("GLOBAL"))};
  std::vector<std::string> clusters;
  std::set<std::string> seen;
  // The set only tells whether a cluster was met before; the vector keeps the order, which the set
  // would lose by sorting. Rows of clusters B, A, B give the clusters B, A.
  for (const auto& r : rows)
    if (seen.insert(r.Major_Region).second) clusters.push_back(r.Major_Region);
  for (const auto& cluster : clusters) {
    std::vector<std::string> countries;
    for (const auto& r : rows)
      if (r.Major_Region == cluster) countries.push_back(r.Country);
    toolkit::M node = Node(cluster);
    MasterRegion::AddToItems(node, countries);
    top.push_back(toolkit::Value(node));
  }
  return top;
}

}  // namespace

// The list is built afresh and set as a whole, so a second call on the same node replaces the
// earlier children and does not append to them.
void MasterRegion::AddToItems(toolkit::M& node, const std::vector<std::string>& texts) {
  toolkit::List items;
  for (const auto& t : texts) items.push_back(toolkit::Value(Node(t)));
  node.Set("items", toolkit::Value(items));
}

toolkit::Value MasterRegion::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    PickerListing payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<toolkit::M> rows;
    bool started = false;
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "Region"))->Order("Country");
    if (auto err = ReadAll(q, &rows, &started)) {
      // An error with `started` still false is answered with an empty value, and one after it was
      // set with the error's text.
      if (!started) return {};
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value MasterRegion::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::RegionModel> rows;
    const std::string appID = Base->RegionTreeAppID;
    // Without a configured application no query runs: `rows` stays empty, so the picker holds just
    // its first node and the data list is empty.
    if (!appID.empty()) {
      bool started = false;
      // The sort decides the picker's layout, because Tree keeps record order: clusters come by
      // name, and the leaves within a cluster by country code, although their labels are country
      // names.
      auto q = conn->NewQuery()->From(Base->AppTableNameNoKey(appID, "Region"))->Order("Major_Region", "CountryCode");
      if (auto err = ReadAll(q, &rows, &started)) {
        if (!started) return {};
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      }
    }
    toolkit::M data{{"Filter", toolkit::Value(Tree(rows))}, {"DataList", toolkit::Value(rows)}};
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(data)));
  });
}

}  // namespace duvev::controllers
