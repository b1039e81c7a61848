// The access and audit records of web-cb, kept in the access-control database: the rights of a role on
// a menu entry, the audit log and the trail of user-account changes. Keys are the field names in lower
// case, ids under "_id". Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/web-cb/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb {

// The seven rights of one scope (global, region, country).
struct AccessibilityValueModel {
  bool Create = false;
  bool Read = false;
  bool Update = false;
  bool Delete = false;
  bool Owned = false;
  bool Curtain = false;
  bool Upload = false;
};
WEBCB_DESCRIBED(PXQ_RECORD(webcb, AccessibilityValueModel, (Create)(Read)(Update)(Delete)(Owned)(Curtain)(Upload)))
WEBCB_RECORD_EXTERN(AccessibilityValueModel)

// The rights of one role (an access-control group id, "CB_" and the upper-case role name) on one menu
// entry, with a copy of the entry's title, address and parent.
struct AccessibilityModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(AccessibilityModel)
  static constexpr Database kDatabase = Database::AccessControl;
  toolkit::ObjectId ID;
  std::string RoleID;
  std::string AccessID;
  std::string Title;
  std::string Url;
  std::string ParentID;
  bool AllowStatus = false;
  AccessibilityValueModel Global;
  AccessibilityValueModel Region;
  AccessibilityValueModel Country;

  std::string TableName() const override { return "acl_accessibility"; }
  toolkit::Value RecordID() override { return ID; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, AccessibilityModel, (orm::ModelBase),
                                 (ID, R"(bson:"_id")")(RoleID)(AccessID)(Title)(Url)(ParentID)(AllowStatus)(Global)
                                 (Region)(Country)))
WEBCB_RECORD_EXTERN(AccessibilityModel)

// One entry of the audit log: who, what, when, the session and where from.
struct LogModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(LogModel)
  static constexpr Database kDatabase = Database::AccessControl;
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
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, LogModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(UserID)(FullName)(FirstName)(LastName)(Country)(CountryCode)
                                 (Group)(GroupDescription)(Module)(Do)(WhatChanged)(OldValue)(NewValue)(DateAccess)
                                 (SessionID)(LoginTime)(ExpiredTime)(SourceType)(Sources)(RequestURI)(IPAddress)))
WEBCB_RECORD_EXTERN(LogModel)

// One change of a user account made in the user administration ("Add User", "Update User",
// "Delete User"): the acting user and session, the changed user, field and values.
struct UserAuditTrailModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(UserAuditTrailModel)
  static constexpr Database kDatabase = Database::AccessControl;
  toolkit::ObjectId Id;
  std::string UserID;
  std::string SessionID;
  toolkit::Time ActionTime;
  std::string TypeOfChange;
  std::string UserIDChanged;
  std::string FieldChanged;
  std::string OldValue;
  std::string NewValue;

  std::string TableName() const override { return "acl_useraudittrail"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, UserAuditTrailModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(UserID)(SessionID)(ActionTime)(TypeOfChange)(UserIDChanged)
                                 (FieldChanged)(OldValue)(NewValue)))
WEBCB_RECORD_EXTERN(UserAuditTrailModel)

LogModel NewLogModel();                      // a fresh object id, every other field empty
UserAuditTrailModel NewUserAuditTrailModel();  // a fresh object id, every other field empty

}  // namespace webcb
