// Requests that change or test directory entries: add, modify, delete, modify DN, compare and
// password modify. Plain records built by the caller; an operation reads its request and does
// not change it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ber/packet.h"
#include "ldap/control.h"
#include "ldap/error.h"
#include "ldap/search.h"

namespace ldap {

using ModificationCode = uint8_t;
inline constexpr ModificationCode ModAdd = 0;
inline constexpr ModificationCode ModDelete = 1;
inline constexpr ModificationCode ModReplace = 2;
inline constexpr ModificationCode ModIncrement = 3;
std::string ModificationCodeString(ModificationCode m);

struct AddRequest {
  std::shared_ptr<ldap::Entry> Entry;  // must be present
  ControlList Controls;

  AddRequest() = default;
  explicit AddRequest(std::string dn) : Entry(std::make_shared<ldap::Entry>()) { Entry->DN = std::move(dn); }
  void AddControl(std::shared_ptr<Control> control) { Controls.push_back(std::move(control)); }
  // Merged into an attribute of the same name regardless of case; ignored without values.
  void AddAttribute(const EntryAttribute& attr);
  void AddAttributes(const std::vector<EntryAttribute>& attrs);
  // The protocol operation alone; an empty list when the request cannot be encoded.
  ber::Bytes Bytes() const;
  std::string String() const;
};

struct Mod {
  ModificationCode ModOperation = ModAdd;
  EntryAttribute Modification;
  std::string DumpMod() const;
};

struct ModifyRequest {
  std::string DN;
  std::vector<Mod> Mods;
  ControlList Controls;

  void AddControl(std::shared_ptr<Control> control) { Controls.push_back(std::move(control)); }
  void AddMod(const Mod& m) { Mods.push_back(m); }
  void AddMods(const std::vector<Mod>& ms) { Mods.insert(Mods.end(), ms.begin(), ms.end()); }
  ber::Bytes Bytes() const;
  std::string String() const;
};

struct DeleteRequest {
  std::string DN;
  ControlList Controls;
  void AddControl(std::shared_ptr<Control> control) { Controls.push_back(std::move(control)); }
};

struct ModDnRequest {
  std::string DN;
  std::string NewRDN;
  bool DeleteOldDn = false;
  std::string NewSuperiorDN;  // empty: the entry keeps its parent
  ControlList Controls;
};

struct CompareRequest {
  std::string DN;
  std::string Name;
  std::string Value;  // in filter-value form: escapes are resolved, "*" is a presence test
  ControlList Controls;
};

struct PasswordModifyRequest {
  std::string UserIdentity;  // each left out of the request when empty
  std::string OldPasswd;
  std::string NewPasswd;
  // The extended request element.
  ber::Packet Encode() const;
};

// The protocol operations, exposed for printing and tests.
std::pair<ber::Packet, Error> encodeAddRequest(const AddRequest& req);
ber::Packet encodeModifyRequest(const ModifyRequest& req);
ber::Packet encodeDeleteRequest(const DeleteRequest& req);
ber::Packet encodeModDnRequest(const ModDnRequest& req);
std::pair<ber::Packet, Error> encodeCompareRequest(const CompareRequest& req);

}  // namespace ldap
