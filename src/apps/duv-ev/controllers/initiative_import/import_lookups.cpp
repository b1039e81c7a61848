// The person and reference lookups of the initiative workbook import. Each call opens its own
// connection and runs one query per name; cell texts reach the queries only as values.
#include <cctype>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// Guards the two texts below as one pair: SetSegmentCorrection replaces both under it and
// findSegment copies both under it, so no reader combines a new "from" with an old "to".
std::mutex gSegmentCorrectionLock;
// Both start empty, and an empty gSegmentFrom means that no correction applies.
std::string gSegmentFrom, gSegmentTo;

// The connections a lookup uses: those of the import run on this thread (ImportLookupConnections), or
// one of its own, closed when the lookup ends.
thread_local const dalven::ConnectionPtr* tRunAppConnection = nullptr;
// These point at the caller's ConnectionPtr and do not share its ownership, so that ConnectionPtr
// must outlive the ImportLookupConnections that set them. Being thread_local, they leave lookups
// on other threads with connections of their own.
thread_local const dalven::ConnectionPtr* tRunAclConnection = nullptr;

// Filled in place through a pointer, never returned by value: a copy with owned set would close
// the same connection a second time.
struct LookupConnection {
  dalven::ConnectionPtr conn;
  // Stays false for a connection borrowed from the run, which the run's later lookups still need
  // open.
  bool owned = false;
  ~LookupConnection() {
    if (owned && conn) conn->Close();
  }
  explicit operator bool() const { return conn != nullptr; }
};

// Takes the run's connection for the chosen store if there is one, else opens one and marks it
// owned. On failure `out` stays empty and the error is not passed on, so callers test `out` before
// use and answer with an empty result.
void OpenLookupConnection(const BaseController& base, bool acl, LookupConnection* out) {
  const dalven::ConnectionPtr* shared = acl ? tRunAclConnection : tRunAppConnection;
  // Both levels are tested: no run on this thread (null pointer), or a run whose ConnectionPtr is
  // itself empty. Either way the lookup opens its own.
  if (shared && *shared) {
    out->conn = *shared;
    return;
  }
  auto [conn, err] = acl ? base.PrepareConnectionAcl() : base.PrepareConnection();
  if (err || !conn) return;
  out->conn = conn;
  out->owned = true;
}

// The id of a stored document or sub-entry as text: an object id as 24 hexadecimal digits.
std::string LookupIdText(const Value& v) {
  if (v.GetSpecial() == toolkit::Special::ObjectId) return v.AsObjectId().Hex();
  return toolkit::ToString(v);
}

// An absent key and a value that is not a string both give "", so callers need no null check.
std::string LookupText(const M& row, const char* key) {
  const Value* v = row.Find(key);
  return v && v->IsString() ? v->Str() : std::string();
}

// The first document of the table that the filter selects: (found, query ran).
std::pair<std::optional<M>, bool> LookupFirst(const dalven::ConnectionPtr& conn, const std::string& table,
                                              const dalven::FilterPtr& filter) {
  // No order is set, so when several documents match, the store decides which one is taken.
  auto q = conn->NewQuery()->From(table)->Where(dalven::Filters{filter})->Take(1);
  std::vector<M> rows;
  // The false keeps a failed query apart from one that matched nothing. findUserBankIDList depends
  // on it to report only real misses; the other callers look at the document alone.
  if (appshared::ReadAll(q, &rows)) return {std::nullopt, false};
  if (rows.empty()) return {std::nullopt, true};
  return {rows.front(), true};
}

// Users whose first and last names are the first two blank-separated pieces, in either order, or
// whose full name is the text.
dalven::FilterPtr LookupPersonFilter(const std::string& text) {
  // Example: "A B C" splits into A, B and C. The name pairs tried are A/B and B/A; C counts only
  // through the full-name comparison with the whole text.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(' ', start);
    pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    // The piece is pushed before this test, so the last one is kept and even an empty text yields
    // one (empty) piece.
    if (at == std::string::npos) break;
    start = at + 1;
  }
  dalven::Filters any;
  // A single word has no second piece to pair, so only the full name can match it.
  if (pieces.size() >= 2) {
    any.push_back(dalven::And(dalven::Eq("firstname", Value(pieces[0])), dalven::Eq("lastname", Value(pieces[1]))));
    any.push_back(dalven::And(dalven::Eq("firstname", Value(pieces[1])), dalven::Eq("lastname", Value(pieces[0]))));
  }
  any.push_back(dalven::Eq("fullname", Value(text)));
  return dalven::OrList(any);
}

// For each name, the id of the first document of the table whose "name" equals it.
std::vector<std::string> LookupTopLevelIDs(const BaseController& base, const std::string& table,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> ids;
  if (names.empty()) return ids;  // an empty cell costs no connection
  LookupConnection lookup;
  OpenLookupConnection(base, false, &lookup);
  if (!lookup) return ids;
  const dalven::ConnectionPtr& conn = lookup.conn;
  for (const auto& name : names) {
    auto [row, ran] = LookupFirst(conn, table, dalven::Eq("name", Value(name)));
    // A name without a match adds nothing, so the result can be shorter than `names` and its
    // positions need not line up with them.
    if (row) ids.push_back(LookupIdText(row->Get("_id")));
  }
  return ids;
}

