/*
 * Builds the page record in one pass: the application and the module registry come through the
 * shared context, the reference and region lists through the request's connection, the role and
 * its landing entry through the ACL connection. Small helpers turn the rows into the maps and
 * lists stored at the end. The sources fail differently: unreadable application data counts as
 * empty, a failing list ends the call with an error envelope, a missing role ends it with an empty
 * outcome. Since the role record is looked up after the lists, a failing list is reported even to
 * a user without a role.
 */
#include "apps/duv-ev/controllers/modules/page_config.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/modules.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// Every row of the application's collection of that base name, sorted by "name".
template <class T>
toolkit::Error ReadReference(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& appID,
                             const std::string& tableName, std::vector<T>* rows) {
  return ReadAll(conn->NewQuery()->From(base.AppTableNameNoKey(appID, tableName))->Order("name"), rows);
}

// The rows named exactly "N/A" first, then the others, each group in read order.
template <class T>
void NotApplicableFirst(std::vector<T>& rows) {
  // A stable partition is needed because the rows arrive sorted by name and that order must
  // survive within both groups. The comparison is exact, so "n/a" stays among the others.
  std::stable_partition(rows.begin(), rows.end(), [](const T& r) { return r.Name == "N/A"; });
}

template <class T>
toolkit::List ToList(const std::vector<T>& rows) {
  toolkit::List out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(toolkit::Value(r));
  return out;
}

// Value -> DisplayOption of the options whose DisplayOption is not empty.
toolkit::M DisplayMap(const duvev::ConfigGeneralModel& item) {
  toolkit::M m;
  for (const auto& option : item.List)
    if (!option.DisplayOption.empty()) m.Set(option.Value, toolkit::Value(option.DisplayOption));
  return m;
}

// Blanks are dropped and letters lowered before the search, so "Asia Te am" becomes "asiateam" and
// matches. It is a substring test: any country name with "team" somewhere inside counts as a team
// row. The casts to unsigned char matter because the cctype functions are undefined for negative
// char values.
bool IsTeamRow(const std::string& country) {
  std::string folded;
  for (char c : country) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    folded.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return folded.find("team") != std::string::npos;
}

toolkit::M NamedEntry(const std::string& name) { return toolkit::M{{"_id", name}, {"name", name}}; }

// The geography tree of the region rows (see page_config.h).
toolkit::List GeographyTree(const std::vector<duvev::RegionModel>& rows) {
  // What is gathered for one major region while the rows are walked; the team row is kept apart
  // from the countries so that it can be put in front later, wherever it stood among the rows.
  struct Major {
    std::string team;
    bool hasTeam = false;
    toolkit::List countries;
  };
  // The map sorts its keys, so this vector is what remembers the first-seen order of the major
  // regions.
  std::vector<std::string> order;
  std::map<std::string, Major> majors;
  for (const auto& r : rows) {
    auto [it, added] = majors.try_emplace(r.Major_Region);
    if (added) order.push_back(r.Major_Region);
    if (IsTeamRow(r.Country)) {
      // A second team row in the same major region replaces the first; only one team entry reaches
      // the tree.
      it->second.team = r.Country;
      it->second.hasTeam = true;
    } else {
      it->second.countries.push_back(toolkit::Value(NamedEntry(r.Country)));
    }
  }
  toolkit::List tree;
  for (const auto& name : order) {
    const Major& m = majors[name];
    // A major region with nothing but a team row is dropped here. With the rows "India", "Asia
    // Team" and "Japan" under one major region, the entry's countries become "Asia Team", "India",
    // "Japan".
    if (m.countries.empty()) continue;
    toolkit::List countries;
    if (m.hasTeam) countries.push_back(toolkit::Value(NamedEntry(m.team)));
    countries.insert(countries.end(), m.countries.begin(), m.countries.end());
    toolkit::M entry = NamedEntry(name);
    entry.Set("countries", toolkit::Value(countries));
    tree.push_back(toolkit::Value(entry));
  }
  return tree;
}

// The role name of a role id "SS_APP_<id>_<name>": its "_"-pieces from the fourth on.
std::string RoleName(const std::string& groupID) {
  // Splitting by hand keeps empty pieces, so positions stay fixed. "SS_APP_42_Team_Lead" gives SS,
  // APP, 42, Team, Lead, and the pieces from index 3 on are joined again to "Team_Lead", so a role
  // name may itself contain "_". With fewer than four pieces, as for an empty id, the name is
  // empty.
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t end = groupID.find('_', start);
    pieces.push_back(groupID.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (pieces.size() < 4) return std::string();
  std::string out;
  for (size_t i = 3; i < pieces.size(); ++i) {
    if (i > 3) out += '_';
    out += pieces[i];
  }
  return out;
}

// The search resumes at the cut, not at the start, so a match that arises only by joining the text
// around a cut stays: removing "ab" from "aabb" leaves "ab". The test for an empty piece is
// essential, since an empty piece is found at every position and erasing it removes nothing, which
// would loop forever.
std::string RemoveAll(std::string text, const std::string& piece) {
  if (piece.empty()) return text;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) text.erase(at, piece.size());
  return text;
}

