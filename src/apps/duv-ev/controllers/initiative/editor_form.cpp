/*
 * Turns the posted editor form into initiative records. CheckEditorForm tests the form against
 * fixed rules, ReadComments and ReadMilestones build lists that belong to the request as a whole,
 * and FillInitiative builds one record from one map row plus the fields common to all rows.
 * Repeated fields are found by a base name and an index, with their number in a separate total
 * field. Reading is mostly lenient; in FillInitiative only a strict flag can end the pass with an
 * error.
 */
#include "apps/duv-ev/controllers/initiative/editor_form.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "apps/shared/initiative_fields.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace duvev::controllers::initiative {

namespace {

using appshared::initiative::ClampInt;
using appshared::initiative::Count;
using appshared::initiative::Counted;
using appshared::initiative::FlagError;
using appshared::initiative::Indexed;
using appshared::initiative::SplitAll;

// The strict flags in the order a pass reads them.
const std::vector<std::string>& StrictFlagKeys() {
  // The order is bound to the flags array in FillInitiative, which is paired with this list by
  // position. A key added, removed or moved here needs the same change there, or values land in
  // the wrong field.
  static const std::vector<std::string> keys = {"CBLedInitiatives", "EX",    "OE",    "Tag1", "Tag2",
                                                "Tag3",             "Tag4",  "Tag5",  "Tag6", "Tag7",
                                                "Tag8",             "Tag9",  "Tag10", "IsGlobal"};
  return keys;
}

// The value of the key in `m` matched without regard to letter case; null when there is none.
const toolkit::Value* FindAnyCase(const toolkit::M& m, const std::string& key) {
  // An exact match wins wherever it stands; failing that, the first entry that differs only in
  // letter case is taken.
  if (const toolkit::Value* exact = m.Find(key)) return exact;
  for (const auto& e : m.Entries()) {
    if (e.key.size() != key.size()) continue;
    bool same = true;
    for (size_t j = 0; j < key.size() && same; ++j)
      same = std::tolower(static_cast<unsigned char>(e.key[j])) == std::tolower(static_cast<unsigned char>(key[j]));
    if (same) return &e.value;
  }
  return nullptr;
}

// A missing key or a value that is not a string leaves the target as it was, so the caller's
// default stays.
void TextOf(const toolkit::M& m, const char* key, std::string* out) {
  const toolkit::Value* v = FindAnyCase(m, key);
  if (v && v->IsString()) *out = v->Str();
}

}  // namespace

namespace parse {

double Annualised(const std::string& v) { return toolkit::ToFloat64(toolkit::Value(v), 2, toolkit::RoundAuto); }

}  // namespace parse

// The rules are built once and use the same flag list as FillInitiative, so the check and the pass
// cannot disagree on which fields are strict flags.
toolkit::Error CheckEditorForm(const EditorForm& form) {
  static const appshared::initiative::EditorFormRules rules = {
      {"maptotal", "filetotal", "milestonetotal"},
      {"inscopetotal", "AnnualizedFinancialBenefitLength", "regiontotal", "countrytotal"},
      4,
      StrictFlagKeys()};
  return appshared::initiative::CheckEditorForm(form, rules);
}

// Never reports an error: empty text, broken JSON or a tree that is not a list gives an empty
// list, and items that are not maps are left out. With numbers kept as numbers, {"Id": 7} gives a
// comment with an empty Id, while {"Id": "7"} gives "7".
NullableList<Comment> ReadComments(const std::string& text) {
  auto list = NullableList<Comment>::Empty();
  if (text.empty()) return list;
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = false;  // a number is no text
  auto [tree, err] = toolkit::ParseJson(text, opt);
  if (err || !tree.IsList()) return list;
  for (const auto& item : tree.Items()) {
    if (!item.IsMap()) continue;
    toolkit::M m = item.AsM();
    Comment c;
    TextOf(m, "Id", &c.Id);
    TextOf(m, "Username", &c.Username);
    TextOf(m, "DateInput", &c.DateInput);
    TextOf(m, "Comment", &c.Comment);
    TextOf(m, "Updated_By", &c.Updated_By);
    std::string date;
    TextOf(m, "Updated_Date", &date);
    toolkit::Time t;
    // A date that is empty or not RFC 3339 leaves Updated_Date at its default; the comment itself
    // is kept.
    if (!date.empty() && toolkit::Time::ParseRFC3339(date, &t)) c.Updated_Date = t;
    list.push_back(std::move(c));
  }
  return list;
}

