// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/config.h"

#include <algorithm>

namespace duvev {

ConfigGeneralModel NewConfigGeneral() {
  ConfigGeneralModel m;
  // ID is a string here, shared with catalogue ids such as "CF7", so the object id is stored as
  // its hexadecimal text.
  m.ID = toolkit::ObjectId::New().Hex();
  return m;
}

// Must stay a strict less-than, as std::stable_sort requires: equal ids give false both ways. A
// prefix sorts first, so "CF2" precedes "CF20".
bool ConfigGeneralLess(const ConfigGeneralModel& a, const ConfigGeneralModel& b) { return a.ID < b.ID; }

void SortConfigGeneralList(std::vector<ConfigGeneralModel>& list) {
  // Reorders in place, so references and indexes into the list may denote other items afterwards.
  std::stable_sort(list.begin(), list.end(), ConfigGeneralLess);
}

ConfigFilterModel NewConfigFilter() {
  ConfigFilterModel m;
  m.ID = toolkit::ObjectId::New().Hex();
  return m;
}

SequenceModel NewSequenceModel() {
  SequenceModel m;
  // Id is an ObjectId here, so no text conversion is needed; Collname stays empty and Lastnumber
  // 0.
  m.Id = toolkit::ObjectId::New();
  return m;
}

// The special members and descriptors of the records of config.h.
DUVEV_MODEL_SPECIALS_DEFAULT(ConfigGeneralModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ConfigFilterModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ConfigFilterNewModel)
DUVEV_MODEL_SPECIALS_DEFAULT(ConfigSummaryFieldModel)
DUVEV_MODEL_SPECIALS_DEFAULT(SequenceModel)
DUVEV_RECORD_INSTANCE(ConfigList)
DUVEV_RECORD_INSTANCE(ConfigListExtended)
DUVEV_RECORD_INSTANCE(ConfigGeneralModel)
DUVEV_RECORD_INSTANCE(ConfigFilterModel)
DUVEV_RECORD_INSTANCE(ConfigFilterNewModel)
DUVEV_RECORD_INSTANCE(ConfigSummaryFieldModel)
DUVEV_RECORD_INSTANCE(SequenceModel)

}  // namespace duvev
