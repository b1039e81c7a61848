/*
 * Advances a named counter with a single find-and-modify on the MongoDB session beneath the
 * application's data context. Each failing step returns kNoSequenceNumber with an error, so
 * callers check the error before using the number.
 */
#include "apps/shared/id_sequence.h"

#include "apps/shared/store_connection.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace appshared {

std::pair<int64_t, toolkit::Error> NextIdSeq(const std::shared_ptr<orm::DataContext>& ctx, const std::string& collName,
                                             const std::string& table) {
  // The cast gives null for a missing context or connection and for a driver other than MongoDB;
  // all end in the same error.
  auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(
      DriverConnection(ctx ? ctx->Connection : nullptr));
  if (!conn) return {kNoSequenceNumber, toolkit::Error("the sequence store is not reachable")};
  std::shared_ptr<::mongo::Session> session = conn->Session();
  if (!session) return {kNoSequenceNumber, toolkit::Error("the sequence store is not connected")};
  auto [filter, ferr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(toolkit::M{{"collname", collName}}));
  if (ferr) return {kNoSequenceNumber, ferr};
  auto [update, uerr] = dalven::dbc::mongo::EncodeDocument(
      toolkit::Value(toolkit::M{{"$inc", toolkit::Value(toolkit::M{{"lastnumber", 1}})}}));
  if (uerr) return {kNoSequenceNumber, uerr};
  ::mongo::FindOneAndUpdateOptions options;
  // With an upsert a mistyped counter name would start a new counter at 1 instead of answering
  // "Not found".
  options.upsert = false;
  // A row at 41 answers 42; without this the store would return the row as it was before the
  // increment.
  options.return_new = true;
  auto [doc, err] =
      session->DB(conn->DatabaseName()).C(table).FindOneAndUpdate(filter, update, options);
  if (err) return {kNoSequenceNumber, err.AsError()};
  if (!doc) return {kNoSequenceNumber, toolkit::Error("Not found")};
  auto number = doc->GetInt("lastnumber");
  if (!number) return {kNoSequenceNumber, toolkit::Error("the counter " + collName + " holds no number")};
  return {*number, toolkit::Error()};
}

}  // namespace appshared
