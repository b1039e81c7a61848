// The dashboards' small edits that the business applications share: moving an initiative (its records
// replaced by the posted one), saving a business-driver row of the scorecard summary and reading the log
// of one comment. Each application passes its own connection,
// collection and record types (a record with an object id `Id` for the driver row, the log entry type
// for the log).
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace appshared {

// The most comments one comment save posts: the list of one initiative's comments, far fewer.
inline constexpr size_t kMaxCommentsPosted = 1000;

// Why a posted comment list (null when the body holds none) may not be stored, checked whole before
// anything is read or written: at most kMaxCommentsPosted objects, each with its "Comment" text and, when
// present, its author ("Username") and input date ("DateInput") as texts. The empty text when it may.
inline std::string CommentListFault(const toolkit::Value* list) {
  if (!list) return {};
  return ListItemsFault(*list, "CommentList", kMaxCommentsPosted,
                        {{"Comment", BodyType::Text},
                         {"Username", BodyType::Text, false},
                         {"DateInput", BodyType::Text, false}});
}

// Stores the driver row whole: a row without an id gets a fresh one (written back into the row) and is
// added, a row with an id replaces the stored row of that id (or is added when there is none). What the
// row's type leaves out of its stored form (an empty metric list, say) is not stored. The save's error.
template <class Driver>
toolkit::Error SaveSummaryDriverRow(const dalven::ConnectionPtr& conn, const std::string& table, Driver& row) {
  if (row.Id.IsZero()) row.Id = toolkit::ObjectId::New();
  auto q = conn->NewQuery()->SetConfig("multiexec", toolkit::Value(true))->From(table)->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(row)}});
  q->Close();
  return err;
}

// A move of an initiative: the posted record stored under a new id (written back into it) and every
// other record of its initiative number removed, as one unit, so that the number ends as exactly the
// posted record or stays as it was. The unit's error.
template <class Initiative>
toolkit::Error ReplaceInitiativeRecords(const dalven::ConnectionPtr& conn, const std::string& table, Initiative& posted) {
  posted.Id = toolkit::ObjectId::New();
  std::vector<dalven::UnitWrite> unit;
  unit.push_back({dalven::PartSave, table, toolkit::Value(&posted), {}});
  unit.push_back({dalven::PartDelete, table, toolkit::Value(),
                  {dalven::And(dalven::Eq("InitiativeID", toolkit::Value(posted.InitiativeID)),
                               dalven::Ne("_id", toolkit::Value(posted.Id)))}});
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  q->Close();
  return err;
}

// The log entries of one comment: "comment.Username" and "comment.DateInput" equal to the texts (exact
// comparisons), in the given order (none: as the collection yields them). The query's or the read's
// error.
template <class Entry>
toolkit::Error ReadCommentLog(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& username,
                              const std::string& dateInput, const std::vector<std::string>& order,
                              std::vector<Entry>* entries) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::And(dalven::Eq("comment.Username", toolkit::Value(username)),
                                                            dalven::Eq("comment.DateInput", toolkit::Value(dateInput))));
  if (!order.empty()) q = q->Order(order);
  return ReadAll(q, entries);
}

}  // namespace appshared