// Reads as many rows as "milestonetotal" gives and keeps those with a name. With a total of 3 and
// an empty second name the result has two entries, so a position in the list need not be the index
// in the form.
NullableList<Milestone> ReadMilestones(const EditorForm& form) {
  auto list = NullableList<Milestone>::Empty();
  const int64_t n = Count(form, "milestonetotal");
  for (int64_t i = 0; i < n; ++i) {
    auto at = [&](const char* base) { return form(Indexed(base, i)); };
    Milestone m;
    m.Name = at("Milestone");
    m.StartDate = parse::Date(at("MilestoneStartDate"));
    m.EndDate = parse::Date(at("MilestoneEndDate"));
    m.RevisedEndDate = parse::Date(at("MilestoneRevisedEndDate"));
    m.RevisedEndDateReasonChange = at("MilestoneRevisedEndDateReasonChange");
    m.Region = parse::BarList(at("MilestoneRegion"));
    m.Country = parse::BarList(at("MilestoneCountry"));
    m.StatusComment = at("StatusComment");
    m.IsScorecardDeliverable = parse::LenientFlag(at("IsScorecardDeliverable"));
    m.Status = at("Status");
    m.Owner = at("Owner");
    m.Type = at("Type");
    m.RAG = at("RAG");
    m.FiveShift = at("FiveShift");
    m.ProgressCompletion = toolkit::RoundingAuto64(parse::Number(at("ProgressCompletion")), 2);
    m.PlannedCost = toolkit::RoundingAuto64(parse::Number(at("PlannedCost")), 2);
    m.OwnerID = parse::BarList(at("OwnerID"));
    // Derived from the status, not posted: only the exact text "Completed" sets it, so "completed"
    // gives false. CompletedDate is read on its own and does not depend on it.
    m.Completed = m.Status == "Completed";
    m.CompletedDate = parse::Date(at("MilestoneCompletedDate"));
    m.Seq = parse::Number(at("MilestoneSeq"));
    if (!m.Name.empty()) list.push_back(std::move(m));
  }
  return list;
}

