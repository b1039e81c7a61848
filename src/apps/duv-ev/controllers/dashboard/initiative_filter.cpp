// The dashboard's initiative filter: the rules in the order of a variant (see initiative_filter.h).
#include "apps/duv-ev/controllers/dashboard/initiative_filter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/metric_scope.h"
#include "dalven/query.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

using dalven::FilterPtr;
using dalven::Filters;
using toolkit::List;
using toolkit::Value;

using R = FilterRule;

List FilterTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}

// The blank choice is the empty text exactly; a text of spaces does not count as blank.
bool FilterHasBlank(const std::vector<std::string>& texts) {
  return std::find(texts.begin(), texts.end(), std::string()) != texts.end();
}

// Keeps the order and any duplicates of the remaining texts.
std::vector<std::string> FilterNonEmpty(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const auto& t : texts)
    if (!t.empty()) out.push_back(t);
  return out;
}

// The keys whose flag is false, in the map's order; a flag that is no boolean ends the request.
std::vector<std::string> FilterUnchosen(const toolkit::M& flags, const char* name) {
  std::vector<std::string> out;
  // A map that was not sent yields no keys, so the rule that asked adds no condition.
  if (flags.IsNil()) return out;
  for (const auto& e : flags.Entries()) {
    // Thrown rather than returned as a toolkit::Error, so it passes straight through Apply and Run
    // and leaves the lists partly built. CheckFilterFlags makes the same test without touching any
    // list.
    if (e.value.Kind() != toolkit::Kind::Bool)
      throw std::runtime_error(std::string("interface conversion: interface {} is ") + e.value.TypeName() +
                               ", not bool (" + name + " \"" + e.key + "\")");
    if (!e.value.Bool()) out.push_back(e.key);
  }
  return out;
}

// A text that is not RFC 3339 gives the zero time instead of an error, so a malformed bound still
// takes part in the comparison as that zero time.
toolkit::Time FilterDate(const std::string& text) {
  toolkit::Time t;
  if (!toolkit::Time::ParseRFC3339(text, &t)) t = toolkit::Time();
  return t;
}

// A geography list: with "GLOBAL" among its values also global initiatives and those without any.
FilterPtr FilterPlaces(const char* field, const List& values) {
  // The chosen places stay in the Or, so adding GLOBAL to a choice widens the result and never
  // replaces the named places.
  if (staging::checkGlobalValue(values))
    return dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList(field, values),
                      dalven::Eq(field, Value(List())));
  return dalven::InList(field, values);
}

// These two tests sort users into three groups: a read right at some level, only owned rights, or
// neither. The Owner and UserGeography rules both branch on them and have to agree on the
// grouping.
bool FilterAnyRead(const AccessibilityModel& a) { return a.Global.Read || a.Region.Read || a.Country.Read; }
bool FilterAnyOwned(const AccessibilityModel& a) { return a.Global.Owned || a.Region.Owned || a.Country.Owned; }

// Cuts blanks, tabs and line ends from both ends and keeps inner ones. For "  x y " a is 2 and b
// is 4, so three characters from index 2 remain: "x y". A text of nothing but such characters
// becomes empty.
std::string FilterTrim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// Builds the lists rule by rule.
class FilterBuilderRun {
 public:
  // Keeps references and the out pointer, not copies, so all four arguments must outlive the run
  // and out must not be null.
  FilterBuilderRun(DashboardFilterPayload& parm, const InitiativeFilterContext& ctx, const FilterVariant& variant,
                   InitiativeFilterLists* out)
      : p_(parm), ctx_(ctx), v_(variant), out_(out) {}

  toolkit::Error Run() {
    // Only query starts with the initiative type. queryFirst starts empty and never receives this
    // condition, while queryOwned gets it later through the copy of query.
    out_->query = {dalven::Eq("InitiativeType", Value("KeyEnablers"))};
    out_->queryOwned.clear();
    out_->queryFirst.clear();
    // The order of the rules matters because OwnedCopy takes a snapshot of what has been added so
    // far. The first error stops the loop and leaves the lists as far as they were built.
    for (FilterRule rule : v_.Rules)
      if (toolkit::Error err = Apply(rule)) return err;
    return toolkit::Error();
  }

