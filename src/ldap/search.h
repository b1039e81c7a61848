// Search requests and what a search returns: entries with their attributes, referrals and
// response controls.
//
// Attribute names are looked up without regard to case (Unicode simple case folding). An Entry
// delivered to a handler is the same object that ends up in SearchResult::Entries. All these
// records belong to the caller once returned; none is safe to change from two threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ldap/control.h"
#include "ldap/error.h"

namespace ldap {

class Connection;

using Scope = uint8_t;
inline constexpr Scope ScopeBaseObject = 0;
inline constexpr Scope ScopeSingleLevel = 1;
inline constexpr Scope ScopeWholeSubtree = 2;
std::string ScopeString(Scope s);

using Deref = uint8_t;
inline constexpr Deref NeverDerefAliases = 0;
inline constexpr Deref DerefInSearching = 1;
inline constexpr Deref DerefFindingBaseObj = 2;
inline constexpr Deref DerefAlways = 3;
std::string DerefString(Deref d);

using SearchResultType = uint8_t;
inline constexpr SearchResultType SearchResultEntry = 4;
inline constexpr SearchResultType SearchResultDone = 5;
inline constexpr SearchResultType SearchResultReference = 19;
std::string SearchResultTypeString(SearchResultType t);

struct SearchRequest {
  std::string BaseDN;
  ldap::Scope Scope = ScopeBaseObject;
  Deref DerefAliases = NeverDerefAliases;
  int64_t SizeLimit = 0;  // 0: none
  int64_t TimeLimit = 0;  // seconds; 0: none
  bool TypesOnly = false;
  std::string Filter;  // RFC 4515 text
  std::vector<std::string> Attributes;
  ControlList Controls;

  void AddControl(std::shared_ptr<Control> control) { Controls.push_back(std::move(control)); }
};

struct EntryAttribute {
  std::string Name;                 // as sent, case kept
  std::vector<std::string> Values;  // the received octets unchanged
};

struct Entry {
  std::string DN;
  std::vector<std::shared_ptr<EntryAttribute>> Attributes;

  // The values of the first attribute of that name (case-free), or an empty list.
  std::vector<std::string> GetAttributeValues(std::string_view name) const;
  // The first of those values, or the empty text.
  std::string GetAttributeValue(std::string_view name) const;
  // The position of that attribute in Attributes, or -1.
  int GetAttributeIndex(std::string_view name) const;
  // Appends to the attribute of that name, or adds one; an empty value changes nothing.
  void AddAttributeValue(std::string_view name, std::string value);
  // Appends all values to the attribute of that name, or adds one; an empty list changes nothing.
  void AddAttributeValues(std::string_view name, const std::vector<std::string>& values);
  // "dn: <DN>\n" then "<name>: <value>\n" per value.
  std::string String() const;
};

// One decoded result message.
struct DiscreteSearchResult {
  ldap::SearchResultType SearchResultType = 0;
  std::shared_ptr<ldap::Entry> Entry;   // for an entry
  std::vector<std::string> Referrals;   // for a reference
  ControlList Controls;                 // for a done message that carries controls
};

struct ConnectionInfo {
  Connection* Conn = nullptr;
  int64_t MessageID = 0;
};

class SearchResultHandler {
 public:
  virtual ~SearchResultHandler() = default;
  // Called in the searching thread for each result in arrival order; answers (stop, error).
  virtual std::pair<bool, Error> ProcessDiscreteResult(DiscreteSearchResult& result, ConnectionInfo& info) = 0;
};

// Collects every result of a search.
struct SearchResult : SearchResultHandler {
  std::vector<std::shared_ptr<Entry>> Entries;
  std::vector<std::string> Referrals;
  ControlList Controls;

  std::pair<bool, Error> ProcessDiscreteResult(DiscreteSearchResult& result, ConnectionInfo& info) override;
  // The String texts of all entries, one after another.
  std::string String() const;
};

// Case-free comparison of attribute names under Unicode simple case folding.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace ldap
