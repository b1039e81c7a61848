// The dashboard's initiative filter step and the initiative panel: the filtered initiatives as cards
// per life-cycle stage and scorecard category, with their counts, tasks, categories and owned ids.
#include "apps/duv-ev/controllers/dashboard/initiative_panel.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <stdexcept>
#include <utility>

#include "apps/duv-ev/controllers/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard_controller.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/payload.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A session text: empty when missing; a value of another kind ends the request (the guard).
std::string PanelSessionText(wefta::WebContext& k, const char* key) {
  Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (!v.IsString()) throw std::runtime_error(std::string("interface conversion: session \"") + key + "\" is " +
                                              v.TypeName() + ", not string");
  return v.Str();
}

std::string PanelTrim(const std::string& text) {
  size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// A count map with every key of the payload's object at 0, in its order.
M PanelZeroCounts(const M& keys) {
  M out;
  if (keys.IsNil()) return out;
  for (const auto& e : keys.Entries()) out.Set(e.key, Value(int64_t{0}));
  return out;
}

// Per count key, the initiative ids already counted.
using PanelSeen = std::unordered_map<std::string, std::unordered_set<std::string>>;

void PanelCount(M& counts, PanelSeen& seen, const std::string& key, const std::string& id) {
  const Value* n = counts.Find(key);
  if (!n) return;  // only the payload's keys are counted
  if (seen[key].insert(id).second) counts.Set(key, Value(n->Int() + 1));
}

// The two keys the owned list and the first-call count read (and the record id).
struct PanelIdRow {
  toolkit::ObjectId Id;
  std::string InitiativeID;
  std::string BusinessImpact;
};
PXQ_RECORD(controllers, PanelIdRow,
           (Id, R"(bson:"_id")")(InitiativeID, R"(bson:"InitiativeID")")(BusinessImpact, R"(bson:"BusinessImpact")"))

// The "$and" of the list as a read's condition; an empty list reads every record (an empty "$and" would
// be refused by the store).
dalven::Filters PanelWhere(const dalven::Filters& list) {
  return dalven::WithoutEmptyCombinations(dalven::And(list));
}

}  // namespace

PanelGrouping GroupPanelInitiatives(std::vector<InitiativeModel>& initiatives, bool alignment, const M& typeKeys,
                                    const M& impactKeys) {
  PanelGrouping g;
  g.type_data = PanelZeroCounts(typeKeys);
  g.impact_data = PanelZeroCounts(impactKeys);
  PanelSeen temp_type, temp_impact;
  std::unordered_set<std::string> temp_ytd, temp_remaining, distinct_key;
  distinct_key.reserve(initiatives.size());
  for (auto& v : initiatives) {
    v.IsTask = false;
    PanelCount(g.type_data, temp_type, v.Type, v.InitiativeID);
    PanelCount(g.impact_data, temp_impact, v.BusinessImpact, v.InitiativeID);
    if (v.SetAsComplete) {
      if (temp_ytd.insert(v.InitiativeID).second) ++g.ytd_data;
    } else if (temp_remaining.insert(v.InitiativeID).second) {
      ++g.remaining_data;
    }
    std::string key = alignment ? v.SCCategory + "#" + v.LifeCycleId : v.LifeCycleId;
    std::string dist_key = key + "#" + v.InitiativeID + "#" + v.BusinessImpact;
    if (distinct_key.insert(std::move(dist_key)).second) g.data_pool[key].push_back(std::move(v));
  }
  return g;
}

namespace {

// One grid row from the pool: the cells' lists copied, or taken out of `takeFrom` (the same pool) when
// it is given.
void PanelFillRow(bool Alignment, UISummaryInitiative& data, const std::vector<ApiLifeCycleModel>& lifecycle,
                  const PanelPool& pool, PanelPool* takeFrom) {
  data.Sources.MakeEmptyList();
  for (size_t i = 0; i < lifecycle.size(); ++i) {
    const ApiLifeCycleModel& lc = lifecycle[i];
    UISummaryInitiative_Sources x;
    x.Id = lc.LifeCycleId;
    x.Idx = std::to_string(i);
    x.Name = lc.Name;
    x.Seq = lc.Seq;
    const std::string key = Alignment ? data.Id + "#" + lc.LifeCycleId : lc.LifeCycleId;
    auto it = pool.find(key);
    if (it == pool.end()) {
      x.Initiatives = NullableList<InitiativeModel>::Empty();
    } else if (takeFrom) {
      auto own = takeFrom->find(key);
      x.Initiatives = NullableList<InitiativeModel>(std::move(own->second));
      takeFrom->erase(own);
    } else {
      x.Initiatives = NullableList<InitiativeModel>(it->second);
    }
    data.Sources.push_back(std::move(x));
  }
}

}  // namespace

