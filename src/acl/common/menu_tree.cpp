/*
 * Sorts and nests menu nodes by way of shared handles. Lists are copied freely, yet setting a
 * submenu through a copied handle changes the node in the tree itself, which is how a nesting pass
 * finds parents that were attached before it.
 */
#include "acl/common/menu_tree.h"

#include <vector>

#include "toolkit/convert.h"

namespace acl {
namespace {

toolkit::Ms Submenu(const toolkit::M& node) {
  const toolkit::Value* v = node.Find("submenu");
  toolkit::Ms out;
  if (v && v->IsList()) v->Get(&out);
  return out;
}

}  // namespace

toolkit::M MenuNode(const std::string& id, const std::string& title, const std::string& icon, const std::string& url,
                    int64_t index) {
  toolkit::M node;
  node.Set("_id", id);
  node.Set("title", title);
  node.Set("icon", icon);
  node.Set("url", url);
  node.Set("index", toolkit::Value::Int64(index));
  node.Set("submenu", toolkit::Value(toolkit::Ms{}));
  return node;
}

toolkit::Ms sortarrayaccess(const toolkit::Ms& sarrtkm) {
  toolkit::Ms result;
  for (const auto& node : sarrtkm) {
    const toolkit::Value* v = node.Find("index");
    int64_t index = v ? toolkit::ToInt(*v) : 0;
    // The new node goes before the first one with a strictly greater index, otherwise at the end:
    // after a 2, another 2 lands behind it and a 1 in front.
    auto pos = result.end();
    for (auto it = result.begin(); it != result.end(); ++it) {
      const toolkit::Value* w = it->Find("index");
      if ((w ? toolkit::ToInt(*w) : 0) > index) {
        pos = it;
        break;
      }
    }
    result.insert(pos, node);
  }
  return result;
}

std::pair<toolkit::Ms, bool> insertchild(const std::string& key, const toolkit::Ms& sub, const toolkit::Ms& parrent) {
  bool found = false;
  for (auto node : parrent) {
    const toolkit::Value* id = node.Find("_id");
    if (id && toolkit::ToString(*id) == key) {
      node.Set("submenu", toolkit::Value(sub));
      found = true;
    }
    // After a match no deeper level is searched, but later siblings with the same id still get the
    // list.
    if (!found) {
      toolkit::Ms children = Submenu(node);
      if (!children.empty() && insertchild(key, sub, children).second) found = true;
    }
  }
  return {parrent, found};
}

toolkit::Ms NestMenu(const toolkit::Ms& top, std::map<std::string, toolkit::Ms> children, int64_t level) {
  toolkit::Ms tree = sortarrayaccess(top);
  for (auto& [parent, kids] : children) kids = sortarrayaccess(kids);
  int64_t passes = 0;
  while (!children.empty()) {
    std::vector<std::string> attached;
    // Parents are tried in id order, so a pass may attach several levels: "b" below "a" needs one
    // pass, "a" below "b" needs two. Erasing waits until the loop ends because it would invalidate
    // the iterator in use.
    for (const auto& [parent, kids] : children)
      if (insertchild(parent, kids, tree).second) attached.push_back(parent);
    for (const auto& parent : attached) children.erase(parent);
    ++passes;
    if (passes > level) break;
  }
  return tree;
}

}  // namespace acl
