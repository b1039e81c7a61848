// Menu trees: nodes made from access items, each level sorted by "index" and nested under its parent.
//
// A node is an M with exactly the keys "_id", "title", "icon", "url", "index" and "submenu" (the list of
// child nodes, empty when there are none). Nodes are shared handles: nesting sets "submenu" on the nodes
// the caller holds. The functions keep no state; a tree belongs to the thread that built it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "toolkit/m.h"

namespace acl {

// A node with an empty "submenu".
toolkit::M MenuNode(const std::string& id, const std::string& title, const std::string& icon, const std::string& url,
                    int64_t index);

// A new list of the same nodes ordered by "index" (read as a whole number, 0 when missing); nodes of
// equal index keep their given order.
toolkit::Ms sortarrayaccess(const toolkit::Ms& sarrtkm);

// Sets "submenu" of every node of the list whose "_id" is `key` to `sub`, searching the submenus depth
// first while nothing was found; gives the same nodes and whether one was found.
std::pair<toolkit::Ms, bool> insertchild(const std::string& key, const toolkit::Ms& sub, const toolkit::Ms& parrent);

// Sorts the top nodes and every children list (children by parent id), then nests in passes: a pass
// attaches the children of every parent already in the tree and drops them from the map; at most
// level + 1 passes run. Children whose parent never enters the tree are left out. Gives the top list.
toolkit::Ms NestMenu(const toolkit::Ms& top, std::map<std::string, toolkit::Ms> children, int64_t level);

}  // namespace acl
