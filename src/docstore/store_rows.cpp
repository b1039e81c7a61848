// The SQLite rows of the documents: a collection's table (seq INTEGER PRIMARY KEY, doc BLOB) and its key
// table (k BLOB PRIMARY KEY, seq), written with RowInsert, RowUpdate, RowDelete and InsertRows, read back
// by seq or key, and the prepared statements they use (Prepare, Stmt). The caller holds the database's
// SQLite lock (db.sql_mu) and, for a write, the collection's writer lock, inside a Transaction.

#include "docstore/store_impl.h"

namespace docstore {

// Runs the storage SQL through prepared statements cached on the collection, or in slots that the
// caller of InsertRows passes in. Each operation prepares its statement on first use, then resets,
// binds, steps and clears the bound pointers, so a cached statement is ready for the next
// document. Documents are tied together by seq: the key table maps a key to a seq, and the seq
// finds the document. A failing step is returned at once and nothing is undone here, so a
// half-done pair of rows relies on the surrounding transaction.
Error SqlError(sqlite3* db, const std::string& what) {
  return Error(kInternalError, "docstore storage " + what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

Error Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    // The text is copied before the free because SQLite allocated msg and it may be null.
    std::string m = msg ? msg : "failed";
    sqlite3_free(msg);
    return Error(kInternalError, std::string("docstore storage: ") + m);
  }
  return Error();
}

Error Prepare(sqlite3* db, const std::string& sql, sqlite3_stmt** out) {
  // A filled slot makes this a no-op, whatever sql says, so a slot must stay with one statement
  // text. A failed prepare leaves the slot null and the next call tries again.
  if (*out) return Error();
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK)
    return SqlError(db, "prepare");
  return Error();
}

Error RowInsert(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.ins)
    if (Error e = Prepare(db.sql, "INSERT INTO " + c.table + "(seq, doc) VALUES(?, ?)", &c.ins)) return e;
  sqlite3_reset(c.ins);
  sqlite3_bind_int64(c.ins, 1, d.seq);
  sqlite3_bind_blob(c.ins, 2, d.Bytes().data(), int(d.Bytes().size()), SQLITE_STATIC);
  int rc = sqlite3_step(c.ins);
  // SQLITE_STATIC makes SQLite keep the pointer into d without copying; clearing it stops the
  // cached statement from pointing at a document that may be gone later.
  sqlite3_clear_bindings(c.ins);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "insert");
  if (!c.keyed) return Error();
  if (!c.key_ins)
    if (Error e = Prepare(db.sql, "INSERT INTO k" + std::to_string(c.id) + "(k, seq) VALUES(?, ?)", &c.key_ins)) return e;
  sqlite3_reset(c.key_ins);
  sqlite3_bind_blob(c.key_ins, 1, d.key.data(), int(d.key.size()), SQLITE_STATIC);
  sqlite3_bind_int64(c.key_ins, 2, d.seq);
  rc = sqlite3_step(c.key_ins);
  sqlite3_clear_bindings(c.key_ins);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "insert");
  return Error();
}

// Full groups of kRowsPerStep rows go through many and the remainder through one. Both slots must
// be reused only with the same head and width. bind receives the statement, the row's first
// parameter number and the row's index; what it binds must live until the step.
Error InsertRows(sqlite3* sql, const std::string& head, int width, sqlite3_stmt** many, sqlite3_stmt** one, size_t n,
                 const std::function<void(sqlite3_stmt*, int, size_t)>& bind) {
  // With width 2 and 2 rows this gives head followed by " VALUES (?, ?), (?, ?)".
  auto values = [&](size_t rows) {
    std::string tuple = "(";
    for (int k = 0; k < width; ++k) tuple += k ? ", ?" : "?";
    tuple += ")";
    std::string q = head + " VALUES";
    for (size_t r = 0; r < rows; ++r) q += (r ? ", " : " ") + tuple;
    return q;
  };
  size_t r = 0;
  if (n >= kRowsPerStep && !*many)
    if (Error e = Prepare(sql, values(kRowsPerStep), many)) return e;
  // If kRowsPerStep were 4 and n 10, this would write rows 0-3 and 4-7, leaving 8 and 9 to the
  // single-row loop.
  for (; r + kRowsPerStep <= n; r += kRowsPerStep) {
    sqlite3_reset(*many);
    // SQLite numbers parameters from 1: with width 2, the row at k = 3 starts at parameter 7.
    for (size_t k = 0; k < kRowsPerStep; ++k) bind(*many, int(k) * width + 1, r + k);
    int rc = sqlite3_step(*many);
    sqlite3_clear_bindings(*many);
    if (rc != SQLITE_DONE) return SqlError(sql, "insert");
  }
  if (r < n && !*one)
    if (Error e = Prepare(sql, values(1), one)) return e;
  for (; r < n; ++r) {
    sqlite3_reset(*one);
    bind(*one, 1, r);
    int rc = sqlite3_step(*one);
    sqlite3_clear_bindings(*one);
    if (rc != SQLITE_DONE) return SqlError(sql, "insert");
  }
  return Error();
}

