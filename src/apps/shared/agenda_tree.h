// The shared agenda's tree and its replacement, shared by the applications that keep a shared agenda
// (web-cb, rud-ev) over their own record types:
//   - the tree: the scorecard categories of "BusinessDriverL1" but "TBD3", by "seq"; for each its drivers
//     of "SummaryBusinessDriver" ("parentid" the category's code) by "Seq" under "BusinessDriverList",
//     and its items of the agenda ("scid" the category's code) grouped per driver in driver order under
//     "SharedAgendaDrivers", the items of one driver in stored order and, for a driver without any, one
//     new item that is not stored (made by the application). A category without drivers is left out,
//     and so is an item whose driver is none of its category's.
//   - the replacement: the posted items, each under a new id with the creation time and user, stored
//     together with the removal of every item stored before, as one unit: the store holds the new
//     agenda whole, or the previous one as it was. Saves run one at a time.
//
// Threads: the functions hold no state but the saves' lock; they may run from any thread.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

inline constexpr const char* kAgendaItems = "SharedAgenda";

// The tree as the agenda read answers it. newItem(category, driver) makes the unsaved item of a driver
// without any (its id fresh on every call).
template <class Category, class Driver, class Item, class NewItem>
std::pair<toolkit::List, toolkit::Error> AgendaTree(const dalven::ConnectionPtr& conn, NewItem&& newItem) {
  toolkit::List out;
  std::vector<Category> categories;
  if (auto err =
          ReadAll(conn->NewQuery()->From("BusinessDriverL1")->Where({dalven::Ne("idx", "TBD3")})->Order("seq"), &categories))
    return {{}, err};
  for (const auto& c : categories) {
    std::vector<Driver> drivers;
    if (auto err = ReadAll(
            conn->NewQuery()->From("SummaryBusinessDriver")->Where({dalven::Eq("parentid", c.Idx)})->Order("Seq"), &drivers))
      return {{}, err};
    if (drivers.empty()) continue;
    std::vector<Item> items;
    if (auto err = ReadAll(conn->NewQuery()->From(kAgendaItems)->Where({dalven::Eq("scid", c.Idx)}), &items))
      return {{}, err};
    toolkit::List grouped;
    for (const auto& d : drivers) {
      bool any = false;
      for (const auto& item : items) {
        if (item.BDId != d.Idx) continue;
        grouped.push_back(toolkit::Value(item));
        any = true;
      }
      if (!any) grouped.push_back(toolkit::Value(newItem(c, d)));
    }
    toolkit::M entry;
    if (auto err = toolkit::StructToM(toolkit::Value(&c), &entry)) return {{}, err};
    entry.Set("BusinessDriverList", toolkit::Value(drivers));
    entry.Set("SharedAgendaDrivers", toolkit::Value(grouped));
    out.push_back(toolkit::Value(entry));
  }
  return {std::move(out), toolkit::Error()};
}

// The lock that keeps the agenda's saves one at a time.
inline std::mutex& AgendaSaveLock() {
  static std::mutex lock;
  return lock;
}

// Replaces the stored agenda by the posted items (given new ids, `CreatedDate` now and `CreatedBy` the
// user); `previous` gets the items stored before. The caller holds AgendaSaveLock. On an error nothing
// has changed.
template <class Item>
toolkit::Error ReplaceAgenda(const dalven::ConnectionPtr& conn, std::vector<Item>& posted, const std::string& user,
                             std::vector<Item>* previous) {
  if (auto err = ReadAll(conn->NewQuery()->From(kAgendaItems), previous)) return err;
  toolkit::List previousIds;
  for (const auto& p : *previous) previousIds.push_back(toolkit::Value(p.Id));
  std::vector<dalven::UnitWrite> unit;
  for (auto& item : posted) {
    item.Id = toolkit::ObjectId::New();
    item.CreatedDate = toolkit::Time::Now();
    item.CreatedBy = user;
    unit.push_back({dalven::PartSave, kAgendaItems, toolkit::Value(&item), {}});
  }
  if (!previousIds.empty())
    unit.push_back({dalven::PartDelete, kAgendaItems, toolkit::Value(), {dalven::InList("_id", previousIds)}});
  if (unit.empty()) return toolkit::Error();
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  q->Close();
  return err;
}

}  // namespace appshared
