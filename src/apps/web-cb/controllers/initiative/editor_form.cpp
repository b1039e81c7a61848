/*
 * Checks a posted editor form first and converts it afterwards, with no error path in the second
 * half. CheckForm and CheckStrictFlags return the refusals; ReadMilestones and FillInitiative
 * return none, so both checks have to pass before a row is filled. The milestones are read once
 * and handed to FillInitiative for each map row. StrictFlagKeys ties the flag check to the flag
 * read.
 */
#include "apps/web-cb/controllers/initiative/editor_form.h"

#include <algorithm>

#include "apps/shared/initiative_fields.h"

namespace webcb::controllers::initiative {

namespace {

using namespace appshared::initiative;

}  // namespace

const std::vector<std::string>& StrictFlagKeys() {
  // FillInitiative pairs these keys by position with its array of bool pointers. A key added or
  // moved here needs the same change there, or a flag lands in the wrong field or the loop runs
  // past the array.
  static const std::vector<std::string> keys = {"CBLedInitiatives", "EX", "OE", "IsGlobal"};
  return keys;
}

toolkit::Error CheckForm(const EditorForm& form) {
  static const EditorFormRules rules = {{"maptotal", "filetotal", "milestonetotal"}, {"regiontotal", "countrytotal"}, 3, {}};
  return CheckEditorForm(form, rules);
}

toolkit::Error CheckStrictFlags(const EditorForm& form) {
  if (MapTotal(form) == 0) return {};
  for (const auto& key : StrictFlagKeys()) {
    // The parsed value is thrown away; only whether the word parses counts here.
    bool b = false;
    const std::string v = form(key);
    if (!parse::StrictFlag(v, &b)) return FlagError(key, v);
  }
  return {};
}

toolkit::NullableList<Milestone> ReadMilestones(const EditorForm& form) {
  auto list = toolkit::NullableList<Milestone>::Empty();
  const int64_t n = Count(form, "milestonetotal");
  for (int64_t i = 0; i < n; ++i) {
    auto at = [&](const char* base) { return form(Indexed(base, i)); };
    Milestone m;
    m.Name = at("Milestone");
    m.StartDate = parse::Date(at("MilestoneStartDate"));
    m.EndDate = parse::Date(at("MilestoneEndDate"));
    m.Country = parse::BarList(at("MilestoneCountry"));
    m.Completed = parse::LenientFlag(at("MilestoneCompleted"));
    m.CompletedDate = parse::Date(at("MilestoneCompletedDate"));
    m.Seq = parse::Number(at("MilestoneSeq"));
    // A row without a name is dropped but still uses up its index: a total of 3 with row 1 unnamed
    // yields rows 0 and 2, each with its posted Seq.
    if (!m.Name.empty()) list.push_back(std::move(m));
  }
  return list;
}

void FillInitiative(const EditorForm& form, int i, const toolkit::NullableList<Attachment>& attachments,
                    const toolkit::NullableList<Milestone>& milestones, InitiativeModel* out) {
  using namespace parse;
  InitiativeModel& r = *out;
  ReadCommonContent(form, &r);
  bool* const flags[] = {&r.CBLedInitiatives, &r.EX, &r.OE, &r.IsGlobal};
  const auto& keys = StrictFlagKeys();
  for (size_t f = 0; f < keys.size(); ++f) StrictFlag(form(keys[f]), flags[f]);
  r.Region = Counted(form, "regiontotal", "region");
  r.Country = Counted(form, "countrytotal", "country");
  const std::string managers = Trimmed(form("ProjectManager"));
  r.ProjectManager = managers.empty() ? toolkit::NullableList<std::string>::Empty() : CommaListKeepAll(managers);
  // Keeps the text as one entry, so "A, B" stays a single name here, while ProjectManager is split
  // at commas.
  auto whole = [](const std::string& v) {
    auto list = toolkit::NullableList<std::string>::Empty();
    if (!v.empty()) list.push_back(v);
    return list;
  };
  r.AccountableExecutive = whole(Trimmed(form("AccountableExecutive")));
  r.TechnologyLead = whole(Trimmed(form("TechnologyLead")));
  // Has to follow the flag loop, because r.OE decides how the figures are read.
  ReadImprovementFigures(form, r.OE, &r);
  r.InitiativeType = "KeyEnablers";
  r.Attachments = attachments;
  r.Milestones = milestones;

  auto map = SplitAll(form(Indexed("Map", i)), '|');
  // Pads a short row to eight fields and never cuts a longer one: five fields gain three empty
  // strings.
  map.resize(std::max<size_t>(map.size(), 8));
  SetMapping(map, &r);
  r.KeyMetrics = toolkit::NullableList<KeyMetric>::Empty();
  const std::string km = form(Indexed("KeyMetrics", i));
  // Ends the whole fill, so a step that applies to every row belongs above this line.
  if (km.empty()) return;
  for (const auto& item : SplitAll(km, '|')) {
    auto parts = SplitAll(item, ',');
    parts.resize(std::max<size_t>(parts.size(), 3));
    KeyMetric m;
    m.BMId = parts[0];
    m.DirectIndirect = Whole(parts[1]);
    m.SCYear = Whole(parts[2]);
    r.KeyMetrics.push_back(std::move(m));
  }
}

}  // namespace webcb::controllers::initiative
