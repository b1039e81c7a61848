// The access-control, audit and legacy-user records of rud-ev: the rights of a role on a menu item, the
// action catalogue, the audit log, the trail of user-account changes and the notifications of other
// internal applications (all in the access-control database); the legacy users, roles and their logins,
// the top menu and the id counters (in the application's database). Keys are the field names in lower
// case unless a field names its own; ids are stored under "_id". JSON answers carry the field names.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace rudev {

// The eight rights of one scope (global, region, country).
struct AccessibilityValueModel {
  bool Create = false;
  bool Read = false;
  bool Update = false;
  bool Delete = false;
  bool Owned = false;
  bool Curtain = false;
  bool Masked = false;
  bool Upload = false;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, AccessibilityValueModel,
                           (Create)(Read)(Update)(Delete)(Owned)(Curtain)(Masked)(Upload)))
RUDEV_RECORD_EXTERN(AccessibilityValueModel)

// The rights of one role (an access-control group id) on one menu access item, with a copy of the
// item's title, address and parent; written by role management, merged per user by the access checks.
struct AccessibilityModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(AccessibilityModel)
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
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, AccessibilityModel, (orm::ModelBase),
                                 (ID, R"(bson:"_id")")(RoleID)(AccessID)(Title)(Url)(ParentID)(AllowStatus)(Global)
                                 (Region)(Country)))
RUDEV_RECORD_EXTERN(AccessibilityModel)

// One known action of the audit trail: application ("rud-ev"), module and action name together. Written
// and read by queries on its collection, never through the object mapper, so it has no mapper base.
struct ActionModel {
  static constexpr Database kDatabase = Database::AccessControl;
  toolkit::ObjectId Id;
  std::string App;
  std::string Modules;
  std::string Name;

  std::string TableName() const { return "acl_action"; }
  toolkit::Value RecordID() const { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, ActionModel, (Id, R"(bson:"_id")")(App)(Modules)(Name)))
RUDEV_RECORD_EXTERN(ActionModel)

// One audit record per page visit or change: who, what, when, the session and where from.
struct LogModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(LogModel)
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
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, LogModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(UserID)(FullName)(FirstName)(LastName)(Country)(CountryCode)
                                 (Group)(GroupDescription)(Module)(Do)(WhatChanged)(OldValue)(NewValue)(DateAccess)
                                 (SessionID)(LoginTime)(ExpiredTime)(SourceType)(Sources)(RequestURI)(IPAddress)))
RUDEV_RECORD_EXTERN(LogModel)

// One changed field of a user account ("Add User", "Update User", "Delete User"): the administrator
// (`UserID`, and again as `SessionID`), the changed login id, field and values, and the application.
struct UserAuditTrailModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(UserAuditTrailModel)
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
  std::string Application;

  std::string TableName() const override { return "acl_useraudittrail"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, UserAuditTrailModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(UserID)(SessionID)(ActionTime)(TypeOfChange)(UserIDChanged)
                                 (FieldChanged)(OldValue)(NewValue)(Application)))
RUDEV_RECORD_EXTERN(UserAuditTrailModel)

// A notification addressed to a user by another internal application, which writes it (text id of its
// own) and keeps its read mark; rud-ev only lists them. `DashboardReport_ID` holds the report's address,
// "||" and its name, from which the list fills `URL` and `Name`. Every key is the field's name as
// written.
struct GPDNotificationModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(GPDNotificationModel)
  static constexpr Database kDatabase = Database::AccessControl;
  std::string Id;
  std::string SenderPSID;
  std::string ReceiverPSID;
  int64_t SendingDate_DB = 0;
  std::string DashboardReport_ID;
  std::string URL;
  std::string Name;
  int64_t IsRead_DB = 0;
  std::string Message;
  std::string NotificationType;
  std::string Event;

  std::string TableName() const override { return "GPDNotification"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, GPDNotificationModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_AS_NAMED(SenderPSID)RUDEV_AS_NAMED(ReceiverPSID)
                                 RUDEV_AS_NAMED_MIN(SendingDate_DB)RUDEV_AS_NAMED(DashboardReport_ID)
                                 RUDEV_AS_NAMED(URL)RUDEV_AS_NAMED(Name)RUDEV_AS_NAMED_MIN(IsRead_DB)
                                 RUDEV_AS_NAMED(Message)RUDEV_AS_NAMED(NotificationType)RUDEV_AS_NAMED(Event)))
