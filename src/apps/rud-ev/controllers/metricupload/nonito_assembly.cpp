// The Non-ITO assembly's rules and the building of initiatives and go-live tasks (nonito_assembly.h).
#include "apps/rud-ev/controllers/metricupload/nonito_assembly.h"

#include <map>
#include <utility>

#include "apps/rud-ev/controllers/initiative/remap.h"
#include "apps/rud-ev/helper/tracker.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"

namespace rudev::controllers::nonito {

namespace {

using toolkit::Value;

// Only these six ASCII bytes count as blank, whatever the locale, so a non-breaking space in UTF-8
// stays in the text and keeps two names from matching.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!IsBlank(c)) out.push_back(c);
  return out;
}

// ReadAssemblyRow copies just these keys into `texts`, under this spelling whatever case was
// posted. AssembleInitiatives looks texts up by the same spelling, so a key it asks for must be
// listed here.
const char* const kAssemblyTextKeys[] = {
    "ProgramName",        "ScorecardCategory",    "RBDriver",         "RBPillar",         "InitiativeType",
    "BusinessImpact",     "ProgramManager",       "ProgramManagerBankId", "AccountableExecutive",
    "AccountableExecutiveBankId", "ProblemStatement", "ProgramDescription", "ProgramClassification",
    "ProjectName",        "MilestoneName",        "MilestoneCountries", "MilestoneStatus", "MilestoneType"};

// Unlike a wrong text or number, a date that is missing or unreadable is no fault: the row goes on
// with a default Time.
toolkit::Time RowDate(const toolkit::M& row, const char* key) {
  toolkit::Time t;
  const Value v = PostedValue(row, key);
  if (v.IsString() && toolkit::Time::ParseRFC3339(v.Str(), &t)) return t;
  if (v.IsTime()) return v.AsTime();
  return {};
}

// The code is compared exactly, letter case included, and the first match wins. An unknown code is
// returned as it is, so it shows up in the milestone in place of a country name.
std::string CountryName(const AssemblyMasters& masters, const std::string& code) {
  for (const auto& [stored, country] : masters.Countries)
    if (stored == code) return country;
  return code;
}

}  // namespace

toolkit::Value PostedValue(const toolkit::M& map, const std::string& key) {
  // The exact spelling wins over any other. Failing that, the first entry in the map's order that
  // matches without case is taken, so of "data" and "DATA" asked for as "Data" the earlier one
  // counts.
  if (map.Has(key)) return map.Get(key);
  const std::string want = toolkit::LowerText(key);
  for (const auto& e : map.Entries())
    if (toolkit::LowerText(e.key) == want) return e.value;
  return {};
}

std::string FoldName(const std::string& text) { return WithoutBlanks(toolkit::LowerText(text)); }

std::string InitiativeTypeCode(const std::string& text) {
  // "RB Led Initiative" folds to "rbledinitiative" and gives "CBLED". Only blanks and case are
  // evened out: "RB-Led Initiative" keeps its hyphen and gives "".
  const std::string f = FoldName(text);
  if (f == "rbledinitiative") return "CBLED";
  if (f == "bankwide") return "BANKWIDE";
  return "";
}

std::string MilestoneStatusCode(const std::string& text) {
  const std::string f = FoldName(text);
  if (f == "completed") return "C";
  if (f == "inprogress") return "Started";
  return "Not Started";
}

bool IsGoLive(const std::string& milestoneType) { return toolkit::LowerText(milestoneType) == "go-live"; }

