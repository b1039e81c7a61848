// The initiatives of the dashboard's large screens as their reads select them. A card holds only the
// fields of the keys its read selects (the initiative panels' cards, the curtain chart's initiatives),
// under the initiative record's field names, kinds and stored keys, so a document decodes into it
// exactly as into the initiative record. The answers carry whole initiative records, every other field
// at its zero value: a card is written as the record its Fill function sets (answer_json.h,
// JsonOfFullShape). Reading only these fields keeps tens of thousands of cards small (a whole record is
// a few KiB, a card a few hundred bytes). Plain value records.
#pragma once

#include <string>
#include <vector>

#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/time.h"

// X(type, field, stored key) for the fields both cards begin with: the initiative's id, its place in the
// scorecard's tree, its name and impact, and its tags.
#define DUVEV_CARD_HEAD_FIELDS(X)                                                                            \
  X(toolkit::ObjectId, Id, "_id") X(std::string, InitiativeID, "InitiativeID")                             \
  X(std::string, LifeCycleId, "LifeCycleId") X(std::string, BusinessDriverId, "BusinessDriverId")          \
  X(std::string, SCCategory, "SCCategory") X(std::string, BusinessDriverImpact, "BusinessDriverImpact")    \
  X(std::string, ProjectName, "ProjectName") X(std::string, BusinessImpact, "BusinessImpact")              \
  X(bool, Tag1, "Tag1") X(bool, Tag2, "Tag2") X(bool, Tag3, "Tag3") X(bool, Tag4, "Tag4")                  \
  X(bool, Tag5, "Tag5") X(bool, Tag6, "Tag6") X(bool, Tag7, "Tag7") X(bool, Tag8, "Tag8")                  \
  X(bool, Tag9, "Tag9") X(bool, Tag10, "Tag10")

// X(type, field, stored key) for the fields of an initiative panel's card: the keys the panel's and the
// joined panel's card reads select, and IsTask (set on the tasks shown as cards).
#define DUVEV_PANEL_CARD_FIELDS(X)                                                                           \
  DUVEV_CARD_HEAD_FIELDS(X) X(std::string, Type, "type")                                                   \
  X(NullableList<Attachment>, Attachments, "Attachments") X(bool, SetAsComplete, "SetAsComplete")          \
  X(double, ProgressCompletion, "ProgressCompletion") X(std::string, DisplayProgress, "DisplayProgress")    \
  X(std::string, ProjectManager, "ProjectManager") X(std::string, AccountableExecutive, "AccountableExecutive") \
  X(std::string, TechnologyLead, "TechnologyLead") X(std::string, Sponsor, "Sponsor")                      \
  X(toolkit::Time, FinishDate, "FinishDate") X(toolkit::Time, RevisedEndDate, "RevisedEndDate")            \
  X(std::string, Created_By, "created_by") X(bool, StandAlone, "StandAlone") X(bool, IsTask, "IsTask")

// X(type, field, stored key) for the fields of an initiative of the curtain chart: the keys its read
// selects ("Color" names no field).
#define DUVEV_CURTAIN_CARD_FIELDS(X)                                                                         \
  DUVEV_CARD_HEAD_FIELDS(X) X(std::string, Sponsor, "Sponsor")                                             \
  X(std::string, Type, "type") X(NullableList<Attachment>, Attachments, "Attachments")                     \
  X(bool, SetAsComplete, "SetAsComplete") X(double, ProgressCompletion, "ProgressCompletion")              \
  X(std::string, DisplayProgress, "DisplayProgress") X(toolkit::Time, StartDate, "StartDate")              \
  X(toolkit::Time, FinishDate, "FinishDate") X(toolkit::Time, RevisedEndDate, "RevisedEndDate")            \
  X(NullableList<Milestone>, Milestones, "Milestones") X(NullableList<std::string>, FiveShifts, "FiveShifts") \
  X(std::string, AccountableExecutive, "AccountableExecutive") X(std::string, Created_By, "created_by")

#define DUVEV_CARD_MEMBER_(type, name, key) type name{};
#define DUVEV_CARD_ENTRY_(type, name, key) (name, "bson:\"" key "\"")

namespace duvev::controllers {

// A card of the initiative panels.
struct PanelCard {
  DUVEV_PANEL_CARD_FIELDS(DUVEV_CARD_MEMBER_)
};
PXQ_RECORD(controllers, PanelCard, DUVEV_PANEL_CARD_FIELDS(DUVEV_CARD_ENTRY_))

// An initiative of the curtain chart.
struct CurtainCard {
  DUVEV_CURTAIN_CARD_FIELDS(DUVEV_CARD_MEMBER_)
};
PXQ_RECORD(controllers, CurtainCard, DUVEV_CURTAIN_CARD_FIELDS(DUVEV_CARD_ENTRY_))

// The stored keys the reads select, in this order: the panel's 30, the joined panel's 26, the curtain
// chart's 32 ("Color" names no field and fills nothing).
const std::vector<std::string>& PanelCardKeys();
const std::vector<std::string>& JoinedPanelCardKeys();
const std::vector<std::string>& CurtainCardKeys();

// Sets the card's fields in the initiative record (all of them; the record's other fields are left as
// they are).
void FillPanelCard(const PanelCard& card, InitiativeModel& out);
// Sets the curtain initiative's fields in the workbook-shaped initiative record.
void FillCurtainCard(const CurtainCard& card, InitiativeExcelCBModel& out);

}  // namespace duvev::controllers

#undef DUVEV_CARD_MEMBER_
#undef DUVEV_CARD_ENTRY_