// For each name, the ids of the sub-entries named so in the first document holding such a sub-entry.
std::vector<std::string> LookupSubEntryIDs(const BaseController& base, const std::string& table, const std::string& list,
                                     const std::vector<std::string>& names, bool anyCase) {
  std::vector<std::string> ids;
  if (names.empty()) return ids;
  LookupConnection lookup;
  OpenLookupConnection(base, false, &lookup);
  if (!lookup) return ids;
  const dalven::ConnectionPtr& conn = lookup.conn;
  for (const auto& name : names) {
    // The dotted path reaches into the list, as in "subsegment.name". The query compares the name
    // as given; anyCase affects only the comparison of entries inside the document found.
    auto [row, ran] = LookupFirst(conn, table, dalven::Eq(list + ".name", Value(name)));
    if (!row) continue;
    const std::string want = anyCase ? toolkit::LowerText(name) : name;
    for (const auto& entry : row->Get(list).Items()) {
      M e = entry.AsM();
      if (e.IsNil()) continue;
      std::string entryName = LookupText(e, "name");
      // The loop does not stop at the first hit: two entries of the same name in this document
      // give two ids.
      if ((anyCase ? toolkit::LowerText(entryName) : entryName) == want) ids.push_back(LookupIdText(e.Get("_id")));
    }
  }
  return ids;
}

bool LookupHasDigit(const std::string& s) {
  // The unsigned char matters: std::isdigit is undefined for negative values, which the bytes of
  // non-ASCII text can be where char is signed.
  for (unsigned char ch : s)
    if (std::isdigit(ch)) return true;
  return false;
}

}  // namespace

// Remembers the pointers in force before it, so that scopes can nest. It must be destroyed on the
// thread that created it, inner scopes first.
ImportLookupConnections::ImportLookupConnections(const dalven::ConnectionPtr* app, const dalven::ConnectionPtr* acl)
    : app_(tRunAppConnection), acl_(tRunAclConnection) {
  tRunAppConnection = app;
  tRunAclConnection = acl;
}

// Puts back the previous pointers rather than null, so an enclosing run keeps its connections.
ImportLookupConnections::~ImportLookupConnections() {
  tRunAppConnection = app_;
  tRunAclConnection = acl_;
}

// Takes effect for findSegment calls that copy the pair afterwards; an empty `from` switches the
// correction off.
void InitiativeController::SetSegmentCorrection(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(gSegmentCorrectionLock);
  gSegmentFrom = from;
  gSegmentTo = to;
}

// IDs gets an entry for each name whose query ran, Names only for those found, Errors only for
// those missed. With found, missed, found: three IDs (the middle one ""), two Names, one Error.
// Without a connection all three stay empty.
InitiativeController::PersonLookup InitiativeController::findUserBankIDList(const std::vector<std::string>& data,
                                                                            const std::string&) const {
  PersonLookup out;
  if (data.empty()) return out;
  LookupConnection lookup;
  OpenLookupConnection(*Base, true, &lookup);
  if (!lookup) return out;
  const dalven::ConnectionPtr& conn = lookup.conn;
  for (const auto& name : data) {
    auto [row, ran] = LookupFirst(conn, "acl_users", LookupPersonFilter(name));
    // A failed query says nothing about the person, so the name is not reported as NOT FOUND.
    if (!ran) continue;
    if (row) {
      out.Names.push_back(name);
      out.IDs.push_back(LookupText(*row, "loginid"));
    } else {
      out.Errors.push_back(Error("[" + name + "] NOT FOUND"));
      out.IDs.push_back("");
    }
  }
  return out;
}

std::string InitiativeController::findUserBankID(const std::string& data, const std::string&) const {
  const std::string text = clean(data);
  // An empty cell names nobody (it would match every user stored without a full name).
  if (text.empty()) return "";
  LookupConnection lookup;
  OpenLookupConnection(*Base, true, &lookup);
  if (!lookup) return "";
  const dalven::ConnectionPtr& conn = lookup.conn;
  // A digit anywhere makes the text a login id, with no second try as a name. Text without digits
  // goes through the name filter.
  auto filter = LookupHasDigit(text) ? dalven::Eq("loginid", Value(text)) : LookupPersonFilter(text);
  auto [row, ran] = LookupFirst(conn, "acl_users", filter);
  return row ? LookupText(*row, "loginid") : std::string();
}

