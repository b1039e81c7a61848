// flocq runs a queue of commands over a list held in memory: filtering, transforming, grouping,
// summing, averaging, minimum, maximum, sorting and joining, each driven by callbacks on the items.
//
//   std::vector<Row> rows = ...;
//   auto f = flocq::From(&rows);
//   f.Where([](const Value& r) { ... }).Sum([](const Value& r) { ... }).Exec();
//   if (f.Error) ...; double total = f.Result->Sum;
//
// Lists made by a command are typed by their first element; every further element must have that
// type. A Flocq belongs to one thread; Sort changes the caller's list in place.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "flocq/slice_base.h"
#include "flocq/sorter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace flocq {

using FnJoinKey = std::function<bool(const toolkit::Value& left, const toolkit::Value& right)>;
using FnJoinSelect = std::function<toolkit::Value(const toolkit::Value& left, const toolkit::Value& right)>;

using CommandType = std::string;
inline constexpr const char* CommandWhere = "where";
inline constexpr const char* CommandApply = "apply";
inline constexpr const char* CommandGroup = "group";
inline constexpr const char* CommandSum = "sum";
inline constexpr const char* CommandAvg = "avg";
inline constexpr const char* CommandMin = "min";
inline constexpr const char* CommandMax = "max";
inline constexpr const char* CommandSort = "sort";
inline constexpr const char* CommandJoin = "join";

// One group: its key and the list of its values.
struct KV {
  toolkit::Value Key;
  toolkit::Value Value;
};
PXQ_RECORD(flocq, KV, (Key)(Value))

struct Command {
  CommandType Type;
  toolkit::M Parms;  // "direction" of a sort, "joindata" of a join
  std::vector<FnFlocq> Fns;
  FnJoinKey JoinKey;
  FnJoinSelect JoinSelect;
};

struct FlocqResult {
  toolkit::Value Min;
  toolkit::Value Max;
  double Avg = 0;
  double Sum = 0;
  toolkit::Value data;
  const toolkit::Value& Data() const { return data; }
};

class Flocq : public SliceBase {
 public:
  Flocq();

  Flocq& Where(FnFlocq fn);
  Flocq& Apply(FnFlocq fn);
  Flocq& Group(FnFlocq key, FnFlocq value);
  Flocq& Sum(FnFlocq fn);
  Flocq& Avg(FnFlocq fn);
  Flocq& Min(FnFlocq fn);
  Flocq& Max(FnFlocq fn);
  Flocq& Sort(const SortDirection& direction, FnFlocq key);
  Flocq& Join(const toolkit::Value& right, FnJoinKey key, FnJoinSelect select);
  // Queues nothing.
  Flocq& JoinDos(const toolkit::Value& right, FnFlocq a, FnFlocq b, FnFlocq c);

  // Runs the queued commands in order, stopping at the first failure (kept in Error); the queue is
  // empty afterwards. A later run starts from the working data this one left.
  Flocq& Exec();
  // A Flocq with the same data, error, result and queue; result and queue are shared.
  Flocq Clone() const;

  toolkit::Error Error;  // the failure of the last run or of From; never cleared
  std::shared_ptr<FlocqResult> Result;

 private:
  friend Flocq From(const toolkit::Value& data);
  Flocq& Queue(Command c);
  toolkit::Error Run(const Command& c);
  std::shared_ptr<std::vector<Command>> commands_;
};

// A Flocq over the address of a list; anything else leaves the data empty and sets Error.
Flocq From(const toolkit::Value& data);

}  // namespace flocq
