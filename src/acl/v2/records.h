// The records of the access control, version v2.0: menu items (Access), groups, users, sessions,
// password-reset tokens and the catalogue of applications, each stored in its own collection of the
// access-control database through the version's store (acl/v2/acl.h).
//
// Stored keys are the field names in lower case ("loginid", "parentid"); JSON keys the field names, with
// ID written as "_id". Applications keeps "_id", "Name" and "LandingURL" in both. Every stored document
// holds its id under "_id" and "id". Records are plain values owned by the caller; the methods that read
// the store (AddToGroup, RemoveFromGroup, PreSave, Claim) go through the version's shared context.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "acl/common/access_grant.h"
#include "orm/v1/model.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace acl::v2 {

using acl::AccessGrant;
using acl::AccessTypeEnum;
using AccessCategoryEnum = int64_t;
using GroupTypeEnum = int64_t;
using LoginTypeEnum = int64_t;

// The category of menu items.
inline constexpr AccessCategoryEnum AccessCategoryMenu = 2;
inline constexpr LoginTypeEnum LoginTypeBasic = 0;
inline constexpr LoginTypeEnum LoginTypeLDAP = 1;

struct Access : orm::v1::ModelBase {
  std::string ID;
  std::string Title;
  AccessCategoryEnum Category = 0;
  std::string Icon;
  std::string ParentId;
  std::string Url;
  int64_t Index = 0;
  std::string Group1;
  std::string Group2;
  std::string Group3;
  bool Enable = false;
  std::string SpecialAccess1;
  std::string SpecialAccess2;
  std::string SpecialAccess3;
  std::string SpecialAccess4;
  std::vector<std::string> Application;

  std::string TableName() const override { return "acl_access"; }
  toolkit::Value RecordID() override { return ID; }
  // An empty ID becomes 32 random characters.
  toolkit::Error PreSave() override;
};
PXQ_RECORD_EMBED(acl, Access, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(Title)(Category)(Icon)(ParentId)(Url)(Index)(Group1)(Group2)(Group3)(Enable)(
                     SpecialAccess1)(SpecialAccess2)(SpecialAccess3)(SpecialAccess4)(Application))

struct Group : orm::v1::ModelBase {
  std::string ID;
  std::string Title;
  bool Enable = false;
  std::vector<AccessGrant> Grants;
  std::string Owner;
  GroupTypeEnum GroupType = 0;
  toolkit::M GroupConf;
  toolkit::M MemberConf;
  std::vector<std::string> Applications;
  bool IsImportant = false;
  bool IsPartOfAdmin = false;
  bool IsPartOfInitiativeOwner = false;
  bool IsDisplayRiskIssues = false;

  std::string TableName() const override { return "acl_groups"; }
  toolkit::Value RecordID() override { return ID; }
  // An empty ID becomes 32 random characters.
  toolkit::Error PreSave() override;

  // Adds the access types' bits to the grant of the access id (a new grant at the end when needed).
  template <class... V>
  void Grant(const std::string& tAccessID, V... tAccessEnum) {
    GrantAccess(Grants, tAccessID, {static_cast<AccessTypeEnum>(tAccessEnum)...});
  }
  // Takes the bits away; a grant left at 0 is removed.
  template <class... V>
  void Revoke(const std::string& tAccessID, V... tAccessEnum) {
    RevokeAccess(Grants, tAccessID, {static_cast<AccessTypeEnum>(tAccessEnum)...});
  }
  // A copy of the grants in their order.
  std::vector<AccessGrant> GetAccessList() const { return Grants; }
};
PXQ_RECORD_EMBED(acl, Group, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(Title)(Enable)(Grants)(Owner)(GroupType)(GroupConf)(MemberConf)(Applications)(
                     IsImportant)(IsPartOfAdmin)(IsPartOfInitiativeOwner)(IsDisplayRiskIssues))

