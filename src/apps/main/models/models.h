// The portal's stored records: its views of the access-control collections (users, groups, menu
// items), the applications catalogue and the audit record of a login.
//
// UserModel, GroupModel and AccessMenuModel store their id under "_id" and "id" (the object mapper's
// v1 variant adds "_id"), other fields under their lower-cased names; in JSON the id is "_id".
// ApplicationModel keeps its keys as named ("_id", "Category", "Name", ...). Records are plain values
// owned by the caller; UserModel::PreSave asks the access control whether the login id is taken.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orm/model.h"
#include "orm/v1/model.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace portal {

// A group's right on one access menu item of an application.
struct AccessGrant {
  std::string AccessID;
  int64_t AccessValue = 0;
  std::string ApplicationID;
};
PXQ_RECORD(portal, AccessGrant, (AccessID)(AccessValue)(ApplicationID))

// A per-user grant.
struct UserGrant {
  std::string AccessID;
  int64_t AccessValue = 0;
};
PXQ_RECORD(portal, UserGrant, (AccessID)(AccessValue))

struct UserModel : orm::v1::ModelBase {
  std::string ID;
  std::string LoginID;
  std::string FullName;
  std::string Email;
  std::string Password;
  std::vector<std::string> Groups;
  bool IsImportant = false;
  bool Enable = false;
  std::vector<UserGrant> Grants;
  int64_t LoginType = 0;
  toolkit::M LoginConf;

  std::string TableName() const override { return "acl_users"; }
  toolkit::Value RecordID() override { return ID; }
  // A new user (empty ID) whose LoginID is taken fails with "acl user is exist"; otherwise an empty ID
  // becomes 32 random characters.
  toolkit::Error PreSave() override;
};
PXQ_RECORD_EMBED(portal, UserModel, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(LoginID)(FullName)(Email)(Password)(Groups)(IsImportant)(Enable)(Grants)(
                     LoginType)(LoginConf))

struct GroupModel : orm::v1::ModelBase {
  std::string ID;
  std::string Title;
  std::vector<AccessGrant> Grants;
  std::vector<std::string> Applications;
  bool IsImportant = false;
  std::string Owner;
  bool Enable = false;
  int64_t GroupType = 0;
  toolkit::M GroupConf;
  toolkit::M MemberConf;

  std::string TableName() const override { return "acl_groups"; }
  toolkit::Value RecordID() override { return ID; }
  // An empty ID becomes 32 random characters.
  toolkit::Error PreSave() override;
};
PXQ_RECORD_EMBED(portal, GroupModel, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(Title)(Grants)(Applications)(IsImportant)(Owner)(Enable)(GroupType)(
                     GroupConf)(MemberConf))

struct AccessMenuModel : orm::v1::ModelBase {
  std::string ID;
  std::string ParentId;
  std::string Url;
  std::string Title;
  std::string Icon;
  int64_t Index = 0;
  std::string ApplicationID;
  int64_t Category = 0;
  std::string Group1;
  std::string Group2;
  std::string Group3;
  bool Enable = false;
  std::string SpecialAccess1;
  std::string SpecialAccess2;
  std::string SpecialAccess3;
  std::string SpecialAccess4;

  std::string TableName() const override { return "acl_access"; }
  toolkit::Value RecordID() override { return ID; }
  // An empty ID becomes 32 random characters.
  toolkit::Error PreSave() override;
};
PXQ_RECORD_EMBED(portal, AccessMenuModel, (orm::v1::ModelBase),
                 (ID, R"(json:"_id")")(ParentId)(Url)(Title)(Icon)(Index)(ApplicationID)(Category)(Group1)(Group2)(
                     Group3)(Enable)(SpecialAccess1)(SpecialAccess2)(SpecialAccess3)(SpecialAccess4))

// An application a user may open: an internal application of this server or an outside one reached
// by a hand-over link.
struct ApplicationModel : orm::ModelBase {
  std::string ID;
  std::string Category;
  std::string Name;
  std::string LandingURL;
  std::string LogoutURL;
  std::string Description;
  std::string Type;
  std::string Host;

  std::string TableName() const override { return "applications"; }
  toolkit::Value RecordID() override { return ID; }
};
PXQ_RECORD_EMBED(portal, ApplicationModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Category, R"(json:"Category" bson:"Category")")(
                     Name, R"(json:"Name" bson:"Name")")(LandingURL, R"(json:"LandingURL" bson:"LandingURL")")(
                     LogoutURL, R"(json:"LogoutURL" bson:"LogoutURL")")(
                     Description, R"(json:"Description" bson:"Description")")(Type, R"(json:"Type" bson:"Type")")(
                     Host, R"(json:"Host" bson:"Host")"))

// One audit row of "acl_log".
struct LogAppModel : orm::v1::ModelBase {
  toolkit::ObjectId Id;
  std::string UserID;
  std::string FullName;
  std::string FirstName;
  std::string LastName;
  std::string Country;
  std::string CountryCode;
  std::string Group;
  std::string GroupDescription;
  std::string Module;
  std::string Do;
  std::string WhatChanged;
  std::string OldValue;
  std::string NewValue;
  toolkit::Time DateAccess;
  std::string SessionID;
  toolkit::Time LoginTime;
  toolkit::Time ExpiredTime;
  std::string SourceType;
  std::string Sources;
  std::string RequestURI;
  std::string IPAddress;

  std::string TableName() const override { return "acl_log"; }
  toolkit::Value RecordID() override { return Id; }
};
PXQ_RECORD_EMBED(portal, LogAppModel, (orm::v1::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")(UserID, R"(bson:"userid")")(FullName, R"(bson:"fullname")")(
                     FirstName, R"(bson:"firstname")")(LastName, R"(bson:"lastname")")(Country, R"(bson:"country")")(
                     CountryCode, R"(bson:"countrycode")")(Group, R"(bson:"group")")(
                     GroupDescription, R"(bson:"groupdescription")")(Module, R"(bson:"module")")(Do, R"(bson:"do")")(
                     WhatChanged, R"(bson:"whatchanged")")(OldValue, R"(bson:"oldvalue")")(
                     NewValue, R"(bson:"newvalue")")(DateAccess, R"(bson:"dateaccess")")(
                     SessionID, R"(bson:"sessionid")")(LoginTime, R"(bson:"logintime")")(
                     ExpiredTime, R"(bson:"expiredtime")")(SourceType, R"(bson:"sourcetype")")(
                     Sources, R"(bson:"sources")")(RequestURI, R"(bson:"requesturi")")(IPAddress, R"(bson:"ipaddress")"))

// A new audit row with a fresh object id and every other field empty.
LogAppModel NewLogAppModel();

}  // namespace portal