void setPanelDataSource(bool Alignment, UISummaryInitiative& data, const std::vector<ApiLifeCycleModel>& lifecycle,
                        const PanelPool& data_pool) {
  PanelFillRow(Alignment, data, lifecycle, data_pool, nullptr);
}

void FillPanelRows(bool Alignment, const std::vector<std::string>& rowIds, const std::vector<ApiLifeCycleModel>& lifecycle,
                   PanelPool& data_pool, std::vector<UISummaryInitiative>* rows) {
  // A cell's list moves into its row unless two rows (or two stages) share a cell key.
  std::set<std::string> keys;
  bool unique = true;
  for (const auto& id : rowIds)
    for (const auto& lc : lifecycle) unique = keys.insert(Alignment ? id + "#" + lc.LifeCycleId : lc.LifeCycleId).second && unique;
  for (const auto& id : rowIds) {
    UISummaryInitiative data;
    data.Id = id;
    PanelFillRow(Alignment, data, lifecycle, data_pool, unique ? &data_pool : nullptr);
    rows->push_back(std::move(data));
  }
}

bool DashboardController::initiativeFilter(wefta::WebContext& k, const FilterVariant& variant,
                                           InitiativeFilterStep* step) const {
  auto guard = Base->LoadBase(k);
  if (!guard) {
    step->Answer = guard.Answer;
    return false;
  }
  k.Config.OutputType = wefta::OutputJson;
  auto fail = [&](const std::string& text) {
    step->Answer = Value(Base->ErrorResultInfo(text));
    return false;
  };
  const wefta::JsonBodyTree& body = k.JsonBody();
  if (body.Err) return fail(body.Err.Text());
  toolkit::Error derr =
      variant.JoinedRequest
          ? DecodePayloadValue(body.Tree, toolkit::TypeOf<PanelRequest>(), &step->parm)
          : DecodePayloadValue(body.Tree, toolkit::TypeOf<DashboardFilterPayload>(),
                               static_cast<DashboardFilterPayload*>(&step->parm));
  if (derr) return fail(derr.Text());
  DashboardFilterPayload& parm = step->parm;
  // A flag that is no boolean ends the request before anything is read: through the guard, or for the
  // joined panel with a failure answer.
  if (!variant.JoinedRequest) {
    CheckFilterFlags(parm);
  } else {
    try {
      CheckFilterFlags(parm);
    } catch (const std::exception& e) {
      return fail(std::string("A filter choice is no true or false value: ") + e.what());
    }
  }
  step->Key = Base->PageKey(k).value_or(parm.Key);

  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return fail(cerr.Text());
  step->conn = conn;
  step->closer.conn = conn;

  step->InitiativeAccess = Base->GetAccess(k, "INITIATIVE", step->Key);
  if (step->InitiativeAccess.IsNil() && variant.JoinedRequest)
    return fail("The rights on initiatives could not be read.");
  if (!step->InitiativeAccess.IsNil())
    if (toolkit::Error err = toolkit::MtoStruct(step->InitiativeAccess, &step->Initiative)) return fail(err.Text());
  ApplyFilterDefaults(parm, Now());

  InitiativeFilterContext ctx;
  ctx.Initiative = step->Initiative;
  step->UserRegion = ctx.UserRegion = Base->GetCurrentUserRegion(k);
  step->UserCountry = ctx.UserCountry = Base->GetCurrentUserCountry(k);
  ctx.UserProductAssignment = Base->GetCurrentProductAssignment(k);
  ctx.UserFunction = Base->GetCurrentFunction(k);
  ctx.UserConduct = Base->GetCurrentConduct(k);
  ctx.LoginID = PanelSessionText(k, "username");
  ctx.FullName = PanelSessionText(k, "fullname");

  step->appID = Base->Open(step->Key).first;
  toolkit::ObjectId appObject;
  if (!toolkit::ObjectId::FromHex(step->appID, &appObject))
    throw std::runtime_error("encoding/hex: invalid application id \"" + step->appID + "\"");
  std::vector<ApplicationModel> resultApp;
  if (toolkit::Error err = ReadAll(conn->NewQuery()
                                       ->From("ss_application")
                                       ->Where(dalven::Eq("_id", Value(appObject)))
                                       ->Select("configfilters"),
                                   &resultApp))
    return fail(err.Text());
  // A missing application record has no configured five-shift values.
  step->applicationFound = !resultApp.empty();
  if (!resultApp.empty())
    for (const auto& entry : resultApp.front().ConfigFilters)
      if (entry.ID == "CF43")
        for (const auto& item : entry.List) step->FiveShiftValues.push_back(item.Value);
  ctx.FiveShiftValues = step->FiveShiftValues;
  ctx.InitiativePilar = step->parm.InitiativePilar;
  ctx.MasterIds = [&](const std::string& baseName) {
    return ReadMasterIds(step->conn, Base->AppTableName(step->Key, baseName));
  };
  if (toolkit::Error err = BuildInitiativeFilter(parm, ctx, variant, &step->lists)) return fail(err.Text());
  return true;
}