 private:
  // To query and queryFirst.
  void Both(const FilterPtr& f) {
    out_->query.push_back(f);
    out_->queryFirst.push_back(f);
  }
  // A tree that may hold combinations without members: an And of none holds for every initiative
  // (nothing is added), an Or of none for no initiative.
  void BothSimplified(const FilterPtr& tree) {
    // The simplified tree may come back as no condition at all, hence the loop instead of a single
    // push.
    for (const auto& f : dalven::WithoutEmptyCombinations(tree)) Both(f);
  }
  std::pair<std::vector<std::string>, toolkit::Error> Master(const std::string& baseName) {
    // The reader is needed only when a blank choice makes a rule look up a master table, so a
    // context without one works for requests that have no such choice.
    if (!ctx_.MasterIds) return {{}, toolkit::Error("no reader of the master tables")};
    return ctx_.MasterIds(baseName);
  }
  // Rules 12, 13 and 18 with the blank choice: the values, or every value of the master table, or none.
  toolkit::Error BlankOfMaster(const char* field, const std::string& baseName, const std::vector<std::string>& values) {
    auto [ids, err] = Master(baseName);
    if (err) return err;
    Filters each;
    // One equality per master entry. Joined by And below, they ask for an initiative that has
    // every entry of the table. With entries a and b and the choice {"", "a"}, the tree reads: in
    // [a], or (a and b), or an empty list.
    for (const auto& id : ids) each.push_back(dalven::Eq(field, Value(id)));
    BothSimplified(dalven::Or(dalven::InList(field, FilterTexts(values)),
                              dalven::Or(dalven::And(each), dalven::Eq(field, Value(List())))));
    return toolkit::Error();
  }
  toolkit::Error MasterChoice(const char* field, const std::string& baseName, const std::vector<std::string>& chosen,
                              bool allEntries) {
    // No choice means no condition, and the master table is not read.
    if (chosen.empty()) return toolkit::Error();
    // allEntries decides whether the blank text itself stays among the values: {"", "p1"} gives
    // ["", "p1"] with it and ["p1"] without it. When no blank was chosen both forms are the same.
    const std::vector<std::string> values = allEntries ? chosen : FilterNonEmpty(chosen);
    if (!FilterHasBlank(chosen)) {
      Both(dalven::InList(field, FilterTexts(values)));
      return toolkit::Error();
    }
    return BlankOfMaster(field, baseName, values);
  }
  // Rules 20 to 24: the blank choice means "not set", else the entries (with the empty text first when
  // records without a value match too).
  void NotSetOrAmong(const char* field, const std::vector<std::string>& chosen, bool withEmpty) {
    if (chosen.empty()) return;
    // A blank overrides the other entries: {"", "x"} asks only for the empty text, and "x" is not
    // looked at.
    if (FilterHasBlank(chosen)) {
      Both(dalven::Eq(field, Value(std::string())));
      return;
    }
    std::vector<std::string> values;
    // With withEmpty the choice {"x"} becomes ["", "x"], so initiatives whose field is empty stay
    // in the result.
    if (withEmpty) values.push_back(std::string());
    values.insert(values.end(), chosen.begin(), chosen.end());
    Both(dalven::InList(field, FilterTexts(values)));
  }