// Only the document's bytes change; the key table is not touched, so d must keep the key and seq
// of its row. A seq without a row also ends in SQLITE_DONE and counts as success.
Error RowUpdate(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.upd)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "UPDATE " + c.table + " SET doc = ? WHERE seq = ?", &c.upd)) return e;
  sqlite3_reset(c.upd);
  sqlite3_bind_blob(c.upd, 1, d.Bytes().data(), int(d.Bytes().size()), SQLITE_STATIC);
  sqlite3_bind_int64(c.upd, 2, d.seq);
  int rc = sqlite3_step(c.upd);
  sqlite3_clear_bindings(c.upd);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "update");
  return Error();
}

// Needs both d.seq and, for a keyed collection, d.key, since the two rows are removed by different
// columns.
Error RowDelete(Db& db, Coll& c, const StoredDoc& d) {
  if (!c.del)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "DELETE FROM " + c.table + " WHERE seq = ?", &c.del)) return e;
  sqlite3_reset(c.del);
  sqlite3_bind_int64(c.del, 1, d.seq);
  int rc = sqlite3_step(c.del);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "delete");
  if (!c.keyed) return Error();
  if (!c.key_del)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "DELETE FROM k" + std::to_string(c.id) + " WHERE k = ?", &c.key_del)) return e;
  sqlite3_reset(c.key_del);
  sqlite3_bind_blob(c.key_del, 1, d.key.data(), int(d.key.size()), SQLITE_STATIC);
  rc = sqlite3_step(c.key_del);
  sqlite3_clear_bindings(c.key_del);
  if (rc != SQLITE_DONE) return SqlError(db.sql, "delete");
  return Error();
}

// Leaves 0 in *seq, without an error, when the key has no row; StoredDocOfKey reads 0 as absent.
Error StoredSeqOfKey(Db& db, Coll& c, std::string_view key, int64_t* seq) {
  *seq = 0;
  if (!c.key_get)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "SELECT seq FROM k" + std::to_string(c.id) + " WHERE k = ?", &c.key_get)) return e;
  sqlite3_reset(c.key_get);
  sqlite3_bind_blob(c.key_get, 1, key.data(), int(key.size()), SQLITE_STATIC);
  int rc = sqlite3_step(c.key_get);
  // The column must be read before the reset, which ends the current row.
  if (rc == SQLITE_ROW) *seq = sqlite3_column_int64(c.key_get, 0);
  sqlite3_reset(c.key_get);
  sqlite3_clear_bindings(c.key_get);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return SqlError(db.sql, "read");
  return Error();
}

// A seq without a row gives a null *out and no error; a damaged document gives an error and also
// leaves *out null.
Error StoredDocOfSeq(Db& db, Coll& c, int64_t seq, DocPtr* out) {
  out->reset();
  if (!c.doc_get)  // the text is made only for the first prepare
    if (Error e = Prepare(db.sql, "SELECT doc FROM " + c.table + " WHERE seq = ?", &c.doc_get)) return e;
  sqlite3_reset(c.doc_get);
  sqlite3_bind_int64(c.doc_get, 1, seq);
  int rc = sqlite3_step(c.doc_get);
  // Errors are kept here rather than returned, so that every path after the step reaches the reset
  // below.
  Error e;
  if (rc == SQLITE_ROW) {
    const char* p = static_cast<const char*>(sqlite3_column_blob(c.doc_get, 0));
    // SQLite returns a null pointer for an empty blob, hence the "" fallback. The blob is valid
    // only until the statement is reset, so OwnStored has to run before that.
    std::shared_ptr<StoredDoc> d = OwnStored(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(c.doc_get, 0))));
    d->seq = seq;
    static const std::vector<std::string> kId{"_id"};
    Value id;
    // The key is rebuilt from the document's own _id, decoding that field alone, so this works
    // without the key table.
    if (Error de = DecodeFields(d->Bytes(), kId, &id)) {
      e = Error(kInternalError, "docstore: damaged document in " + db.name + "." + c.name + ": " + de.Text());
    } else {
      d->key = IndexKey(id.Get("_id"));
      *out = std::move(d);
    }
  } else if (rc != SQLITE_DONE) {
    e = SqlError(db.sql, "read");
  }
  sqlite3_reset(c.doc_get);
  return e;
}

}  // namespace docstore
