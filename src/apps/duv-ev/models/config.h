// Configuration records of duv-ev: the general configuration items (lists and switches that hosted
// applications copy into their definition), filter definitions, summary fields, and the named id
// counters. Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"

namespace duvev {

// One option of a configuration list.
struct ConfigList {
  std::string Text;
  std::string Value;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ConfigList, (Text)(Value)))
DUVEV_RECORD_EXTERN(ConfigList)

// An option with display settings; the option's Text and Value stand at its own level ("text",
// "value" in the store, "Text", "Value" in JSON).
struct ConfigListExtended : ConfigList {
  std::string Alias;
  std::string Color;
  std::string Icon;
  std::string DisplayOption;
  std::string Description;
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConfigListExtended, (ConfigList), (Alias)(Color)(Icon)(DisplayOption)(Description)))
DUVEV_RECORD_EXTERN(ConfigListExtended)

// One configurable list or switch of the global catalogue ("ss_config_general"), id such as "CF7".
struct ConfigGeneralModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ConfigGeneralModel)
  std::string ID;
  std::string Name;
  NullableList<std::string> Parent_ID;
  NullableList<std::string> ListOptions;
  NullableList<ConfigListExtended> List;
  NullableList<std::string> SpecialList;
  std::string Value;
  std::string Description;
  NullableList<ConfigList> DisplayOptions;
  std::string Type;
  NullableList<std::string> Category;
  bool Enable = false;
  bool IsRequired = false;

  std::string TableName() const override { return "ss_config_general"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConfigGeneralModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name)(Parent_ID)(ListOptions)(List)(SpecialList)(Value)
                 (Description)(DisplayOptions)(Type)(Category)(Enable)(IsRequired)))
DUVEV_RECORD_EXTERN(ConfigGeneralModel)

// A blank item whose ID is the hexadecimal text of a fresh object id.
ConfigGeneralModel NewConfigGeneral();

// Configuration items in ascending order of ID, compared byte by byte ("CF10" before "CF2").
using ConfigGeneralList = std::vector<ConfigGeneralModel>;
bool ConfigGeneralLess(const ConfigGeneralModel& a, const ConfigGeneralModel& b);
// Sorts by ConfigGeneralLess; items with equal ids keep their order.
void SortConfigGeneralList(std::vector<ConfigGeneralModel>& list);

// A filter definition of the global catalogue ("ss_config_filter").
struct ConfigFilterModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ConfigFilterModel)
  std::string ID;
  std::string Name;
  NullableList<ConfigList> Option;
  std::string Description;
  bool Enable = false;

  std::string TableName() const override { return "ss_config_filter"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConfigFilterModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name)(Option)(Description)(Enable)))
DUVEV_RECORD_EXTERN(ConfigFilterModel)

// A blank filter whose ID is the hexadecimal text of a fresh object id.
ConfigFilterModel NewConfigFilter();

// A filter of one hosted application (base name "ConfigFilter"); its id is stored as "id" (and, saved
// through the mapper, also as "_id").
struct ConfigFilterNewModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ConfigFilterNewModel)
  std::string ID;
  std::string Name;
  NullableList<ConfigList> Option;
  bool Enable = false;

  std::string TableName() const override { return "ConfigFilter"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConfigFilterNewModel, (orm::ModelBase), (ID, R"(bson:"id")")(Name)(Option)(Enable)))
DUVEV_RECORD_EXTERN(ConfigFilterNewModel)

// A summary field of one hosted application (base name "ss_config_summary_field").
struct ConfigSummaryFieldModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ConfigSummaryFieldModel)
  std::string ID;
  std::string Name;
  NullableList<ConfigList> Option;
  bool Enable = false;

  std::string TableName() const override { return "ss_config_summary_field"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ConfigSummaryFieldModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name)(Option)(Enable)))
DUVEV_RECORD_EXTERN(ConfigSummaryFieldModel)

// One named counter ("ss_sequence"): Collname is a plain name ("modules", "config") or, for a hosted
// application, a name, "_" and the application's id; Lastnumber is the last number given out.
struct SequenceModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(SequenceModel)
  toolkit::ObjectId Id;
  std::string Collname;
  int Lastnumber = 0;
  bool Locked = false;

  std::string TableName() const override { return "ss_sequence"; }
  toolkit::Value RecordID() override { return Id; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, SequenceModel, (orm::ModelBase), (Id, R"(bson:"_id")")(Collname)(Lastnumber)(Locked)))
DUVEV_RECORD_EXTERN(SequenceModel)

// A counter with a fresh object id and empty fields.
SequenceModel NewSequenceModel();

}  // namespace duvev
