// Masters, counters and the legacy login records of web-cb, kept in the application's database: the
// life-cycle stages, the geography, the named counters, the legacy users, roles and login events and
// the top menu. Plain value records; a record is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "apps/web-cb/models/record_support.h"
#include "cbrecords/metric_records.h"
#include "orm/model.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace webcb {

// A sub-stage of a life-cycle stage. Embeds the object mapper's base but has no collection of its own.
struct SubLifeCycleModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SubLifeCycleModel)
  std::string Id;
  std::string Name;
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SubLifeCycleModel, (orm::ModelBase), WEBCB_AS_NAMED(Id)WEBCB_AS_NAMED(Name)))
WEBCB_RECORD_EXTERN(SubLifeCycleModel)

// A client life-cycle stage with its sub-stages; the stage's code `LifeCycleId` is stored as "Id"
// beside the record's "_id".
struct LifeCycleModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(LifeCycleModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string LifeCycleId;
  std::string Name;
  int64_t Seq = 0;
  toolkit::NullableList<SubLifeCycleModel> SubLC;

  std::string TableName() const override { return "MasterLifeCycle"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, LifeCycleModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(LifeCycleId, R"(bson:"Id")")WEBCB_AS_NAMED(Name)
                                 WEBCB_AS_NAMED_MIN(Seq)(SubLC)))
WEBCB_RECORD_EXTERN(LifeCycleModel)

// A named counter: `Collname` names it, `Lastnumber` is the last number given.
struct SequenceModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SequenceModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Collname;
  int64_t Lastnumber = 0;
  bool Locked = false;

  std::string TableName() const override { return "Sequence"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SequenceModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Collname)WEBCB_MIN(Lastnumber)(Locked)))
WEBCB_RECORD_EXTERN(SequenceModel)

// One legacy login event.
struct SysUserLogModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SysUserLogModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  toolkit::ObjectId Userid;
  std::string Username;
  toolkit::Time Logintime;

  std::string TableName() const override { return "SysUsersLog"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SysUserLogModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Userid)(Username)(Logintime)))
WEBCB_RECORD_EXTERN(SysUserLogModel)

// A user of the legacy login: `Roles` names the legacy role, `Password` holds the lower-case
// hexadecimal digest of the password.
struct SysUserModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SysUserModel)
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
  // A login event of this user: a fresh id, the user's id and name, the current time.
  SysUserLogModel GetLoginLog() const;
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SysUserModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")(Username)(Fullname)(Enable)(Email)(Roles)(Password)))
WEBCB_RECORD_EXTERN(SysUserModel)

// The rights of a legacy role on one menu entry.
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
WEBCB_DESCRIBED(PXQ_RECORD(webcb, Detailsmenu,
                           (Menuid)(Menuname)(Access)(View)(Create)(Approve)(Delete)(Process)(Edit)(Parent)(Haschild)
                           (Enable)(Url)(Checkall)))
WEBCB_RECORD_EXTERN(Detailsmenu)

// A legacy role with its menu rights.
struct SysRolesModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(SysRolesModel)
  static constexpr Database kDatabase = Database::Application;
  toolkit::ObjectId Id;
  std::string Name;
  toolkit::NullableList<Detailsmenu> Menu;
  bool Status = false;

  std::string TableName() const override { return "SysRoles"; }
  toolkit::Value RecordID() override { return Id; }
};
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, SysRolesModel, (orm::ModelBase), (Id, R"(bson:"_id")")(Name)(Menu)(Status)))
WEBCB_RECORD_EXTERN(SysRolesModel)

// An entry of the top menu; its id is a text given by the menu settings.
struct TopMenuModel : orm::ModelBase {
  WEBCB_MODEL_SPECIALS(TopMenuModel)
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
WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, TopMenuModel, (orm::ModelBase),
                                 (Id, R"(bson:"_id")")WEBCB_AS_NAMED(PageId)WEBCB_AS_NAMED(Parent)WEBCB_AS_NAMED(Title)
                                 WEBCB_AS_NAMED(Url)WEBCB_AS_NAMED_MIN(IndexMenu)WEBCB_AS_NAMED(Enable)(Haschild)))
WEBCB_RECORD_EXTERN(TopMenuModel)

// Each constructor gives a fresh object id and every other field empty; NewSysUserLogModel also sets
// `Logintime` to the current time.
SequenceModel NewSequenceModel();
SysUserLogModel NewSysUserLogModel();

}  // namespace webcb
