// What the adoption suites seed: the users with their right rows, page keys, initiatives and adoption
// rows of the first hosted application, written straight into the store the server reads.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev_adoption_test {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The first hosted application of the fixture: its role prefix and collections.
inline const std::string kRole = "SS_APP_5a1b000000000000000000a1_";
inline const std::string kInitiatives = "tb_5a1b000000000000000000a1_Initiative";
inline const std::string kValues = "tb_5a1b000000000000000000a1_MilestoneValue";

// The seven flags of one scope, those named set.
inline M Flags(std::initializer_list<const char*> on) {
  M m{{"create", false}, {"read", false}, {"update", false}, {"delete", false},
      {"owned", false},  {"curtain", false}, {"upload", false}};
  for (const char* f : on) m.Set(f, true);
  return m;
}

inline void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  q->Exec(M{{"data", Value(doc)}});
  q->Close();
}

inline void RemoveAll(const dalven::ConnectionPtr& conn, const std::string& table,
                      const dalven::FilterPtr& where = nullptr) {
  auto q = conn->NewQuery()->From(table);
  if (where) q->Where(where);
  q->Delete()->Exec(M());
  q->Close();
}

// The initiatives a test made: they go again with their adoption rows when the test ends, since the
// list suites of the binary read every initiative of the application.
class MadeInitiatives {
 public:
  void Add(const std::string& id) { ids_.push_back(id); }
  void RemoveFrom(const dalven::ConnectionPtr& conn) {
    for (const auto& id : ids_) {
      RemoveAll(conn, kInitiatives, dalven::Eq("InitiativeID", id));
      RemoveAll(conn, kValues, dalven::Eq("initiativeid", id));
    }
    ids_.clear();
  }

 private:
  std::vector<std::string> ids_;
};

inline Value Texts(std::initializer_list<const char*> texts) {
  List out;
  for (const char* t : texts) out.push_back(Value(std::string(t)));
  return Value(out);
}

inline Value Day(int y, int m, int d) { return Value(toolkit::Time::Date(y, m, d, 12)); }

inline M MilestoneAt(const Value& end, Value countries) {
  return M{{"Name", "m"}, {"EndDate", end}, {"Country", countries}};
}

}  // namespace duvev_adoption_test
