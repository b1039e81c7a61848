// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/modules.h"

#include <algorithm>

namespace duvev {

ModulesModel NewModules() {
  ModulesModel m;
  m.ID = toolkit::ObjectId::New().Hex();
  return m;
}

bool ModulesLess(const ModulesModel& a, const ModulesModel& b) { return a.Seq < b.Seq; }

void SortModulesList(std::vector<ModulesModel>& list) { std::stable_sort(list.begin(), list.end(), ModulesLess); }

PageModel NewPage(const std::string& id) { return NewPage(id, toolkit::Time::Now()); }

PageModel NewPage(const std::string& id, const toolkit::Time& now) {
  PageModel m;
  m.ID = id;
  m.PageList = NullableList<PageContent>::Empty();
  m.Updated_Date = now.UTC();
  return m;
}

// The special members and descriptors of the records of modules.h.
DUVEV_MODEL_SPECIALS_DEFAULT(ModulesModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ModuleExtendedModel)
DUVEV_MODEL_SPECIALS_DEFAULT(PageModel)
DUVEV_RECORD_INSTANCE(ModulesModel)
DUVEV_RECORD_INSTANCE(ModuleExtendedModel)
DUVEV_RECORD_INSTANCE(PageModule)
DUVEV_RECORD_INSTANCE(PageContent)
DUVEV_RECORD_INSTANCE(PageModel)

}  // namespace duvev
