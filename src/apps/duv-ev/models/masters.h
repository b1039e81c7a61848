// Master lists of duv-ev. Each hosted application keeps its own copy of every master in a collection
// named from the record's base name by the base controller ("Region" becomes "tb_<id>_Region",
// "ss_product_assignment" becomes "tb_<id>_ProductAssignment"); the geography list is global.
// Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// One geography row of a hosted application: a country with its region and major region.
struct RegionModel : orm::ModelBase {
  // Declares the special members that masters.cpp defines through DUVEV_MODEL_SPECIALS_DEFAULT. A
  // model added to this header needs that line and a DUVEV_RECORD_INSTANCE line there; a plain
  // embedded struct needs only the latter.
  DUVEV_MODEL_SPECIALS(RegionModel)
  toolkit::ObjectId Id;
  std::string Major_Region;
  std::string Region;
  std::string Country;
  std::string CountryCode;
  bool IsDeleted = false;

  std::string TableName() const override { return "Region"; }
  // Returns the same member that the descriptor stores as "_id". Keep the two in step, or the id
  // reported for a record would differ from the id of its document.
  toolkit::Value RecordID() override { return Id; }
};
// DUVEV_AS_NAMED keeps the exact spelling as the stored key, while a bare entry is stored in lower
// case. So Major_Region is stored as "Major_Region" but IsDeleted as "isdeleted", and a filter on
// the stored documents must use those spellings.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RegionModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")DUVEV_AS_NAMED(Major_Region)DUVEV_AS_NAMED(Region)DUVEV_AS_NAMED(Country)
                 DUVEV_AS_NAMED(CountryCode)(IsDeleted)))
DUVEV_RECORD_EXTERN(RegionModel)

RegionModel NewRegion();  // a fresh object id, empty texts, IsDeleted false

// A sub-stage of a life-cycle stage.
struct ApiSubLifeCycleModel {
  // A text id, not an object id. It is stored as "Id", not "_id", because the sub-stage lives
  // inside its stage and is no document of its own.
  std::string Id;
  std::string Name;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ApiSubLifeCycleModel, DUVEV_AS_NAMED(Id)DUVEV_AS_NAMED(Name)))
DUVEV_RECORD_EXTERN(ApiSubLifeCycleModel)

// One life-cycle stage (base name "MasterLifeCycle"): the record's object id is "_id", the stage's own
// code (LifeCycleId, such as "LC1") is stored as "Id".
struct ApiLifeCycleModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ApiLifeCycleModel)
  toolkit::ObjectId Id;
  std::string LifeCycleId;
  std::string Name;
  int Seq = 0;
  // NewPage assigns NullableList's explicit Empty() value to its list; nothing here does so, and
  // SubLC starts in the list type's default state.
  NullableList<ApiSubLifeCycleModel> SubLC;

  std::string TableName() const override { return "MasterLifeCycle"; }
  toolkit::Value RecordID() override { return Id; }
};
// "Id" means different things in the two forms. In the stored document it is the stage code, such
// as "LC1", and the object id is "_id"; in JSON, where neither entry is renamed, Id is the object
// id and the code is LifeCycleId.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ApiLifeCycleModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(LifeCycleId, R"(bson:"Id")")DUVEV_AS_NAMED(Name)DUVEV_AS_NAMED(Seq)(SubLC)))
DUVEV_RECORD_EXTERN(ApiLifeCycleModel)

struct InitiativeSubCategoryModel {
  // Each subcategory has its own object id, though the type has no TableName and is stored only as
  // an element of its category's list.
  toolkit::ObjectId ID;
  std::string Name;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, InitiativeSubCategoryModel, (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")))
DUVEV_RECORD_EXTERN(InitiativeSubCategoryModel)

struct InitiativeCategoryModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeCategoryModel)
  toolkit::ObjectId ID;
  std::string Name;
  NullableList<InitiativeSubCategoryModel> InitiativeSubCategory;

