// The global page and module registry of duv-ev: the modules hosted applications are assembled from
// ("ss_modules") and the page list of each hosted application ("ss_pages"). Plain value records; a
// record is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/nullable_list.h"
#include "apps/duv-ev/models/record_support.h"
#include "orm/model.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

namespace duvev {

// One module of the registry. Type is "core", "primary", "dependency" or "tabular_dependency";
// Parent_ID lists the ids of the modules it depends on.
struct ModulesModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(ModulesModel)
  std::string ID;
  std::string Name;
  std::string Param_Name;
  std::string Type;
  NullableList<std::string> Parent_ID;
  std::string Image_Src;
  std::string Path;
  int Seq = 0;

  std::string TableName() const override { return "ss_modules"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ModulesModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(Name)(Param_Name)(Type)(Parent_ID)(Image_Src)(Path)(Seq)))
DUVEV_RECORD_EXTERN(ModulesModel)

// A blank module whose ID is the hexadecimal text of a fresh object id.
ModulesModel NewModules();

// Modules in ascending order of Seq; modules with equal Seq keep the order they were read in.
using ModulesList = std::vector<ModulesModel>;
bool ModulesLess(const ModulesModel& a, const ModulesModel& b);
void SortModulesList(std::vector<ModulesModel>& list);

// A module with the records of its parent modules.
struct ModuleExtendedModel : ModulesModel {
  DUVEV_MODEL_SPECIALS(ModuleExtendedModel)
  NullableList<ModulesModel> Parents;
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, ModuleExtendedModel, (ModulesModel), (Parents)))
DUVEV_RECORD_EXTERN(ModuleExtendedModel)

struct PageModule {
  std::string ID;
  std::string Name;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, PageModule, (ID)(Name)))
DUVEV_RECORD_EXTERN(PageModule)

// One page of a hosted application with the modules it shows.
struct PageContent {
  std::string Name;
  std::string Icon;
  std::string Path;
  bool Is_Custom = false;
  NullableList<PageModule> Modules;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, PageContent, (Name)(Icon)(Path)(Is_Custom)(Modules)))
DUVEV_RECORD_EXTERN(PageContent)

// The page list of one hosted application ("ss_pages"); its ID is the application's id.
struct PageModel : orm::ModelBase {
  DUVEV_MODEL_SPECIALS(PageModel)
  std::string ID;
  NullableList<PageContent> PageList;
  std::string Updated_By;
  toolkit::Time Updated_Date;

  std::string TableName() const override { return "ss_pages"; }
  toolkit::Value RecordID() override { return ID; }
};
DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, PageModel, (orm::ModelBase),
                 (ID, R"(json:"_id" bson:"_id")")(PageList)(Updated_By)(Updated_Date)))
DUVEV_RECORD_EXTERN(PageModel)

// The page list of the application `id`: an empty PageList and Updated_Date `now` in UTC (the
// current time when not given).
PageModel NewPage(const std::string& id);
PageModel NewPage(const std::string& id, const toolkit::Time& now);

}  // namespace duvev