  toolkit::Error Apply(FilterRule rule) {
    switch (rule) {
      case R::DateWindow: {
        // The calendar takes only initiatives that lie wholly inside the window: they start on or
        // after its first date and finish on or before its last.
        if (p_.Calendar) {
          const Value s(FilterDate(p_.StartDate)), e(FilterDate(p_.EndDate));
          Both(dalven::And(dalven::Gte("StartDate", s), dalven::Lte("FinishDate", e)));
        } else if (!p_.StartDate.empty() && !p_.EndDate.empty()) {
          const Value s(FilterDate(p_.StartDate)), e(FilterDate(p_.EndDate));
          // Keeps every initiative that overlaps the window. For 1 to 31 March, one running from
          // January to 5 March passes by its finish, one from 20 March to May by its start, and
          // one from January to June by the third arm, which covers initiatives that span the
          // whole window.
          Both(dalven::Or(dalven::And(dalven::Gte("FinishDate", s), dalven::Lte("FinishDate", e)),
                          dalven::And(dalven::Gte("StartDate", s), dalven::Lte("StartDate", e)),
                          dalven::And(dalven::Gte("FinishDate", e), dalven::Lte("StartDate", s))));
        } else if (!p_.StartDate.empty()) {
          // With one bound given, only the finish date is compared, whichever bound it is.
          Both(dalven::Gte("FinishDate", Value(FilterDate(p_.StartDate))));
        } else if (!p_.EndDate.empty()) {
          Both(dalven::Lte("FinishDate", Value(FilterDate(p_.EndDate))));
        }
        break;
      }
      case R::GeographyChoice: {
        // A null pointer marks a list that was not chosen, so that the branches below can tell one
        // choice from two.
        FilterPtr region = p_.Region.empty() ? nullptr : FilterPlaces("Region", p_.Region);
        FilterPtr country = p_.Country.empty() ? nullptr : FilterPlaces("Country", p_.Country);
        // With both chosen, a match on either the region or the country is enough.
        if (region && country) Both(dalven::Or(region, country));
        else if (region) Both(region);
        else if (country) Both(country);
        break;
      }
      // "GENERATE" excludes the initiatives created by GENERATEEXCEL; any other non-empty value
      // keeps only those. An empty value adds nothing.
      case R::Origin:
        if (!p_.Founded.empty())
          Both(p_.Founded == "GENERATE" ? dalven::Ne("created_by", Value("GENERATEEXCEL"))
                                        : dalven::Eq("created_by", Value("GENERATEEXCEL")));
        break;
      case R::ScorecardCategories:
        if (!p_.SCFilter.empty()) Both(dalven::InList("SCCategory", p_.SCFilter));
        break;
      case R::BusinessDrivers:
        if (!p_.BDFilter.empty()) Both(dalven::InList("BusinessDriverId", p_.BDFilter));
        break;
      case R::Types:
        // Each type switched off is excluded by a condition of its own.
        for (const auto& key : FilterUnchosen(p_.Type, "Type")) Both(dalven::Ne("type", Value(key)));
        break;
      case R::Tags: {
        // Index i stands for the field numbered i + 1, so index 0 is Tag1 and index 9 is Tag10.
        // The order of this array must match that numbering.
        const bool tags[10] = {p_.Tag1, p_.Tag2, p_.Tag3, p_.Tag4, p_.Tag5, p_.Tag6, p_.Tag7, p_.Tag8, p_.Tag9, p_.Tag10};
        Filters off;
        for (int i = 0; i < 10; ++i)
          if (!tags[i]) off.push_back(dalven::Ne("Tag" + std::to_string(i + 1), Value(false)));
        // Only the switches that are off contribute an alternative, so with all ten on nothing is
        // added.
        if (!off.empty()) Both(dalven::Or(off));
        break;
      }
      case R::Classifications: {
        Filters any;
        for (const auto& key : FilterUnchosen(p_.ProjectClassification, "ProjectClassification"))
          any.push_back(dalven::Eq("ProjectClassification", Value(key)));
        if (!any.empty()) Both(dalven::Or(any));
        break;
      }
      case R::ProgressByObject: {
        Filters any;
        for (const auto& key : FilterUnchosen(p_.DisplayProgress, "DisplayProgress"))
          any.push_back(dalven::Eq("DisplayProgress", Value(key)));
        if (!any.empty()) Both(dalven::Or(any));
        break;
      }
      case R::ProgressByList:
        // Independent of ProgressByObject: a request that fills both forms gets both conditions.
        if (!p_.DisplayColor.empty()) Both(dalven::InList("DisplayProgress", FilterTexts(p_.DisplayColor)));
        break;
      case R::RightsScope:
        // A global read right lifts this limit. Otherwise a region right asks for a non-empty
        // Region list and a country right for a non-empty Country list, and either suffices when
        // the user has both. Users without a read right get nothing here; Owner and UserGeography
        // handle them.
        if (!ctx_.Initiative.Global.Read) {
          Filters scope;
          if (ctx_.Initiative.Region.Read) scope.push_back(dalven::Ne("Region", Value(List())));
          if (ctx_.Initiative.Country.Read) scope.push_back(dalven::Ne("Country", Value(List())));
          if (!scope.empty()) Both(dalven::Or(scope));
        }
        break;
      case R::Owner:
        // Applies only to users who have an owned right and no read right at any level; for them
        // the result is narrowed to initiatives that name them.
        if (!FilterAnyRead(ctx_.Initiative) && FilterAnyOwned(ctx_.Initiative)) {
          // Login ids match a whole stored element (case aside); full names by containment.
          const std::string login = ctx_.LoginID;
          // Trimmed first so that a name made only of blanks counts as missing and does not become
          // a containment search for blanks.
          const std::string name = FilterTrim(ctx_.FullName);
          FilterPtr byLogin, byName;
          if (!login.empty())
            byLogin = v_.OwnerByInvestmentId
                          ? dalven::Or(dalven::Eq("InvestmentId", Value(login)), LoginOwnerCondition(login))
                          : LoginOwnerCondition(login);
          if (!name.empty())
            byName = dalven::Or(dalven::Contains("ProjectManager", name), dalven::Contains("AccountableExecutive", name),
                                dalven::Contains("TechnologyLead", name), dalven::Contains("Milestones.Owner", name));
          // A user with neither a login id nor a name must match nothing. Leaving the condition
          // out instead would open the whole list to them.
          if (byLogin && byName) Both(dalven::Or(byLogin, byName));
          else if (byLogin) Both(byLogin);
          else if (byName) Both(byName);
          else Both(NoInitiativeCondition());
        }
        break;
      case R::ProductAssignment:
        // An assignment set on the user takes the place of the one in the request, and initiatives
        // without any assignment remain visible.
        if (!ctx_.UserProductAssignment.empty()) {
          Both(dalven::Or(dalven::InList("ProductAssignment", FilterTexts(ctx_.UserProductAssignment)),
                          dalven::Eq("ProductAssignment", Value(List()))));
          break;
        }
        return MasterChoice("ProductAssignment", "ss_product_assignment", p_.ProductAssignment, true);
      case R::Segment:
        return MasterChoice("Segment", "ss_segment", p_.Segment, false);
      case R::SubSegment:
        // A blank anywhere in the choice drops the whole condition, including the entries named
        // beside it.
        if (!p_.SubSegment.empty() && !FilterHasBlank(p_.SubSegment))
          Both(dalven::InList("SubSegment", FilterTexts(p_.SubSegment)));
        break;
      case R::ProjectStatus:
        // The status is a single text, wrapped in a list of one element for InList.
        if (!p_.ProjectStatus.empty()) Both(dalven::InList("ProjectStatus", List{Value(p_.ProjectStatus)}));
        break;
      case R::InitiativeCategory:
        if (p_.InitiativeCategory.empty()) break;
        if (!FilterHasBlank(p_.InitiativeCategory)) {
          Both(dalven::InList("InitiativeCategory", FilterTexts(p_.InitiativeCategory)));
        } else {
          // The blank choice is answered from the master table alone. If the table is empty, the
          // And has no members and nothing is added.
          auto [ids, err] = Master("InitiativeCategory");
          if (err) return err;
          Filters each;
          for (const auto& id : ids) each.push_back(dalven::Eq("InitiativeCategory", Value(id)));
          BothSimplified(dalven::And(each));
        }
        break;
      case R::InitiativeSubCategory:
        if (!p_.InitiativeSubCategory.empty() && !FilterHasBlank(p_.InitiativeSubCategory))
          Both(dalven::InList("InitiativeSubCategory", FilterTexts(p_.InitiativeSubCategory)));
        break;
      case R::Functions:
        // As with the product assignment, the user's own function wins and the request's choice is
        // then not read.
        if (!ctx_.UserFunction.empty()) {
          Both(dalven::Eq("Functions", Value(ctx_.UserFunction)));
          break;
        }
        return MasterChoice("Functions", "ss_functions", p_.Functions, false);
      case R::FiveShifts: {
        if (p_.FiveShifts.empty()) break;
        const std::vector<std::string> values = FilterNonEmpty(p_.FiveShifts);
        if (!FilterHasBlank(p_.FiveShifts)) {
          Both(dalven::InList("FiveShifts", FilterTexts(values)));
          break;
        }
        // The values come from the context's configuration, not from a master table, so this rule
        // needs no read and cannot return an error.
        Filters configured;
        for (const auto& v : ctx_.FiveShiftValues) configured.push_back(dalven::Eq("FiveShifts", Value(v)));
        BothSimplified(dalven::Or(dalven::InList("FiveShifts", FilterTexts(values)), dalven::Or(configured)));
        break;
      }
      case R::RiskSubtype:
        NotSetOrAmong("RiskSubtype", p_.RiskSubtype, false);
        break;
      // The chosen texts are wrapped as one list inside the list, so {"a", "b"} gives in [["a",
      // "b"]]: the choice is compared as a whole, whereas RiskSubtype compares entry by entry with
      // ["a", "b"].
      case R::RiskSubtypeWhole:
        if (p_.RiskSubtype.empty()) break;
        if (FilterHasBlank(p_.RiskSubtype)) Both(dalven::Eq("RiskSubtype", Value(std::string())));
        else Both(dalven::InList("RiskSubtype", List{Value(FilterTexts(p_.RiskSubtype))}));
        break;
      case R::PrincipleRisk:
        NotSetOrAmong("PrincipleRisk", p_.PrincipleRisk, false);
        break;
      case R::FunctionalOwner:
        NotSetOrAmong("FunctionalOwner", p_.FunctionalOwner, true);
        break;
      case R::ConductTheme:
        NotSetOrAmong("ConductTheme", p_.ConductTheme, true);
        break;
      case R::ConductSubtype:
        NotSetOrAmong("ConductSubtype", p_.ConductSubtypeTheme, true);
        break;
      case R::People:
        // The ids switch the rule on. The names serve only the Sponsor comparison, so names sent
        // without ids add nothing.
        if (!p_.AEPM.empty())
          Both(dalven::Or(dalven::InList("ProjectManagerID", FilterTexts(p_.AEPM)),
                          dalven::InList("AccountableExecutiveID", FilterTexts(p_.AEPM)),
                          dalven::InList("Sponsor", FilterTexts(p_.AEPMName))));
        break;
      case R::InitiativePilar:
        if (!ctx_.InitiativePilar.empty()) Both(dalven::InList("InitiativePilar", FilterTexts(ctx_.InitiativePilar)));
        break;
      case R::Search:
        if (!p_.Search.empty()) {
          // Written back into the caller's payload, which is why the builder takes it by non-const
          // reference; code that reads Search afterwards sees the lower-case text.
          p_.Search = toolkit::LowerText(p_.Search);
          Filters any;
          // One containment test per search key of the variant; a hit in any of them is enough.
          for (const auto& key : v_.SearchKeys) any.push_back(dalven::Contains(key, p_.Search));
          if (!any.empty()) Both(dalven::Or(any));
        }
        break;
      case R::Conduct:
        if (!ctx_.UserConduct.empty()) Both(dalven::Eq("Conduct", Value(ctx_.UserConduct)));
        break;
      case R::UserGeography: {
        const bool read = FilterAnyRead(ctx_.Initiative);
        // This check keeps users without any right from seeing initiatives, so a variant that
        // omits the rule loses that protection.
        if (!read && !FilterAnyOwned(ctx_.Initiative)) {
          // Neither a read nor an owned right: no initiative at all.
          Both(NoInitiativeCondition());
          break;
        }
        // A country set on the user takes precedence, and the region is then ignored.
        if (!ctx_.UserRegion.empty() && ctx_.UserCountry.empty())
          Both(dalven::Or(dalven::Eq("Region", Value(ctx_.UserRegion)), dalven::Eq("IsGlobal", Value(read))));
        else if (!ctx_.UserCountry.empty())
          Both(dalven::Or(dalven::Eq("Country", Value(ctx_.UserCountry)), dalven::Eq("IsGlobal", Value(read))));
        break;
      }
      // Copies everything collected in query up to here, the initiative type included. Rules that
      // run later no longer reach queryOwned, so moving a rule across this point changes what the
      // owned list filters by.
      case R::OwnedCopy:
        out_->queryOwned = out_->query;
        break;
      // Goes to query alone; neither queryFirst nor queryOwned is narrowed by the impact switches.
      case R::BusinessImpact:
        for (const auto& key : FilterUnchosen(p_.Impact, "Impact"))
          out_->query.push_back(dalven::Ne("BusinessImpact", Value(key)));
        break;
      // This rule and the next extend query and queryFirst but not queryOwned, since they follow
      // OwnedCopy in the variants below.
      case R::NotCompleted:
        if (!p_.YtdComplete) Both(dalven::Eq("SetAsComplete", Value(false)));
        break;
      case R::NotOpen:
        if (!p_.Remaining) Both(dalven::Eq("SetAsComplete", Value(true)));
        break;
    }
    return toolkit::Error();
  }