  std::string TableName() const override { return "InitiativeCategory"; }
  toolkit::Value RecordID() override { return ID; }
};
// The list needs its bson name spelled out: a bare entry would be stored as
// "initiativesubcategory", not "subcategory". Name needs only a json name, since lower-casing
// already stores it as "name".
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeCategoryModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")
                 (InitiativeSubCategory, R"(json:"subcategory" bson:"subcategory")")))
DUVEV_RECORD_EXTERN(InitiativeCategoryModel)

struct SubSegmentModel {
  toolkit::ObjectId ID;
  std::string Name;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, SubSegmentModel, (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")))
DUVEV_RECORD_EXTERN(SubSegmentModel)

struct SegmentModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(SegmentModel)
  toolkit::ObjectId ID;
  std::string Name;
  NullableList<SubSegmentModel> SubSegment;

  // A base name, not the finished collection name. Changing it makes the application look in a
  // different collection.
  std::string TableName() const override { return "ss_segment"; }
  toolkit::Value RecordID() override { return ID; }
};
// SubSegment has only a json name; its stored key "subsegment" comes from lower-casing the member
// name. Renaming the member would therefore change the stored key while the JSON key stayed the
// same.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, SegmentModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")(SubSegment, R"(json:"subsegment")")))
DUVEV_RECORD_EXTERN(SegmentModel)

struct ProductAssignmentModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ProductAssignmentModel)
  toolkit::ObjectId ID;
  std::string Name;

  std::string TableName() const override { return "ss_product_assignment"; }
  toolkit::Value RecordID() override { return ID; }
};
// Only the stored id is renamed, so JSON carries "ID" and "Name" while the document holds "_id"
// and "name". The category and segment masters use "_id" and "name" in both forms.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ProductAssignmentModel, (orm::ModelBase), (ID, R"(bson:"_id")")(Name)))
DUVEV_RECORD_EXTERN(ProductAssignmentModel)

struct FunctionsModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(FunctionsModel)
  toolkit::ObjectId ID;
  std::string Name;

  std::string TableName() const override { return "ss_functions"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, FunctionsModel, (orm::ModelBase), (ID, R"(bson:"_id")")(Name)))
DUVEV_RECORD_EXTERN(FunctionsModel)

struct ConductSubtypeModel {
  toolkit::ObjectId Id;
  std::string Name;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ConductSubtypeModel, (Id, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")))
DUVEV_RECORD_EXTERN(ConductSubtypeModel)

struct ConductThemeModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ConductThemeModel)
  toolkit::ObjectId Id;
  std::string Name;
  NullableList<ConductSubtypeModel> ConductSubtype;

  std::string TableName() const override { return "ConductTheme"; }
  toolkit::Value RecordID() override { return Id; }
};
// As with the categories, the explicit bson name matters: without it the list would be stored as
// "conductsubtype" and documents holding "subtype" would no longer match.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConductThemeModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")
                 (ConductSubtype, R"(json:"subtype" bson:"subtype")")))
DUVEV_RECORD_EXTERN(ConductThemeModel)

struct RiskSubtypeModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(RiskSubtypeModel)
  toolkit::ObjectId ID;
  std::string Name;

  std::string TableName() const override { return "ss_RiskSubtype"; }
  toolkit::Value RecordID() override { return ID; }
};
// This descriptor serves two places: the rows of the subtype's own collection and the elements
// embedded in PrincipleRiskModel. A changed key here changes both stored forms.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RiskSubtypeModel, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")))
DUVEV_RECORD_EXTERN(RiskSubtypeModel)

