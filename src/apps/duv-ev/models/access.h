// Records of duv-ev in the access-control database: the rights of a role on a menu access item
// ("acl_accessibility"), the catalogue of user actions ("acl_action"), the audit log ("acl_log"), the
// field-level audit trail of accounts ("acl_useraudittrail"), a read-only view of accounts
// ("acl_users") and user notifications ("GPDNotification"). Plain value records; a record is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// The rights of one scope.
struct AccessibilityValueModel {
  bool Create = false;
  bool Read = false;
  bool Update = false;
  bool Delete = false;
  bool Owned = false;
  bool Curtain = false;
  bool Upload = false;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, AccessibilityValueModel, (Create)(Read)(Update)(Delete)(Owned)(Curtain)(Upload)))
DUVEV_RECORD_EXTERN(AccessibilityValueModel)

// The rights of one role (RoleID, the role's group id) on one menu access item (AccessID).
struct AccessibilityModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(AccessibilityModel)
  toolkit::ObjectId ID;
  std::string RoleID;
  std::string AccessID;
  std::string Title;
  std::string Url;
  std::string ParentID;
  bool AllowStatus = false;
  bool IsLandingPage = false;
  AccessibilityValueModel Global;
  AccessibilityValueModel Region;
  AccessibilityValueModel Country;
  AccessibilityValueModel Segment;
  AccessibilityValueModel ProductAssignment;

  std::string TableName() const override { return "acl_accessibility"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, AccessibilityModel, (orm::ModelBase),
                 (ID, R"(bson:"_id")")(RoleID)(AccessID)(Title)(Url)(ParentID)(AllowStatus)(IsLandingPage)(Global)
                 (Region)(Country)(Segment)(ProductAssignment)))
DUVEV_RECORD_EXTERN(AccessibilityModel)

// One entry of the catalogue of user actions; App is the application key (duv-ev's entries begin
// with "duv-ev"). Not a mapper model: stored through plain queries.
struct ActionModel {
  toolkit::ObjectId Id;
  std::string App;
  std::string Modules;
  std::string Name;

  std::string TableName() const { return "acl_action"; }
  toolkit::Value RecordID() const { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ActionModel, (Id, R"(bson:"_id")")(App)(Modules)(Name)))
DUVEV_RECORD_EXTERN(ActionModel)

// One audit-log entry of a page visit or a change.
struct LogModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(LogModel)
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
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, LogModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(UserID)(FullName)(FirstName)(LastName)(Country)(CountryCode)(Group)
                 (GroupDescription)(Module)(Do)(WhatChanged)(OldValue)(NewValue)(DateAccess)(SessionID)(LoginTime)
                 (ExpiredTime)(SourceType)(Sources)(RequestURI)(IPAddress)))
DUVEV_RECORD_EXTERN(LogModel)

LogModel NewLogModel();  // a fresh object id, empty fields

// One field-level change of a user account or role.
struct UserAuditTrailModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(UserAuditTrailModel)
  toolkit::ObjectId Id;
  std::string UserID;
  std::string Group;
  std::string SessionID;
  toolkit::Time ActionTime;
  std::string TypeOfChange;
  std::string UserIDChanged;
  std::string FieldChanged;
  std::string OldValue;
  std::string NewValue;
  std::string Application;

  std::string TableName() const override { return "acl_useraudittrail"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, UserAuditTrailModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(UserID)(Group)(SessionID)(ActionTime)(TypeOfChange)(UserIDChanged)
                 (FieldChanged)(OldValue)(NewValue)(Application)))
DUVEV_RECORD_EXTERN(UserAuditTrailModel)

UserAuditTrailModel NewUserAuditTrailModel();  // a fresh object id, empty fields

// A minimal, read-only view of an access-control account; it has no id of its own.
struct MasterUserModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(MasterUserModel)
  std::string Loginid;
  std::string Fullname;
  NullableList<std::string> Groups;

  std::string TableName() const override { return "acl_users"; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, MasterUserModel, (orm::ModelBase), (Loginid)(Fullname)(Groups)))
DUVEV_RECORD_EXTERN(MasterUserModel)

// One notification addressed to a user; every field but the id is stored under its name exactly.
// SendingDate_DB is kept 64-bit wide (it is written by other systems) and stored as a 32-bit integer
// when it fits.
struct GPDNotificationModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(GPDNotificationModel)
  std::string Id;
  std::string SenderPSID;
  std::string ReceiverPSID;
  int64_t SendingDate_DB = 0;
  std::string DashboardReport_ID;
  std::string URL;
  std::string Name;
  int IsRead_DB = 0;
  std::string Message;
  std::string NotificationType;
  std::string Event;

  std::string TableName() const override { return "GPDNotification"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, GPDNotificationModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")DUVEV_AS_NAMED(SenderPSID)DUVEV_AS_NAMED(ReceiverPSID)
                 (SendingDate_DB, R"(bson:"SendingDate_DB,minsize")")DUVEV_AS_NAMED(DashboardReport_ID)
                 DUVEV_AS_NAMED(URL)DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(IsRead_DB)DUVEV_AS_NAMED(Message)
                 DUVEV_AS_NAMED(NotificationType)DUVEV_AS_NAMED(Event)))
DUVEV_RECORD_EXTERN(GPDNotificationModel)

}  // namespace duvev