// The configuration maps of one of the application's three lists.
struct ListMaps {
  // Each map is keyed by the item's ID; isRequired and special are filled for the summary fields
  // only and stay empty for the filters and the scorecard.
  toolkit::M enable, option, label, value, display, isRequired, special;
};

ListMaps MapsOf(const duvev::NullableList<duvev::ConfigGeneralModel>& items, bool summaryFields) {
  ListMaps m;
  for (const auto& item : items) {
    m.enable.Set(item.ID, toolkit::Value(item.Enable));
    m.option.Set(item.ID, toolkit::Value(item.List));
    m.label.Set(item.ID, toolkit::Value(item.Name));
    m.value.Set(item.ID, toolkit::Value(item.Value));
    m.display.Set(item.ID, toolkit::Value(DisplayMap(item)));
    if (!summaryFields) continue;
    m.isRequired.Set(item.ID, toolkit::Value(item.IsRequired));
    // The markers are matched exactly, and both flags are always written: a SpecialList holding
    // just "ALL" gives ALL true and NA false.
    bool all = std::find(item.SpecialList.begin(), item.SpecialList.end(), "ALL") != item.SpecialList.end();
    bool na = std::find(item.SpecialList.begin(), item.SpecialList.end(), "NA") != item.SpecialList.end();
    m.special.Set(item.ID, toolkit::Value(toolkit::M{{"ALL", all}, {"NA", na}}));
  }
  return m;
}

// Groups the maps of the three lists under one key each. The last key can be chosen because the
// "DisplayOption" entry spells it "scorecard", whereas "Option", "Label" and "Value" use
// "Scorecard"; scripts that read the record depend on the exact spelling.
toolkit::M Three(const toolkit::M& summary, const toolkit::M& filter, const toolkit::M& scorecard,
                 const char* scorecardKey = "Scorecard") {
  toolkit::M m;
  m.Set("SummaryList", toolkit::Value(summary));
  m.Set("Filter", toolkit::Value(filter));
  m.Set(scorecardKey, toolkit::Value(scorecard));
  return m;
}

// Record stays Nil here, so an outcome with a failure is never Ok().
PageConfigOutcome Failed(const BaseController& base, const toolkit::Error& err) {
  PageConfigOutcome out;
  out.Failure = base.ErrorResultInfo(err.Text());
  return out;
}

}  // namespace