  DashboardFilterPayload& p_;
  const InitiativeFilterContext& ctx_;
  const FilterVariant& v_;
  InitiativeFilterLists* out_;
};

}  // namespace

FilterVariant FilterVariant::Panel() {
  FilterVariant v;
  // OwnedCopy must stay after the rules that the owned list shares and before the last three,
  // which it leaves out.
  v.Rules = {R::DateWindow,        R::GeographyChoice,  R::ScorecardCategories, R::BusinessDrivers,
             R::Types,             R::Tags,             R::Classifications,     R::ProgressByObject,
             R::ProgressByList,    R::RightsScope,      R::Owner,               R::ProductAssignment,
             R::Segment,           R::SubSegment,       R::ProjectStatus,       R::InitiativeCategory,
             R::InitiativeSubCategory, R::Functions,    R::FiveShifts,          R::RiskSubtype,
             R::PrincipleRisk,     R::FunctionalOwner,  R::ConductTheme,        R::ConductSubtype,
             R::People,            R::Search,           R::Conduct,             R::UserGeography,
             R::OwnedCopy,         R::BusinessImpact,   R::NotCompleted,        R::NotOpen};
  v.OwnerByInvestmentId = true;
  v.SearchKeys = {"SearchIndex", "InitiativeID", "InvestmentId", "Milestones.Owner"};
  return v;
}