std::vector<std::string> CountryPieces(const std::string& cell) {
  const std::string s = WithoutBlanks(cell);
  std::vector<std::string> out;
  size_t from = 0;
  // Gives one piece more than there are commas, empty ones included: "SG, HK," becomes "SG", "HK"
  // and "".
  for (;;) {
    const size_t at = s.find(',', from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return out;
}

// `number` is the row's position counted from 1 and serves only the fault text. `fault` must be
// empty on entry, because a text already in it is kept. Reading carries on after a fault, with ""
// or 0 in place of the bad value, so the caller has to check `fault` before using the row.
AssemblyRow ReadAssemblyRow(const toolkit::M& row, int number, std::string* fault) {
  AssemblyRow r;
  const std::string where = "Row " + std::to_string(number) + ": ";
  for (const char* key : kAssemblyTextKeys) {
    const Value v = PostedValue(row, key);
    if (v.IsAbsent() || v.IsNil()) {
      r.texts.Set(key, Value(std::string()));
    } else if (v.IsString()) {
      r.texts.Set(key, v);
    } else {
      if (fault->empty()) *fault = where + "\"" + key + "\" must be text";
      r.texts.Set(key, Value(std::string()));
    }
  }
  auto number_of = [&](const char* key) -> double {
    const Value v = PostedValue(row, key);
    // Just the empty text passes as 0; a text holding a single blank is a fault.
    if (v.IsAbsent() || v.IsNil() || (v.IsString() && v.Str().empty())) return 0;
    if (v.IsNumber()) return v.Float();
    if (fault->empty()) *fault = where + "\"" + key + "\" is not a number";
    return 0;
  };
  r.ProgressCompletion = number_of("ProgressCompletion");
  r.PlannedCost = number_of("PlannedCost");
  r.ProgramStartDate = RowDate(row, "ProgramStartDate");
  r.ProgramEndDate = RowDate(row, "ProgramEndDate");
  r.BaselineStartDate = RowDate(row, "BaselineStartDate");
  r.BaselineEndDate = RowDate(row, "BaselineEndDate");
  r.MilestoneStartDate = RowDate(row, "MilestoneStartDate");
  r.MilestoneEndDate = RowDate(row, "MilestoneEndDate");
  return r;
}

std::vector<InitiativeModel> AssembleInitiatives(const std::vector<AssemblyRow>& rows, const AssemblyMasters& masters) {
  std::vector<InitiativeModel> out;
  // Maps a programme name to its index in `out`; an index stays valid when the vector grows. The
  // name is compared as posted, not folded, so "Alpha" and "alpha" become two initiatives.
  std::map<std::string, size_t> byName;
  // The masters' names folded once: (folded parent name, folded name) of each driver, each pillar's.
  std::vector<std::pair<std::string, std::string>> drivers;
  // Both folded lists keep the order of the masters, since the index found in them is used to read
  // the master entry itself.
  drivers.reserve(masters.Drivers.size());
  for (const auto& d : masters.Drivers) drivers.emplace_back(FoldName(d.Parentname), FoldName(d.Name));
  std::vector<std::string> pillars;
  pillars.reserve(masters.Pillars.size());
  for (const auto& p : masters.Pillars) pillars.push_back(FoldName(p.Name));
  for (const AssemblyRow& row : rows) {
    auto t = [&](const char* key) { return row.texts.GetString(key); };
    InitiativeModel m = NewInitiativeModel();
    m.InitiativeID = toolkit::ObjectId::New().Hex();
    m.ProgramName = t("ProgramName");
    const std::string category = FoldName(t("ScorecardCategory")), driver = FoldName(t("RBDriver"));
    // The two tests are independent, so the category id and the driver id may come from different
    // entries. There is no break: among equal names the last entry wins. Without a match the field
    // keeps what NewInitiativeModel gave it.
    for (size_t d = 0; d < drivers.size(); ++d) {
      if (category == drivers[d].first) m.SCCategory = masters.Drivers[d].Parentid;
      if (driver == drivers[d].second) m.BusinessDriverId = masters.Drivers[d].Idx;
    }
    const std::string pillar = FoldName(t("RBPillar"));
    for (size_t p = 0; p < pillars.size(); ++p)
      if (pillar == pillars[p]) m.LifeCycleId = masters.Pillars[p].LifeCycleId;
    m.BusinessImpact = t("BusinessImpact");
    m.ProblemStatement = t("ProblemStatement");
    m.ProgramDescription = t("ProgramDescription");
    m.ProgramClassification = t("ProgramClassification");
    m.StartDate = row.ProgramStartDate;
    m.FinishDate = row.ProgramEndDate;
    m.ProgramManager = t("ProgramManager");
    m.ProgramManagerBankID = {t("ProgramManagerBankId")};
    m.AccountableExecutive = t("AccountableExecutive");
    m.AccountableExecutiveBankID = {t("AccountableExecutiveBankId")};
    m.ProgressCompletion = row.ProgressCompletion;
    m.PlannedCost = row.PlannedCost;
    // This constant is what ProcessUploadedNonITO later selects stored records by; the row's own
    // "InitiativeType" goes into `Type` instead.
    m.InitiativeType = "Non-ITO";
    m.Type = InitiativeTypeCode(t("InitiativeType"));
    // AssignKeyMetricsNonITO afterwards fills this from the stored initiative of the same name, if
    // that has any metrics.
    m.KeyMetrics = toolkit::NullableList<KeyMetric>::Empty();

    Milestone ms;
    ms.ProjectName = t("ProjectName");
    ms.Name = t("MilestoneName");
    ms.Type = t("MilestoneType");
    ms.Country = toolkit::NullableList<std::string>::Empty();
    // Repeated and empty pieces are kept, so the list has at least one entry.
    for (const std::string& piece : CountryPieces(t("MilestoneCountries"))) ms.Country.push_back(CountryName(masters, piece));
    ms.BaselineStartDate = row.BaselineStartDate;
    ms.BaselineEndDate = row.BaselineEndDate;
    ms.StartDate = row.MilestoneStartDate;
    ms.EndDate = row.MilestoneEndDate;
    ms.Status = MilestoneStatusCode(t("MilestoneStatus"));

    // The index is taken before the push, so it is the slot a new programme will get. For a known
    // name emplace changes nothing and `it` points to the earlier slot.
    auto [it, added] = byName.emplace(m.ProgramName, out.size());
    if (added) {
      m.Milestones = {std::move(ms)};
      out.push_back(std::move(m));
    } else {
      // The earlier milestones have to be moved out before the slot is overwritten, or they would
      // be lost. With rows A, B, A the result is A, B, where A has the fields and InitiativeID of
      // the third row and the milestones of the first and third.
      m.Milestones = std::move(out[it->second].Milestones);
      m.Milestones.push_back(std::move(ms));
      out[it->second] = std::move(m);
    }
  }
  return out;
}

std::vector<MasterTaskModel> GoLiveTasks(const std::vector<InitiativeModel>& initiatives) {
  std::vector<MasterTaskModel> out;
  for (const InitiativeModel& m : initiatives)
    for (const Milestone& ms : m.Milestones) {
      if (!IsGoLive(ms.Type)) continue;
      // "SG,HK" gives two tasks, a repeated country gives a task each time, and an empty cell
      // gives one task with an empty country.
      for (const std::string& country : ms.Country) {
        MasterTaskModel t = NewMasterTaskModel();
        // Drawn inside the country loop, so that each country's task gets an id of its own; the
        // processing saves tasks by this id.
        t.Id = initiative::NewNonITOTaskID();
        t.ProgramType = "Non-ITO";
        t.ProgramName = m.ProgramName;
        t.ProjectName = ms.ProjectName;
        t.TaskName = ms.Name;
        // The dates and the status are filled in before CheckingSlippageStatus is called, as it is
        // handed the task in the state reached by then.
        t.TaskActualDate = ms.EndDate;
        t.TaskBaselineDate = ms.BaselineStartDate;
        t.GoLiveDate = ms.BaselineEndDate;
        t.LatestGoLiveDate = ms.EndDate;
        t.LatestTaskActualDate = ms.EndDate;
        t.LatestTaskBaselineDate = ms.StartDate;
        t.TaskStatus = ms.Status;
        t.MilestoneType = "Go-Live";
        // Its plan against its latest date, and late once the date has passed without going live.
        t.SlippageStatus = helper::CheckingSlippageStatus(t, toolkit::Time::Now());
        t.Country = country;
        out.push_back(std::move(t));
      }
    }
  return out;
}

}  // namespace rudev::controllers::nonito
