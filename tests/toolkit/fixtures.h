// Records shared by the toolkit tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/record.h"

namespace acl {
struct User {
  std::string ID;
  std::string LoginID;
  std::string FullName;
  int Enable = 0;
  std::vector<std::string> Groups;
  toolkit::Time LastLogin;
  std::string secret;  // not public
};
PXQ_RECORD(acl, User, (ID, R"(json:"_id" bson:"_id")")(LoginID)(FullName, R"(json:"fullname")")(Enable)(Groups)(LastLogin)(secret))
}  // namespace acl

namespace fx {
struct Empty {};
PXQ_RECORD_NOFIELDS(fx, Empty)

struct Inner {
  std::string B;
  int N = 0;
};
PXQ_RECORD(fx, Inner, (B)(N))

struct Base {
  std::string ID;
  // Stays out of the emptiness check: the IsNilOrEmpty test sets it to 3 and still expects the
  // record to count as empty.
  int hidden = 0;
};
PXQ_RECORD(fx, Base, (ID)(hidden))

struct Outer : Base {
  std::string Name;
  Inner In;
  toolkit::M Extra = toolkit::M::Nil();
  std::shared_ptr<Inner> Ptr;
  toolkit::Time When;
  std::vector<Inner> List;
  toolkit::Value Any;
  double Score = 0;
  std::string Skip;
  std::string Opt;
  int Count = 0;
};
PXQ_RECORD_EMBED(fx, Outer, (Base),
                 (Name)(In)(Extra)(Ptr)(When)(List)(Any)(Score)(Skip, R"(json:"-")")(Opt, R"(json:"opt,omitempty")")(Count, R"(json:",string")"))

struct Tagged {
  int A = 0;
  int B = 0;
  std::string Key;
};
// The bson name "_id" is what makes Key the id of this record: IdInfo must answer with the field
// name "Key", not with either tag.
PXQ_RECORD(fx, Tagged, (A)(B)(Key, R"(json:"k" bson:"_id,omitempty")"))

struct Point {
  int X = 0;
};
PXQ_RECORD(fx, Point, (X))

struct Node {
  std::string Title;
  // A vector of the type still being defined; std::vector allows this as long as Node is complete
  // before its members are used.
  std::vector<Node> Submenu;
};
PXQ_RECORD(fx, Node, (Title)(Submenu))

struct Twin {
  // The two names differ in case alone; IdField must settle on ID.
  std::string ID;
  std::string Id;
};
PXQ_RECORD(fx, Twin, (ID)(Id))
}  // namespace fx