FilterVariant FilterVariant::CurtainChart() {
  // Starts from the panel's rules, so a change to Panel carries over to the curtain chart too.
  FilterVariant v = Panel();
  auto& r = v.Rules;
  // GeographyChoice, FiveShifts and Conduct must be present in the panel's rules: a failed find
  // returns end, and stepping past it or erasing it is undefined. Each position is searched anew
  // because insert and erase invalidate iterators.
  r.insert(std::find(r.begin(), r.end(), R::GeographyChoice) + 1, R::Origin);
  r.erase(std::find(r.begin(), r.end(), R::FiveShifts));
  // FiveShifts moves to just behind Conduct, which is still ahead of OwnedCopy, so the owned list
  // keeps it.
  r.insert(std::find(r.begin(), r.end(), R::Conduct) + 1, R::FiveShifts);
  v.OwnerByInvestmentId = false;
  v.SearchKeys = {"SearchIndex", "InitiativeID", "Milestones.Owner"};
  return v;
}

FilterVariant FilterVariant::JoinedPanel() {
  FilterVariant v;
  // Written out in full, so changes to Panel do not reach it. It differs by Origin after Types, by
  // RiskSubtypeWhole in place of RiskSubtype, and by InitiativePilar before Search.
  v.Rules = {R::DateWindow,        R::GeographyChoice,  R::ScorecardCategories, R::BusinessDrivers,
             R::Types,             R::Origin,           R::Tags,                R::Classifications,
             R::ProgressByObject,  R::ProgressByList,   R::RightsScope,         R::Owner,
             R::ProductAssignment, R::Segment,          R::SubSegment,          R::ProjectStatus,
             R::InitiativeCategory, R::InitiativeSubCategory, R::Functions,     R::FiveShifts,
             R::RiskSubtypeWhole,  R::PrincipleRisk,    R::FunctionalOwner,     R::ConductTheme,
             R::ConductSubtype,    R::People,           R::InitiativePilar,     R::Search,
             R::Conduct,           R::UserGeography,    R::OwnedCopy,           R::BusinessImpact,
             R::NotCompleted,      R::NotOpen};
  v.OwnerByInvestmentId = false;
  v.SearchKeys = {"SearchIndex", "InitiativeID"};
  v.JoinedRequest = true;
  return v;
}