RUDEV_RECORD_EXTERN(GPDNotificationModel)

// One successful legacy login: the user's record id, login name and the time.
struct SysUserLogModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SysUserLogModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  toolkit::ObjectId Userid;
  std::string Username;
  toolkit::Time Logintime;

  std::string TableName() const override { return "SysUsersLog"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SysUserLogModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Userid)(Username)(Logintime)))
RUDEV_RECORD_EXTERN(SysUserLogModel)

// A user of the legacy login: `Password` is the lower-case hex MD5 digest of the password, `Roles` the
// name of the user's legacy role.
struct SysUserModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SysUserModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Username;
  std::string Fullname;
  bool Enable = false;
  std::string Email;
  std::string Roles;
  std::string Password;

  std::string TableName() const override { return "SysUsers"; }
  toolkit::Value RecordID() override { return Id; }
  // A new login record of this user (fresh id, the time now); stores nothing.
  SysUserLogModel GetLoginLog() const;
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SysUserModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Username)(Fullname)(Enable)(Email)(Roles)(Password)))
RUDEV_RECORD_EXTERN(SysUserModel)

// The rights of a legacy role on one page; `Url` is compared with the request address without its
// query.
struct Detailsmenu {
  std::string Menuid;
  std::string Menuname;
  bool Access = false;
  bool View = false;
  bool Create = false;
  bool Approve = false;
  bool Delete = false;
  bool Process = false;
  bool Edit = false;
  std::string Parent;
  bool Haschild = false;
  bool Enable = false;
  std::string Url;
  bool Checkall = false;
};
RUDEV_DESCRIBED(PXQ_RECORD(rudev, Detailsmenu,
                           (Menuid)(Menuname)(Access)(View)(Create)(Approve)(Delete)(Process)(Edit)(Parent)
                           (Haschild)(Enable)(Url)(Checkall)))
RUDEV_RECORD_EXTERN(Detailsmenu)

// A legacy role with its rights per page.
struct SysRolesModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SysRolesModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Name;
  toolkit::NullableList<Detailsmenu> Menu;
  bool Status = false;

  std::string TableName() const override { return "SysRoles"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SysRolesModel, (orm::ModelBase), (Id, R"(bson:"_id")")(Name)(Menu)(Status)))
RUDEV_RECORD_EXTERN(SysRolesModel)

// One entry of the configurable top menu; its text id comes from the saving page.
struct TopMenuModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(TopMenuModel)
  static constexpr Database kDatabase = Database::Application;
  std::string Id;
  std::string PageId;
  std::string Parent;
  std::string Title;
  std::string Url;
  int64_t IndexMenu = 0;
  bool Enable = false;
  bool Haschild = false;

  std::string TableName() const override { return "TopMenu"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, TopMenuModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")RUDEV_AS_NAMED(PageId)RUDEV_AS_NAMED(Parent)RUDEV_AS_NAMED(Title)
                                 RUDEV_AS_NAMED(Url)RUDEV_AS_NAMED_MIN(IndexMenu)RUDEV_AS_NAMED(Enable)(Haschild)))
RUDEV_RECORD_EXTERN(TopMenuModel)

// One named counter from which new initiative and metric ids are handed out.
struct SequenceModel : orm::ModelBase {
  RUDEV_MODEL_SPECIALS(SequenceModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Collname;
  int64_t Lastnumber = 0;
  bool Locked = false;

  std::string TableName() const override { return "Sequence"; }
  toolkit::Value RecordID() override { return Id; }
};
RUDEV_DESCRIBED(PXQ_RECORD_EMBED(rudev, SequenceModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Collname)RUDEV_MIN(Lastnumber)(Locked)))
RUDEV_RECORD_EXTERN(SequenceModel)

// Each constructor gives a fresh object id and every other field empty; a new login record also has
// `Logintime` set to now.
LogModel NewLogModel();
UserAuditTrailModel NewUserAuditTrailModel();
SysUserLogModel NewSysUserLogModel();
SequenceModel NewSequenceModel();

}  // namespace rudev
