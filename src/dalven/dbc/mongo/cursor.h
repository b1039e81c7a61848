// The MongoDB driver's cursor: a prepared find ("MongoCursor") or aggregation ("MongoPipe"), run at
// the first Fetch. Fetch with n = 0 (every remaining record) or n = 1 into a single record decodes by
// the stored keys; batches (n > 1, or a list with n = 1 or n < 0) pass each record through its JSON
// form into the element type. A cursor belongs to one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "mongo/session.h"

namespace dalven::dbc::mongo {

inline constexpr const char* kResultFind = "MongoCursor";
inline constexpr const char* kResultPipe = "MongoPipe";

class Cursor : public dalven::Cursor {
 public:
  using dalven::Cursor::Fetch;
  ~Cursor() override;
  void Close() override;
  // The number of records the find matches (skip and limit aside); 0 for a pipeline, or when the store
  // cannot count. A find read to its end without skip or limit knows it from the records read; any
  // other find asks the store once, at the first call (also after Close), never unasked.
  int64_t Count() override;
  toolkit::Error Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) override;
  // Every remaining record as the store gave it, undecoded (the driver's own form, for callers that read
  // BSON themselves); the failures are Fetch's, and on one the records read before it stay in *docs.
  toolkit::Error FetchDocuments(std::vector<::mongo::Document>* docs, bool closeWhenDone);
  toolkit::Error ResetFetch() override;

  std::string ResultType;

  struct Find {
    ::mongo::Document filter;
    ::mongo::FindOptions options;
  };
  // Made by the query.
  void PrepareFind(::mongo::Collection coll, Find find);
  void PreparePipe(::mongo::Collection coll, std::vector<::mongo::Document> stages);
  void SetSession(std::shared_ptr<::mongo::Session> session, bool pooling);

 private:
  toolkit::Error Start();
  // Starts the cursor at its first read; the failure as Fetch reports it.
  toolkit::Error Started();
  toolkit::Error FetchAll(const toolkit::TypeInfo* type, void* target);
  toolkit::Error FetchOne(const toolkit::TypeInfo* type, void* target);
  toolkit::Error FetchBatch(const toolkit::TypeInfo* type, void* target, int n);
  toolkit::Error Err(const std::string& method, const std::string& message);
  bool Next(::mongo::Document* d);
  void SettleCount();

  std::optional<::mongo::Collection> coll_;
  std::optional<Find> find_;
  std::optional<std::vector<::mongo::Document>> pipeline_;
  std::optional<::mongo::Cursor> iter_;
  std::optional<int64_t> count_;
  int64_t seen_ = 0;        // records read since the find started
  bool exhausted_ = false;  // the find was read to its end without an error
  std::shared_ptr<::mongo::Session> session_;
  bool isPoolingSession_ = false;
  bool closed_ = false;  // closed with the count still unknown: the session stays open for Count
};

}  // namespace dalven::dbc::mongo