// Fills the record for map row i; the other fields are the same for each row of the form. On an
// error the record is only partly filled and must not be stored.
toolkit::Error FillInitiative(const EditorForm& form, int i, const std::string& mode,
                              const std::string& drawnNumber, const RequestLists& lists, InitiativeModel* out) {
  using namespace parse;
  InitiativeModel& r = *out;
  // 1. The map row and the key-metric items.
  auto map = SplitAll(form(Indexed("Map", i)), '|');
  // Pads a short row with empty cells so that indexing such as map[4] stays in range: "a|b|c"
  // becomes eight cells, five of them empty. A longer row keeps its extra cells.
  map.resize(std::max<size_t>(map.size(), 8));
  // Tested for emptiness before the split, so that an empty field gives no metrics at all, not one
  // blank metric.
  const std::string km = form(Indexed("KeyMetrics", i));
  std::vector<std::string> items;
  if (!km.empty()) items = SplitAll(km, '|');
  appshared::initiative::SetMapping(map, &r);
  r.BusinessImpactCode = BusinessImpactCodeOf(map[4]);

  // 2. Identity.
  r.InitiativeID = (mode == "edit" || mode == "copyclone") ? form("InitiativeID") : drawnNumber;
  // Drawn anew in every mode, also for an edit, so a filled record never keeps the "_id" of a
  // stored one; what ties it to its group is the InitiativeID.
  r.Id = toolkit::ObjectId::New();

  // 3. The shared content, then duv-ev's own fields down to MapSource.
  appshared::initiative::ReadCommonContent(form, &r);
  r.ProductAssignment = CommaListDropEmpty(form("ProductAssignment"));
  r.Segment = CommaListDropEmpty(form("Segment"));
  r.SubSegment = CommaListDropEmpty(form("SubSegment"));
  r.Functions = CommaListDropEmpty(form("Functions"));
  r.RiskSubtype = CommaListKeepAll(form("RiskSubtype"));
  r.PrincipleRisk = CommaListKeepAll(form("PrincipleRisk"));
  r.ConductTheme = CommaListKeepAll(form("ConductTheme"));
  r.ConductSubtype = CommaListKeepAll(form("ConductSubtype"));
  r.InitiativeCategory = CommaListKeepAll(form("InitiativeCategory"));
  r.InitiativeSubCategory = CommaListKeepAll(form("InitiativeSubCategory"));
  r.InitiativePilar = CommaListKeepAll(form("InitiativePilar"));
  r.TechnologyOptions = Text(form("TechnologyOptions"));
  r.OutofScope = Text(form("OutofScope"));
  r.BenefitStatement = Text(form("BenefitStatement"));
  r.InScope = Counted(form, "inscopetotal", "InScope");
  r.AnnualizedFinancialBenefit = NullableList<AnualizedAttribute>::Empty();
  const int64_t benefits = Count(form, "AnnualizedFinancialBenefitLength");
  // Unlike milestones, rows without content are kept, so the list has one entry for each row
  // counted.
  for (int64_t k = 0; k < benefits; ++k) {
    AnualizedAttribute a;
    a.Id = ClampInt(Whole(form(Indexed("AnnualizedFinancialBenefitId", k))));
    a.AnnualizedFinancialBenefitValue = Annualised(form(Indexed("AnnualizedFinancialBenefitValue", k)));
    a.BenefitCategory = form(Indexed("BenefitCategory", k));
    r.AnnualizedFinancialBenefit.push_back(std::move(a));
  }
  r.TrackingID = Text(form("TrackingID"));
  r.MapCategory = Text(form("MapCategory"));
  r.MapCriticalityRating = Text(form("MapCriticalityRating"));
  r.MapSource = Text(form("MapSource"));

  // 4. The strict flags; the first that fails ends the pass.
  bool* const flags[] = {&r.CBLedInitiatives, &r.EX,   &r.OE,   &r.Tag1, &r.Tag2, &r.Tag3,  &r.Tag4,
                         &r.Tag5,             &r.Tag6, &r.Tag7, &r.Tag8, &r.Tag9, &r.Tag10, &r.IsGlobal};
  const auto& keys = StrictFlagKeys();
  for (size_t f = 0; f < keys.size(); ++f) {
    std::string v = form(keys[f]);
    // Flags before the failing one are already set, while the later flags and the steps below are
    // not reached; the error names the key and the value.
    if (!StrictFlag(v, flags[f])) return FlagError(keys[f], v);
  }

  // 5. Region and country, then the rest down to RAGComment.
  auto region = Counted(form, "regiontotal", "region");
  auto country = Counted(form, "countrytotal", "country");
  r.Region = std::move(region);
  r.Country = std::move(country);
  r.RevisedEndDate = Date(form("RevisedEndDate"));
  r.RevisedEndDateReasonChange = Text(form("RevisedEndDateReasonChange"));
  r.Status = Text(form("Status"));
  r.ProjectManager = Trimmed(form("ProjectManager"));
  r.ProjectManagerID = BarList(form("ProjectManagerID"));
  r.TechnologyLeadID = BarList(form("TechnologyLeadID"));
  r.AccountableExecutiveID = BarList(form("AccountableExecutiveID"));
  r.StakeholderID = BarList(form("StakeholderID"));
  r.Stakeholder = Trimmed(form("Stakeholder"));
  r.FiveShifts = BarList(form("FiveShifts"));
  r.AccountableExecutive = Trimmed(form("AccountableExecutive"));
  r.TechnologyLead = Trimmed(form("TechnologyLead"));
  r.RAGComment = Text(form("RAGComment"));

  // 6. The request's lists and the key metrics.
  r.InitiativeType = "KeyEnablers";
  // These lists were read once for the whole request, so each record filled from the same form
  // gets the same comments, attachments, milestones and risks.
  r.CommentList = lists.Comments;
  r.Attachments = lists.Attachments;
  r.Milestones = lists.Milestones;
  r.RiskIssues = lists.RiskIssues;
  r.KeyMetrics = NullableList<KeyMetric>::Empty();
  for (const auto& item : items) {
    auto parts = SplitAll(item, ',');
    // An item holds id, kind, year and name, split at commas. A short one is padded so that the
    // four reads stay in range: "k1,1" gives id "k1", kind 1, a year read from empty text and an
    // empty name.
    parts.resize(std::max<size_t>(parts.size(), 4));
    KeyMetric m;
    m.BMId = parts[0];
    m.DirectIndirect = ClampInt(Whole(parts[1]));
    m.SCYear = ClampInt(Whole(parts[2]));
    m.Name = parts[3];
    r.KeyMetrics.push_back(std::move(m));
  }

  // 7. The benefit figures, only with the additional detail.
  const bool detail = LenientFlag(form("EnableAdditionalDetail"));
  appshared::initiative::ReadImprovementFigures(form, detail, &r);
  return {};
}

}  // namespace duvev::controllers::initiative