PageConfigOutcome LoadPageConfig(const BaseController& base, wefta::WebContext& k, const std::string& appID,
                                 const dalven::ConnectionPtr& conn,
                                 bool curtainChartButton, bool metricUploadButton) {
  // 1. The application record; unreadable counts as empty.
  duvev::ApplicationModel app;
  toolkit::ObjectId oid;
  // An id that is not valid hexadecimal skips the read and leaves the empty record, from which the
  // later steps derive empty maps.
  if (base.Ctx && base.Ctx->Connection && toolkit::ObjectId::FromHex(appID, &oid)) {
    // The record is replaced after a failed read so that no partly filled fields go on into the
    // maps below.
    if (base.Ctx->GetById(app, toolkit::Value(oid))) app = duvev::ApplicationModel();
  }

  // 2. The module map.
  std::vector<duvev::ModulesModel> registry;
  if (base.Ctx && base.Ctx->Connection) {
    auto [cur, err] = base.Ctx->Find(duvev::ModulesModel());
    if (!err && cur) {
      if (cur->Fetch(&registry, 0, true)) registry.clear();
    }
  }
  toolkit::M moduleMap;
  std::map<std::string, bool> chosen;
  // Every registered module starts as false, so the page finds a key for modules that are off as
  // well. The two containers differ in their key: moduleMap goes by Param_Name for the page,
  // chosen by ID for the parent test.
  for (const auto& m : registry) {
    moduleMap.Set(m.Param_Name, toolkit::Value(false));
    chosen[m.ID] = false;
  }
  // Must follow the registry loop, which would otherwise reset these entries to false. A module
  // that the application lists but the registry lacks still gets its key.
  for (const auto& m : app.Modules) {
    moduleMap.Set(m.Param_Name, toolkit::Value(true));
    chosen[m.ID] = true;
  }
  // This pass changes moduleMap but never chosen, so switching on does not travel along a chain
  // and the registry's order does not matter. If the application lists A, B depends on A and C
  // depends on B, then B is switched on and C stays off unless the application lists it too.
  for (const auto& m : registry) {
    if (m.Type != "dependency") continue;
    for (const auto& parent : m.Parent_ID) {
      auto it = chosen.find(parent);
      if (it != chosen.end() && it->second) {
        moduleMap.Set(m.Param_Name, toolkit::Value(true));
        break;
      }
    }
  }

  // 3. The configuration maps.
  ListMaps filters = MapsOf(app.ConfigFilters, false);
  ListMaps summary = MapsOf(app.ConfigSummaryFields, true);
  ListMaps scorecard = MapsOf(app.ConfigScorecard, false);

  // 4. The tag map.
  toolkit::M tags;
  // Keys count from one by position, so the first tag is "Tag1"; reordering the application's tags
  // changes which key each one gets.
  for (size_t i = 0; i < app.InitiativeTags.size(); ++i) {
    const auto& t = app.InitiativeTags[i];
    tags.Set("Tag" + std::to_string(i + 1),
             toolkit::Value(toolkit::M{{"Enable", t.Enable}, {"EnableAdditionalDetail", t.EnableAdditionalDetail},
                                       {"Name", t.Name}}));
  }

  // 5. The role.
  const std::string groupID = base.GetCurrentGroup(k, appID);
  const std::string group = RoleName(groupID);

  // 6. The reference lists.
  std::vector<duvev::ProductAssignmentModel> products;
  if (auto err = ReadReference(base, conn, appID, "ss_product_assignment", &products)) return Failed(base, err);
  NotApplicableFirst(products);
  // The pseudo record is inserted after the "N/A" rows were moved, so it ends up in front of them:
  // Alpha, Beta, N/A becomes All Products, N/A, Alpha, Beta. Segments and functions follow the
  // same order of steps.
  duvev::ProductAssignmentModel allProducts;
  allProducts.Name = "All Products";
  products.insert(products.begin(), allProducts);

  std::vector<duvev::SegmentModel> segments;
  if (auto err = ReadReference(base, conn, appID, "ss_segment", &segments)) return Failed(base, err);
  NotApplicableFirst(segments);
  duvev::SegmentModel allSegments;
  allSegments.Name = "All Segments";
  // Sets an explicit empty list instead of relying on the field's default state.
  allSegments.SubSegment = duvev::NullableList<duvev::SubSegmentModel>::Empty();
  segments.insert(segments.begin(), allSegments);

  std::vector<duvev::FunctionsModel> functions;
  if (auto err = ReadReference(base, conn, appID, "ss_functions", &functions)) return Failed(base, err);
  NotApplicableFirst(functions);
  duvev::FunctionsModel allFunctions;
  allFunctions.Name = "All Functions";
  functions.insert(functions.begin(), allFunctions);

  // Categories get no pseudo record, only the move of the "N/A" rows.
  std::vector<duvev::InitiativeCategoryModel> categories;
  if (auto err = ReadReference(base, conn, appID, "InitiativeCategory", &categories)) return Failed(base, err);
  NotApplicableFirst(categories);

  // Themes and risks keep the plain order by name: no "N/A" row is moved and no pseudo record is
  // added.
  std::vector<duvev::ConductThemeModel> themes;
  if (auto err = ReadReference(base, conn, appID, "ConductTheme", &themes)) return Failed(base, err);

  std::vector<duvev::PrincipleRiskModel> risks;
  if (auto err = ReadReference(base, conn, appID, "PrincipleRisk", &risks)) return Failed(base, err);

  // 7. The geography tree.
  std::vector<duvev::RegionModel> regions;
  // The sort order carries over into the tree, since GeographyTree keeps major regions and their
  // countries in the order in which it meets them.
  if (auto err = ReadAll(conn->NewQuery()->From(base.AppTableNameNoKey(appID, "Region"))->Order("Region", "Country"), &regions))
    return Failed(base, err);

  // 8. The role record; without one the page gets nothing.
  if (groupID.empty() || !base.AclCtx || !base.AclCtx->Connection) return {};
  std::vector<toolkit::M> roles;
  // A failed read and an empty result are treated alike, and the error text is dropped. If several
  // records share the id, the first one counts.
  if (ReadAll(base.AclCtx->Connection->NewQuery()->From("acl_groups")->Where(dalven::Eq("id", groupID)), &roles) ||
      roles.empty())
    return {};
  const toolkit::M& role = roles.front();
  toolkit::List grants;
  toolkit::Value grantList = role.Get("grants");
  if (grantList.IsList()) {
    for (const auto& g : grantList.Items()) {
      // Grants that cannot be turned into a map are skipped without ending the request. The access
      // ids collected here limit the landing query below, so a page the role has no grant for
      // cannot become the landing page.
      auto [gm, gerr] = toolkit::ToM(g);
      if (!gerr && !gm.IsNil()) grants.push_back(toolkit::Value(toolkit::ToString(gm.Get("accessid"))));
    }
  }
  std::string roleID = toolkit::ToString(role.Get("id"));
  if (roleID.empty()) roleID = toolkit::ToString(role.Get("_id"));

  // 9. The landing access name.
  std::string tabularName;
  std::vector<toolkit::M> landing;
  // This lock is held over the landing query and released explicitly before the record is built.
  // The early returns all lie above it, so none of them leaves while holding it.
  auto reading = base.ReadingRoleRights();
  if (auto err = ReadAll(base.AclCtx->Connection->NewQuery()
                             ->From("acl_accessibility")
                             ->Where(dalven::Eq("islandingpage", true), dalven::InList("accessid", grants),
                                     dalven::Eq("roleid", roleID))
                             ->Order("-index"),
                         &landing)) {
    // A failure here is only logged: tabularName stays empty and the page still gets its record.
    StandardLog(err.Text());
  } else if (!landing.empty()) {
    // The last row of the "-index" order wins, hence back() and not front(). With the application
    // id 42, the access id "SS_APP_42_Overview" is shortened to "Overview".
    tabularName = RemoveAll(toolkit::ToString(landing.back().Get("accessid")), "SS_APP_" + appID + "_");
  }
  reading.unlock();

  // 10. The record.
  toolkit::M display = Three(summary.display, filters.display, scorecard.display, "scorecard");
  display.Set("CurtainChartButton", toolkit::Value(curtainChartButton));
  display.Set("MetricUploadButton", toolkit::Value(metricUploadButton));
  // Built by hand, not with Three, because only summary fields carry special flags: "Filter" is an
  // empty map and there is no scorecard key.
  toolkit::M special;
  special.Set("SummaryList", toolkit::Value(summary.special));
  special.Set("Filter", toolkit::Value(toolkit::M()));

  // The lists are stored whole beside the maps derived from them, for example "ConfigFilter" next
  // to "Filter", so both views come from the same read of the application.
  toolkit::M r;
  r.Set("IsAdmin", toolkit::Value(role.Get("ispartofadmin").Bool()));
  r.Set("IsRiskIssues", toolkit::Value(role.Get("isdisplayriskissues").Bool()));
  r.Set("GroupID", toolkit::Value(groupID));
  r.Set("Group", toolkit::Value(group));
  r.Set("Application", toolkit::Value(app));
  r.Set("Geography", toolkit::Value(GeographyTree(regions)));
  r.Set("Module", toolkit::Value(moduleMap));
  r.Set("InitiativeTagList", toolkit::Value(app.InitiativeTags));
  r.Set("ConfigSummaryList", toolkit::Value(app.ConfigSummaryFields));
  r.Set("SummaryList", toolkit::Value(summary.enable));
  r.Set("IsRequired", toolkit::Value(summary.isRequired));
  r.Set("ConfigFilter", toolkit::Value(app.ConfigFilters));
  r.Set("Filter", toolkit::Value(filters.enable));
  r.Set("Scorecard", toolkit::Value(scorecard.enable));
  r.Set("Option", toolkit::Value(Three(summary.option, filters.option, scorecard.option)));
  r.Set("Label", toolkit::Value(Three(summary.label, filters.label, scorecard.label)));
  r.Set("Value", toolkit::Value(Three(summary.value, filters.value, scorecard.value)));
  r.Set("DisplayOption", toolkit::Value(display));
  r.Set("SpecialList", toolkit::Value(special));
  r.Set("InitiativeTag", toolkit::Value(tags));
  r.Set("SegmentList", toolkit::Value(ToList(segments)));
  r.Set("ProductAssignment", toolkit::Value(ToList(products)));
  r.Set("PrincipleRisk", toolkit::Value(ToList(risks)));
  r.Set("ConductTheme", toolkit::Value(ToList(themes)));
  r.Set("Functions", toolkit::Value(ToList(functions)));
  r.Set("InitiativeCategory", toolkit::Value(ToList(categories)));
  r.Set("TabularName", toolkit::Value(tabularName));

  PageConfigOutcome out;
  out.Record = r;
  return out;
}

}  // namespace duvev::controllers