toolkit::Value DashboardController::GetPanelData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    InitiativeFilterStep step;
    if (!initiativeFilter(k, FilterVariant::Panel(), &step)) return step.Answer;
    return panelAnswer(k, step, false);
  });
}

toolkit::Value DashboardController::GetPanelDataJoinExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    InitiativeFilterStep step;
    if (!initiativeFilter(k, FilterVariant::JoinedPanel(), &step)) return step.Answer;
    return panelAnswer(k, step, true);
  });
}

toolkit::Value DashboardController::panelAnswer(wefta::WebContext& k, InitiativeFilterStep& step, bool joined) const {
  DashboardFilterPayload& parm = step.parm;
  const std::string& Key = step.Key;
  const auto& conn = step.conn;
  auto fail = [&](const toolkit::Error& err) { return Value(Base->ErrorResultInfo(err.Text())); };

  const std::string tbInitiative = Base->AppTableName(Key, "Initiative");
  std::vector<InitiativeModel> InitiativeList;
  // The cards' keys: the panel's 30, the joined panel's 26.
  static const std::vector<std::string> kPanelKeys = {
      "_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact", "ProjectName",
      "Color", "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "type",
      "Attachments", "SetAsComplete", "ProgressCompletion", "DisplayProgress", "ProjectManager",
      "AccountableExecutive", "TechnologyLead", "Sponsor", "FinishDate", "RevisedEndDate"};
  static const std::vector<std::string> kJoinedKeys = {
      "_id", "InitiativeID", "LifeCycleId", "BusinessDriverId", "SCCategory", "BusinessDriverImpact", "ProjectName",
      "BusinessImpact", "Tag1", "Tag2", "Tag3", "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "type",
      "Attachments", "SetAsComplete", "DisplayProgress", "created_by", "FinishDate", "RevisedEndDate", "StandAlone"};
  if (auto err = ReadAll(conn->NewQuery()
                             ->Where(PanelWhere(step.lists.query))
                             ->Select(joined ? kJoinedKeys : kPanelKeys)
                             ->From(tbInitiative)
                             ->Order("-BusinessImpactCode", "ProjectName"),
                         &InitiativeList))
    return fail(err);

  // The owned initiatives: with an owned right, those the user manages. The panel asks for the full
  // name (none without one); the joined panel for the full name or the login id (a whole element of
  // the three lists of login ids, letter case aside), and reads none without either.
  dalven::Filters queryOwned = step.lists.queryOwned;
  const AccessibilityModel& acc = step.Initiative;
  bool readOwned = true;
  if (acc.Global.Owned || acc.Region.Owned || acc.Country.Owned) {
    const std::string fullname = PanelTrim(PanelSessionText(k, "fullname"));
    dalven::FilterPtr byName =
        fullname.empty() ? nullptr
                         : dalven::Or(dalven::Contains("ProjectManager", fullname),
                                      dalven::Contains("AccountableExecutive", fullname),
                                      dalven::Contains("TechnologyLead", fullname),
                                      dalven::Contains("Milestones.Owner", fullname));
    if (!joined) {
      queryOwned.push_back(byName ? byName : NoInitiativeCondition());
    } else {
      const std::string login = PanelSessionText(k, "username");
      dalven::FilterPtr byLogin =
          login.empty() ? nullptr
                        : dalven::Or(dalven::EqualFold("ProjectManagerID", login),
                                     dalven::EqualFold("AccountableExecutiveID", login),
                                     dalven::EqualFold("TechnologyLeadID", login));
      if (byName && byLogin) queryOwned.push_back(dalven::Or(byName, byLogin));
      else if (byName || byLogin) queryOwned.push_back(byName ? byName : byLogin);
      else readOwned = false;
    }
  }
  List OwnedInitiativesData;
  if (readOwned) {
    std::vector<PanelIdRow> owned;
    if (auto err = ReadAll(conn->NewQuery()->Where(PanelWhere(queryOwned))->From(tbInitiative)->Select("InitiativeID"),
                           &owned))
      return fail(err);
    OwnedInitiativesData.reserve(owned.size());
    for (const auto& r : owned) OwnedInitiativesData.push_back(Value(r.Id.Hex()));
  }

  PanelGrouping g = GroupPanelInitiatives(InitiativeList, parm.Alignment, parm.Type, parm.Impact);

  M impact_data_all = PanelZeroCounts(parm.Impact);
  if (parm.FirstCall) {
    std::vector<PanelIdRow> all;
    if (auto err = ReadAll(conn->NewQuery()
                               ->Where(PanelWhere(step.lists.queryFirst))
                               ->Select("InitiativeID", "BusinessImpact")
                               ->From(tbInitiative),
                           &all))
      return fail(err);
    PanelSeen temp_impact_all;
    for (const auto& r : all) PanelCount(impact_data_all, temp_impact_all, r.BusinessImpact, r.InitiativeID);
  }

  std::vector<TaskModel> TaskList;
  const bool allTags = parm.Tag1 && parm.Tag2 && parm.Tag3 && parm.Tag4 && parm.Tag5 && parm.Tag6 && parm.Tag7 &&
                       parm.Tag8 && parm.Tag9 && parm.Tag10;
  if (parm.Task && allTags) {
    dalven::Filters queryTask{dalven::Eq("tasktype", Value("KeyEnablers"))};
    if (!parm.BDFilter.empty()) queryTask.push_back(dalven::InList("businessdriverid", parm.BDFilter));
    if (!parm.Region.empty())
      queryTask.push_back(dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList("Region", parm.Region)));
    if (!parm.Country.empty())
      queryTask.push_back(dalven::Or(dalven::Eq("IsGlobal", Value(true)), dalven::InList("Country", parm.Country)));
    if (!parm.DisplayColor.empty()) {
      List colours;
      for (const auto& c : parm.DisplayColor) colours.push_back(Value(c));
      queryTask.push_back(dalven::InList("DisplayProgress", colours));
    }
    if (auto err = ReadAll(conn->NewQuery()->Where(PanelWhere(queryTask))->From(Base->AppTableName(Key, "Task")),
                           &TaskList))
      return fail(err);
  }
  for (const auto& t : TaskList) {
    InitiativeModel card;
    card.Id = t.Id;
    card.ProjectName = t.Name;
    card.SCCategory = t.SCCategory;
    card.LifeCycleId = t.LifeCycleId;
    card.BusinessDriverImpact = "Primary";
    card.IsTask = true;
    const std::string key = parm.Alignment ? t.SCCategory + "#" + t.LifeCycleId : t.LifeCycleId;
    g.data_pool[key].push_back(std::move(card));
  }

  std::vector<BusinessDriverL1Model> Scorecards;
  if (auto err = ReadAll(conn->NewQuery()
                             ->Select("idx", "name", "description", "seq")
                             ->From(Base->SCTableName(parm.SCYear, Key, "BusinessDriverL1"))
                             ->Order("seq"),
                         &Scorecards))
    return fail(err);
  std::vector<SummaryBusinessDriverModel> BusinessDrivers;
  if (auto err = ReadAll(conn->NewQuery()
                             ->From(Base->SCTableName(parm.SCYear, Key, "SummaryBusinessDriver"))
                             ->Select("_id", "Id", "Name", "parentid", "Seq")
                             ->Where(dalven::Eq("Type", Value("Key Enablers")))
                             ->Order("parentid", "Seq"),
                         &BusinessDrivers))
    return fail(err);
  std::vector<ApiLifeCycleModel> lifecycle_list;
  if (auto err = ReadAll(conn->NewQuery()->From(Base->AppTableName(Key, "MasterLifeCycle"))->Order("Seq"),
                         &lifecycle_list))
    return fail(err);

  List scorecard_list;
  for (const auto& s : Scorecards) {
    M m;
    if (auto err = toolkit::StructToM(Value(s), &m)) return fail(err);
    List drivers;
    for (const auto& d : BusinessDrivers)
      if (d.Parentid == s.Idx) drivers.push_back(Value(d));
    m.Set("BusinessDriverList", Value(drivers));
    scorecard_list.push_back(Value(m));
  }

  auto sources = std::make_shared<std::vector<UISummaryInitiative>>();
  std::vector<std::string> rowIds;
  if (parm.Alignment)
    for (const auto& s : Scorecards) rowIds.push_back(s.Idx);
  else
    rowIds.push_back("All");
  FillPanelRows(parm.Alignment, rowIds, lifecycle_list, g.data_pool, sources.get());

  M answer;
  answer.Set("ScorecardList", Value(scorecard_list));
  answer.Set("LifecycleList", Value(lifecycle_list));
  answer.Set("Sources", Value(sources));  // shared, not copied
  answer.Set("Summary", Value(M{{"ytd_data", Value(g.ytd_data)},
                                {"remaining_data", Value(g.remaining_data)},
                                {"type_data", Value(g.type_data)},
                                {"impact_data", Value(g.impact_data)}}));
  answer.Set("Summary_All", Value(M{{"impact_data", Value(impact_data_all)}}));
  answer.Set("TaskList", Value(TaskList));
  answer.Set("OwnedInitiative", Value(OwnedInitiativesData));
  answer.Set("TopFilter", parm.TopFilter);
  return Value(answer);
}

}  // namespace duvev::controllers