// The returned keys are dropped; the calls matter for the exception on a flag that is no boolean.
// They cover the four flag maps the rules read, so a new map needs a line here as well.
void CheckFilterFlags(const DashboardFilterPayload& parm) {
  FilterUnchosen(parm.Impact, "Impact");
  FilterUnchosen(parm.Type, "Type");
  FilterUnchosen(parm.ProjectClassification, "ProjectClassification");
  FilterUnchosen(parm.DisplayProgress, "DisplayProgress");
}

void ApplyFilterDefaults(DashboardFilterPayload& parm, const toolkit::Time& now) {
  // Year 0 counts as not given and becomes the year of now.
  if (parm.SCYear == 0) parm.SCYear = now.Year();
  // The two place lists are moved out here and refilled from the scope right after, so nothing may
  // read them in between.
  appshared::MetricScope scope = appshared::ScopeOfPlaces(std::move(parm.SCRegion), std::move(parm.SCCountry));
  parm.SCRegion = std::move(scope.Region);
  parm.SCCountry = std::move(scope.Country);
}

// Fills the three lists of out afresh and may change parm, whose search text is put into lower
// case. A returned error means the lists are incomplete and should not be used.
toolkit::Error BuildInitiativeFilter(DashboardFilterPayload& parm, const InitiativeFilterContext& ctx,
                                     const FilterVariant& variant, InitiativeFilterLists* out) {
  FilterBuilderRun run(parm, ctx, variant, out);
  return run.Run();
}

dalven::FilterPtr NoInitiativeCondition() {
  // An Or without members holds for no initiative. Should its simplified form be an empty list, an
  // InList over no ids says the same, so the caller gets a real condition either way.
  Filters none = dalven::WithoutEmptyCombinations(dalven::Or(Filters{}));
  return none.empty() ? dalven::InList("_id", List()) : none.front();
}

std::pair<std::vector<std::string>, toolkit::Error> ReadMasterIds(const dalven::ConnectionPtr& conn,
                                                                  const std::string& table) {
  // Only the id is selected, as the filter rules use nothing else of a master row.
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Select("_id"));
  if (err) return {{}, err};
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    const Value* id = row.Find("_id");
    if (!id) continue;
    // Object ids become their hex text because the rules compare ids as texts. Rows without an id,
    // or with one of another kind, are skipped without an error, so the result can be shorter than
    // the table.
    if (id->GetSpecial() == toolkit::Special::ObjectId) ids.push_back(id->AsObjectId().Hex());
    else if (id->IsString()) ids.push_back(id->Str());
  }
  return {ids, toolkit::Error()};
}

}  // namespace duvev::controllers
