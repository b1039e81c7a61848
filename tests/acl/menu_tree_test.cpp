// Menu trees without the store: sorting by "index", attaching children, the nesting passes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "acl/common/menu_tree.h"
#include "toolkit/convert.h"

namespace {

using toolkit::M;
using toolkit::Ms;

M Node(const std::string& id, int64_t index) { return acl::MenuNode(id, "T" + id, "i", "/" + id, index); }

std::vector<std::string> Ids(const Ms& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.GetString("_id"));
  return out;
}

Ms Sub(const M& node) {
  Ms out;
  node.Find("submenu")->Get(&out);
  return out;
}

// The tree as nested text: id[children...].
std::string Shape(const Ms& list) {
  std::string out;
  for (const auto& n : list) {
    if (!out.empty()) out += ",";
    out += n.GetString("_id");
    Ms kids = Sub(n);
    if (!kids.empty()) out += "[" + Shape(kids) + "]";
  }
  return out;
}

TEST(MenuTree, NodeHasExactlyTheSixKeys) {
  M n = acl::MenuNode("a", "Title", "icon", "/url", 4);
  EXPECT_EQ(n.KeyList(), (std::vector<std::string>{"_id", "title", "icon", "url", "index", "submenu"}));
  EXPECT_EQ(n.GetInt("index"), 4);
  EXPECT_TRUE(Sub(n).empty());
}

TEST(MenuTree, SortIsStableByIndex) {
  M noIndex;
  noIndex.Set("_id", "z");
  Ms sorted = acl::sortarrayaccess({Node("a", 3), Node("b", 1), Node("c", 1), Node("d", 0), noIndex, Node("e", -1)});
  EXPECT_EQ(Ids(sorted), (std::vector<std::string>{"e", "d", "z", "b", "c", "a"}));
  EXPECT_TRUE(acl::sortarrayaccess({}).empty());
}

TEST(MenuTree, InsertChildSearchesDepthFirstAndSharesNodes) {
  Ms tree{Node("a", 1), Node("b", 2)};
  auto [same, found] = acl::insertchild("a", {Node("a1", 1)}, tree);
  EXPECT_TRUE(found);
  EXPECT_EQ(Ids(same), Ids(tree));
  auto [_, deep] = acl::insertchild("a1", {Node("a1x", 1)}, tree);
  EXPECT_TRUE(deep);
  // The caller's tree sees the nested change.
  EXPECT_EQ(Shape(tree), "a[a1[a1x]],b");
  auto [__, missing] = acl::insertchild("nope", {Node("q", 1)}, tree);
  EXPECT_FALSE(missing);
  EXPECT_EQ(Shape(tree), "a[a1[a1x]],b");
}

TEST(MenuTree, PassesAttachGrandchildrenListedFirst) {
  // The children of "m" (a child of "z") are tried before "m" is in the tree, so they attach one pass
  // later; the children lists are sorted.
  // Nodes are shared handles, so each tree is built from nodes of its own.
  auto kids = [] { return std::map<std::string, Ms>{{"z", {Node("m", 1)}}, {"m", {Node("c", 2), Node("c0", 1)}}}; };
  EXPECT_EQ(Shape(acl::NestMenu({Node("z", 1)}, kids(), 5)), "z[m[c0,c]]");
  EXPECT_EQ(Shape(acl::NestMenu({Node("z", 1)}, kids(), 0)), "z[m]");
}

TEST(MenuTree, LevelLimitsThePasses) {
  // A chain l1 > l2 > ... > l9 whose parents are all keyed after their children in the map ("k" ids
  // sort in reverse), so each pass attaches exactly one more level.
  auto chain = [](int64_t level) {
    std::map<std::string, Ms> kids;
    for (int i = 1; i < 9; ++i) kids["k" + std::to_string(9 - i)] = {Node("k" + std::to_string(9 - i - 1), 1)};
    return acl::NestMenu({Node("k8", 1)}, kids, level);
  };
  auto depth = [](Ms list) {
    int d = 0;
    while (!list.empty()) {
      ++d;
      list = Sub(list[0]);
    }
    return d;
  };
  EXPECT_EQ(depth(chain(0)), 2);  // one pass
  EXPECT_EQ(depth(chain(5)), 7);  // six passes: seven levels
  EXPECT_EQ(depth(chain(20)), 9);
}

TEST(MenuTree, OrphansAreLeftOut) {
  std::map<std::string, Ms> kids{{"ghost", {Node("x", 1)}}, {"a", {Node("a2", 2), Node("a1", 1)}}};
  Ms tree = acl::NestMenu({Node("b", 2), Node("a", 1)}, kids, 5);
  EXPECT_EQ(Shape(tree), "a[a1,a2],b");
}

}  // namespace