struct User : orm::v1::ModelBase {
  std::string ID;
  std::string LoginID;
  std::string FullName;
  std::string FirstName;
  std::string LastName;
  std::string Email;
  std::string Password;  // the stored hash; changed only by the password operations
  bool Enable = false;
  std::vector<std::string> Groups;
  std::vector<AccessGrant> Grants;
  LoginTypeEnum LoginType = 0;
  toolkit::M LoginConf;
  std::string CountryCode;
  std::string Country;
  std::string Region;
  std::string Segment;
  std::vector<std::string> ProductAssignment;
  std::vector<std::string> Functions;
  bool IsImportant = false;

  std::string TableName() const override { return "acl_users"; }
  toolkit::Value RecordID() override { return ID; }
  // A new user (empty ID) whose LoginID is taken fails with "acl user is exist"; otherwise an empty
  // ID becomes 32 random characters.
  toolkit::Error PreSave() override;

  template <class... V>
  void Grant(const std::string& tAccessID, V... tAccessEnum) {
    GrantAccess(Grants, tAccessID, {static_cast<AccessTypeEnum>(tAccessEnum)...});
  }
  template <class... V>
  void Revoke(const std::string& tAccessID, V... tAccessEnum) {
    RevokeAccess(Grants, tAccessID, {static_cast<AccessTypeEnum>(tAccessEnum)...});
  }
  std::vector<AccessGrant> GetAccessList() const { return Grants; }
  // Appends the stored group's id to Groups unless it is there; "Acl.UserAddToGroup: " and the lookup's
  // text when the group cannot be read.
  toolkit::Error AddToGroup(const std::string& tGroupID);
  // Removes the first entry of the stored group's id; the same failure as AddToGroup.
  toolkit::Error RemoveFromGroup(const std::string& tGroupID);
};
PXQ_RECORD_EMBED(acl, User, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(LoginID)(FullName)(FirstName)(LastName)(Email)(Password)(Enable)(Groups)(Grants)(
                     LoginType)(LoginConf)(CountryCode)(Country)(Region)(Segment)(ProductAssignment)(Functions)(
                     IsImportant))

struct Session : orm::v1::ModelBase {
  std::string ID;
  std::string UserID;
  std::string LoginID;
  std::string Country;
  std::string CountryCode;
  std::string Region;
  std::string Group;
  std::string GroupDescription;
  std::string FullName;
  std::string FirstName;
  std::string LastName;
  toolkit::Time Created;
  toolkit::Time Expired;

  std::string TableName() const override { return "acl_sessions"; }
  toolkit::Value RecordID() override { return ID; }
};
PXQ_RECORD_EMBED(acl, Session, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(UserID)(LoginID)(Country)(CountryCode)(Region)(Group)(GroupDescription)(
                     FullName)(FirstName)(LastName)(Created)(Expired))

struct Token : orm::v1::ModelBase {
  std::string ID;
  std::string UserID;
  toolkit::Time Created;
  toolkit::Time Expired;
  toolkit::Time Claimed;  // the zero time until the token is used
  std::string Purpose;
  std::string Data1;
  std::string Data2;
  std::string Data3;
  std::string Data4;

  std::string TableName() const override { return "acl_tokens"; }
  toolkit::Value RecordID() override { return ID; }
  // Marks the stored token used, atomically: true when this call claimed it (it was stored, unclaimed
  // and not expired), and Claimed then holds the time of use. A token is claimed at most once.
  bool Claim();
};
PXQ_RECORD_EMBED(acl, Token, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(UserID)(Created)(Expired)(Claimed)(Purpose)(Data1)(Data2)(Data3)(Data4))

struct Applications : orm::v1::ModelBase {
  std::string ID;
  std::string Name;
  std::string LandingURL;

  std::string TableName() const override { return "applications"; }
  toolkit::Value RecordID() override { return ID; }
};
PXQ_RECORD_EMBED(acl, Applications, (orm::v1::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"Name" bson:"Name")")(
                     LandingURL, R"(json:"LandingURL" bson:"LandingURL")"))

}  // namespace acl::v2