std::vector<std::string> InitiativeController::findPrincipleRisk(const std::vector<std::string>& names,
                                                                 const std::string& appID) const {
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "PrincipleRisk"), names);
}
std::vector<std::string> InitiativeController::findRiskSubtype(const std::vector<std::string>& names,
                                                               const std::string& appID) const {
  // The subtype is searched across all documents of the table; the principle risk named beside it
  // does not narrow the search.
  return LookupSubEntryIDs(*Base, Base->AppTableNameNoKey(appID, "PrincipleRisk"), "risksubtype", names, false);
}
std::vector<std::string> InitiativeController::findInitiativeCategory(const std::vector<std::string>& names,
                                                                      const std::string& appID) const {
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "InitiativeCategory"), names);
}
std::vector<std::string> InitiativeController::findInitiativeSubCategory(const std::vector<std::string>& names,
                                                                         const std::string& appID) const {
  return LookupSubEntryIDs(*Base, Base->AppTableNameNoKey(appID, "InitiativeCategory"), "subcategory", names, false);
}
std::vector<std::string> InitiativeController::findConductTheme(const std::vector<std::string>& names,
                                                                const std::string& appID) const {
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "ConductTheme"), names);
}
std::vector<std::string> InitiativeController::findConductSubtype(const std::vector<std::string>& names,
                                                                  const std::string& appID) const {
  return LookupSubEntryIDs(*Base, Base->AppTableNameNoKey(appID, "ConductTheme"), "subtype", names, false);
}
std::vector<std::string> InitiativeController::findSegment(const std::vector<std::string>& names,
                                                           const std::string& appID) const {
  std::string from, to;
  {
    // The pair is copied and the lock released before the queries, so a slow store does not hold
    // up SetSegmentCorrection.
    std::lock_guard<std::mutex> lock(gSegmentCorrectionLock);
    from = gSegmentFrom;
    to = gSegmentTo;
  }
  std::vector<std::string> corrected = names;
  if (!from.empty()) {
    const std::string lowerFrom = toolkit::LowerText(from);
    // The comparison ignores case, but `to` goes in exactly as set, and LookupTopLevelIDs then
    // looks for that spelling.
    for (auto& name : corrected)
      if (toolkit::LowerText(name) == lowerFrom) name = to;
  }
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "ss_segment"), corrected);
}
std::vector<std::string> InitiativeController::findsubSegment(const std::vector<std::string>& names,
                                                              const std::string& appID) const {
  // The one sub-entry lookup that passes anyCase as true.
  return LookupSubEntryIDs(*Base, Base->AppTableNameNoKey(appID, "ss_segment"), "subsegment", names, true);
}
std::vector<std::string> InitiativeController::findFunctions(const std::vector<std::string>& names,
                                                             const std::string& appID) const {
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "ss_functions"), names);
}
std::vector<std::string> InitiativeController::findProductAssignment(const std::vector<std::string>& names,
                                                                     const std::string& appID) const {
  return LookupTopLevelIDs(*Base, Base->AppTableNameNoKey(appID, "ss_product_assignment"), names);
}

// Gives one entry per row of the region, repeats included, and "" for a row without a country
// text. A failed query gives the same empty list as a region without rows.
std::vector<std::string> InitiativeController::findCountries(const std::string& region, const std::string& appID) const {
  std::vector<std::string> out;
  LookupConnection lookup;
  OpenLookupConnection(*Base, false, &lookup);
  if (!lookup) return out;
  const dalven::ConnectionPtr& conn = lookup.conn;
  auto q = conn->NewQuery()->From(Base->AppTableNameNoKey(appID, "Region"))->Where(dalven::Eq("Region", Value(region)));
  std::vector<M> rows;
  if (appshared::ReadAll(q, &rows)) return out;
  for (const auto& row : rows) {
    std::string country = LookupText(row, "Country");
    // Any casing of "group" becomes "GROUP"; other countries keep their stored spelling.
    out.push_back(toolkit::LowerText(country) == "group" ? "GROUP" : country);
  }
  return out;
}

std::string InitiativeController::findScorecard(const std::string& name, const std::string& appID) const {
  LookupConnection lookup;
  OpenLookupConnection(*Base, false, &lookup);
  if (!lookup) return "";
  const dalven::ConnectionPtr& conn = lookup.conn;
  auto [row, ran] = LookupFirst(conn, Base->SCTableNameNoKey(2018, appID, "BusinessDriverL1"),
                                dalven::Eq("name", Value(name)));
  if (!row) return "";
  // The result is the document's "idx" as text, not its "_id"; a document without one gives "",
  // like a name not found.
  const Value* idx = row->Find("idx");
  return idx ? toolkit::ToString(*idx) : std::string();
}

std::string InitiativeController::findLifecycle(const std::string& name, const std::string& appID) const {
  LookupConnection lookup;
  OpenLookupConnection(*Base, false, &lookup);
  if (!lookup) return "";
  const dalven::ConnectionPtr& conn = lookup.conn;
  auto [row, ran] = LookupFirst(conn, Base->AppTableNameNoKey(appID, "MasterLifeCycle"),
                                dalven::Eq("Name", Value(name)));
  if (!row) return "";
  // Reads the "Id" field, which is distinct from the store's own "_id" that the list lookups above
  // return.
  const Value* id = row->Find("Id");
  return id ? toolkit::ToString(*id) : std::string();
}

}  // namespace duvev::controllers
