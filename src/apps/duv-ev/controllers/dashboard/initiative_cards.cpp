/*
 * Supplies the stored keys that the card reads select and copies decoded cards into initiative
 * records. Each key list is built once, on the first call, and handed out by reference afterwards.
 * The Fill functions expand the header's field lists, so a field added there is copied without a
 * change here, while its key must be added to a list by hand before a read brings it.
 */
#include "apps/duv-ev/controllers/dashboard/initiative_cards.h"

namespace duvev::controllers {

const std::vector<std::string>& PanelCardKeys() {
  static const std::vector<std::string> keys = {
      "_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact", "ProjectName",
      "Color", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "type",
      "Attachments", "SetAsComplete", "ProgressCompletion", "DisplayProgress", "ProjectManager",
      "AccountableExecutive", "TechnologyLead", "Sponsor", "FinishDate", "RevisedEndDate"};
  return keys;
}

// Selects neither ProgressCompletion nor the manager, executive, lead and sponsor keys, so those
// PanelCard fields stay at zero for joined cards.
const std::vector<std::string>& JoinedPanelCardKeys() {
  static const std::vector<std::string> keys = {
      "_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact", "ProjectName",
      "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "type",
      "Attachments", "SetAsComplete", "DisplayProgress", "created_by", "FinishDate", "RevisedEndDate", "StandAlone"};
  return keys;
}

const std::vector<std::string>& CurtainCardKeys() {
  static const std::vector<std::string> keys = {
      "_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact", "ProjectName",
      "Color", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10",
      "Sponsor", "type", "Attachments", "SetAsComplete", "ProgressCompletion", "DisplayProgress", "StartDate",
      "FinishDate", "RevisedEndDate", "Milestones", "FiveShifts", "AccountableExecutive", "created_by"};
  return keys;
}

// Only the name argument is used: the Tag1 entry becomes out.Tag1 = card.Tag1;
#define DUVEV_CARD_FILL_(type, name, key) out.name = card.name;

void FillPanelCard(const PanelCard& card, InitiativeModel& out) { DUVEV_PANEL_CARD_FIELDS(DUVEV_CARD_FILL_) }

void FillCurtainCard(const CurtainCard& card, InitiativeExcelCBModel& out) { DUVEV_CURTAIN_CARD_FIELDS(DUVEV_CARD_FILL_) }

#undef DUVEV_CARD_FILL_

}  // namespace duvev::controllers