struct PrincipleRiskModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(PrincipleRiskModel)
  toolkit::ObjectId Id;
  std::string Name;
  // Holds whole RiskSubtypeModel values, not references, so editing a row of the subtype
  // collection does not by itself change the elements kept here. The element type must stay
  // declared above this struct.
  NullableList<RiskSubtypeModel> RiskSubtype;

  std::string TableName() const override { return "PrincipleRisk"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, PrincipleRiskModel, (orm::ModelBase),
                 (Id, R"(json:"_id" bson:"_id")")(Name, R"(json:"name")")(RiskSubtype, R"(json:"risksubtype")")))
DUVEV_RECORD_EXTERN(PrincipleRiskModel)

// One row of a hosted application's tag table.
struct InitiativeTagsModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeTagsModel)
  toolkit::ObjectId Id;
  std::string Icon;
  std::string Name;
  bool Enable = false;

  std::string TableName() const override { return "InitiativeTags"; }
  toolkit::Value RecordID() override { return Id; }
};
// The bare entries are stored as "icon", "name" and "enable", while JSON keeps the capitalised
// member names.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeTagsModel, (orm::ModelBase), (Id, R"(bson:"_id")")(Icon)(Name)(Enable)))
DUVEV_RECORD_EXTERN(InitiativeTagsModel)

struct InitiativeOwnerModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(InitiativeOwnerModel)
  toolkit::ObjectId Id;
  std::string LoginID;
  std::string Name;
  std::string Created_By;
  toolkit::Time Created_Date;
  std::string Updated_By;
  toolkit::Time Updated_Date;
  bool IsDeleted = false;

  std::string TableName() const override { return "InitiativeOwner"; }
  toolkit::Value RecordID() override { return Id; }
};
// Lower-casing leaves underscores in place: LoginID is stored as "loginid" and Created_By as
// "created_by".
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, InitiativeOwnerModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(LoginID)(Name)(Created_By)(Created_Date)(Updated_By)(Updated_Date)(IsDeleted)))
DUVEV_RECORD_EXTERN(InitiativeOwnerModel)

InitiativeOwnerModel NewInitiativeOwner();  // a fresh object id, empty fields

// One sponsor of the sponsor master.
struct PXQSponsorModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(PXQSponsorModel)
  toolkit::ObjectId Id;
  std::string Name;
  std::string Created_By;
  toolkit::Time Created_Date;
  std::string Updated_By;
  toolkit::Time Updated_Date;
  bool IsDeleted = false;

  std::string TableName() const override { return "PXQSponsor"; }
  toolkit::Value RecordID() override { return Id; }
};
// Uses the same stored keys as the owner master for the fields they share; a sponsor has no login
// id.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, PXQSponsorModel, (orm::ModelBase),
                 (Id, R"(bson:"_id")")(Name)(Created_By)(Created_Date)(Updated_By)(Updated_Date)(IsDeleted)))
DUVEV_RECORD_EXTERN(PXQSponsorModel)

PXQSponsorModel NewPXQSponsor();  // a fresh object id, empty fields

// One row of the global geography list ("ss_geography") from which applications choose countries.
struct GeographyModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(GeographyModel)
  toolkit::ObjectId ID;
  std::string Country;
  std::string Country_Abbreviation;
  std::string Region;
  std::string Region_Abbreviation;
  std::string Region_Cluster;
  bool Enable = false;

  // Unlike the other masters, this name stands for one list shared by the applications, so a
  // change to a row is seen by more than one of them.
  std::string TableName() const override { return "ss_geography"; }
  toolkit::Value RecordID() override { return ID; }
};
// Country and Region are stored here as "country" and "region", but RegionModel stores them as
// "Country" and "Region". Copy a chosen country through the typed members; raw stored keys do not
// line up between the two.
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, GeographyModel, (orm::ModelBase),
                 (ID, R"(bson:"_id")")(Country)(Country_Abbreviation)(Region)(Region_Abbreviation)(Region_Cluster)
                 (Enable)))
DUVEV_RECORD_EXTERN(GeographyModel)

GeographyModel NewGeography();  // a fresh object id, empty texts, Enable false

}  // namespace duvev
